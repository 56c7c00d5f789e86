// The small system facilities on Windows: environment variables and the working folder in UTF-8,
// the clocks, the program's own arguments, and the claim that keeps one launcher per game folder
// -- refused to a second process of the same folder, granted for another folder.

#include "platform/environment.h"
#include "platform/folder_lock.h"
#include "platform/local_time.h"
#include "platform/program_arguments.h"
#include "platform/program_folder.h"
#include "platform/system_time.h"
#include "platform/windows/files_support.h"
#include "platform/windows/folder_mutex_name.h"
#include "platform/windows/wide_text.h"
#include "platform/working_folder.h"
#include "tests/windows/files_temp_folder.h"

#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using qv::platform::ClaimFolder;
using qv::platform::ClaimOutcome;
using qv::test::FilesTempFolder;

// Compares the platform wrappers with what direct Win32 calls set or report. For the folder claim
// the program starts itself again: a variable in the environment turns the child into a claimer
// that ends during static initialization, and its exit code carries the answer back. Environment,
// working folder and stored arguments belong to the whole process, so the tests put the first two
// back as they go, while the last test leaves the argument list empty.
const std::string kChinese = "\xE6\xB8\xB8\xE6\x88\x8F";  // 游戏
constexpr wchar_t kClaimVariable[] = L"QV_FILES_TEST_CLAIM";

// Started again with the variable set, this program claims the folder it names and ends with
// the outcome as its exit code, before any test runs.
[[maybe_unused]] const bool claimingChild = [] {
    wchar_t folder[4096] = {};
    // Zero means the variable is not set, so an ordinary run goes on to the tests. In the child
    // ExitProcess does not return, which is why the lambda needs no value after it. This runs
    // before main, so what it calls must not depend on globals constructed later.
    if (::GetEnvironmentVariableW(kClaimVariable, folder, 4096) == 0) return false;
    ::ExitProcess(static_cast<UINT>(ClaimFolder(qv::win::FromWide(folder)).outcome));
}();

// What a claim on `folder` comes to in a process of its own.
ClaimOutcome ClaimInAnotherProcess(const std::string& folder) {
    wchar_t self[MAX_PATH * 2] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
    ::SetEnvironmentVariableW(kClaimVariable, qv::win::ToWide(folder).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into its command line, so it gets a mutable string rather than a
    // literal. The quotes keep a path with spaces together as one argument.
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\"";
    // The null environment gives the child a copy of this process's own, with the claim variable
    // in it, so the variable can be cleared as soon as the call returns. FALSE keeps this
    // process's handles, a held claim among them, from being inherited.
    const BOOL ran = ::CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &started);
    ::SetEnvironmentVariableW(kClaimVariable, nullptr);
    // The returned value is only a filler: the recorded failure fails the test even for a case
    // that expects NotClaimable.
    if (!ran) {
        ADD_FAILURE() << "the claiming process did not start";
        return ClaimOutcome::NotClaimable;
    }
    const qv::win::UniqueHandle process = qv::win::UniqueHandle(started.hProcess);
    const qv::win::UniqueHandle thread = qv::win::UniqueHandle(started.hThread);
    DWORD code = 99;
    // The || skips the exit code when the wait fails or runs past 30 seconds, so code then keeps
    // its starting 99.
    if (::WaitForSingleObject(process.get(), 30000) != WAIT_OBJECT_0 ||
        !::GetExitCodeProcess(process.get(), &code)) {
        ADD_FAILURE() << "the claiming process did not end";
    }
    // The child passed the outcome's number to ExitProcess, so the cast simply reverses that. By
    // now the child has ended, and its claim with it.
    return ClaimOutcome(code);
}

