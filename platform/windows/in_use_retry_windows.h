#pragma once
// File calls that another program may stand in the way of for a while (a virus scanner that
// holds the file, a program still going), tried again as platform/in_use_retry.h says.

#include "platform/in_use_retry.h"

#include <windows.h>

#include <functional>

namespace qv::win {

/// What the shared rule makes of the system's error `code`: the one place the two meet.
in_use_retry::Refusal RefusalOf(DWORD code);

/// Calls `attempt` (false with the last error set when refused) until it succeeds, its refusal
/// is final or the deadline comes, serving the thread's windows meanwhile so that the splash
/// stays painted. Gives ERROR_SUCCESS, or the last try's error.
DWORD TryWhileInUse(const std::function<bool()>& attempt);

}  // namespace qv::win
