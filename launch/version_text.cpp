// The version label's text: the file version from the version record, shortened.

#include "launch/version_text.h"

std::string GetVersionInfoString() {
    // The query runs on a private copy, never on the resource's own bytes.
    const std::string copy = qv::version::LoadVersionResource();
    const auto fixed = qv::version::QueryFixedFileInfo(copy);
    if (!fixed) return {};
    return qv::version::FileVersionText(*fixed);
}

TStringArray SplitText(std::string_view delimiter, std::string_view text, int limit) {
    TStringArray pieces;
    // UTF-8 lets a delimiter match only on whole characters, so cutting bytes cuts characters.
    std::size_t from = 0;
    while (from < text.size()) {
        const int n = static_cast<int>(pieces.size()) + 1;
        const std::size_t at =
            delimiter.empty() ? std::string_view::npos : text.find(delimiter, from);
        if (at != std::string_view::npos && (n < limit || limit == 0)) {
            pieces.emplace_back(text.substr(from, at - from));
            from = at + delimiter.size();
        } else {
            pieces.emplace_back(text.substr(from));
            from = text.size();
        }
    }
    return pieces;
}

std::string ShortVersion(std::string_view version) {
    if (version.empty()) return std::string(version);
    const TStringArray parts = SplitText(".", version, 0);
    if (parts.size() != 4) return std::string(version);
    return parts[0] + '.' + parts[1] + '.' + parts[2];
}

namespace qv::version {

std::string FileVersionText(const FixedFileInfo& fixed) {
    return std::to_string(fixed.fileVersionMS >> 16) + '.' +
           std::to_string(fixed.fileVersionMS & 0xFFFF) + '.' +
           std::to_string(fixed.fileVersionLS >> 16) + '.' +
           std::to_string(fixed.fileVersionLS & 0xFFFF);
}

}  // namespace qv::version
