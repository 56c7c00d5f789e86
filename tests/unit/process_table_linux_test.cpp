// The /proc walk, on a folder laid out like /proc and on the real one.

#include "platform/linux/process_table_linux.h"
#include "platform/error.h"
#include "platform/linux/qt_text.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace {

using qv::process::ProcessEntry;
using qv::process::ProcessId;
using qv::process::ReadProcessTable;

std::map<ProcessId, std::string> AsMap(const std::vector<ProcessEntry>& table) {
    std::map<ProcessId, std::string> byPid;
    for (const ProcessEntry& entry : table) byPid[entry.pid] = entry.exeName;
    return byPid;
}

// The path of a test folder as ReadProcessTable takes it: the system's bytes.
std::string Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// One process folder of a fake proc root; empty texts leave the file out.
struct FakeProcess {
    const char* folder;
    QByteArray stat, comm, exeTarget, cmdline;
};

void Lay(const qv::test::TempDir& root, const FakeProcess& p) {
    const QString folder = root.file(QString::fromUtf8(p.folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    auto put = [&](const char* name, const QByteArray& bytes) {
        if (bytes.isNull()) return;
        QFile file(folder + u'/' + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    put("stat", p.stat);
    put("comm", p.comm);
    put("cmdline", p.cmdline);
    if (!p.exeTarget.isNull()) {
        ASSERT_EQ(symlink(p.exeTarget.constData(), QFile::encodeName(folder + "/exe").constData()),
                  0);
    }
}

TEST(ProcessTable, ReadsAFolderLaidOutLikeProc) {
    const qv::test::TempDir root;
    const FakeProcess processes[] = {
        {"1", "1 (init) S 0", "init\n", "/sbin/init", QByteArray("/sbin/init\0", 11)},
        {"20", "20 (QV.EXE) S 1", "QV.EXE\n", {}, {}},
        {"21", "21 (qvlauncher-help) S 1", "qvlauncher-help\n", "/g/qvlauncher-helper.exe",
         QByteArray("x\0", 2)},
        // Another user's process: the executable's link cannot be read, argv[0] can.
        {"22",
         "22 (qvlauncher-help) S 1",
         "qvlauncher-help\n",
         {},
         QByteArray("./qvlauncher-helper.exe\0-dev\0", 29)},
        {"23", "23 (a) b) S 1", "a) b\n", {}, {}},
        {"24", "24 (gone) Z 1", "gone\n", {}, {}},          // ended, waits to be reaped
        {"25", "25 (vanished) S 1", QByteArray(), {}, {}},  // went away between reads
        {"26", QByteArray(), "vanished-too\n", {}, {}},     // went away before its stat
        {"self", "27 (self) S 1", "self\n", {}, {}},        // not a process folder
        {"12a", "28 (odd) S 1", "odd\n", {}, {}},
        {"27", "27 (中文名字) S 1", "中文名字\n", {}, {}},
        // A name whose bytes are not UTF-8 still reads as UTF-8 text.
        {"29", "29 (qv?.exe) S 1", "qv\xff.exe\n", {}, {}},
    };
    for (const FakeProcess& p : processes) Lay(root, p);
    ASSERT_TRUE(QFile(root.file("uptime")).open(QIODevice::WriteOnly));

    const std::map<ProcessId, std::string> expected = {
        {1, "init"},
        {20, "QV.EXE"},
        {21, "qvlauncher-helper.exe"},
        {22, "qvlauncher-helper.exe"},
        {23, "a) b"},
        {27, "中文名字"},
        {29, "qv\uFFFD.exe"},
    };
    EXPECT_EQ(AsMap(ReadProcessTable(Bytes(root.path()))), expected);
    // A name that is taken still has to belong to a process that has not ended.
    const auto wanted = [](std::string_view name) {
        return name == "QV.EXE" || name == "gone" || name == "vanished-too";
    };
    EXPECT_EQ(AsMap(ReadProcessTable(Bytes(root.path()), wanted)),
              (std::map<ProcessId, std::string>{{20, "QV.EXE"}}));
}

TEST(ProcessTable, TellsWhoseEachProcessIsAndWhatItRuns) {
    const qv::test::TempDir root;
    const std::pair<FakeProcess, QByteArray> processes[] = {
        {{"30", "30 (qv.exe) S 1", "qv.exe\n", "/g/qv.exe", {}},
         "Name:\tqv.exe\nUid:\t1000\t1000\t1000\t1000\n"},
        // Replaced while it runs: the same program, at the same path.
        {{"31", "31 (qv.exe) S 1", "qv.exe\n", "/g/qv.exe (deleted)", {}}, "Uid:\t1000\t0\t0\t0\n"},
        // Another user's, whose link cannot be read.
        {{"32", "32 (qv.exe) S 1", "qv.exe\n", {}, {}}, "Uid:\t65534\t65534\t65534\t65534\n"},
        // Gone before its status was read.
        {{"33", "33 (qv.exe) S 1", "qv.exe\n", "/h/qv.exe", {}}, QByteArray()},
    };
    for (const auto& [process, status] : processes) {
        Lay(root, process);
        if (status.isNull()) continue;
        QFile file(root.file(QString::fromUtf8(process.folder) + QStringLiteral("/status")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(status);
    }

    std::map<ProcessId, std::pair<std::optional<qv::process::UserId>, std::string>> seen;
    for (const ProcessEntry& entry : ReadProcessTable(Bytes(root.path()))) {
        seen[entry.pid] = {entry.realUid, entry.executable};
    }
    const decltype(seen) expected = {
        {30, {"1000", "/g/qv.exe"}},
        {31, {"1000", "/g/qv.exe"}},
        {32, {"65534", ""}},
        {33, {std::nullopt, "/h/qv.exe"}},
    };
    EXPECT_EQ(seen, expected);
}

TEST(ProcessTable, AMissingRootIsAnOsError) {
    const qv::test::TempDir root;
    try {
        ReadProcessTable(Bytes(root.file("no-such-proc")));
        FAIL() << "no error raised";
    } catch (const qv::Exception& error) {
        EXPECT_EQ(error.kind(), qv::ErrorKind::Os);
        EXPECT_FALSE(qv::ToQString(error.message()).isEmpty());
    }
}

TEST(ProcessTable, FindsThisTestUnderItsFullName) {
    // This program's file name is longer than the kernel's comm name, so finding it by its
    // full name goes through the confirmation from the executable's path.
    const QString ownName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    ASSERT_GT(ownName.toUtf8().size(), 15);
    const std::vector<ProcessEntry> table = qv::process::FindProcesses({});
    const std::map<ProcessId, std::string> byPid = AsMap(table);
    ASSERT_EQ(byPid.count(getpid()), 1u);
    EXPECT_EQ(byPid.at(getpid()), qv::ToUtf8(ownName));
    EXPECT_EQ(byPid.count(getppid()), 1u);

    // It is ours, and runs from where the system says its file is.
    for (const ProcessEntry& entry : table) {
        if (entry.pid != getpid()) continue;
        EXPECT_EQ(entry.realUid, qv::process::OwnRealUserId());
        EXPECT_EQ(entry.executable,
                  QFile::encodeName(
                      QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
                      .toStdString());
    }
}

}  // namespace
