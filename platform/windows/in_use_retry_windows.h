#pragma once
// File calls that another program may stand in the way of for a while (a virus scanner that
// holds the file, a program still going), tried again as platform/in_use_retry.h says.

#include "platform/in_use_retry.h"

#include <windows.h>

#include <functional>

namespace qv::win {

/// What the shared rule makes of the system's error `code`: the one place the two meet.
in_use_retry::Refusal RefusalOf(DWORD code);

/// Calls `attempt` (a file call; false with the last error set when it is refused) until it
/// succeeds, or until its refusal is final or has lasted to the deadline. The thread's windows
/// are served during the pauses, so a splash window stays painted and answers. Gives
/// ERROR_SUCCESS, or the error of the last try.
DWORD TryWhileInUse(const std::function<bool()>& attempt);

}  // namespace qv::win
