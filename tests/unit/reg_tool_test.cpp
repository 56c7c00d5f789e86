/*
 * Tests the reg command line tool at two depths. The argument parser and the value formatter are
 * called directly, with tables of inputs and expected results; the built program is started as a
 * child process and judged by its exit code, its output and the hive file it leaves. The
 * launcher's helper, living in the test process, works on the same file, so a value written on one
 * side must be readable on the other. Steps within such a test build on what earlier commands
 * stored.
 */
#include "launch/qvlauncherhelper.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/elevation_rules.h"
#include "platform/linux/qt_text.h"
#include "services/elevated_start.h"
#include "tests/unit/config_home.h"
#include "tools/reg/reg_command.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

using qv::regtool::Command;
using qv::regtool::Operation;
using qv::regtool::ParseArguments;

const QString kKey = QStringLiteral("HKCU\\SOFTWARE\\QVRealm");

// Builds the command a parse should give. The defaults are what the parser must leave when a
// switch is absent: no value name, empty data, REG_SZ and no force. A missing name and an empty
// one are different commands, which is why the name is optional.
Command Make(Operation operation, const QString& path, std::optional<QString> name = std::nullopt,
             const QString& data = {}, std::uint32_t kind = qv::registry::RegSz,
             bool force = false) {
    Command command;
    command.operation = operation;
    command.keyPath = path;
    command.valueName = std::move(name);
    command.data = data;
    command.kind = kind;
    command.force = force;
    return command;
}

TEST(RegArguments, CommandsAreReadFromTheArgumentVector) {
    // The word after /v or /d is taken as it comes, so /v /d names a value called /d. Number data
    // stays text here: 0x10 with REG_DWORD is still the string 0x10. Data without a name gives the
    // empty name, as /ve does, while a bare key leaves the name unset.
    const std::pair<QStringList, Command> cases[] = {
        {{"add", kKey, "/v", "GameLang", "/d", "cn", "/f"},
         Make(Operation::Add, "SOFTWARE\\QVRealm", "GameLang", "cn", qv::registry::RegSz, true)},
        {{"ADD", "HKEY_CURRENT_USER\\x\\", "/V", "n", "/T", "reg_dword", "/D", "0x10"},
         Make(Operation::Add, "x", "n", "0x10", qv::registry::RegDword)},
        {{"add", kKey, "-v", "n", "-t", "REG_EXPAND_SZ", "-d", "%TEMP%"},
         Make(Operation::Add, "SOFTWARE\\QVRealm", "n", "%TEMP%", qv::registry::RegExpandSz)},
        // Quotes, switch-like words and spaces inside a value are data.
        {{"add", kKey, "/v", "/d", "/d", "say \"hi\" /f"},
         Make(Operation::Add, "SOFTWARE\\QVRealm", "/d", "say \"hi\" /f")},
        // The launcher's marking: "Add" as it writes it, a key path with a space.
        {{"Add",
          "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows "
          "NT\\CurrentVersion\\AppCompatFlags\\Layers",
          "/v", "/tmp/a b\"c\\d\\QVLauncher.exe", "/d", "~ RUNASADMIN"},
         Make(Operation::Add,
              "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers",
              "/tmp/a b\"c\\d\\QVLauncher.exe", "~ RUNASADMIN")},
        {{"add", kKey}, Make(Operation::Add, "SOFTWARE\\QVRealm")},
        {{"add", kKey, "/d", "x"}, Make(Operation::Add, "SOFTWARE\\QVRealm", "", "x")},
        {{"add", kKey, "/ve", "/d", "x"}, Make(Operation::Add, "SOFTWARE\\QVRealm", "", "x")},
        {{"query", kKey}, Make(Operation::Query, "SOFTWARE\\QVRealm")},
        {{"Query", "hkcu", "/v", "A"}, Make(Operation::Query, "", "A")},
        {{"delete", kKey, "/v", "A", "/f"},
         Make(Operation::Delete, "SOFTWARE\\QVRealm", "A", {}, qv::registry::RegSz, true)},
        {{"delete", kKey}, Make(Operation::Delete, "SOFTWARE\\QVRealm")},
    };
    for (const auto& [arguments, expected] : cases) {
        const auto parsed = ParseArguments(arguments);
        const auto* command = std::get_if<Command>(&parsed);
        ASSERT_NE(command, nullptr) << arguments.join(' ').toStdString();
        EXPECT_EQ(*command, expected) << arguments.join(' ').toStdString();
    }
}

