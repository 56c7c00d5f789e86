#pragma once
// The system's own message box behind qv::dialogs::Show, one implementation per platform.

#include "platform/dialogs.h"

namespace qv::dialogs {

/// Shows `request` in the system's modal box and gives the button that closed it.
Button ShowNative(const Request& request);

}  // namespace qv::dialogs
