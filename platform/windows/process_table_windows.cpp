#include "platform/process_table.h"

#include "platform/error.h"
#include "platform/windows/local_memory.h"
#include "platform/windows/system_error_text.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <sddl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::process {

namespace {

using win::UniqueHandle;

// The exit code a process terminated by us ends with.
constexpr UINT kTerminatedExitCode = 1;

// The one place the facility's system errors become qv::Exception: "context: system text".
Exception WindowsError(DWORD error, std::string_view context) {
    const std::string words = win::SystemErrorText(error, win::FullStop::Kept);
    std::string message(context);
    message += ": ";
    message += words.empty() ? "error " + std::to_string(error) : words;
    return Exception(ErrorKind::Os, message);
}

// The full path of the file `process` runs, as the system spells it; empty when unreadable.
std::string ImagePath(HANDLE process) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = DWORD(path.size());
        if (::QueryFullProcessImageNameW(process, 0, path.data(), &length)) {
            path.resize(length);
            return win::FromWide(path);
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

// The user of the token of `process` as its SID's text; nullopt when it cannot be read (another
// user's process, mostly).
std::optional<UserId> UserOf(HANDLE process) {
    HANDLE rawToken = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &rawToken)) return std::nullopt;
    const UniqueHandle token(rawToken);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return std::nullopt;
    std::vector<unsigned char> buffer(size);
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
        return std::nullopt;
    }
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    wchar_t* sidText = nullptr;
    if (!::ConvertSidToStringSidW(user->User.Sid, &sidText)) return std::nullopt;
    const win::LocalMemory<wchar_t> owned(sidText);
    return win::FromWide(sidText);
}

bool HasEnded(HANDLE process) {
    DWORD code = 0;
    return ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
}

std::string_view FileName(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// A process the snapshot named: its id and its executable's name.
struct Listed {
    ProcessId pid;
    std::string exeName;
};

// The processes of a fresh snapshot whose names `accept` takes.
std::vector<Listed> ListProcesses(const NameFilter& accept) {
    const UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) throw WindowsError(::GetLastError(), "Cannot list the running processes");
    std::vector<Listed> listed;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    if (!::Process32FirstW(snapshot.get(), &entry)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_NO_MORE_FILES) return listed;
        throw WindowsError(error, "Cannot list the running processes");
    }
    do {
        std::string name = win::FromWide(entry.szExeFile);
        if (accept && !accept(name)) continue;
        listed.push_back({ProcessId(entry.th32ProcessID), std::move(name)});
    } while (::Process32NextW(snapshot.get(), &entry));
    return listed;
}

// OpenProcess names a process that is gone by this error alone.
bool IsGone(DWORD error) {
    return error == ERROR_INVALID_PARAMETER;
}

// The entry for `listed`, read through `process` (nothing held: whose it is and what it runs
// stay unknown); nullopt when it has ended.
std::optional<ProcessEntry> EntryOf(Listed listed, HANDLE process) {
    ProcessEntry entry{listed.pid, std::move(listed.exeName), std::nullopt, {}};
    if (process == nullptr) return entry;
    if (HasEnded(process)) return std::nullopt;
    entry.realUid = UserOf(process);
    entry.executable = ImagePath(process);
    return entry;
}

}  // namespace

std::vector<ProcessEntry> FindProcesses(const NameFilter& accept) {
    std::vector<ProcessEntry> table;
    for (Listed& listed : ListProcesses(accept)) {
        // The idle process has the id 0, which OpenProcess takes for no process at all.
        if (listed.pid == 0) {
            table.push_back({0, std::move(listed.exeName), std::nullopt, {}});
            continue;
        }
        const UniqueHandle process(
            ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(listed.pid)));
        if (!process && IsGone(::GetLastError())) continue;
        if (auto entry = EntryOf(std::move(listed), process.get())) {
            table.push_back(std::move(*entry));
        }
    }
    return table;
}

PathRules SystemPathRules() {
    return PathRules::Windows;
}

UserId OwnRealUserId() {
    // The pseudo handle of this process needs no closing.
    return UserOf(::GetCurrentProcess()).value_or(UserId());
}

std::optional<std::string> ResolvedWorkingFolder() {
    const UniqueHandle folder(::CreateFileW(
        L".", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder) return std::nullopt;
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(
            folder.get(), path.data(), DWORD(path.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(length);  // the size asked for, its closing NUL included
    }
    // Executable paths come without the prefix that lifts the path length limit: "\\?\C:\..."
    // reads "C:\...", and "\\?\UNC\server\share" reads "\\server\share".
    constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\";
    constexpr std::wstring_view kLong = L"\\\\?\\";
    if (path.starts_with(kUnc)) {
        path.replace(0, kUnc.size(), L"\\\\");
    } else if (path.starts_with(kLong)) {
        path.erase(0, kLong.size());
    }
    return win::FromWide(path);
}

std::vector<HeldProcess> HoldProcesses(const NameFilter& accept) {
    std::vector<HeldProcess> held;
    for (Listed& listed : ListProcesses(accept)) {
        if (listed.pid == 0) continue;  // the idle process is no process to end
        UniqueHandle process(
            ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION,
                          FALSE, DWORD(listed.pid)));
        if (!process) {
            if (IsGone(::GetLastError())) continue;
            // Not ours to end; what can be read of it is kept, without a handle.
            const UniqueHandle readable(
                ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(listed.pid)));
            if (!readable && IsGone(::GetLastError())) continue;
            if (auto entry = EntryOf(std::move(listed), readable.get())) {
                held.emplace_back(std::move(*entry), ProcessHandle());
            }
            continue;
        }
        // The handle keeps the id from being given to another, so the name checked next is
        // that of the process held.
        std::optional<ProcessEntry> entry = EntryOf(std::move(listed), process.get());
        if (!entry) continue;
        if (accept && !entry->executable.empty() && !accept(FileName(entry->executable))) continue;
        held.emplace_back(std::move(*entry),
                          ProcessHandle(reinterpret_cast<std::intptr_t>(process.release())));
    }
    return held;
}

void ProcessHandle::reset(std::intptr_t raw) noexcept {
    if (raw_ != kNone) ::CloseHandle(reinterpret_cast<HANDLE>(raw_));
    raw_ = raw;
}

bool HeldProcess::Terminate() const {
    if (!handle_) return false;
    const auto process = reinterpret_cast<HANDLE>(handle_.get());
    if (::TerminateProcess(process, kTerminatedExitCode)) return true;
    // An ended process refuses to be terminated; that it is gone is all that was asked.
    return ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

bool HeldProcess::WaitForEnd(std::chrono::milliseconds limit) const {
    if (!handle_) return false;
    // Held with SYNCHRONIZE: the handle is signalled once the process is gone and its image
    // let go of.
    const auto process = reinterpret_cast<HANDLE>(handle_.get());
    const DWORD wait = static_cast<DWORD>(std::clamp<std::int64_t>(limit.count(), 0, INFINITE - 1));
    return ::WaitForSingleObject(process, wait) == WAIT_OBJECT_0;
}

}  // namespace qv::process