TEST(RegArguments, HelpAndMistakes) {
    const QStringList help[] = {{"/?"}, {"-?"}, {"add", "/?"}, {"QUERY", "/?"}, {"delete", "-?"}};
    for (const QStringList& arguments : help) {
        EXPECT_TRUE(std::holds_alternative<qv::regtool::Usage>(ParseArguments(arguments)))
            << arguments.join(' ').toStdString();
    }
    // A root other than the current user's is refused, as is an empty part between two
    // backslashes. A value may be named once, so a second /v, or /v with /ve, is an error.
    // Switches belong to their operation: /d and /f fail for query, /t for delete.
    const std::pair<QStringList, const char*> mistakes[] = {
        {{}, "Invalid syntax"},
        {{"copy", kKey}, "Invalid syntax"},
        {{"add"}, "Invalid syntax"},
        {{"add", "HKLM\\Software"}, "Invalid key name"},
        {{"add", "HKCU\\a\\\\b"}, "Invalid key name"},
        {{"add", kKey, "/v"}, "Missing text after /v"},
        {{"add", kKey, "/v", "a", "/v", "b"}, "Invalid syntax"},
        {{"add", kKey, "/v", "a", "/ve"}, "Invalid syntax"},
        {{"add", kKey, "/t", "REG_BINARY"}, "Unsupported type"},
        {{"add", kKey, "/v", "a", "stray"}, "Invalid syntax"},
        {{"query", kKey, "/d", "x"}, "Invalid syntax"},
        {{"query", kKey, "/f"}, "Invalid syntax"},
        {{"delete", kKey, "/t", "REG_SZ"}, "Invalid syntax"},
    };
    for (const auto& [arguments, message] : mistakes) {
        const auto parsed = ParseArguments(arguments);
        const auto* error = std::get_if<qv::regtool::SyntaxError>(&parsed);
        ASSERT_NE(error, nullptr) << arguments.join(' ').toStdString();
        EXPECT_TRUE(error->message.contains(QLatin1String(message)))
            << error->message.toStdString();
    }
}

TEST(RegDisplay, ValuesShowAsTheSystemToolShowsThem) {
    using qv::registry::HiveValue;
    // Each text in the list brings its own terminator, and one more empty UTF-16 unit closes the
    // list. The separator is shown as a backslash and a zero, so a and bc become a\0bc; the
    // closing unit is not shown.
    std::string multi = qv::registry::TextToData("a");
    multi += qv::registry::TextToData("bc") + std::string(2, '\0');
    // Stored numbers are little-endian and shown without leading zeros: the last 01 of the
    // eight-byte value is its top byte and gives 0x100000000000001. Binary data keeps two
    // upper-case digits a byte. The explicit lengths are needed because a plain C string would end
    // at its first zero byte.
    const std::pair<HiveValue, const char*> cases[] = {
        {{"", qv::registry::RegSz, qv::registry::TextToData("x y")}, "x y"},
        {{"", qv::registry::RegExpandSz, qv::registry::TextToData("%TEMP%")}, "%TEMP%"},
        {{"", qv::registry::RegDword, std::string("\x1f\x00\x00\x00", 4)}, "0x1f"},
        {{"", qv::registry::RegQword, std::string("\x01\x00\x00\x00\x00\x00\x00\x01", 8)},
         "0x100000000000001"},
        {{"", qv::registry::RegBinary, std::string("\x0a\xff", 2)}, "0AFF"},
        {{"", qv::registry::RegMultiSz, multi}, "a\\0bc"},
        // Characters beyond U+FFFF take two units each in the list's count.
        {{"", qv::registry::RegMultiSz,
          qv::registry::TextToData("\U0001F600x") + qv::registry::TextToData("y") +
              std::string(2, '\0')},
         "\U0001F600x\\0y"},
    };
    for (const auto& [value, shown] : cases)
        EXPECT_EQ(qv::regtool::DisplayData(value), QString::fromUtf8(shown));
}

/// The real `reg` beside the launcher, run as a child process.
struct RegRun {
    // -1 when the program could not be started, crashed or ran past the time limit; both texts are
    // then empty.
    int exitCode;
    QString out;
    QString err;
};

