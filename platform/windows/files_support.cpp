#include "platform/windows/files_support.h"

#include "platform/windows/system_error_text.h"
#include "platform/windows/wide_text.h"

#include <string>

namespace qv::win {
namespace {

// Folders are refused a little before MAX_PATH: room is kept for an 8.3 file name in them.
constexpr std::size_t kClassicLimit = MAX_PATH - 12;

std::wstring FullPath(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return path;
        // On success the length leaves out the terminator; when the buffer is too small it is the
        // size needed, terminator included, so the next pass can fit.
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
}

}  // namespace

std::wstring WidePath(const std::string& path) {
    std::wstring wide = ToWide(path);
    if (wide.size() < kClassicLimit || wide.starts_with(L"\\\\?\\")) return wide;
    // The prefixed form is taken literally: separators, "." and ".." are settled first.
    std::wstring full = FullPath(wide);
    if (full.starts_with(L"\\\\?\\")) return full;
    // A share such as \\server\x becomes \\?\UNC\server\x.
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string SystemText(DWORD code) {
    std::string text = SystemErrorText(code, FullStop::Dropped);
    return text.empty() ? "Error " + std::to_string(code) : text;
}

}  // namespace qv::win
