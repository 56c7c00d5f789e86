#include "platform/file_entry.h"

#include "platform/windows/files_support.h"

namespace qv::file_entry {

std::optional<std::int64_t> EntrySize(const std::string& name) {
    // The entry's own attributes, as a directory search lists them, with no pattern matching.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (name.empty() ||
        !::GetFileAttributesExW(win::WidePath(name).c_str(), GetFileExInfoStandard, &data)) {
        return std::nullopt;
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
    return static_cast<std::int64_t>((std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

}  // namespace qv::file_entry
