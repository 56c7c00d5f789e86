#include "platform/windows/folder_mutex_name.h"

#include <windows.h>

#include <cstdint>

namespace qv::win {
namespace {

// FNV-1a over the UTF-16 units, in two lanes of different offsets: 128 bits, so that two game
// folders on one machine never meet by chance.
std::uint64_t Fnv1a(std::wstring_view text, std::uint64_t hash) {
    for (const wchar_t unit : text) {
        hash ^= static_cast<std::uint16_t>(unit);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::wstring Hex(std::uint64_t value) {
    std::wstring text(16, L'0');
    for (auto digit = text.rbegin(); digit != text.rend(); ++digit, value >>= 4) {
        *digit = L"0123456789abcdef"[value & 0xF];
    }
    return text;
}

}  // namespace

std::wstring FolderMutexName(std::wstring_view fullPath) {
    // The file system's names ignore case: the path is upper-cased as it compares them.
    std::wstring folded(fullPath);
    if (!folded.empty()) {
        ::CharUpperBuffW(folded.data(), static_cast<DWORD>(folded.size()));
    }
    // A trailing separator names the same folder.
    while (folded.size() > 1 && (folded.back() == L'\\' || folded.back() == L'/')) {
        folded.pop_back();
    }
    return L"Local\\QVLauncher.folder." + Hex(Fnv1a(folded, 0xcbf29ce484222325ULL)) +
           Hex(Fnv1a(folded, 0x84222325cbf29ce4ULL));
}

}  // namespace qv::win
