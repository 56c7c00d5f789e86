// The pure rules of process control: name matching and the /proc fields.

#include "platform/proc_fields_linux.h"
#include "services/ascii_case.h"
#include "services/process_names.h"
#include "tests/support/qt_printers.h"

#include <QStringView>

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

using namespace qv::process;

TEST(ProcessNames, FoldOnlyAsciiLetters) {
    EXPECT_EQ(UpperAscii(u"qv.exe-é_ß1z"_qs), u"QV.EXE-é_ß1Z"_qs);
    EXPECT_EQ(UpperAscii(u"ÀБ@[`{"_qs), u"ÀБ@[`{"_qs);

    struct Case {
        QString a, b;
        bool equal;
    };
    const Case cases[] = {
        {u"qv.exe"_qs, u"QV.EXE"_qs, true},
        {u"qv.exe"_qs, u"Qv.Exe"_qs, true},
        {u"qvé.exe"_qs, u"QVé.EXE"_qs, true},
        {u"qvé.exe"_qs, u"qvÉ.exe"_qs, false},  // non-ASCII case never folds
        {u"straße"_qs, u"STRASSE"_qs, false},
        {u"qv.exe"_qs, u"qv.exe "_qs, false},
        {u"@"_qs, u"`"_qs, false},  // neighbours of the letter ranges stay apart
        {u"["_qs, u"{"_qs, false},
        {QString(), QString(), true},
    };
    const auto view = [](const QString& text) {
        return std::u16string_view(QStringView(text).utf16(), std::size_t(text.size()));
    };
    for (const auto& c : cases)
        EXPECT_EQ(qv::ascii::EqualIgnoringCase(view(c.a), view(c.b)), c.equal)
            << qUtf8Printable(c.a) << " / " << qUtf8Printable(c.b);
    // The same rule over bytes: UTF-8 sequences are never folded.
    using Bytes = std::string_view;
    EXPECT_TRUE(qv::ascii::EqualIgnoringCase(Bytes("runasadmin"), Bytes("RUNASADMIN")));
    EXPECT_FALSE(qv::ascii::EqualIgnoringCase(Bytes("\xc3\xa9"), Bytes("\xc3\x89")));  // é, É
    EXPECT_FALSE(qv::ascii::EqualIgnoringCase(Bytes("@"), Bytes("`")));
    EXPECT_FALSE(qv::ascii::EqualIgnoringCase(Bytes("\xe1"), Bytes("\xc1")));  // no Latin-1 fold
}

TEST(ProcessNames, FileNamePartFollowsTheLastBackslashOrColon) {
    const std::pair<QString, QString> cases[] = {
        {u"qv.exe"_qs, u"qv.exe"_qs},
        {u"C:\\Games\\QV\\qv.exe"_qs, u"qv.exe"_qs},
        {u"C:qv.exe"_qs, u"qv.exe"_qs},
        {u"a\\b:c"_qs, u"c"_qs},
        {u"a:b\\c"_qs, u"c"_qs},
        {u"dir/qv.exe"_qs, u"dir/qv.exe"_qs},  // a slash does not cut
        {u"qv.exe\\"_qs, QString()},
        {QString(), QString()},
    };
    for (const auto& [name, part] : cases)
        EXPECT_EQ(FileNamePart(name), part) << qUtf8Printable(name);
}

TEST(ProcessNames, ExistsAndKillMatchesDiffer) {
    struct Case {
        QString running, wanted;
        bool exists, kill;
    };
    const Case cases[] = {
        {u"qv.exe"_qs, u"qv.exe"_qs, true, true},
        {u"QV.EXE"_qs, u"qv.exe"_qs, true, true},
        {u"qvé.exe"_qs, u"qvÉ.exe"_qs, false, false},
        {u"C:\\x\\qv.exe"_qs, u"qv.exe"_qs, false, true},  // only the kill walk cuts folders off
        {u"C:\\x\\qv.exe"_qs, u"c:\\X\\QV.EXE"_qs, true, true},
        {u"svc:QV.exe"_qs, u"qv.exe"_qs, false, true},
        {u"qv.exe.bak"_qs, u"qv.exe"_qs, false, false},
        {u"xqv.exe"_qs, u"qv.exe"_qs, false, false},
        {QString(), QString(), false, true},  // an empty name never exists, so never reaches kill
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSameExecutable(c.running, c.wanted), c.exists)
            << qUtf8Printable(c.running) << " / " << qUtf8Printable(c.wanted);
        EXPECT_EQ(IsKillMatch(c.running, c.wanted), c.kill)
            << qUtf8Printable(c.running) << " / " << qUtf8Printable(c.wanted);
    }
}

TEST(ProcFields, EndedProcessesAreThoseWaitingToBeReaped) {
    const std::pair<QByteArray, bool> cases[] = {
        {"42 (sleep) S 1 42 42 0 -1", false},
        {"42 (sleep) R 1", false},
        {"42 (sleep) Z 1 42", true},
        {"42 (sleep) X 1", true},
        {"42 (a) Z (b) S 1", false},  // the state follows the last ')'
        {"42 (a) S (b) Z 1", true},
        {"42 (odd", false},
        {"", false},
    };
    for (const auto& [stat, ended] : cases) EXPECT_EQ(HasEnded(stat), ended) << stat.constData();
}

