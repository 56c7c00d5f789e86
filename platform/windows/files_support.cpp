/*
 * Prepares paths for the wide Win32 file calls and puts system error codes into words. WidePath
 * only converts paths under 248 characters; longer ones are made absolute by FullPath and prefixed
 * to get past MAX_PATH.
 */
#include "platform/windows/files_support.h"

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
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // FormatMessageW allocated the text itself, so LocalFree must release it on either return.
    const std::unique_ptr<wchar_t, decltype(&::LocalFree)> owned(buffer, &::LocalFree);
    if (length == 0 || buffer == nullptr) return "Error " + std::to_string(code);
    std::wstring text(buffer, length);
    // "Access is denied.\r\n" becomes "Access is denied".
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                             text.back() == L'.')) {
        text.pop_back();
    }
    return FromWide(text);
}

}  // namespace qv::win
