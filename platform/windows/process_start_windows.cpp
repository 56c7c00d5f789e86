#include "platform/process_start.h"

#include "platform/command_line_args.h"
#include "platform/windows/process_environment_windows.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace qv::process {

namespace {

// How long a new program is given to come up ready for input (its first window shown) before
// the caller goes on.
constexpr DWORD kInputIdleLimitMs = 3000;

// The full path of `file` named relative to the working folder (or already absolute); empty
// when it cannot be told.
std::wstring FullPath(const std::wstring& file) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFullPathNameW(file.c_str(), DWORD(path.size()), path.data(), nullptr);
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length);  // the size asked for, its closing NUL included
    }
}

}  // namespace

ProcessId StartDetached(const std::string& file, const std::vector<std::string>& arguments) {
    if (file.empty()) return 0;
    // By its full path, the file is the one in the working folder, never one found on a search
    // path.
    const std::wstring path = FullPath(win::ToWide(file));
    if (path.empty()) return 0;
    const std::wstring parameters = win::ToWide(JoinArguments(arguments));
    // ShellExecuteEx hands on our environment whole; the settings, the key's only reader, have
    // been read by now, so the key leaves our environment for good.
    win::WithholdFromOwnEnvironment();

    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = nullptr;
    info.lpFile = path.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info)) return 0;
    const win::UniqueHandle process(info.hProcess);
    // Handed to a program already running (as a document may be): nothing new was started.
    if (!process) return 0;
    // A console program has no input to be ready for; the wait then ends at once.
    ::WaitForInputIdle(process.get(), kInputIdleLimitMs);
    return ProcessId(::GetProcessId(process.get()));
}

}  // namespace qv::process
