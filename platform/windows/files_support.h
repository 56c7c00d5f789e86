#pragma once
// What the Windows file ports share: one owner for a file handle, paths as the wide-character
// APIs take them (long ones included), and the system's text for an error code.

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

namespace qv::win {

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
};

/// Owns one kernel handle; CreateFileW's INVALID_HANDLE_VALUE is taken as none.
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

/// `handle` owned, or an empty holder for INVALID_HANDLE_VALUE and null.
inline UniqueHandle Own(HANDLE handle) {
    return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

/// `path` (UTF-8, either separator) as the file APIs take it. A path that the classic limit of
/// MAX_PATH would refuse is made absolute and given the "\\?\" prefix, which lifts the limit.
std::wstring WidePath(const std::string& path);

/// The system's text for the error `code`, without the closing full stop and line break.
std::string SystemText(DWORD code);

}  // namespace qv::win
