// Starting programs marked to run elevated: the rules, the marking command, the choice of
// helper, and RunApplication choosing between the elevation helper and a plain start.

#include "launch/qvlauncherhelper.h"
#include "platform/elevation_rules.h"
#include "platform/linux/qt_text.h"
#include "platform/registry.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/config_home.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using qv::elevation::AsksForAdministrator;
using qv::elevation::ElevatedCommand;
using qv::elevation::SessionEnvironment;

// The key's full name with its root, as the reg tool takes it. The start test below opens the same
// key by root and subkey, so the two spellings must stay in step.
const QString kLayersKey = QStringLiteral(
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers");

TEST(ElevationRules, TheRunAsAdminLayerIsOneOfTheSpaceSeparatedLayers) {
    // Whole words are compared, without regard to case: NORUNASADMIN and RUNASADMIN2 contain the
    // name but are different layers. The leading ~ may be missing.
    const std::pair<const char*, bool> cases[] = {
        {"~ RUNASADMIN", true},
        {"RUNASADMIN", true},
        {"~ runasadmin", true},
        {"~ WIN8RTM RUNASADMIN", true},
        {"~ RUNASADMIN HIGHDPIAWARE", true},
        {"~ HIGHDPIAWARE", false},
        {"~ NORUNASADMIN", false},
        {"~ RUNASADMIN2", false},
        {"", false},
        {"~", false},
    };
    for (const auto& [data, asks] : cases) EXPECT_EQ(AsksForAdministrator(data), asks) << data;
    // A backslash joins folder and file name although the folder uses slashes. Marking and lookup
    // must build the same name, or a marked program would not be recognised.
    EXPECT_EQ(qv::elevation::EntryName("/srv/a b", "qv.exe"), "/srv/a b\\qv.exe");
}

TEST(ElevationRules, OnlyAPlainFileNameInTheFolderIsMarked) {
    // No entry means that nothing may be marked. A slash anywhere in the file name or an empty
    // name leads to that, even when the path points into the same folder. The root folder keeps
    // its slash, which gives "/\qv.exe".
    const struct {
        const char* folder;
        const char* fileName;
        std::optional<std::string> entry;
    } cases[] = {
        {"/srv/game", "qv.exe", "/srv/game\\qv.exe"},
        {"/srv/游戏", "启动器.exe", "/srv/游戏\\启动器.exe"},
        {"/", "qv.exe", "/\\qv.exe"},
        {"/srv/game", "bin/qv.exe", std::nullopt},
        {"/srv/game", "./qv.exe", std::nullopt},
        {"/srv/game", "/srv/game/qv.exe", std::nullopt},
        {"/srv/game", "", std::nullopt},
        {"/srv/game", "C:\\qv.exe", "/srv/game\\C:\\qv.exe"},  // a backslash is no folder
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qv::elevation::MarkEntryFor(c.folder, c.fileName), c.entry)
            << c.folder << " / " << c.fileName;
    }
}

TEST(ElevationRules, TheSettingsLocationHoldsTheHivesFolder) {
    // Two levels are taken off, the hive file and the folder around it, because XDG_CONFIG_HOME
    // names the folder above qvlauncher. A path with too few levels ends at "/" if it is absolute
    // and at "." if it is relative.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/p/.config/qvlauncher/hkcu.reg", "/home/p/.config"},
        {"/tmp/配置/qvlauncher/hkcu.reg", "/tmp/配置"},
        {"/qvlauncher/hkcu.reg", "/"},
        {"/hkcu.reg", "/"},
        {"rel/qvlauncher/hkcu.reg", "rel"},
        {"qvlauncher/hkcu.reg", "."},
        {"hkcu.reg", "."},
    };
    for (const auto& [hive, home] : cases) {
        EXPECT_EQ(qv::elevation::ConfigHomeOf(hive), home) << hive;
    }
}

