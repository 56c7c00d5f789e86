/*
 * Exercises loading, updating and setting aside a hive file on real files in a temporary settings
 * folder. A change is handed to UpdateHive as a callback that edits the loaded hive and returns
 * whether to write it; the tests then load the file again and read values back. Races, kills and
 * the run as another user go through the separate hive_writer program, since they need a second
 * process.
 */
#include "platform/hive_file.h"
#include "platform/error.h"
#include "platform/linux/qt_text.h"
#include "platform/registry.h"
#include "tests/unit/config_home.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <tuple>

namespace {

using qv::registry::Hive;

const std::string kRoot = "HKEY_CURRENT_USER";
const std::string kKeyPath = "SOFTWARE\\QVRealm";

QString WriterPath() {
    return QStringLiteral(QV_BIN_DIR "/hive_writer");
}

// Files leaves out folders and links to folders, so entries of that sort with a matching name do
// not count as leftovers.
QStringList TempFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("hkcu.reg.tmp-*")}, QDir::Files | QDir::Hidden);
}

// A file written to one side and renamed over the old one has a different inode number, so an
// equal number before and after shows that no replacement took place.
ino_t Inode(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_ino;
}

/// A value's text, as a std::string so that failures print readably.
std::string TextOf(const Hive& hive, const std::string& name) {
    // An absent key and an absent value both end as the marker text, so a comparison fails
    // readably instead of following a null pointer.
    const auto* key = hive.FindKey(kKeyPath);
    const auto* value = key ? key->FindValue(name) : nullptr;
    return value ? qv::registry::TextFromData(value->data) : "<missing>";
}

/// A path of the test's as the hive functions take it.
std::string Native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

TEST(HiveFile, AWriteCreatesTheFolderAndReplacesTheFileWhole) {
    qv::test::ConfigHome home;
    const QString shownPath = home.path() + QStringLiteral("/deeper/still/hkcu.reg");
    const std::string path = Native(shownPath);
    // A file that is not there yet loads as an empty hive rather than throwing, although its
    // folders are missing too.
    EXPECT_TRUE(qv::registry::LoadHive(path, kRoot).keys().empty());
    qv::registry::UpdateHive(path, kRoot, [](Hive& hive) {
        hive.CreateKey(kKeyPath).SetValue(
            {"A", qv::registry::RegSz, qv::registry::TextToData("1")});
        return true;
    });
    EXPECT_EQ(TextOf(qv::registry::LoadHive(path, kRoot), "A"), "1");

    // A change that reports nothing changed leaves the file alone.
    EXPECT_TRUE(TempFiles(QFileInfo(shownPath).path()).isEmpty());
    const ino_t before = Inode(shownPath);
    qv::registry::UpdateHive(path, kRoot, [](Hive&) { return false; });
    EXPECT_EQ(Inode(shownPath), before);

    // A relative path is taken from the working folder, its folders made there.
    const qv::test::WorkingFolder working(home.path());
    qv::registry::UpdateHive("relative/hkcu.reg", kRoot, [](Hive& hive) {
        hive.CreateKey(kKeyPath);
        return true;
    });
    EXPECT_TRUE(QFile::exists(home.path() + QStringLiteral("/relative/hkcu.reg")));
}

TEST(HiveFile, ADamagedFileIsNeverRewritten) {
    qv::test::ConfigHome home;
    const QByteArray damaged = "Windows Registry Editor Version 5.00\r\n\r\nnot a key\r\n";
    home.WriteHive(damaged);
    bool changeRan = false;
    try {
        // The lambda both records that it ran and returns true. The file must be parsed first and
        // the error thrown before the lambda, or a write could replace the damaged text with an
        // incomplete hive.
        qv::registry::UpdateHive(Native(home.hivePath()), kRoot,
                                 [&](Hive&) { return changeRan = true; });
        ADD_FAILURE() << "a damaged hive was accepted";
    } catch (const qv::Exception& e) {
        EXPECT_EQ(e.kind(), qv::ErrorKind::Format);
        EXPECT_TRUE(
            qv::ToQString(e.message()).contains(home.hivePath() + QStringLiteral(": line 3")))
            << e.what();
    }
    EXPECT_FALSE(changeRan);
    EXPECT_EQ(qv::test::ReadFile(home.hivePath()), damaged);
    EXPECT_THROW(qv::registry::Key::Open(qv::registry::Root::CurrentUser, kKeyPath, true),
                 qv::Exception);
    EXPECT_EQ(qv::test::ReadFile(home.hivePath()), damaged);
}

