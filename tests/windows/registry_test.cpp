// The settings store on the system's registry, and the marks written with the system's reg.exe.
// Every key these tests touch lies below SOFTWARE\QVRealmTest\<a name of this run>, deleted at
// the end, so the real settings are never read or changed; the one mark written is removed.

#include "platform/registry.h"
#include "platform/command_line_args.h"
#include "platform/elevation_rules.h"
#include "platform/error.h"
#include "platform/marking_tool.h"
#include "platform/registry_value.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using qv::registry::HiveValue;
using qv::registry::Key;
using qv::registry::Root;

struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using OpenKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

constexpr const char* kTestRoot = "SOFTWARE\\QVRealmTest";

// A name no other run uses at the same time: this process's id and the clock.
std::string RunName() {
    // The id tells apart runs that overlap; the milliseconds since the system started tell apart
    // later runs that get the same id. Process 4120 at tick 93500 gives "4120-93500".
    return std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
}

// Asks the registry directly: RegOpenKeyExW never creates a key, whereas QueryValueCreatingKey
// would make the very key being asked about. The owner is there to close the opened key.
bool KeyExists(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, qv::win::ToWide(path).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return false;
    }
    OpenKey owner(key);
    return true;
}

class RegistryTest : public testing::Test {
  protected:
    void TearDown() override {
        // Deletes the key with all keys below it. The result is ignored, since a test may have
        // created nothing.
        RegDeleteTreeW(HKEY_CURRENT_USER, qv::win::ToWide(path_).c_str());
        // Only when no other run still has its key there.
        RegDeleteKeyW(HKEY_CURRENT_USER, qv::win::ToWide(kTestRoot).c_str());
    }

    const std::string& path() const { return path_; }

  private:
    std::string path_ = std::string(kTestRoot) + "\\" + RunName();
};

TEST_F(RegistryTest, TextsRoundTripUnderAnyName) {
    struct Case {
        const char* what;
        std::string name;
        std::string text;
    };
    // The empty name addresses the key's default value. The character outside the BMP takes two
    // UTF-16 units, so it shows that a surrogate pair comes through whole in both directions.
    const Case cases[] = {
        {"plain", "server", "cn-east"},
        {"empty text", "empty", ""},
        {"the default value", "", "default"},
        {"Chinese name and text", "\xE6\x9C\x8D\xE5\x8A\xA1\xE5\x99\xA8",
         "\xE5\x90\xAF\xE5\x8A\xA8\xE4\xB8\xAD"},
        {"outside the BMP", "pad", "\xF0\x9F\x8E\xAE"},
        {"spaces and backslashes", "a b\\c", "C:\\Program Files\\QV\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qv::registry::SetValueCreatingKey(Root::CurrentUser, path(), c.name, qv::registry::RegSz,
                                          qv::registry::TextToData(c.text));
        const auto value = qv::registry::QueryValueCreatingKey(Root::CurrentUser, path(), c.name);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->kind, qv::registry::RegSz);
        EXPECT_EQ(value->data, qv::registry::TextToData(c.text));
        EXPECT_EQ(qv::registry::TextFromData(value->data), c.text);
    }
    // Names are the registry's: one differing only in letter case is the same value.
    const auto upper = qv::registry::QueryValueCreatingKey(Root::CurrentUser, path(), "SERVER");
    ASSERT_TRUE(upper);
    EXPECT_EQ(qv::registry::TextFromData(upper->data), "cn-east");
}

TEST_F(RegistryTest, OverwritesReplaceTheValueOfAnyKind) {
    const auto key = Key::Open(Root::CurrentUser, path(), true);
    ASSERT_TRUE(key);
    // The length is given because a literal read as a C string would end at its first zero byte,
    // leaving one byte instead of four.
    key->SetValue("lang", qv::registry::RegDword, std::string("\x01\x00\x00\x00", 4));
    qv::registry::SetValueCreatingKey(Root::CurrentUser, path(), "lang", qv::registry::RegSz,
                                      qv::registry::TextToData("en"));
    qv::registry::SetValueCreatingKey(Root::CurrentUser, path(), "lang", qv::registry::RegSz,
                                      qv::registry::TextToData("cn"));
    // `key` was opened before the other two writes and must still see them; the kind has changed
    // along with the data.
    const auto value = key->QueryValue("lang");
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, (HiveValue{"lang", qv::registry::RegSz, qv::registry::TextToData("cn")}));
}

