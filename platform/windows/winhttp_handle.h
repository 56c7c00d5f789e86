#pragma once
// The owner of one WinHTTP handle (session, connection or request).

#include <windows.h>

#include <winhttp.h>

#include <memory>

namespace qv::win {

struct WinHttpCloser {
    void operator()(HINTERNET handle) const noexcept { WinHttpCloseHandle(handle); }
};
using WinHttpHandle = std::unique_ptr<void, WinHttpCloser>;

}  // namespace qv::win
