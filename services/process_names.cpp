#include "services/process_names.h"

#include "services/ascii_case.h"

namespace qv::process {

std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = ascii::Upper(c);
    return upper;
}

std::string_view FileNamePart(std::string_view name) {
    // Both are ASCII, so they never stand inside a multi-byte character.
    const std::size_t cut = name.find_last_of("\\:");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

bool IsSameExecutable(std::string_view exeName, std::string_view wanted) {
    return !wanted.empty() && ascii::EqualIgnoringCase(exeName, wanted);
}

bool IsKillMatch(std::string_view exeName, std::string_view wanted) {
    return ascii::EqualIgnoringCase(FileNamePart(exeName), wanted) ||
           ascii::EqualIgnoringCase(exeName, wanted);
}

bool IsOurs(const ProcessOrigin& origin, const OwnPlace& own, std::string_view wanted) {
    if (!origin.realUid || *origin.realUid != own.uid || !own.folder || own.folder->empty()) {
        return false;
    }
    std::string prefix = *own.folder;
    if (!prefix.ends_with('/')) prefix += '/';
    const std::string& file = origin.executable;
    if (!file.starts_with(prefix)) return false;
    const std::string_view name = std::string_view(file).substr(prefix.size());
    if (name.empty() || name.find('/') != std::string_view::npos) return false;
    return IsSameExecutable(name, wanted);
}

}  // namespace qv::process