TEST(HiveFile, SettingAsideKeepsEachDamagedFileWholeAndTouchesNothingElse) {
    qv::test::ConfigHome home;
    using namespace std::chrono;
    // The time is fixed so the names can be predicted. 00:45:12.999 UTC gives T004512Z: the
    // milliseconds are cut off, not rounded up to 13.
    const auto at =
        sys_days{year(2026) / 12 / 16} + hours(0) + minutes(45) + seconds(12) + milliseconds(999);
    // Every call uses the same moment, which forces the clash of names. nullopt means there was
    // nothing damaged to set aside.
    const auto setAside = [&]() -> std::optional<QString> {
        const auto target = qv::registry::SetAsideDamagedHive(Native(home.hivePath()), kRoot, at);
        if (!target) return std::nullopt;
        return QFile::decodeName(QByteArray::fromStdString(*target));
    };
    // Two in the same second: the second gets a name of its own.
    const QByteArray first = "not a hive\r\n";
    // The length is passed because the data holds a zero byte, at which a plain C string would
    // end.
    const QByteArray second("\xff\x00 nor this", 10);
    home.WriteHive(first);
    EXPECT_EQ(setAside(), home.hivePath() + QStringLiteral(".damaged-20261216T004512Z"));
    EXPECT_FALSE(QFile::exists(home.hivePath()));
    home.WriteHive(second);
    EXPECT_EQ(setAside(), home.hivePath() + QStringLiteral(".damaged-20261216T004512Z-2"));
    EXPECT_EQ(qv::test::ReadFile(home.hivePath() + QStringLiteral(".damaged-20261216T004512Z")),
              first);
    EXPECT_EQ(qv::test::ReadFile(home.hivePath() + QStringLiteral(".damaged-20261216T004512Z-2")),
              second);

    // By the time the lock is held, another program may have set it aside already, or written
    // a fresh hive after doing so.
    EXPECT_EQ(setAside(), std::nullopt);
    const QByteArray sound = "Windows Registry Editor Version 5.00\r\n\r\n";
    home.WriteHive(sound);
    EXPECT_EQ(setAside(), std::nullopt);
    EXPECT_EQ(qv::test::ReadFile(home.hivePath()), sound);
    EXPECT_EQ(QDir(home.folder()).entryList({QStringLiteral("*damaged*")}).size(), 2);
}

