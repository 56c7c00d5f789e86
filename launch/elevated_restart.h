#pragma once
// The road taken when the working folder refuses new files: an offer to restart with
// administrator rights, made only where they can be had.

#include <string>
#include <string_view>

class Thelper;

namespace qv::launch {

/// The message shown in the question's place where administrator rights cannot be requested:
/// Chinese for the game language "cn", English otherwise.
std::string CannotElevateText(std::string_view gameLang);

/// Offers to restart with administrator rights when the working folder can be named and an
/// elevation helper exists; otherwise says that they cannot be requested here. On Yes marks
/// the bootstrap launcher and the main launcher in the working folder to run elevated, waits
/// for both markings, and starts the bootstrap launcher again. True when that restart is under
/// way; false when the player is to get the main launcher that is there (declined, the offer
/// was impossible, or the restart could not be made elevated).
bool OfferElevatedRestart(Thelper& helper);

}  // namespace qv::launch
