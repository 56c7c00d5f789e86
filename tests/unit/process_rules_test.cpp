// The pure rules of reading /proc: process states, names, owners and executables.

#include "platform/linux/proc_fields_linux.h"
#include "tests/support/qt_printers.h"

#include <QStringView>

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

using namespace qv::process;

// A process name may itself hold spaces and parentheses. In "42 (a) Z (b) S 1" stopping at the
// first ')' would read Z and report a live process as ended. Text with no closing parenthesis, or
// none at all, counts as not ended.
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
    // Just the final newline is dropped; one inside belongs to the name.
    EXPECT_EQ(CommName("odd\nname\n"), "odd\nname");

    const QByteArray cut = "qvlauncher-help";  // 15 bytes: what the kernel keeps
    // The rows below need a name exactly at the limit, so the test stops here if the two lengths
    // part.
    ASSERT_EQ(cut.size(), kCommNameLimit);
    struct Case {
        QByteArray comm, exeTarget, cmdline, name;
    };
    // Lengths are given because a QByteArray built from a plain literal stops at the first NUL: 23
    // bytes of path, a NUL, "-dev" and a NUL make 29. When the link's file name does not continue
    // the cut name, argv[0] is tried, but no later argument, so the "/bin/sh" row keeps the cut
    // name. A 14-byte name is complete and stays as it is.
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
    // 4294967295 is the largest value 32 bits hold. One more must give no id, since wrapping round
    // would give 0, which is root.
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

    // One " (deleted)" is removed, and only at the very end, so a file whose own name ends that
    // way keeps it.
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

}  // namespace