TEST(ElevationRules, TheSessionIsHandedOverExplicitly) {
    using Env = std::map<std::string, std::string>;
    // The order of the results counts, with XDG_CONFIG_HOME last. HOME is not passed on itself and
    // serves to build the .Xauthority path; QV_ACCESS_KEY is left out altogether. An empty DISPLAY
    // counts as unset, so the third row gets no XAUTHORITY either.
    const std::pair<Env, std::vector<std::string>> cases[] = {
        {{{"DISPLAY", ":0"},
          {"XAUTHORITY", "/run/x auth"},
          {"WAYLAND_DISPLAY", "wayland-0"},
          {"XDG_RUNTIME_DIR", "/run/user/1000"},
          {"HOME", "/home/p"},
          {"QV_ACCESS_KEY", "secret"}},
         {"DISPLAY=:0", "XAUTHORITY=/run/x auth", "WAYLAND_DISPLAY=wayland-0",
          "XDG_RUNTIME_DIR=/run/user/1000", "XDG_CONFIG_HOME=/cfg"}},
        // X without XAUTHORITY reads the invoking user's ~/.Xauthority, not the new user's.
        {{{"DISPLAY", ":1"}, {"HOME", "/home/p"}},
         {"DISPLAY=:1", "XAUTHORITY=/home/p/.Xauthority", "XDG_CONFIG_HOME=/cfg"}},
        {{{"HOME", "/home/p"}, {"DISPLAY", ""}}, {"XDG_CONFIG_HOME=/cfg"}},
        {{}, {"XDG_CONFIG_HOME=/cfg"}},
    };
    for (const auto& [env, expected] : cases) {
        // Plays the environment from a map, so the results do not depend on the session the tests
        // run in. The map's default ordering compares std::string, hence the conversion of the
        // name.
        const auto lookup = [&env](std::string_view name) -> std::optional<std::string> {
            const auto it = env.find(std::string(name));
            if (it == env.end()) return std::nullopt;
            return it->second;
        };
        EXPECT_EQ(SessionEnvironment(lookup, "/cfg"), expected);
    }
}

TEST(ElevationRules, TheHelperRunsEnvWhichEntersTheFolderAndRunsTheFile) {
    using Command = std::vector<std::string>;
    // env reads words with "=" as variables until the first word without one, which is the
    // program. The folder may hold "=" because it is the operand of -C. The "./" makes env run the
    // file in that folder instead of searching PATH.
    EXPECT_EQ(ElevatedCommand("/usr/bin/pkexec", "/srv/a=b c", "QVLauncher.exe", {"-dev"},
                              {"DISPLAY=:0", "XDG_CONFIG_HOME=/cfg"}),
              (Command{"/usr/bin/pkexec", "/usr/bin/env", "-C", "/srv/a=b c", "DISPLAY=:0",
                       "XDG_CONFIG_HOME=/cfg", "./QVLauncher.exe", "-dev"}));
    EXPECT_EQ(ElevatedCommand("/h", "/srv", "qv.exe", {}, {}),
              (Command{"/h", "/usr/bin/env", "-C", "/srv", "./qv.exe"}));
    // env would take a name with "=" for a variable.
    EXPECT_EQ(ElevatedCommand("/h", "/srv", "a=b.exe", {}, {}), std::nullopt);
    // An empty name would leave "./", the folder itself, as the program to run.
    EXPECT_EQ(ElevatedCommand("/h", "/srv", "", {}, {}), std::nullopt);
}

TEST(ElevationRules, TheMarkingCommandGetsEachPieceAsOneArgument) {
    // Whatever the folder holds, it reaches the reg tool inside one argument, byte for byte.
    const std::string folders[] = {
        "/srv/game",         "/tmp/a b\"c\\d",         "/tmp/end\\", "/tmp/q\"\"", "/tmp/tab\there",
        "/tmp/\" /d \"evil", "/tmp/\xff\xfe not text",
    };
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        // The name is joined without quoting or escaping. The folder "/tmp/end\" therefore gives
        // two backslashes in a row, one of its own and one as the separator. The data is a value
        // that AsksForAdministrator accepts, so a program marked this way is later found to be
        // marked.
        EXPECT_EQ(qv::elevation::MarkingArguments(folder, "QVLauncher.exe"),
                  (std::vector<std::string>{"Add", kLayersKey.toStdString(), "/v",
                                            folder + "\\QVLauncher.exe", "/d", "~ RUNASADMIN"}));
    }
}