TEST(FilesSystem, OneClaimPerFolderAcrossProcesses) {
    const FilesTempFolder root;
    const std::string game = root.folder("game");
    const std::string other = root.folder(kChinese);
    // Held through the whole loop below: the HeldElsewhere cases depend on this object staying
    // alive.
    qv::platform::FolderClaim first = ClaimFolder(game);
    ASSERT_EQ(first.outcome, ClaimOutcome::Claimed);
    ASSERT_TRUE(first.holder);
    std::string upper = game;
    // Only ASCII letters change, 'a' (97) becoming 'A' (65). The bytes of a UTF-8 sequence lie
    // outside that range and pass through whole.
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    // The first four rows spell one folder in different ways, so a claim must go by the folder and
    // not by its text. write() creates its file while the table is built, whereas file() merely
    // composes a path, so "missing" does not exist.
    const struct {
        const char* name;
        std::string folder;
        ClaimOutcome outcome;
    } cases[] = {
        {"the same folder", game, ClaimOutcome::HeldElsewhere},
        {"the same folder, a trailing separator", game + "\\", ClaimOutcome::HeldElsewhere},
        {"the same folder, another letter case", upper, ClaimOutcome::HeldElsewhere},
        {"the same folder, walked round", game + "\\..\\game", ClaimOutcome::HeldElsewhere},
        {"another folder", other, ClaimOutcome::Claimed},
        {"a file", root.write("file", "x"), ClaimOutcome::NotClaimable},
        {"nothing", root.file("missing"), ClaimOutcome::NotClaimable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For the other folder both claims must succeed in turn, which works only because the
        // child's claim is gone once the child has exited.
        EXPECT_EQ(ClaimInAnotherProcess(c.folder), c.outcome);
        // A second claim within this process meets the same refusal.
        qv::platform::FolderClaim again = ClaimFolder(c.folder);
        EXPECT_EQ(again.outcome, c.outcome);
    }
    // Let go, the folder is free for the next launcher, and held again by it.
    first.holder.reset();
    EXPECT_FALSE(first.holder);
    EXPECT_EQ(ClaimInAnotherProcess(game), ClaimOutcome::Claimed);
    EXPECT_EQ(ClaimFolder(game).outcome, ClaimOutcome::Claimed);
}

TEST(FilesSystem, MutexNamesFitAndHoldNoBackslash) {
    // Far longer than a mutex name may be, so the name has to be shortened. The pair differs in
    // its last character alone: cutting the path off would give two folders one name.
    const std::wstring longPath = L"\\\\?\\C:\\" + std::wstring(5000, L'x');
    const struct {
        const wchar_t* name;
        std::wstring a, b;
        bool same;
    } cases[] = {
        {L"letter case", L"\\\\?\\C:\\Games\\QV", L"\\\\?\\c:\\games\\qv", true},
        {L"not ASCII", L"\\\\?\\C:\\\u00C4\u6E38", L"\\\\?\\C:\\\u00E4\u6E38", true},
        {L"trailing separator", L"\\\\?\\C:\\Games\\QV\\", L"\\\\?\\C:\\Games\\QV", true},
        {L"other folder", L"\\\\?\\C:\\Games\\QV1", L"\\\\?\\C:\\Games\\QV2", false},
        {L"long", longPath, longPath + L"y", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qv::win::FromWide(c.name));
        const std::wstring a = qv::win::FolderMutexName(c.a);
        EXPECT_EQ(a == qv::win::FolderMutexName(c.b), c.same);
        ASSERT_TRUE(a.starts_with(L"Local\\"));
        // The prefix "Local\" fills positions 0 to 5, so the search starts at 6. Windows allows a
        // backslash in a kernel object's name only as the end of such a namespace prefix.
        EXPECT_EQ(a.find(L'\\', 6), std::wstring::npos);
        EXPECT_LT(a.size(), std::size_t(MAX_PATH));
    }
}

TEST(FilesSystem, EnvironmentVariablesInUtf8) {
    // The long value outgrows a small fixed buffer, and "a=b" shows that an entry is split at its
    // first equals sign, not its last.
    const struct {
        const char* name;
        std::string value;
    } cases[] = {
        {"QV_FILES_TEST_PLAIN", "value"},
        {"QV_FILES_TEST_CHINESE", kChinese},
        {"QV_FILES_TEST_LONG", std::string(5000, 'v')},
        {"QV_FILES_TEST_EQUALS", "a=b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(::SetEnvironmentVariableW(qv::win::ToWide(c.name).c_str(),
                                              qv::win::ToWide(c.value).c_str()));
        EXPECT_EQ(qv::environment::Variable(c.name), c.value);
        const qv::environment::Variables all = qv::environment::All();
        const auto found = all.find(c.name);
        ASSERT_NE(found, all.end());
        EXPECT_EQ(found->second, c.value);
        ::SetEnvironmentVariableW(qv::win::ToWide(c.name).c_str(), nullptr);
        EXPECT_EQ(qv::environment::Variable(c.name), std::nullopt);
    }
    // Set but empty must differ from not set: an empty string here, nullopt above.
    // GetEnvironmentVariableW returns 0 for both, and only the last error tells them apart.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"QV_FILES_TEST_EMPTY", L""));
    EXPECT_EQ(qv::environment::Variable("QV_FILES_TEST_EMPTY"), std::string());
    ::SetEnvironmentVariableW(L"QV_FILES_TEST_EMPTY", nullptr);
    // Windows keeps hidden entries such as "=C:=C:\dir" for the current folder of each drive;
    // All() has to leave them out.
    for (const auto& [name, value] : qv::environment::All()) {
        EXPECT_FALSE(name.empty());
        EXPECT_NE(name.front(), '=') << name;
    }
}

