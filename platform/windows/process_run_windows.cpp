#include "platform/process_run.h"

#include "platform/command_line_args.h"
#include "platform/windows/process_environment_windows.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::process {

namespace {

// A drive's root ("C:\...") or a network share ("\\server\..."): never the working folder's
// file nor one on a search path.
bool IsAbsolute(const std::string& path) {
    const auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
    if (path.size() >= 3 && path[1] == ':' && isSeparator(path[2])) {
        // Setting bit 0x20 lowers an ASCII capital: 'C' (0x43) becomes 'c' (0x63), so one range
        // test serves both cases.
        const char drive = char(path[0] | 0x20);
        return drive >= 'a' && drive <= 'z';
    }
    return path.size() >= 3 && isSeparator(path[0]) && isSeparator(path[1]);
}

// The attribute list that passes the new process the handles named, and only those.
class InheritedHandles {
  public:
    explicit InheritedHandles(HANDLE* handles, std::size_t count) {
        // The first call is expected to fail; it only reports the bytes a list of one attribute
        // needs.
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (size == 0 || !::InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
        // Owned only once initialized, since the deleter must not run on raw storage; get() stays
        // null if either step fails.
        list_.reset(list);
        if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                         count * sizeof(HANDLE), nullptr, nullptr)) {
            list_.reset();
        }
    }

    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_.get(); }

  private:
    struct Deleter {
        void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const noexcept {
            ::DeleteProcThreadAttributeList(list);
        }
    };
    // Declared before list_, so destroyed after it: the deleter still works on these bytes.
    std::vector<unsigned char> storage_;
    std::unique_ptr<std::remove_pointer_t<LPPROC_THREAD_ATTRIBUTE_LIST>, Deleter> list_;
};

// An exit code with the error severity of NTSTATUS (0xC...) tells of an unhandled exception,
// the Windows form of a crash.
bool IsCrash(DWORD code) {
    // 0xC0000005, an access violation, matches; so does an exit code of -1 (0xFFFFFFFF), while 1
    // does not.
    return (code & 0xC0000000u) == 0xC0000000u;
}

}  // namespace

std::optional<int> RunAndWait(const std::string& program, const std::vector<std::string>& arguments,
                              std::chrono::milliseconds limit) {
    if (!IsAbsolute(program)) return std::nullopt;
    // Taken before the set-up, so the time spent starting the program counts against the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;

    const std::wstring application = win::ToWide(program);
    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    // Not const, because CreateProcessW may write into the command line's buffer.
    std::wstring commandLine = win::ToWide(JoinArguments(argumentTexts));
    std::wstring environment = win::ChildEnvironmentBlock();

    // Input empty and output dropped: one handle on the null device serves all three.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const win::UniqueHandle nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                              OPEN_EXISTING, 0, nullptr));
    if (!nul) return std::nullopt;
    // The attribute list keeps a pointer to this array, not a copy, so the array must outlive the
    // list.
    HANDLE passed[] = {nul.get()};
    // Only the null device is inherited, none of our other inheritable handles.
    const InheritedHandles inherited(passed, 1);
    if (inherited.get() == nullptr) return std::nullopt;

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nul.get();
    startup.StartupInfo.hStdOutput = nul.get();
    startup.StartupInfo.hStdError = nul.get();
    startup.lpAttributeList = inherited.get();
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(
            application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
            CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
            environment.data(), nullptr, &startup.StartupInfo, &started)) {
        return std::nullopt;
    }
    const win::UniqueHandle process(started.hProcess);
    const win::UniqueHandle thread(started.hThread);

    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A deadline already passed gives 0, a mere poll; the upper bound stays below INFINITE, which
    // would wait without end.
    const DWORD wait = DWORD(std::clamp<std::int64_t>(left.count(), 0, INFINITE - 1));
    // TerminateProcess returns before the program has fully ended, so a second wait follows it.
    if (::WaitForSingleObject(process.get(), wait) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.get(), 1);
        ::WaitForSingleObject(process.get(), INFINITE);
        return std::nullopt;
    }
    DWORD code = 0;
    if (!::GetExitCodeProcess(process.get(), &code) || IsCrash(code)) return std::nullopt;
    return int(code);
}

}  // namespace qv::process
