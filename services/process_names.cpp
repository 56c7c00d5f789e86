#include "services/process_names.h"

#include "platform/ascii_case.h"

namespace qv::process {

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
    // An unreadable origin.user is nullopt, which differs from a known user, so such a process is
    // refused here.
    if (own.user.empty() || origin.user != own.user || !own.folder || own.folder->empty()) {
        return false;
    }
    const bool windows = own.rules == PathRules::Windows;
    const char separator = windows ? '\\' : '/';
    std::string prefix = *own.folder;
    // The closing separator keeps "/games" from matching "/games2/play"; the root folder "/"
    // already has one.
    if (!prefix.ends_with(separator)) prefix += separator;
    const std::string_view file = origin.executable;
    if (file.size() < prefix.size()) return false;
    const std::string_view head = file.substr(0, prefix.size());
    if (windows ? !ascii::EqualIgnoringCase(head, std::string_view(prefix)) : head != prefix) {
        return false;
    }
    const std::string_view name = file.substr(prefix.size());
    // A further separator means the file lies in a subfolder.
    if (name.empty() || name.find_first_of(windows ? "\\/" : "/") != std::string_view::npos) {
        return false;
    }
    return IsSameExecutable(name, wanted);
}

}  // namespace qv::process