TEST(ElevationRules, TheHelperIsTheConfiguredOneThenPkexecAtItsPlace) {
    using Found = std::optional<std::string>;
    // A configured helper needs an absolute path to an executable file; failing that, the choice
    // falls back to pkexec instead of giving up. In the row with the relative name "elevate" is
    // listed as executable, so it is the missing folder that rules it out.
    const struct {
        const char* name;
        std::optional<std::string> configured;
        std::vector<std::string> executables;
        Found helper;
    } cases[] = {
        {"configured", "/opt/elevate", {"/opt/elevate", "/usr/bin/pkexec"}, "/opt/elevate"},
        {"configured, not executable", "/opt/elevate", {"/usr/bin/pkexec"}, "/usr/bin/pkexec"},
        {"configured by a relative name",
         "elevate",
         {"elevate", "/usr/bin/pkexec"},
         "/usr/bin/pkexec"},
        {"configured empty", "", {"/usr/bin/pkexec"}, "/usr/bin/pkexec"},
        {"pkexec alone", std::nullopt, {"/usr/bin/pkexec"}, "/usr/bin/pkexec"},
        // Only the fixed place counts: a pkexec elsewhere, on a search path say, is none.
        {"pkexec elsewhere", std::nullopt, {"/usr/local/bin/pkexec", "pkexec"}, std::nullopt},
        {"relative name, no pkexec", "elevate", {"elevate"}, std::nullopt},
        {"nothing", std::nullopt, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Answers from the row's list instead of the disk, so the outcome is the same on machines
        // with and without pkexec.
        const auto isExecutable = [&c](const std::string& path) {
            return std::find(c.executables.begin(), c.executables.end(), path) !=
                   c.executables.end();
        };
        EXPECT_EQ(qv::elevation::ChooseElevationHelper(c.configured, isExecutable), c.helper);
    }
}

// Sets an environment variable for one scope.
class ScopedEnv {
  public:
    // The members are initialised before the body runs, so the old value is saved before it is
    // overwritten.
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), wasSet_(qEnvironmentVariableIsSet(name)), previous_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        // qgetenv gives an empty array both for an unset variable and for an empty one, so the
        // flag is needed to restore the right one of the two.
        if (wasSet_) {
            qputenv(name_, previous_);
        } else {
            qunsetenv(name_);
        }
    }
    // A copy would restore the old value a second time, possibly over a later change.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    // Just the pointer is kept, so the name must outlive the object; the string literals used
    // below do.
    const char* name_;
    bool wasSet_;
    QByteArray previous_;
};

