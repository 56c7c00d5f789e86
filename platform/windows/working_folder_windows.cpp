#include "platform/working_folder.h"

#include "platform/program_folder.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <string>

namespace qv::platform {

std::optional<std::string> WorkingFolderPath() {
    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
        if (length == 0) return std::nullopt;
        if (length < folder.size()) {
            folder.resize(length);
            break;
        }
        folder.resize(length);
    }
    // A program started in a folder is handed it by CreateProcessW, which takes no folder
    // of MAX_PATH characters or more.
    if (folder.size() >= MAX_PATH) return std::nullopt;
    return win::FromWide(folder);
}

namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";

// A working folder that leaves room for an 8.3 file name in it stays within MAX_PATH for every
// call the program makes with a file's full path (starting a program takes no longer one).
constexpr std::size_t kRoomyLength = MAX_PATH - 12;

// `folder` (absolute) in the form that lifts the length limit.
std::wstring Prefixed(const std::wstring& folder) {
    if (folder.starts_with(kLongPrefix)) return folder;
    if (folder.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + folder.substr(2);
    return std::wstring(kLongPrefix) + folder;
}

// The short name of the folder `folder` (absolute, of any length), without the prefix that
// lifts the length limit; empty when the volume keeps no short names.
std::wstring ShortName(const std::wstring& folder) {
    const std::wstring prefixed = Prefixed(folder);
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetShortPathNameW(prefixed.c_str(), name.data(), DWORD(name.size()));
        if (length == 0) return {};
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        name.resize(length);  // the size asked for, its closing NUL included
    }
    if (name.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + name.substr(8);
    if (name.starts_with(kLongPrefix)) name.erase(0, kLongPrefix.size());
    return name;
}

}  // namespace

bool EnterGameFolder() {
    // The program's own folder, whatever the start left: a program started in a folder longer
    // than the system takes is given another one (Wine gives C:\windows).
    const std::wstring folder = win::ToWide(app::ProgramFolder());
    if (folder.empty()) return false;
    if (folder.size() >= kRoomyLength) {
        // Too long for the classic calls: the same folder by its short name, where it fits.
        const std::wstring shortName = ShortName(folder);
        if (!shortName.empty() && shortName.size() < kRoomyLength &&
            ::SetCurrentDirectoryW(shortName.c_str())) {
            return true;
        }
    }
    // Where the system takes long paths (switched on for it, or Wine), a long one too.
    return ::SetCurrentDirectoryW(folder.c_str()) != FALSE;
}

}  // namespace qv::platform
