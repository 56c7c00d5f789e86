#pragma once
// The one owner for a window of ours, destroyed when its owner ends.

#include <windows.h>

#include <memory>
#include <type_traits>

namespace qv::win {

struct WindowDestroyer {
    void operator()(HWND window) const noexcept { ::DestroyWindow(window); }
};
using WindowHandle = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

}  // namespace qv::win