TEST_F(RegistryTest, MissingKeysAndValues) {
    const std::string nested = path() + "\\below\\deeper";
    EXPECT_FALSE(Key::Open(Root::CurrentUser, nested, false));
    EXPECT_FALSE(KeyExists(nested));

    // A read of a missing key creates it, with its missing ancestors, and finds no value.
    EXPECT_FALSE(qv::registry::QueryValueCreatingKey(Root::CurrentUser, nested, "x"));
    EXPECT_TRUE(KeyExists(nested));
    const auto key = Key::Open(Root::CurrentUser, nested, false);
    ASSERT_TRUE(key);
    EXPECT_FALSE(key->QueryValue("x"));
    // False tells that there was nothing to delete; a missing value is no error.
    EXPECT_FALSE(key->DeleteValue("x"));

    key->SetValue("x", qv::registry::RegSz, qv::registry::TextToData("1"));
    // Value names ignore letter case on deletion as well.
    EXPECT_TRUE(key->DeleteValue("X"));
    EXPECT_FALSE(key->QueryValue("x"));
    EXPECT_FALSE(key->DeleteValue("x"));

    // A key that went away reads as holding nothing, and a write brings it back.
    RegDeleteTreeW(HKEY_CURRENT_USER, qv::win::ToWide(path()).c_str());
    // `key` was opened on the key that is now deleted, and Windows fails further calls on such a
    // handle. Key has to read that as an absent value, and SetValue has to create the key again.
    EXPECT_FALSE(key->QueryValue("x"));
    EXPECT_FALSE(key->DeleteValue("x"));
    key->SetValue("x", qv::registry::RegSz, qv::registry::TextToData("2"));
    ASSERT_TRUE(key->QueryValue("x"));
    EXPECT_EQ(qv::registry::TextFromData(key->QueryValue("x")->data), "2");
}

// What other programs store reaches the store byte for byte: a REG_DWORD stays a number of
// that kind, which the settings store refuses as text; text carries its one terminating NUL,
// exactly as TextToData writes it.
TEST_F(RegistryTest, ValuesOtherProgramsWroteKeepTheirKindAndBytes) {
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, qv::win::ToWide(path()).c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &created, nullptr),
              ERROR_SUCCESS);
    const OpenKey key(created);
    // Four different bytes, so a swapped order would show: stored low byte first, 0x01020304 reads
    // back as 04 03 02 01.
    const DWORD number = 0x01020304;
    ASSERT_EQ(RegSetValueExW(key.get(), L"count", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);
    const std::wstring text = L"\u542F\u52A8";
    // The size counts bytes and includes the terminator: two characters and one NUL make 3 * 2 =
    // 6.
    ASSERT_EQ(
        RegSetValueExW(key.get(), L"text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       DWORD((text.size() + 1) * sizeof(wchar_t))),
        ERROR_SUCCESS);

    const auto count = qv::registry::QueryValueCreatingKey(Root::CurrentUser, path(), "count");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->kind, qv::registry::RegDword);
    EXPECT_NE(count->kind, qv::registry::RegSz);
    EXPECT_NE(count->kind, qv::registry::RegExpandSz);
    EXPECT_EQ(count->data, std::string("\x04\x03\x02\x01", 4));

    const auto stored = qv::registry::QueryValueCreatingKey(Root::CurrentUser, path(), "text");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->kind, qv::registry::RegSz);
    EXPECT_EQ(stored->data, qv::registry::TextToData("\xE5\x90\xAF\xE5\x8A\xA8"));
}

TEST_F(RegistryTest, RefusalsAreSystemErrorsNamingTheKey) {
    // A key name component beyond the registry's 255 characters is refused.
    const std::string tooLong = path() + "\\" + std::string(300, 'k');
    try {
        qv::registry::SetValueCreatingKey(Root::CurrentUser, tooLong, "x", qv::registry::RegSz,
                                          qv::registry::TextToData("1"));
        FAIL() << "the registry took a key name of 300 characters";
    } catch (const qv::Exception& error) {
        EXPECT_EQ(error.kind(), qv::ErrorKind::Os);
        // A backward search from position 0 can match only at the start, so this asks whether the
        // message begins with the key's full name. The check after it requires some reason to
        // follow that prefix.
        EXPECT_EQ(error.message().rfind("HKEY_CURRENT_USER\\" + tooLong + ": ", 0), 0u)
            << error.message();
        EXPECT_GT(error.message().size(), ("HKEY_CURRENT_USER\\" + tooLong + ": ").size());
    }
}

TEST(RegistryPaths, NameWhatWindowsHas) {
    EXPECT_EQ(qv::registry::RootName(Root::CurrentUser), "HKEY_CURRENT_USER");
    EXPECT_EQ(qv::registry::SetAsideDamagedHive(Root::CurrentUser), std::nullopt);
    const std::string hive = qv::registry::HiveFilePath(Root::CurrentUser);
    // The colon stands for a drive letter: the path must be a full one, not the bare file name.
    EXPECT_TRUE(hive.ends_with("\\NTUSER.DAT")) << hive;
    EXPECT_NE(hive.find(':'), std::string::npos) << hive;
}