RegRun RunReg(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess reg;
    reg.start(QStringLiteral(QV_BIN_DIR "/reg"), arguments);
    reg.write(input);
    // Closing the channel ends the input, so a question without an answer meets the end of the
    // input instead of waiting until the 30 seconds run out.
    reg.closeWriteChannel();
    if (!reg.waitForFinished(30000) || reg.exitStatus() != QProcess::NormalExit)
        return {-1, {}, {}};
    return {reg.exitCode(), QString::fromUtf8(reg.readAllStandardOutput()),
            QString::fromUtf8(reg.readAllStandardError())};
}

// Gives each test its own home and helper, and counts the boxes asked for in the test process.
// Boxes of the child process do not reach this counter.
class RegTool : public ::testing::Test {
  protected:
    void SetUp() override {
        // Answering Ok at once keeps a box from holding up the test. The callback points at this
        // fixture, so TearDown must take it back before the fixture goes.
        qv::dialogs::SetAnswerer([this](const qv::dialogs::Request&) {
            ++dialogs;
            return qv::dialogs::Button::Ok;
        });
    }
    void TearDown() override {
        qv::dialogs::SetAnswerer({});
        qv::app::ResetTerminateForTests();
    }

    // Members are built in this order and destroyed in reverse, so the home stands before the
    // helper is made and outlives it.
    qv::test::ConfigHome home;
    Thelper helper;
    int dialogs = 0;
};