TEST(FilesSystem, TheWorkingFolderIsNamedWhole) {
    const FilesTempFolder root;
    const std::string chinese = root.folder(kChinese);
    wchar_t before[MAX_PATH * 2] = {};
    ::GetCurrentDirectoryW(MAX_PATH * 2, before);
    ASSERT_TRUE(::SetCurrentDirectoryW(qv::win::ToWide(chinese).c_str()));
    // Read while inside, with the old folder restored before an ASSERT can leave the test: Windows
    // does not remove a process's current folder, so root's cleanup depends on it.
    const std::optional<std::string> folder = qv::platform::WorkingFolderPath();
    ::SetCurrentDirectoryW(before);
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(folder->ends_with("\\" + kChinese)) << *folder;
    EXPECT_EQ(qv::win::ToWide(*folder).size(), qv::win::ToWide(chinese).size());
}

// A shortcut's "Start in" or a command prompt may start the program anywhere: the game folder is
// still its own.
TEST(FilesSystem, TheGameFolderEnteredIsTheProgramsOwnWhereverItWasStarted) {
    const FilesTempFolder root;
    wchar_t before[MAX_PATH * 2] = {};
    ::GetCurrentDirectoryW(MAX_PATH * 2, before);
    ASSERT_TRUE(::SetCurrentDirectoryW(qv::win::ToWide(root.folder(kChinese)).c_str()));
    // The result is kept and checked after the working folder is restored, for the same reason as
    // in the test above.
    const bool entered = qv::platform::EnterGameFolder();
    const std::optional<std::string> folder = qv::platform::WorkingFolderPath();
    ::SetCurrentDirectoryW(before);
    EXPECT_TRUE(entered);
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(*folder, qv::app::ProgramFolder());
}

TEST(FilesSystem, TheClocksAgree) {
    SYSTEMTIME utc{};
    ::GetSystemTime(&utc);
    const std::int64_t now = qv::system_time::SystemTimeAsFileTime();
    FILETIME fileTime{};
    ::SystemTimeToFileTime(&utc, &fileTime);
    // A FILETIME is two 32-bit halves. The high one is widened before the shift, since shifting a
    // 32-bit value by 32 is undefined.
    const std::int64_t expected =
        std::int64_t((std::uint64_t(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime);
    // The unit is 100 nanoseconds, so 10,000,000 make a second. The clocks are read one after the
    // other and SYSTEMTIME stops at milliseconds, so equality cannot be expected.
    EXPECT_LT(std::llabs(now - expected), 10'000'000LL * 5);  // within five seconds
    EXPECT_GT(now, qv::system_time::kFileTimeOfUnixEpoch);

    SYSTEMTIME local{};
    ::GetLocalTime(&local);
    const qv::LocalTime fields = qv::LocalTimeNow();
    EXPECT_EQ(fields.year, local.wYear);
    // Months count from 1, unlike tm_mon, which starts at 0. The finer fields are checked by range
    // because the two readings may fall on either side of a minute or an hour.
    EXPECT_GE(fields.month, 1);
    EXPECT_LE(fields.month, 12);
    EXPECT_GE(fields.day, 1);
    EXPECT_LE(fields.day, 31);
    EXPECT_LE(fields.hour, 23);
    EXPECT_LE(fields.minute, 59);
    EXPECT_LE(fields.second, 59);
}

TEST(FilesSystem, TheProgramsArgumentsAreItsOwnCommandLineInUtf8) {
    // The program entry hands the arguments over in UTF-8, as the system gives them in UTF-16.
    int count = 0;
    // CommandLineToArgvW puts the pointers and the strings in one block, so a single LocalFree
    // releases them all.
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> words(
        ::CommandLineToArgvW(::GetCommandLineW(), &count), &::LocalFree);
    ASSERT_TRUE(words);
    std::vector<std::string> own;
    std::vector<const char*> argv;
    for (int i = 0; i < count; ++i) own.push_back(qv::win::FromWide(words.get()[i]));
    // A loop of its own, after own is complete: a growing vector moves its strings, and pointers
    // taken earlier could be left dangling.
    for (const std::string& word : own) argv.push_back(word.c_str());
    qv::app::SetProgramArguments(count, argv.data());
    EXPECT_EQ(qv::app::ProgramArguments(), own);

    // Any list is kept as it was given.
    const char* const given[] = {"qv.exe", "--server", "cn", kChinese.c_str()};
    qv::app::SetProgramArguments(4, given);
    EXPECT_EQ(qv::app::ProgramArguments(),
              (std::vector<std::string>{"qv.exe", "--server", "cn", kChinese}));
    // A count of zero goes with a null array and empties the list.
    qv::app::SetProgramArguments(0, nullptr);
    EXPECT_TRUE(qv::app::ProgramArguments().empty());
}

}  // namespace
