#pragma once
// The first half of AppGo: the language, the folder test, and either the offer to restart
// elevated or the TLS library files and the checking status.

class Thelper;

namespace qv::launch {

/// Runs the preparation; true when server selection is to follow, false when the program
/// has been asked to end.
bool Prepare(Thelper& helper);

}  // namespace qv::launch
