#pragma once
// The Win32 splash window, made with a source of its pictures of the caller's choosing: the
// program's embedded ones (CreateSplashWindow), or a test's and a tool's own.

#include "platform/window.h"
#include "platform/windows/window_pixels.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string_view>

namespace qv::win {

/// The pixels of the picture of that name; empty when there is none.
using PictureSource = std::function<Pixels(std::string_view pictureName)>;

/// The window, created hidden, fully transparent until SetOpacity.
std::unique_ptr<ui::SplashWindow> CreateSplashWindow(PictureSource pictures);

/// The system's window behind `window`, which must be one that CreateSplashWindow made.
HWND WindowHandleOf(const ui::SplashWindow& window);

/// Asks once, for the whole process, for per-monitor DPI awareness where the system offers it
/// (the program's manifest normally did so already; a second request is refused harmlessly).
void RequestPerMonitorDpiAwareness();

}  // namespace qv::win
