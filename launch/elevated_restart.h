#pragma once
// The road taken when the working folder refuses new files: an offer to restart with
// administrator rights.

#include <QString>

class Thelper;

namespace qv::launch {

/// The `reg` parameter text that marks `folder`, a backslash and `fileName` to run elevated.
/// The key, the value name and the data each stand between quotes, escaped by the Windows
/// command-line rules, so that any folder path arrives as exactly one argument.
QString MarkingParameters(const QString& folder, const QString& fileName);

/// Asks whether to restart with administrator rights; on Yes marks the bootstrap launcher and
/// the main launcher in `folder` to run elevated, waits for both markings, and starts the
/// bootstrap launcher again. The caller ends the program in every case.
void OfferElevatedRestart(Thelper& helper, const QString& folder);

}  // namespace qv::launch
