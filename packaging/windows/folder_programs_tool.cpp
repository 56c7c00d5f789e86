// The installer's helper for a game folder whose programs may be running: tells whether any of
// the named programs of that folder runs, or ends them. Only the folder's own copies count, so a
// second install elsewhere, or another game's qv.exe, is left alone.
// Usage: qv_folder_programs running|end FOLDER NAME...
// Exit code: "running": 0 when none runs, 1 when one does; "end": 0 when none is left; 2 on a
// bad command line.

#include "platform/windows/unique_handle.h"

#include <windows.h>

#include <tlhelp32.h>

#include <string>
#include <vector>

namespace {

std::wstring Lower(std::wstring text) {
    ::CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

std::wstring ImagePath(HANDLE process) {
    std::wstring path(32768, L'\0');
    DWORD length = static_cast<DWORD>(path.size());
    if (!::QueryFullProcessImageNameW(process, 0, path.data(), &length)) return {};
    path.resize(length);
    return path;
}

// The running processes whose image is one of the given paths (lower case), held open.
std::vector<qv::win::UniqueHandle> FolderPrograms(const std::vector<std::wstring>& paths) {
    std::vector<qv::win::UniqueHandle> found;
    const qv::win::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == ::GetCurrentProcessId()) continue;
        qv::win::UniqueHandle process(
            ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE,
                          FALSE, entry.th32ProcessID));
        if (!process) continue;
        const std::wstring image = Lower(ImagePath(process.get()));
        for (const auto& path : paths) {
            if (image == path) {
                found.push_back(std::move(process));
                break;
            }
        }
    }
    return found;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) return 2;
    const std::wstring command = argv[1];
    std::wstring folder = argv[2];
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    std::vector<std::wstring> paths;
    for (int i = 3; i < argc; ++i) paths.push_back(Lower(folder + argv[i]));

    if (command == L"running") return FolderPrograms(paths).empty() ? 0 : 1;
    if (command != L"end") return 2;
    for (const auto& process : FolderPrograms(paths)) {
        ::TerminateProcess(process.get(), 1);
        // Windows ends a terminated process asynchronously; its files stay in use until then.
        ::WaitForSingleObject(process.get(), 10000);
    }
    return FolderPrograms(paths).empty() ? 0 : 1;
}