TEST(MarkingTool, ArgumentsMarkTheFullPathAsOneArgumentEach) {
    const std::string layers =
        "HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";
    struct Case {
        const char* folder;
        const char* file;
        const char* entry;
        const char* commandLine;  // as the arguments reach reg.exe
    };
    const Case cases[] = {
        {"C:\\Games\\QV", "QVLauncher.exe", "C:\\Games\\QV\\QVLauncher.exe",
         "add \"HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers\" "
         "/v C:\\Games\\QV\\QVLauncher.exe /t REG_SZ /d \"~ RUNASADMIN\" /f"},
        {"C:\\Program Files\\QV Realm", "qv.exe", "C:\\Program Files\\QV Realm\\qv.exe",
         "add \"HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers\" "
         "/v \"C:\\Program Files\\QV Realm\\qv.exe\" /t REG_SZ /d \"~ RUNASADMIN\" /f"},
        {"D:\\\xE6\xB8\xB8\xE6\x88\x8F", "qv.exe", "D:\\\xE6\xB8\xB8\xE6\x88\x8F\\qv.exe",
         "add \"HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers\" "
         "/v D:\\\xE6\xB8\xB8\xE6\x88\x8F\\qv.exe /t REG_SZ /d \"~ RUNASADMIN\" /f"},
        {"\\\\server\\share\\a \"b\"", "qv.exe", "\\\\server\\share\\a \"b\"\\qv.exe",
         "add \"HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers\" "
         "/v \"\\\\server\\share\\a \\\"b\\\"\\qv.exe\" /t REG_SZ /d \"~ RUNASADMIN\" /f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const std::vector<std::string> arguments = qv::marking::ToolArguments(c.folder, c.file);
        EXPECT_EQ(arguments, (std::vector<std::string>{"add", layers, "/v", c.entry, "/t", "REG_SZ",
                                                       "/d", "~ RUNASADMIN", "/f"}));
        EXPECT_EQ(qv::process::JoinArguments(arguments), c.commandLine);
        // The opposite direction: splitting the line must give back the very arguments it was
        // joined from.
        EXPECT_EQ(qv::process::SplitParameters(c.commandLine), arguments);
    }
    EXPECT_TRUE(qv::marking::SystemElevatesMarkedPrograms());
}

TEST(MarkingTool, IsTheSystemsRegExe) {
    wchar_t system[MAX_PATH] = {};
    ASSERT_NE(GetSystemDirectoryW(system, MAX_PATH), 0u);
    const std::string tool = qv::marking::ToolPath();
    EXPECT_EQ(tool, qv::win::FromWide(system) + "\\reg.exe");
    EXPECT_NE(GetFileAttributesW(qv::win::ToWide(tool).c_str()), INVALID_FILE_ATTRIBUTES) << tool;
}

// Runs `program` with `arguments` as the program will, and gives its exit code.
DWORD RunToEnd(const std::string& program, const std::vector<std::string>& arguments) {
    // A buffer of its own, because CreateProcessW may write into the command line. The program's
    // path comes first, quoted, as a started program expects its own name there.
    std::wstring commandLine = qv::win::ToWide(qv::process::QuoteArgument(program) + " " +
                                               qv::process::JoinArguments(arguments));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(qv::win::ToWide(program).c_str(), commandLine.data(), nullptr, nullptr,
                        FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started)) {
        ADD_FAILURE() << "cannot start " << program << ": " << GetLastError();
        // Not 0, so a caller's check for success fails as well.
        return DWORD(-1);
    }
    const OwnedHandle process(started.hProcess);
    const OwnedHandle thread(started.hThread);
    if (WaitForSingleObject(process.get(), 15000) != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 1);
        ADD_FAILURE() << program << " did not end";
        return DWORD(-1);
    }
    DWORD code = 0;
    // Asked for after the wait has succeeded; a process still running would report STILL_ACTIVE
    // instead.
    GetExitCodeProcess(process.get(), &code);
    return code;
}

TEST(MarkingTool, WritesAMarkThatTheStoreReadsBack) {
    // Neither the folder nor the program has to exist, as reg.exe stores the path as a mere value
    // name. The space and the Chinese text put the quoting to use, and RunName keeps the name
    // clear of real marks.
    const std::string folder = "C:\\QV Realm Test " + RunName() + "\\\xE6\xB8\xB8\xE6\x88\x8F";
    const std::string entry = qv::elevation::EntryName(folder, "QVLauncher.exe");
    const auto remove = [&] {
        if (const auto key = Key::Open(Root::CurrentUser, qv::elevation::kLayersKeyPath, false)) {
            key->DeleteValue(entry);
        }
    };
    // Twice: a mark that is there already is replaced without reg.exe asking.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(
            RunToEnd(qv::marking::ToolPath(), qv::marking::ToolArguments(folder, "QVLauncher.exe")),
            0u);
    }
    const auto key = Key::Open(Root::CurrentUser, qv::elevation::kLayersKeyPath, false);
    ASSERT_TRUE(key);
    const auto mark = key->QueryValue(entry);
    // Removed before the assertions, which on failure would leave the test early and the mark in
    // place.
    remove();
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->kind, qv::registry::RegSz);
    EXPECT_EQ(mark->data, qv::registry::TextToData(qv::elevation::kRunAsAdminData));
    EXPECT_TRUE(qv::elevation::AsksForAdministrator(qv::registry::TextFromData(mark->data)));
    // `remove` works through a key it opens itself, and this one must see the result.
    EXPECT_FALSE(key->QueryValue(entry));
}

}  // namespace
