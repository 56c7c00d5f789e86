/*
 * Reads directory entries through the wide-character APIs: a size from the attributes, a folder's
 * names from a search; a name that cannot be looked up gives nullopt, a search that cannot start
 * an empty list.
 */
#include "platform/file_entry.h"

#include "platform/windows/files_support.h"
#include "platform/windows/wide_text.h"

#include <memory>
#include <type_traits>

namespace qv::file_entry {
namespace {

struct SearchCloser {
    void operator()(HANDLE search) const noexcept { ::FindClose(search); }
};
using SearchHolder = std::unique_ptr<std::remove_pointer_t<HANDLE>, SearchCloser>;

}  // namespace

std::optional<std::int64_t> EntrySize(const std::string& name) {
    // The entry's own attributes, as a directory search lists them, with no pattern matching.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (name.empty() ||
        !::GetFileAttributesExW(win::WidePath(name).c_str(), GetFileExInfoStandard, &data)) {
        return std::nullopt;
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
    // Widened before the shift, since a DWORD has no room for it: high 1 and low 5 give
    // 4294967301.
    return static_cast<std::int64_t>((std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    // An empty folder means the working folder, searched as ".\*".
    const std::string pattern = (folder.empty() ? std::string(".") : folder) + "\\*";
    const HANDLE first = ::FindFirstFileExW(win::WidePath(pattern).c_str(), FindExInfoBasic, &found,
                                            FindExSearchNameMatch, nullptr, 0);
    if (first == INVALID_HANDLE_VALUE) return names;
    // Owned only after the check: INVALID_HANDLE_VALUE is not null, so the holder would pass it to
    // FindClose.
    const SearchHolder search(first);
    do {
        const std::wstring_view name(found.cFileName);
        if (name != L"." && name != L"..") names.push_back(win::FromWide(name));
    } while (::FindNextFileW(search.get(), &found));
    return names;
}

}  // namespace qv::file_entry
