// Process control on Windows, with a stand-in program (standin_main.cpp) as the program started,
// found and ended.

#include "platform/ascii_case.h"
#include "platform/process_run.h"
#include "platform/process_start.h"
#include "platform/process_table.h"
#include "platform/program_folder.h"
#include "platform/windows/wide_text.h"
#include "services/process_names.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qv::process::ProcessEntry;
using qv::process::ProcessId;

// Starts a second program through StartDetached and RunAndWait and judges the outcome from two
// sides: the record file that program writes, and the process table. Start puts the record's path
// and a mode ahead of the test's own arguments, and AwaitRecord polls for that file and splits it
// into fields. Both work on record_, so a test that runs the program twice must remove the file in
// between. SetUp moves into the program's folder, which the bare name below depends on, and
// TearDown ends what Start listed and moves back.
constexpr const char* kStandIn = "qv_process_standin.exe";

bool IsStandIn(std::string_view name) {
    return qv::ascii::EqualIgnoringCase(name, std::string_view(kStandIn));
}

std::string StandInPath() {
    return qv::app::ProgramFolder() + "\\" + kStandIn;
}

// What a stand-in recorded.
struct Record {
    ProcessId pid = 0;
    bool sawKey = false;
    std::vector<std::string> arguments;
};

std::optional<std::string> EnvironmentVariable(const wchar_t* name) {
    wchar_t value[256];
    // On success the length leaves out the terminator; when the buffer is too small it is the size
    // needed, terminator included. So 255 characters still fit, while 256 or more means that
    // `value` was not filled. Zero covers an unset variable and an empty one alike.
    const DWORD length = ::GetEnvironmentVariableW(name, value, DWORD(std::size(value)));
    if (length == 0 || length >= std::size(value)) return std::nullopt;
    return qv::win::FromWide(std::wstring_view(value, length));
}

// True when the process `pid` has ended (or no process has the id).
bool HasEnded(ProcessId pid) {
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (process == nullptr) return true;
    // Termination is asynchronous, so this waits up to ten seconds for the process to be signalled
    // as ended; a timeout gives false.
    const bool ended = ::WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

// Each test runs in the program's folder, where the stand-in lies, with a record file of its own;
// a stand-in it leaves running is ended.
class ProcessControl : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::current_path();
        std::filesystem::current_path(
            std::filesystem::path(qv::win::ToWide(qv::app::ProgramFolder())));
        record_ = std::filesystem::temp_directory_path() /
                  ("qv-process-" + std::to_string(::GetCurrentProcessId()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove(record_);
    }

    void TearDown() override {
        for (const ProcessId pid : started_) {
            if (const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid))) {
                ::TerminateProcess(process, 0);
                ::CloseHandle(process);
            }
        }
        std::filesystem::remove(record_);
        std::filesystem::current_path(folder_);
        ::SetEnvironmentVariableW(L"QV_ACCESS_KEY", nullptr);
        ::SetEnvironmentVariableW(L"qv_access_key", nullptr);
    }

    std::string RecordPath() const { return qv::win::FromWide(record_.wstring()); }

    ProcessId Start(const std::string& mode, const std::vector<std::string>& arguments) {
        std::vector<std::string> all{RecordPath(), mode};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const ProcessId pid = qv::process::StartDetached(kStandIn, all);
        if (pid != 0) started_.push_back(pid);
        return pid;
    }

    // The stand-in's record, once it has written it.
    std::optional<Record> AwaitRecord() const {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!std::filesystem::exists(record_)) {
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(20ms);
        }
        std::ifstream file(record_, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), {});
        std::vector<std::string> fields;
        // Each field ends in a NUL, the last one included. In the nine bytes 42, NUL, key, NUL, a,
        // NUL the ends are found at 2, 6 and 8, and `at` moves to 3, 7 and 9. Two NULs in a row
        // make an empty field, which is how an empty argument survives. A tail without its NUL
        // rejects the record.
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t end = bytes.find('\0', at);
            if (end == std::string::npos) return std::nullopt;
            fields.push_back(bytes.substr(at, end - at));
            at = end + 1;
        }
        // The id and the key mark must be there before fields.begin() + 2 is formed; a record of
        // just these two has no arguments.
        if (fields.size() < 2) return std::nullopt;
        return Record{std::stoll(fields[0]), fields[1] == "key",
                      std::vector<std::string>(fields.begin() + 2, fields.end())};
    }

  private:
    std::filesystem::path folder_;
    std::filesystem::path record_;
    std::vector<ProcessId> started_;
};

// Arguments that a carelessly built command line would alter: the space and the tab split words, a
// quote needs escaping, a backslash before the closing quote would escape it, the empty one
// vanishes unless quoted, and the Chinese text has to survive the way from UTF-8 to UTF-16 and
// back.
const std::vector<std::string> kAwkwardArguments = {
    "two words",
    "a \"quoted\" one",
    "trailing backslash\\",
    "back\\\\slashes",
    "",
    "\xE4\xB8\xAD\xE6\x96\x87 \xE5\x8F\x82\xE6\x95\xB0",
    "tab\there",
};

TEST_F(ProcessControl, StartsDetachedWithTheArgumentsIntactAndWithoutTheAccessKey) {
    ::SetEnvironmentVariableW(L"QV_ACCESS_KEY", L"secret");
    const ProcessId pid = Start("exit:0", kAwkwardArguments);
    ASSERT_NE(pid, 0);
    const std::optional<Record> record = AwaitRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->pid, pid);
    EXPECT_EQ(record->arguments, kAwkwardArguments);
    EXPECT_FALSE(record->sawKey);
    // Once a program is started the launcher holds the key no more.
    EXPECT_EQ(EnvironmentVariable(L"QV_ACCESS_KEY"), std::nullopt);
}

