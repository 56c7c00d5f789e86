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

/// Offers a restart with administrator rights where they can be requested; on Yes marks both
/// launchers to run elevated and starts this one again. True when that restart is under way;
/// false when the player is to get the main launcher that is there.
bool OfferElevatedRestart(Thelper& helper);

}  // namespace qv::launch