TEST_F(RegTool, WorksOnTheFileTheLauncherReads) {
    // Quotes, a backslash and characters outside ASCII have to survive the command line, the file
    // and the printed output.
    const QString tricky = QStringLiteral("say \"hi\" \\o/ 中文");
    RegRun run = RunReg({"add", kKey, "/v", "LocalLC", "/d", tricky, "/f"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("The operation completed successfully.\n"));
    EXPECT_EQ(helper.GetRegistry("LocalLC"), qv::ToUtf8(tricky));

    helper.SetRegistry("GameLang", "cn");
    // Neither this key path nor the value name in the next query has the stored case; both are
    // found, and the output shows the stored spelling. Values come in the order they were added,
    // LocalLC before GameLang.
    run = RunReg({"query", "hkcu\\software\\qvrealm"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, QStringLiteral("\nHKEY_CURRENT_USER\\SOFTWARE\\QVRealm\n"
                                      "    LocalLC    REG_SZ    %1\n"
                                      "    GameLang    REG_SZ    cn\n\n")
                           .arg(tricky));
    run = RunReg({"query", kKey, "/v", "gamelang"});
    EXPECT_EQ(run.out, QStringLiteral("\nHKEY_CURRENT_USER\\SOFTWARE\\QVRealm\n"
                                      "    GameLang    REG_SZ    cn\n\n"));

    run = RunReg({"delete", kKey, "/v", "LocalLC", "/f"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(helper.GetRegistry("LocalLC"), "");
    EXPECT_EQ(dialogs, 0);

    // A number stored by hand is not a settings text: it reads as none, without a box, and the
    // launcher's next write makes it text again.
    EXPECT_EQ(RunReg({"add", kKey, "/v", "ServerApi", "/t", "REG_DWORD", "/d", "2", "/f"}).exitCode,
              0);
    EXPECT_EQ(helper.GetRegistry("ServerApi"), "");
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(
        RunReg({"query", kKey, "/v", "ServerApi"}).out.contains("ServerApi    REG_DWORD    0x2"));
    helper.SetRegistry("ServerApi", "1");
    EXPECT_TRUE(
        RunReg({"query", kKey, "/v", "ServerApi"}).out.contains("ServerApi    REG_SZ    1"));
}

// Without /f, overwriting or deleting needs a yes on the standard input. A refusal exits with 1
// and must leave the old value in place.
TEST_F(RegTool, AsksBeforeOverwritingOrDeleting) {
    // The value is new, so nothing is asked even without /f.
    ASSERT_EQ(RunReg({"add", kKey, "/v", "GameLang", "/d", "cn"}).exitCode, 0);
    RegRun run = RunReg({"add", kKey, "/v", "GameLang", "/d", "en"}, "n\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.startsWith("Value GameLang exists, overwrite(Yes/No)? "))
        << run.out.toStdString();
    EXPECT_EQ(helper.GetRegistry("GameLang"), "cn");
    EXPECT_EQ(RunReg({"add", kKey, "/v", "GameLang", "/d", "en"}, "yes\n").exitCode, 0);
    EXPECT_EQ(helper.GetRegistry("GameLang"), "en");

    EXPECT_EQ(RunReg({"delete", kKey, "/v", "GameLang"}).exitCode, 1);  // no answer: no
    EXPECT_EQ(helper.GetRegistry("GameLang"), "en");
    EXPECT_EQ(RunReg({"delete", kKey}, "y\n").exitCode, 0);
    EXPECT_EQ(RunReg({"query", kKey}).exitCode, 1);
}

TEST_F(RegTool, TheLauncherFindsTheMarksOfAFolderWhoseNameIsNoText) {
    // The launcher marks its folder through this tool, the folder's path byte for byte in the
    // value name; it must find the mark again when it starts from there.
    const std::string folder = "/tmp/games/\xff\xfe bytes \xe2\x82";
    const std::string entry = qv::elevation::EntryName(folder, "qv.exe");
    // Through a shell, which passes the arguments' own bytes: QProcess would pass them as text.
    QStringList arguments = {
        QStringLiteral("-c"),
        QStringLiteral("d() { printf '%s' \"$1\" | base64 -d; }; exec \"$0\" \"$(d \"$1\")\" "
                       "\"$(d \"$2\")\" \"$(d \"$3\")\" \"$(d \"$4\")\" \"$(d \"$5\")\" "
                       "\"$(d \"$6\")\" /f"),
        QStringLiteral(QV_BIN_DIR "/reg")};
    // Base64 carries the arguments through QProcess as plain ASCII, and the script decodes them
    // just before exec. $0 is the tool and $1 to $6 are the arguments; /f comes from the script,
    // so a mark already there would be replaced without a question.
    const std::vector<std::string> marking = qv::elevation::MarkingArguments(folder, "qv.exe");
    // The script passes on exactly six arguments; a seventh would be dropped silently, so the
    // number is checked first.
    ASSERT_EQ(marking.size(), 6u);
    for (const std::string& argument : marking) {
        arguments.append(QString::fromLatin1(QByteArray::fromStdString(argument).toBase64()));
    }
    QProcess reg;
    reg.start(QStringLiteral("sh"), arguments);
    ASSERT_TRUE(reg.waitForFinished(30000));
    ASSERT_EQ(reg.exitCode(), 0) << reg.readAllStandardError().toStdString();
    EXPECT_EQ(qv::elevation::ReadMark(entry), std::string(qv::elevation::kRunAsAdminData));
    EXPECT_EQ(qv::elevation::ReadMark(qv::elevation::EntryName("/tmp/games/other", "qv.exe")),
              std::nullopt);
}

TEST_F(RegTool, FailuresExitNonZeroWithAMessage) {
    RegRun run = RunReg({"query", kKey, "/v", "Nope"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              QStringLiteral(
                  "ERROR: The system was unable to find the specified registry key or value.\n"));
    run = RunReg({"add", "HKLM\\Software", "/v", "a", "/d", "b"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith("ERROR: Invalid key name.")) << run.err.toStdString();
    // 4294967296 is 2 to the power of 32, one more than a REG_DWORD holds. It must be refused with
    // the type named in the message, not wrap around to 0.
    run = RunReg({"add", kKey, "/v", "a", "/t", "REG_DWORD", "/d", "4294967296", "/f"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("REG_DWORD")) << run.err.toStdString();
    run = RunReg({"/?"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.startsWith("REG Operation [Parameter List]"));

    const QByteArray damaged = "Windows Registry Editor Version 5.00\r\n\r\n[elsewhere]\r\n";
    home.WriteHive(damaged);
    run = RunReg({"add", kKey, "/v", "a", "/d", "b", "/f"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(home.hivePath() + ": line 3")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("damaged and was left as it is")) << run.err.toStdString();
    EXPECT_EQ(RunReg({"query", kKey}).exitCode, 1);
    EXPECT_EQ(qv::test::ReadFile(home.hivePath()), damaged);
    // No temporary or backup copy may stay beside the damaged file; the lock file is expected to.
    EXPECT_EQ(QDir(home.folder()).entryList({"hkcu.reg*"}, QDir::Files),
              QStringList({"hkcu.reg", "hkcu.reg.lock"}));

    // A name that cannot be stored is no damage of the file.
    home.WriteHive({});
    // The hive is an empty file by now, which must not count as damage either; the refusal is due
    // to the line break in the name.
    run = RunReg({"add", kKey, "/v", "two\nlines", "/d", "b", "/f"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.err.contains("damaged")) << run.err.toStdString();
}

}  // namespace
