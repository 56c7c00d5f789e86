/*
 * Copies the process's environment block into a vector, one wide string per entry, and frees the
 * block on every way out.
 */
#include "platform/windows/environment_entries.h"

#include <windows.h>

#include <memory>
#include <string_view>

namespace qv::win {
namespace {

struct EnvironmentStringsFree {
    void operator()(wchar_t* block) const noexcept { ::FreeEnvironmentStringsW(block); }
};

}  // namespace

std::vector<std::wstring> EnvironmentEntries() {
    std::vector<std::wstring> entries;
    const std::unique_ptr<wchar_t, EnvironmentStringsFree> block(::GetEnvironmentStringsW());
    if (!block) return entries;
    for (const wchar_t* entry = block.get(); *entry != L'\0';) {
        const std::wstring_view text(entry);
        entries.emplace_back(text);
        // Steps over the text and its terminator, to the next entry or the empty one that ends the
        // block.
        entry += text.size() + 1;
    }
    return entries;
}

}  // namespace qv::win