TEST(ElevatedStart, MarkedProgramsGoThroughTheHelperOthersStartPlainly) {
    const struct {
        const char* name;
        bool markThisFolder;  // else the marking names another folder
        QString data;
        bool helperConfigured;
        bool throughHelper;
    } cases[] = {
        {"marked", true, QStringLiteral("~ RUNASADMIN"), true, true},
        {"marked among other layers", true, QStringLiteral("~ WIN8RTM RUNASADMIN"), true, true},
        {"marked without the admin layer", true, QStringLiteral("~ HIGHDPIAWARE"), true, false},
        {"another folder marked", false, QStringLiteral("~ RUNASADMIN"), true, false},
        // The search path offers a pkexec (the recording helper): it is never taken.
        {"marked, no helper available", true, QStringLiteral("~ RUNASADMIN"), false, false},
    };
    // pkexec is looked up at its fixed place, which a changed PATH cannot hide. The last case
    // needs a machine without any helper, so the test is skipped where pkexec is installed.
    if (QFileInfo(QStringLiteral("/usr/bin/pkexec")).isExecutable()) {
        GTEST_SKIP() << "this machine has pkexec, so a helper is always available";
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new configuration folder for each round starts with no hive, so the marking of one
        // case cannot reach the next.
        const qv::test::ConfigHome configHome;
        const qv::test::TempDir tools;
        const qv::test::TempDir folder;
        // RunApplication gets the bare name "qv.exe", so the program's folder has to be the
        // current one.
        const qv::test::WorkingFolder working(folder.path());
        // The helper records its arguments; the program records that it ran by itself.
        tools.write(QStringLiteral("elevate"),
                    QStringLiteral("#!/bin/sh\nPATH=/usr/bin:/bin\n"
                                   "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\n"
                                   "mv '%1.tmp' '%1'\n")
                        .arg(tools.file(QStringLiteral("helper.txt")))
                        .toUtf8(),
                    true);
        // Both scripts write to a .tmp name and then rename it, so a record is complete as soon as
        // its final name exists. They set their own PATH because the one they inherit points at
        // the tools folder, which has no mv.
        folder.write(QStringLiteral("qv.exe"),
                     QStringLiteral("#!/bin/sh\nPATH=/usr/bin:/bin\necho \"$@\" > '%1.tmp'\n"
                                    "mv '%1.tmp' '%1'\n")
                         .arg(tools.file(QStringLiteral("plain.txt")))
                         .toUtf8(),
                     true);
        const auto key = qv::registry::Key::Open(
            qv::registry::Root::CurrentUser,
            "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers", true);
        ASSERT_TRUE(key.has_value());
        // The other folder is combined with the same file name, so a lookup that ignored the
        // folder would wrongly find this marking.
        const QString marked =
            (c.markThisFolder ? folder.path() : tools.path()) + QStringLiteral("\\qv.exe");
        key->SetValue(qv::ToUtf8(marked), qv::registry::RegSz,
                      qv::registry::TextToData(qv::ToUtf8(c.data)));
        // Without a helper the variable is set to an empty value, which counts as not configured
        // and also covers a value inherited from the caller's environment.
        const ScopedEnv helper("QV_ELEVATION_HELPER",
                               c.helperConfigured
                                   ? QFile::encodeName(tools.file(QStringLiteral("elevate")))
                                   : QByteArray());
        // Puts the recording helper on the search path under the name pkexec. If the search path
        // were used, the last case would leave helper.txt behind and fail.
        QFile::link(tools.file(QStringLiteral("elevate")), tools.file(QStringLiteral("pkexec")));
        const ScopedEnv path("PATH", QFile::encodeName(tools.path()));

        Thelper helperForm;
        EXPECT_NE(helperForm.RunApplication("qv.exe", "-dev", 1), 0);

        const QString expectedRecord = tools.file(c.throughHelper ? QStringLiteral("helper.txt")
                                                                  : QStringLiteral("plain.txt"));
        // The record can appear after RunApplication has returned, so the test looks for it every
        // 20 ms and gives up after ten seconds.
        QDeadlineTimer deadline(10000);
        while (!QFile::exists(expectedRecord) && !deadline.hasExpired()) QThread::msleep(20);
        const QByteArray record = qv::test::ReadFile(expectedRecord);
        if (c.throughHelper) {
            // The record ends with a line break; dropping empty parts keeps an empty last entry
            // from shifting the two arguments checked at the end.
            const QStringList arguments =
                QString::fromUtf8(record).split(u'\n', Qt::SkipEmptyParts);
            // The start and the end of the command are fixed. The variables in between depend on
            // the session running the test, so the configuration folder is merely looked for among
            // them.
            EXPECT_EQ(arguments.mid(0, 3), (QStringList{QStringLiteral("/usr/bin/env"),
                                                        QStringLiteral("-C"), folder.path()}));
            EXPECT_TRUE(arguments.contains(QStringLiteral("XDG_CONFIG_HOME=") + configHome.path()));
            EXPECT_EQ(arguments.mid(arguments.size() - 2),
                      (QStringList{QStringLiteral("./qv.exe"), QStringLiteral("-dev")}));
        } else {
            // The program got its parameter directly; the line break comes from echo.
            EXPECT_EQ(record, "-dev\n");
        }
        // The record of the other way must be missing, so a program started both ways fails here.
        EXPECT_FALSE(QFile::exists(tools.file(c.throughHelper ? QStringLiteral("plain.txt")
                                                              : QStringLiteral("helper.txt"))));
    }
}

}  // namespace