TEST(HiveFile, TemporaryFilesOfKilledWritersAreCleanedUp) {
    qv::test::ConfigHome home;
    home.WriteHive({});
    // Stands for what a writer killed before its rename leaves: the name has the prefix that
    // TempFiles looks for.
    QFile stale(home.folder() + QStringLiteral("/hkcu.reg.tmp-abc123"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    // A folder of that name is no temporary file, nor is a link to a folder.
    ASSERT_TRUE(QDir().mkpath(home.folder() + QStringLiteral("/hkcu.reg.tmp-folder")));
    ASSERT_TRUE(QFile::link(home.path(), home.folder() + QStringLiteral("/hkcu.reg.tmp-link")));
    qv::registry::UpdateHive(Native(home.hivePath()), kRoot, [](Hive& hive) {
        hive.CreateKey(kKeyPath);
        return true;
    });
    EXPECT_TRUE(TempFiles(home.folder()).isEmpty());
    EXPECT_TRUE(QFileInfo(home.folder() + QStringLiteral("/hkcu.reg.tmp-folder")).isDir());
    EXPECT_TRUE(QFileInfo(home.folder() + QStringLiteral("/hkcu.reg.tmp-link")).isSymLink());
}

// Both processes add values to one key of one file. Unless the lock covers loading, changing and
// writing together, one could load before the other's write and then put the older state back, and
// values would be missing.
TEST(HiveFile, TwoWritersAtOnceLoseNothing) {
    qv::test::ConfigHome home;
    constexpr int kCount = 150;
    QProcess first, second;
    for (QProcess* writer : {&first, &second})
        writer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Each writer is given a prefix and a count: A with 150 has to leave A0 to A149, each holding
    // its number, and ALast holding 149.
    first.start(WriterPath(), {QStringLiteral("A"), QString::number(kCount)});
    second.start(WriterPath(), {QStringLiteral("B"), QString::number(kCount)});
    for (QProcess* writer : {&first, &second}) {
        ASSERT_TRUE(writer->waitForFinished(120000));
        EXPECT_EQ(writer->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(writer->exitCode(), 0);
    }
    const Hive hive = qv::registry::LoadHive(Native(home.hivePath()), kRoot);
    int missing = 0;
    for (const std::string prefix : {"A", "B"}) {
        for (int i = 0; i < kCount; ++i) {
            if (TextOf(hive, prefix + std::to_string(i)) != std::to_string(i)) ++missing;
        }
        EXPECT_EQ(TextOf(hive, prefix + "Last"), std::to_string(kCount - 1));
    }
    EXPECT_EQ(missing, 0);
    // 150 numbered values and one Last for each prefix: 2 * (150 + 1) = 302, so nothing extra has
    // crept in either.
    EXPECT_EQ(hive.FindKey(kKeyPath)->values.size(), std::size_t(2 * (kCount + 1)));
}

// The file must hold a whole hive at each kill, either the one before the write under way or the
// one after it. A write in place would fail here, as a kill could leave a shortened file.
TEST(HiveFile, AWriterKilledAtAnyMomentLeavesAHiveThatParses) {
    qv::test::ConfigHome home;
    // A large value makes every write long enough for kills to land inside it.
    const std::string ballast(100000, 'q');
    qv::registry::UpdateHive(Native(home.hivePath()), kRoot, [&](Hive& hive) {
        hive.CreateKey(kKeyPath).SetValue(
            {"Ballast", qv::registry::RegSz, qv::registry::TextToData(ballast)});
        return true;
    });
    constexpr int kRounds = 40;
    int leftTempFiles = 0;
    qint64 lastCounter = 0;
    for (int round = 0; round < kRounds; ++round) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // With a count of 0 the writer is expected to keep writing until it is killed; its first
        // output tells that it has started.
        writer.start(WriterPath(), {QStringLiteral("K"), QStringLiteral("0")});
        ASSERT_TRUE(writer.waitForReadyRead(30000)) << "round " << round;
        // A random pause from 0 up to just under 120 ms spreads the kills over different points of
        // a write.
        QThread::usleep(QRandomGenerator::global()->bounded(120000));
        ::kill(pid_t(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished(30000));
        EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);

        Hive hive;
        ASSERT_NO_THROW(hive = qv::registry::LoadHive(Native(home.hivePath()), kRoot))
            << "round " << round;
        EXPECT_EQ(TextOf(hive, "Ballast"), ballast);
        bool isNumber = false;
        const qint64 counter =
            QString::fromStdString(TextOf(hive, "KCounter")).toLongLong(&isNumber);
        // If the counter is absent, TextOf gives its marker, which does not convert, so isNumber
        // stays false and the round fails.
        EXPECT_TRUE(isNumber && counter >= 1) << "round " << round;
        lastCounter = counter;
        if (!TempFiles(home.folder()).isEmpty()) ++leftTempFiles;
    }
    // How often a kill landed while a write was under way; it depends on timing, so it is
    // shown rather than checked.
    std::cout << "kills that left a temporary file behind: " << leftTempFiles << " of " << kRounds
              << " (last counter " << lastCounter << ")\n";
}

TEST(HiveFile, ALockHeldTooLongFailsTheAccessInsteadOfWaitingForIt) {
    qv::test::ConfigHome home;
    home.WriteHive({});
    const QString lockPath = home.hivePath() + QStringLiteral(".lock");
    // Another program holds the lock and does not let go (the holder is the process itself,
    // so that killing it frees the lock).
    QProcess holder;
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // flock takes the lock and, with --no-fork, becomes sh, which in turn becomes sleep, so one
    // process holds it throughout.
    holder.start(
        QStringLiteral("flock"),
        {QStringLiteral("--exclusive"), QStringLiteral("--no-fork"), lockPath, QStringLiteral("sh"),
         QStringLiteral("-c"), QStringLiteral("echo held; exec sleep 60")});
    // "held" is printed only after flock has the lock, so waiting for it keeps the write below
    // from getting there first.
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    const auto write = [&](std::chrono::milliseconds wait) {
        qv::registry::UpdateHive(
            Native(home.hivePath()), kRoot,
            [](Hive& hive) {
                hive.CreateKey(kKeyPath).SetValue(
                    {"A", qv::registry::RegSz, qv::registry::TextToData("1")});
                return true;
            },
            wait);
    };
    try {
        write(std::chrono::milliseconds(200));
        ADD_FAILURE() << "the write went ahead while another program held the lock";
    } catch (const qv::Exception& e) {
        EXPECT_EQ(e.kind(), qv::ErrorKind::Os) << e.message();
    }
    EXPECT_TRUE(qv::registry::LoadHive(Native(home.hivePath()), kRoot).keys().empty());
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(30000));
    // Once the lock is free, the next write goes ahead.
    ASSERT_NO_THROW(write(std::chrono::milliseconds(200)));
    EXPECT_EQ(TextOf(qv::registry::LoadHive(Native(home.hivePath()), kRoot), "A"), "1");
}

TEST(HiveFile, RootWritingAnotherUsersHiveLeavesItThatUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root writes another user's files";
    // Both numbers are repeated as text in the setpriv call below and have to change together with
    // it.
    constexpr uid_t kUser = 65534;
    constexpr gid_t kGroup = 65534;
    // The mask drops the file type from st_mode and keeps the permission and special bits, so
    // modes compare as plain octal numbers.
    const auto owner = [](const QString& path) {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        return std::tuple{info.st_uid, info.st_gid, info.st_mode & 07777};
    };
    const auto write = [](const QString& path, const char* name) {
        qv::registry::UpdateHive(Native(path), kRoot, [&](Hive& hive) {
            hive.CreateKey(kKeyPath).SetValue(
                {name, qv::registry::RegSz, qv::registry::TextToData("1")});
            return true;
        });
    };
    // An existing hive keeps its owner, group and mode; the lock file becomes the user's too.
    {
        qv::test::ConfigHome home;
        home.WriteHive({});
        const QByteArray hive = QFile::encodeName(home.hivePath());
        // Handing over comes after WriteHive because root created these entries. Mode 0640 differs
        // from the 0600 a new hive gets, so a kept mode can be told from a default one.
        ASSERT_EQ(::chown(QFile::encodeName(home.path()).constData(), kUser, kGroup), 0);
        ASSERT_EQ(::chown(QFile::encodeName(home.folder()).constData(), kUser, kGroup), 0);
        ASSERT_EQ(::chown(hive.constData(), kUser, kGroup), 0);
        ASSERT_EQ(::chmod(hive.constData(), 0640), 0);
        write(home.hivePath(), "A");
        EXPECT_EQ(owner(home.hivePath()), std::tuple(kUser, kGroup, 0640u));
        EXPECT_EQ(owner(home.hivePath() + QStringLiteral(".lock")),
                  std::tuple(kUser, kGroup, 0600u));
        // That user's next run reads it and writes it.
        QProcess userRun;
        userRun.setProcessChannelMode(QProcess::ForwardedChannels);
        // Runs the writer without root's rights or extra groups, so it succeeds only if the user
        // can really open the lock file and replace the hive.
        userRun.start(QStringLiteral("setpriv"),
                      {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                       QStringLiteral("--clear-groups"), WriterPath(), QStringLiteral("U"),
                       QStringLiteral("1")});
        ASSERT_TRUE(userRun.waitForFinished(30000));
        EXPECT_EQ(userRun.exitCode(), 0);
        const Hive after = qv::registry::LoadHive(Native(home.hivePath()), kRoot);
        EXPECT_EQ(TextOf(after, "A"), "1");
        EXPECT_EQ(TextOf(after, "U0"), "0");
    }
    // A new hive, and a settings folder root has to make, belong to the user whose folder
    // holds them.
    {
        qv::test::ConfigHome home;
        // Only the outer folder is handed over; the settings folder and both files are made by the
        // write, and their owner has to come from it.
        ASSERT_EQ(::chown(QFile::encodeName(home.path()).constData(), kUser, kGroup), 0);
        write(home.hivePath(), "A");
        EXPECT_EQ(owner(home.folder()), std::tuple(kUser, kGroup, 0700u));
        EXPECT_EQ(owner(home.hivePath()), std::tuple(kUser, kGroup, 0600u));
        EXPECT_EQ(owner(home.hivePath() + QStringLiteral(".lock")),
                  std::tuple(kUser, kGroup, 0600u));
    }
    // A lock file that is a link is never followed: what it points at stays root's.
    {
        qv::test::ConfigHome home;
        const qv::test::TempDir elsewhere;
        const QString target = elsewhere.write(QStringLiteral("roots-file"), "x");
        home.WriteHive({});
        ASSERT_EQ(::chown(QFile::encodeName(home.folder()).constData(), kUser, kGroup), 0);
        // If the lock file were opened through the link, handing it to the user would give away
        // roots-file. The write has to throw instead, and the target's owner stays 0.
        ASSERT_TRUE(QFile::link(target, home.hivePath() + QStringLiteral(".lock")));
        EXPECT_THROW(write(home.hivePath(), "A"), qv::Exception);
        EXPECT_EQ(std::get<0>(owner(target)), 0u);
    }
    // Root's own settings stay root's.
    {
        qv::test::ConfigHome home;
        write(home.hivePath(), "A");
        EXPECT_EQ(std::get<0>(owner(home.hivePath())), 0u);
    }
}

}  // namespace