TEST(ProcFields, CommNameIsConfirmedOnlyWhenCutShort) {
    EXPECT_EQ(CommName("sleep\n"), "sleep");
    EXPECT_EQ(CommName("odd\nname\n"), "odd\nname");

    const QByteArray cut = "qvlauncher-help";  // 15 bytes: what the kernel keeps
    ASSERT_EQ(cut.size(), kCommNameLimit);
    struct Case {
        QByteArray comm, exeTarget, cmdline, name;
    };
    const Case cases[] = {
        {"qv.exe", "/opt/other", QByteArray("x\0", 2), "qv.exe"},
        {cut, "/opt/qv/qvlauncher-helper.exe", QByteArray(), "qvlauncher-helper.exe"},
        {cut, "/opt/qv/qvlauncher-helper.exe (deleted)", QByteArray(), "qvlauncher-helper.exe"},
        {cut, QByteArray(), QByteArray("./qvlauncher-helper.exe\0-dev\0", 29),
         "qvlauncher-helper.exe"},
        {cut, "/usr/bin/dash", QByteArray("/x/qvlauncher-helper.exe\0", 25),
         "qvlauncher-helper.exe"},
        {cut, "/usr/bin/dash", QByteArray("/bin/sh\0./qvlauncher-helper.exe\0", 32), cut},
        {cut, QByteArray(), QByteArray(), cut},
        {cut, "/opt/QVLAUNCHER-HELPER.EXE", QByteArray(), cut},  // the prefix is exact bytes
        {cut, "/opt/qvlauncher-help", QByteArray(), cut},
        {"qvlauncher-hel", "/opt/qvlauncher-helper.exe", QByteArray(), "qvlauncher-hel"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FullExecutableName(c.comm, c.exeTarget, c.cmdline), c.name)
            << c.comm.constData() << " / " << c.exeTarget.constData();
    }
}

TEST(ProcFields, RealUidAndExecutablePath) {
    const std::pair<QByteArray, std::optional<std::uint32_t>> uids[] = {
        {"Name:\tqv.exe\nUmask:\t0022\nState:\tS (sleeping)\nUid:\t1000\t0\t0\t0\nGid:\t5\n", 1000},
        {"Uid:\t65534\t65534\t65534\t65534\n", 65534},
        {"Uid:\t0\t1000\t1000\t1000", 0},  // the real id counts, not the effective one
        {"Uid:\t4294967295\t0\t0\t0\n", 4294967295u},
        {"Uid:\t4294967296\t0\t0\t0\n", std::nullopt},
        {"Uid:\t-1\t0\t0\t0\n", std::nullopt},
        {"Uid:\n", std::nullopt},
        {"Gid:\t1000\t1000\t1000\t1000\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [status, uid] : uids) EXPECT_EQ(RealUid(status), uid) << status.constData();

    const std::pair<QByteArray, QByteArray> paths[] = {
        {"/g/qv.exe", "/g/qv.exe"},
        {"/g/qv.exe (deleted)", "/g/qv.exe"},  // replaced while it runs: still that file
        {"/g/qv.exe (deleted) (deleted)", "/g/qv.exe (deleted)"},
        {"/g/qv.exe (deleted)x", "/g/qv.exe (deleted)x"},
        {"", ""},
    };
    for (const auto& [target, path] : paths)
        EXPECT_EQ(ExecutablePath(target), path) << target.constData();
}

TEST(ProcessNames, OursIsThisUsersFileInThisFolder) {
    const std::string folder = "/home/p/Games/QV";
    const OwnPlace own{1000, folder};
    const std::string notUtf8 = "/home/p/\xff\xfeJeux";
    struct Case {
        const char* what;
        ProcessOrigin origin;
        OwnPlace own;
        QString wanted;
        bool ours;
    };
    const Case cases[] = {
        {"ours", {1000, folder + "/qv.exe"}, own, u"qv.exe"_qs, true},
        {"name rules", {1000, folder + "/QV.EXE"}, own, u"qv.exe"_qs, true},
        {"another user's", {1001, folder + "/qv.exe"}, own, u"qv.exe"_qs, false},
        {"root's", {0, folder + "/qv.exe"}, own, u"qv.exe"_qs, false},
        {"user unknown", {std::nullopt, folder + "/qv.exe"}, own, u"qv.exe"_qs, false},
        {"another folder", {1000, "/home/p/Games/QV-test/qv.exe"}, own, u"qv.exe"_qs, false},
        {"a folder within", {1000, folder + "/bin/qv.exe"}, own, u"qv.exe"_qs, false},
        {"the folder above", {1000, "/home/p/Games/qv.exe"}, own, u"qv.exe"_qs, false},
        {"folder case", {1000, "/home/p/games/QV/qv.exe"}, own, u"qv.exe"_qs, false},
        {"another file", {1000, folder + "/qv.exe.old"}, own, u"qv.exe"_qs, false},
        {"an interpreter", {1000, "/usr/bin/dash"}, own, u"qv.exe"_qs, false},
        {"file unknown", {1000, ""}, own, u"qv.exe"_qs, false},
        {"folder unknown", {1000, folder + "/qv.exe"}, {1000, std::nullopt}, u"qv.exe"_qs, false},
        {"folder empty", {1000, "/qv.exe"}, {1000, ""}, u"qv.exe"_qs, false},
        {"root folder", {1000, "/qv.exe"}, {1000, "/"}, u"qv.exe"_qs, true},
        {"folder with a slash",
         {1000, folder + "/qv.exe"},
         {1000, folder + "/"},
         u"qv.exe"_qs,
         true},
        {"bytes that are not UTF-8",
         {1000, notUtf8 + "/qv.exe"},
         {1000, notUtf8},
         u"qv.exe"_qs,
         true},
        {"differing in a byte that is not UTF-8",
         {1000, "/home/p/\xfe\xffJeux/qv.exe"},
         {1000, notUtf8},
         u"qv.exe"_qs,
         false},
        {"empty name", {1000, folder + "/"}, own, QString(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsOurs(c.origin, c.own, c.wanted), c.ours) << c.what;
}

}  // namespace
