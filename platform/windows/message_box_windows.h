#pragma once
// How a message box request becomes a MessageBoxW call, and its answer a button: the same
// captions, icons and buttons as the Linux boxes, as far as MessageBoxW offers them.

#include "platform/dialogs.h"

#include <string>

namespace qv::dialogs {

struct MessageBoxStyle {
    std::wstring caption;
    unsigned flags;  // MB_* icon, buttons and behaviour
};

/// The caption and flags that show `request`: Yes and No together make a Yes/No box; anything
/// else has the single OK button (MessageBoxW offers no Close button).
MessageBoxStyle StyleOf(const Request& request);

/// The button a MessageBoxW result (IDOK, IDYES, ...) stands for; None for any other.
Button ButtonOf(int result);

}  // namespace qv::dialogs
