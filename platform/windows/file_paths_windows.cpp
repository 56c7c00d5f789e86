#include "platform/file_paths.h"

#include "platform/ascii_case.h"
#include "platform/windows/files_support.h"
#include "platform/windows/wide_text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace qv::file_paths {
namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

bool HasDrive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string WorkingFolder() {
    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
        if (length == 0) return {};
        if (length < folder.size()) {
            folder.resize(length);
            break;
        }
        folder.resize(length);
    }
    std::string text = win::FromWide(folder);
    // Messages name paths with forward slashes until NativeForm turns them round.
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// The attributes of what stands at `path`, a link followed to what it leads to.
std::optional<DWORD> TargetAttributes(const std::string& path) {
    if (path.empty()) return std::nullopt;
    const std::wstring wide = win::WidePath(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return attributes;
    // Opening follows the link; a dangling one opens nothing.
    const win::UniqueHandle target = win::UniqueHandle(::CreateFileW(
        wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!target || !::GetFileInformationByHandle(target.get(), &info)) return std::nullopt;
    return info.dwFileAttributes;
}

}  // namespace

std::string AbsolutePath(const std::string& path) {
    const bool rooted = !path.empty() && IsSeparator(path.front());
    if (HasDrive(path) && path.size() >= 3 && IsSeparator(path[2])) return path;
    if (rooted && path.size() >= 2 && IsSeparator(path[1])) return path;  // a share, \\server
    std::string absolute = WorkingFolder();
    // "\x" is rooted on the working folder's drive.
    if (rooted) return HasDrive(absolute) ? absolute.substr(0, 2) + path : path;
    if (path.empty()) return absolute;
    if (!absolute.empty() && absolute.back() != '/') absolute += '/';
    return absolute + path;
}

std::string NativeForm(const std::string& path) {
    std::string native = path;
    std::replace(native.begin(), native.end(), '/', '\\');
    return native;
}

bool IsFolder(const std::string& path) {
    const std::optional<DWORD> attributes = TargetAttributes(path);
    return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFile(const std::string& path) {
    // "x\" names a folder only, whatever the system makes of it.
    if (!path.empty() && IsSeparator(path.back())) return false;
    const std::optional<DWORD> attributes = TargetAttributes(path);
    return attributes && (*attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool IsExecutableFile(const std::string& path) {
    // Windows keeps no execute permission: a file runs by what its name ends in.
    static constexpr std::array<std::string_view, 4> kRunnable = {".exe", ".com", ".bat", ".cmd"};
    return IsFile(path) && std::any_of(kRunnable.begin(), kRunnable.end(), [&](auto end) {
               return ascii::EndsWithIgnoringCase(std::string_view(path), end);
           });
}

bool IsWritable(const std::string& path) {
    // The read-only attribute is what refuses a write; on a folder it means nothing to writes.
    const std::optional<DWORD> attributes = TargetAttributes(path);
    return attributes && ((*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
                          (*attributes & FILE_ATTRIBUTE_READONLY) == 0);
}

bool IsReplaceable(const std::string& path) {
    // The read-only attribute guards the file's content, not its place in the folder: the folder
    // alone decides, as elsewhere.
    return IsFile(path);
}

bool RemoveFile(const std::string& path) {
    // DeleteFileW removes a link itself and refuses a folder.
    if (path.empty()) return false;
    const std::wstring wide = win::WidePath(path);
    if (::DeleteFileW(wide.c_str())) return true;
    // Whether a file may be removed is the folder's to say, as elsewhere: the read-only
    // attribute is taken off for it, and put back should the removal still fail.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        !::SetFileAttributesW(wide.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY))) {
        return false;
    }
    if (::DeleteFileW(wide.c_str())) return true;
    ::SetFileAttributesW(wide.c_str(), attributes);
    return false;
}

}  // namespace qv::file_paths