TEST_F(ProcessControl, StartsNothingThatIsNotAFileOfTheWorkingFolder) {
    // cmd.exe lies in the system folder, which a usual program search covers, so an id of 0 for it
    // shows that StartDetached looks no further than the working folder.
    const char* const files[] = {"no-such-program.exe", "cmd.exe", ""};
    for (const char* file : files) {
        EXPECT_EQ(qv::process::StartDetached(file, {}), 0) << file;
    }
}

TEST_F(ProcessControl, FindsHoldsAndEndsAStartedProgram) {
    const ProcessId pid = Start("wait", {});
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(AwaitRecord());

    const std::vector<ProcessEntry> found = qv::process::FindProcesses(IsStandIn);
    const auto entry = std::find_if(found.begin(), found.end(),
                                    [&](const ProcessEntry& e) { return e.pid == pid; });
    ASSERT_NE(entry, found.end());
    EXPECT_EQ(entry->exeName, kStandIn);
    EXPECT_TRUE(qv::ascii::EqualIgnoringCase(std::string_view(entry->executable),
                                             std::string_view(StandInPath())))
        << entry->executable;
    const qv::process::UserId user = qv::process::OwnRealUserId();
    EXPECT_TRUE(user.starts_with("S-1-")) << user;
    EXPECT_EQ(entry->realUid, user);
    // What the shared rule makes of it: this user's program in this folder.
    const qv::process::OwnPlace own{user, qv::process::ResolvedWorkingFolder(),
                                    qv::process::SystemPathRules()};
    EXPECT_TRUE(qv::process::IsOurs({entry->realUid, entry->executable}, own, kStandIn));

    const std::vector<qv::process::HeldProcess> held = qv::process::HoldProcesses(IsStandIn);
    const auto target = std::find_if(
        held.begin(), held.end(), [&](const auto& process) { return process.entry().pid == pid; });
    ASSERT_NE(target, held.end());
    EXPECT_EQ(target->entry().executable, entry->executable);
    EXPECT_FALSE(target->WaitForEnd(100ms)) << "a running program counted as ended";
    EXPECT_TRUE(target->Terminate());
    // Windows ends a terminated program asynchronously; the wait sees it gone.
    EXPECT_TRUE(target->WaitForEnd(5s));
    EXPECT_TRUE(HasEnded(pid));
    // Ending it again, held as it still is, is no failure.
    EXPECT_TRUE(target->Terminate());
    const std::vector<ProcessEntry> after = qv::process::FindProcesses(IsStandIn);
    EXPECT_TRUE(std::none_of(after.begin(), after.end(),
                             [&](const ProcessEntry& e) { return e.pid == pid; }));
}

TEST_F(ProcessControl, TheTableHoldsThisProgram) {
    const std::vector<ProcessEntry> table = qv::process::FindProcesses({});
    const auto self = std::find_if(table.begin(), table.end(), [](const ProcessEntry& e) {
        return e.pid == ProcessId(::GetCurrentProcessId());
    });
    ASSERT_NE(self, table.end());
    EXPECT_EQ(self->exeName, "process_control_test.exe");
    EXPECT_EQ(self->realUid, qv::process::OwnRealUserId());
    EXPECT_TRUE(self->executable.ends_with("\\process_control_test.exe")) << self->executable;
}

TEST_F(ProcessControl, ResolvesTheWorkingFolderAsExecutablePathsReadIt) {
    const std::optional<std::string> folder = qv::process::ResolvedWorkingFolder();
    ASSERT_TRUE(folder);
    EXPECT_FALSE(folder->starts_with("\\\\?\\")) << *folder;
    EXPECT_TRUE(qv::ascii::EqualIgnoringCase(std::string_view(*folder),
                                             std::string_view(qv::app::ProgramFolder())))
        << *folder;
}

TEST_F(ProcessControl, RunsToTheEndAndGivesTheExitCode) {
    // Windows finds a variable whatever the case of its name.
    ::SetEnvironmentVariableW(L"qv_access_key", L"secret");
    const struct {
        const char* mode;
        std::optional<int> code;
    } cases[] = {{"exit:0", 0}, {"exit:7", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        std::vector<std::string> arguments{RecordPath(), c.mode};
        arguments.insert(arguments.end(), kAwkwardArguments.begin(), kAwkwardArguments.end());
        EXPECT_EQ(qv::process::RunAndWait(StandInPath(), arguments, 20s), c.code);
        const std::optional<Record> record = AwaitRecord();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->arguments, kAwkwardArguments);
        EXPECT_FALSE(record->sawKey);
        // Without this the next case's AwaitRecord would return at once with the record of the
        // case before.
        std::filesystem::remove(RecordPath());
    }
    // The key stays ours: only the helper's environment goes without it.
    EXPECT_EQ(EnvironmentVariable(L"QV_ACCESS_KEY"), "secret");
}

TEST_F(ProcessControl, EndsAHelperThatOutlastsItsLimit) {
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(qv::process::RunAndWait(StandInPath(), {RecordPath(), "wait"}, 1500ms), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 20s);
    const std::optional<Record> record = AwaitRecord();
    ASSERT_TRUE(record);
    EXPECT_TRUE(HasEnded(record->pid));
}

TEST_F(ProcessControl, RunsNothingButAnExistingProgramByItsFullPath) {
    const std::string cases[] = {
        qv::app::ProgramFolder() + "\\no-such-program.exe",
        kStandIn,  // in the working folder, but not named by a full path
        "",
    };
    for (const std::string& program : cases) {
        EXPECT_EQ(qv::process::RunAndWait(program, {RecordPath(), "exit:0"}, 5s), std::nullopt)
            << program;
    }
    EXPECT_FALSE(std::filesystem::exists(RecordPath()));
}

}  // namespace
