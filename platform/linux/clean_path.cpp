/*
 * Splits and joins paths at slashes, purely as text. CleanPath gathers the parts worth keeping on
 * a stack, then writes them out again; the other functions look only at the last slash or the end
 * of the folder.
 */
#include "platform/linux/clean_path.h"

#include <vector>

namespace qv::path {

std::string CleanPath(std::string_view path) {
    if (path.empty()) return std::string();
    const bool absolute = path.front() == '/';
    std::vector<std::string_view> parts;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part == "..") {
            // A kept ".." is never cancelled by the next one: "a/../../b" drops "a", keeps the
            // second ".." and gives "../b".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else {
                parts.push_back(part);
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string clean;
    clean.reserve(path.size() + 1);
    if (absolute) clean.push_back('/');
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) clean.push_back('/');
        clean.append(parts[i]);
    }
    // Only a relative path can end up empty here, such as "a/..".
    if (clean.empty()) clean.push_back('.');
    return clean;
}

std::string FolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string_view FileNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string Joined(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    // An empty folder adds no slash, which would turn a relative name into an absolute one.
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += name;
    return joined;
}

}  // namespace qv::path
