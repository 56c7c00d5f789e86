// The real program, started offscreen in a temporary working folder that holds a stand-in
// main launcher recording how it was started.

#include "platform/linux/proc_fields_linux.h"
#include "platform/process_table.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_test_server.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[maybe_unused]] testing::Environment* const kServer =
    testing::AddGlobalTestEnvironment(new qv::test::TlsServerEnvironment);

const QString kLauncher = QStringLiteral(QV_BIN_DIR "/QVLauncher.exe");

const QString kAccessKey = QStringLiteral("0123abcd-4567-89ef-0123456789ab-cdef-0a1b");

// A stand-in qv.exe: writes its environment, then its argument count and each argument on a
// line of its own.
const QByteArray kRecordingMainLauncher =
    "#!/bin/sh\n"
    "env > qv-env.txt\n"
    "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > qv-args.tmp\n"
    "mv qv-args.tmp qv-args.txt\n";

struct LauncherRun {
    int exitCode = -1;
    bool exitedNormally = false;
    QByteArray stderrText;
};

// The test service's three endpoints, as settings of the launcher's environment.
QProcessEnvironment ServiceEnvironment() {
    const QString base = qv::test::TlsTestServer::Instance().BaseUrl();
    QProcessEnvironment env;
    env.insert(QStringLiteral("QV_PRIMARY_LISTING_URL"), base + QStringLiteral("quorvane/"));
    env.insert(QStringLiteral("QV_FALLBACK_LISTING_URL"), base + QStringLiteral("download/?file="));
    env.insert(QStringLiteral("QV_DOWNLOAD_URL"), base);
    return env;
}

// Starts `program` (the real launcher unless given) in `folder`, offscreen, against the test
// service.
std::unique_ptr<QProcess> StartLauncher(const qv::test::TempDir& folder,
                                        const QStringList& arguments,
                                        const QProcessEnvironment& extra = {},
                                        const QString& program = kLauncher) {
    auto launcher = std::make_unique<QProcess>();
    launcher->setWorkingDirectory(folder.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Every run has a service that answers: when the listing cannot be fetched, the update
    // check's error box would wait for a click that never comes on the offscreen platform.
    env.insert(ServiceEnvironment());
    env.insert(extra);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.file(QStringLiteral("config")));
    // Without a well-formed access key the launcher does not go online.
    env.insert(QStringLiteral("QV_ACCESS_KEY"), kAccessKey);
    // The form says what it made of the command line.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qv.commandline.debug=true"));
    launcher->setProcessEnvironment(env);
    launcher->start(program, arguments);
    return launcher;
}

// Waits for a started launcher to end by itself.
LauncherRun FinishLauncher(QProcess& launcher) {
    LauncherRun run;
    if (!launcher.waitForFinished(30000)) {
        launcher.kill();
        launcher.waitForFinished();
        return run;
    }
    run.exitedNormally = launcher.exitStatus() == QProcess::NormalExit;
    run.exitCode = launcher.exitCode();
    run.stderrText = launcher.readAllStandardError();
    return run;
}

LauncherRun RunLauncher(const qv::test::TempDir& folder, const QStringList& arguments,
                        const QProcessEnvironment& extra = {}) {
    return FinishLauncher(*StartLauncher(folder, arguments, extra));
}

// The stand-in is detached from the launcher, so its record may land a moment later.
QByteArray WaitForRecord(const QString& path) {
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (QFile::exists(path)) return qv::test::ReadFile(path);
        QThread::msleep(20);
    }
    return {};
}

TEST(Launcher, HandsOverToTheMainLauncherAndExitsZero) {
    struct Case {
        QStringList arguments;
        QByteArray mode;    // what the form made of them
        QByteArray record;  // how the main launcher was started
    };
    const Case cases[] = {
        {{}, "devMode off, label hidden", "0\n"},
        {{"-dev"}, "devMode on, label shown", "1\n-dev\n"},
        {{"-DEV"}, "devMode off, label shown", "0\n"},
        // The toolkit's own options are the player's first argument like any other text.
        {{"-reverse", "-dev"}, "devMode off, label shown", "0\n"},
        {{"-platform", "offscreen", "-dev"}, "devMode off, label shown", "0\n"},
        {{"-stylesheet", "x.qss"}, "devMode off, label shown", "0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        qv::test::TempDir folder;
        folder.write(QStringLiteral("qv.exe"), kRecordingMainLauncher, true);
        folder.write(QStringLiteral("x.qss"), "* { background: red; }\n");
        const LauncherRun run = RunLauncher(folder, c.arguments);
        ASSERT_TRUE(run.exitedNormally) << "the launcher did not end by itself";
        EXPECT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
        EXPECT_TRUE(run.stderrText.contains("qv.commandline: " + c.mode + '\n'))
            << run.stderrText.toStdString();
        EXPECT_EQ(WaitForRecord(folder.file(QStringLiteral("qv-args.txt"))), c.record);
        // The access key stays with the launcher.
        const QByteArray environment =
            qv::test::ReadFile(folder.file(QStringLiteral("qv-env.txt")));
        EXPECT_TRUE(environment.contains("XDG_CONFIG_HOME=")) << "no environment recorded";
        EXPECT_FALSE(environment.contains(kAccessKey.toLatin1()));
        EXPECT_FALSE(environment.contains("QV_ACCESS_KEY"));
    }
}

TEST(Launcher, EndsZeroWhenTheMainLauncherIsMissing) {
    qv::test::TempDir folder;
    const LauncherRun run = RunLauncher(folder, {});
    ASSERT_TRUE(run.exitedNormally) << run.stderrText.toStdString();
    EXPECT_EQ(run.exitCode, 0);
}

// A value of the launcher's settings key in the hive under `folder`/config, through the reg tool.
QString SettingOf(const qv::test::TempDir& folder, const QString& name) {
    QProcess query;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.file(QStringLiteral("config")));
    query.setProcessEnvironment(env);
    query.start(QStringLiteral(QV_BIN_DIR "/reg"),
                {QStringLiteral("query"), QStringLiteral("HKCU\\SOFTWARE\\QVRealm"),
                 QStringLiteral("/v"), name});
    if (!query.waitForFinished(10000) || query.exitCode() != 0) return {};
    const QString prefix = QStringLiteral("    %1    REG_SZ    ").arg(name);
    for (const QString& line : QString::fromUtf8(query.readAllStandardOutput()).split('\n')) {
        if (line.startsWith(prefix)) return line.mid(prefix.size());
    }
    return {};
}

// Publishes files on the test service for one test, and takes them away again.
class PublishedFiles {
  public:
    explicit PublishedFiles(const QList<std::pair<QString, QByteArray>>& files) {
        for (const auto& [name, content] : files) {
            paths_ << qv::test::TlsTestServer::Instance().PutFile(name, content);
        }
    }
    ~PublishedFiles() {
        for (const QString& path : paths_) QFile::remove(path);
    }
    PublishedFiles(const PublishedFiles&) = delete;
    PublishedFiles& operator=(const PublishedFiles&) = delete;
    const QStringList& paths() const { return paths_; }

  private:
    QStringList paths_;
};

QStringList FilesRequested() {
    QStringList names;
    for (const auto& request : qv::test::TlsTestServer::Instance().Requests()) {
        if (request.path.startsWith(QStringLiteral("/launcher/"))) names << request.path.mid(10);
    }
    names.removeAll(QStringLiteral("internet_test.txt"));  // the endpoint test of every run
    return names;
}

TEST(Launcher, DownloadsWhatIsMissingStartsTheNewMainLauncherAndThenDownloadsNothing) {
    const auto& server = qv::test::TlsTestServer::Instance();
    server.ClearRules();
    const QByteArray library = "the utility library\n";
    const PublishedFiles published({{QStringLiteral("qv.exe"), kRecordingMainLauncher},
                                    {QStringLiteral("sk4d.dll"), library}});
    // The service lists a file's modification time to the millisecond, as UTC without a zone.
    const QString lastChanged = QFileInfo(published.paths().first())
                                    .lastModified()
                                    .toUTC()
                                    .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    qv::test::TempDir folder;

    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first run" : "second run");
        QFile::remove(folder.file(QStringLiteral("qv-args.txt")));
        server.ClearRequests();
        const LauncherRun run = RunLauncher(folder, {});
        ASSERT_TRUE(run.exitedNormally) << run.stderrText.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
        const QStringList expected =
            first ? QStringList{QStringLiteral("qv.exe"), QStringLiteral("sk4d.dll")}
                  : QStringList{};
        EXPECT_EQ(FilesRequested(), expected);
        EXPECT_EQ(qv::test::ReadFile(folder.file(QStringLiteral("qv.exe"))),
                  kRecordingMainLauncher);
        EXPECT_EQ(qv::test::ReadFile(folder.file(QStringLiteral("sk4d.dll"))), library);
        // The downloaded main launcher is executable: it ran and left its record.
        EXPECT_EQ(WaitForRecord(folder.file(QStringLiteral("qv-args.txt"))), "0\n");
        EXPECT_EQ(SettingOf(folder, QStringLiteral("LocalLC")), lastChanged);
        bool isNumber = false;
        SettingOf(folder, QStringLiteral("LauncherLastUpdateCheck")).toUInt(&isNumber);
        EXPECT_TRUE(isNumber);
    }
}

TEST(Launcher, StartsTheOldMainLauncherWhenTheNewOneCannotBeDownloaded) {
    const auto& server = qv::test::TlsTestServer::Instance();
    const PublishedFiles published({{QStringLiteral("qv.exe"), kRecordingMainLauncher}});
    const QByteArray old =
        "#!/bin/sh\n# the main launcher that worked yesterday\necho old > qv-args.tmp\n"
        "mv qv-args.tmp qv-args.txt\n";
    const QJsonObject faults[] = {
        {{"status", 404}},
        {{"fault", "truncate"}, {"after", 10}},
        {{"fault", "reset"}, {"after", 10}},
        // One byte every two seconds would take minutes; the stall limit ends it.
        {{"fault", "trickle"}, {"bytes", 1}, {"interval", 2}},
        // Far more than listed, and compressed on top: neither undone nor written.
        {{"body", QString(4 * 1024 * 1024, u'z')},
         {"gzip", true},
         {"chunked", true},
         {"headers", QJsonObject{{"Transfer-Encoding", "gzip, chunked"}}}},
    };
    QProcessEnvironment stallLimit;
    stallLimit.insert(QStringLiteral("QV_STALL_TIMEOUT_SECONDS"), QStringLiteral("3"));
    for (const QJsonObject& fault : faults) {
        SCOPED_TRACE(QJsonDocument(fault).toJson().toStdString());
        server.SetRules(QJsonObject{{"paths", QJsonObject{{"/launcher/qv.exe", fault}}}});
        qv::test::TempDir folder;
        folder.write(QStringLiteral("qv.exe"), old, true);
        const LauncherRun run = RunLauncher(folder, {}, stallLimit);
        ASSERT_TRUE(run.exitedNormally) << run.stderrText.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
        EXPECT_EQ(WaitForRecord(folder.file(QStringLiteral("qv-args.txt"))), "old\n");
        EXPECT_EQ(qv::test::ReadFile(folder.file(QStringLiteral("qv.exe"))), old);
        EXPECT_TRUE(SettingOf(folder, QStringLiteral("LocalLC")).isEmpty());
    }
    server.ClearRules();
}

TEST(Launcher, RemembersTheFallbackWhenThePrimaryListingAnswers404) {
    const auto& server = qv::test::TlsTestServer::Instance();
    server.SetRules(QJsonObject{
        {QStringLiteral("paths"), QJsonObject{{QStringLiteral("/quorvane/launcher/"),
                                               QJsonObject{{QStringLiteral("status"), 404}}}}}});
    server.PutFile(QStringLiteral("internet_test.txt"), "reachable\n");
    qv::test::TempDir folder;
    folder.write(QStringLiteral("qv.exe"), kRecordingMainLauncher, true);

    const LauncherRun run = RunLauncher(folder, {}, ServiceEnvironment());
    server.ClearRules();

    ASSERT_TRUE(run.exitedNormally) << run.stderrText.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
    EXPECT_EQ(SettingOf(folder, QStringLiteral("ServerApi")), QStringLiteral("2"));
    EXPECT_EQ(WaitForRecord(folder.file(QStringLiteral("qv-args.txt"))), "0\n");
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("internet_test.txt"))));
}

// Stores a value of the launcher's settings key in the hive under `folder`/config, through the
// reg tool, of the kind given (REG_SZ, REG_DWORD, REG_BINARY, ...).
bool StoreSetting(const qv::test::TempDir& folder, const QString& name, const QString& kind,
                  const QString& data) {
    QProcess add;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.file(QStringLiteral("config")));
    add.setProcessEnvironment(env);
    add.start(
        QStringLiteral(QV_BIN_DIR "/reg"),
        {QStringLiteral("add"), QStringLiteral("HKCU\\SOFTWARE\\QVRealm"), QStringLiteral("/v"),
         name, QStringLiteral("/t"), kind, QStringLiteral("/d"), data, QStringLiteral("/f")});
    return add.waitForFinished(10000) && add.exitCode() == 0;
}

// The hidden files of `folder` whose names start with `prefix`.
QStringList HiddenFiles(const qv::test::TempDir& folder, const QString& prefix) {
    return QDir(folder.path())
        .entryList({prefix + u'*'},
                   QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Serves a listing with qv.exe as `content` changed at `lastChanged`, with its digest or not,
// and publishes that content.
QString ServeMainLauncher(const QByteArray& content, const QString& lastChanged, bool digest) {
    const auto& server = qv::test::TlsTestServer::Instance();
    const QString path = server.PutFile(QStringLiteral("qv.exe"), content);
    QJsonObject entry{
        {"ObjectName", "qv.exe"}, {"LastChanged", lastChanged}, {"Length", qint64(content.size())}};
    if (digest) {
        entry.insert(QStringLiteral("Sha256"),
                     QString::fromLatin1(
                         QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
    }
    const QString listing =
        QString::fromUtf8(QJsonDocument(QJsonArray{entry}).toJson(QJsonDocument::Compact));
    server.SetRules(QJsonObject{
        {"paths", QJsonObject{{"/quorvane/launcher/",
                               QJsonObject{{"body", listing},
                                           {"contentType", "application/json; charset=utf-8"}}}}}});
    return path;
}

TEST(Launcher, BadLocalStateIsRepairedNotKept) {
    const auto& server = qv::test::TlsTestServer::Instance();
    // A build of the listed size but other bytes: damaged, or an installer's other build.
    QByteArray sameSize = kRecordingMainLauncher;
    sameSize.replace("qv-args", "qv-ARGS");
    ASSERT_EQ(sameSize.size(), kRecordingMainLauncher.size());
    const QByteArray otherSize = sameSize + "# an older build\n";
    struct Setting {
        QString name;
        QString kind;
        QString data;
    };
    struct Case {
        const char* name;
        QByteArray local;
        bool digestListed;
        QList<Setting> settings;
    };
    const Case cases[] = {
        {"no date remembered, the listed size, another digest", sameSize, true, {}},
        {"a date far ahead of the clock, another size",
         otherSize,
         false,
         {{"LocalLC", "REG_SZ", "2999-12-31"}}},
        {"a date far ahead of the clock, the listed size, another digest",
         sameSize,
         true,
         {{"LocalLC", "REG_SZ", "2999-12-31T00:00:00"}}},
        // On the offscreen platform a box would hold the run until it is killed.
        {"values of other kinds than text",
         otherSize,
         false,
         {{"ServerApi", "REG_DWORD", "1"}, {"LocalLC", "REG_DWORD", "20261201"}}},
    };
    const QString lastChanged = QStringLiteral("2026-12-01T10:00:00.000");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString published =
            ServeMainLauncher(kRecordingMainLauncher, lastChanged, c.digestListed);
        qv::test::TempDir folder;
        folder.write(QStringLiteral("qv.exe"), c.local, true);
        for (const Setting& setting : c.settings)
            ASSERT_TRUE(StoreSetting(folder, setting.name, setting.kind, setting.data));
        server.ClearRequests();
        const LauncherRun run = RunLauncher(folder, {});
        ASSERT_TRUE(run.exitedNormally) << "the run did not end by itself";
        EXPECT_EQ(FilesRequested(), QStringList{QStringLiteral("qv.exe")});
        EXPECT_EQ(qv::test::ReadFile(folder.file(QStringLiteral("qv.exe"))),
                  kRecordingMainLauncher);
        EXPECT_EQ(WaitForRecord(folder.file(QStringLiteral("qv-args.txt"))), "0\n");
        EXPECT_EQ(SettingOf(folder, QStringLiteral("LocalLC")), lastChanged);
        EXPECT_EQ(SettingOf(folder, QStringLiteral("ServerApi")), QStringLiteral("1"));
        QFile::remove(published);
    }
    server.ClearRules();
}

TEST(Launcher, ANewMainLauncherThatCannotStartIsReplacedByTheOldOneUntilTheListingMovesOn) {
    const auto& server = qv::test::TlsTestServer::Instance();
    const QByteArray old =
        "#!/bin/sh\n# the main launcher that worked yesterday\necho old > qv-args.tmp\n"
        "mv qv-args.tmp qv-args.txt\n";
    // The start of a real program, cut off before its headers end.
    const QByteArray program =
        qv::test::ReadFile(QStringLiteral(QV_BIN_DIR "/main_launcher_standin"));
    ASSERT_GT(program.size(), 100);
    struct Case {
        const char* name;
        QByteArray published;
        bool digest;
    };
    const Case cases[] = {
        {"empty, listed with its digest", {}, true},
        {"empty, listed without a digest", {}, false},
        {"no program at all", "MZ\x90\0 this is no program\n", true},
        {"a program cut short", program.left(100), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qv::test::TempDir folder;
        folder.write(QStringLiteral("qv.exe"), old, true);
        const QString published =
            ServeMainLauncher(c.published, QStringLiteral("2026-12-01T10:00:00.000"), c.digest);
        for (const int runNumber : {1, 2}) {
            SCOPED_TRACE("run " + std::to_string(runNumber));
            QFile::remove(folder.file(QStringLiteral("qv-args.txt")));
            server.ClearRequests();
            const LauncherRun run = RunLauncher(folder, {});
            ASSERT_TRUE(run.exitedNormally) << run.stderrText.toStdString();
            EXPECT_EQ(FilesRequested(),
                      runNumber == 1 ? QStringList{QStringLiteral("qv.exe")} : QStringList{});
            EXPECT_EQ(WaitForRecord(folder.file(QStringLiteral("qv-args.txt"))), "old\n");
            EXPECT_EQ(qv::test::ReadFile(folder.file(QStringLiteral("qv.exe"))), old);
            EXPECT_EQ(HiddenFiles(folder, QStringLiteral(".qv.exe.")), QStringList{});
        }
        // The listing moves on to a build that starts: it is installed and started, and
        // nothing of the old one stays.
        ServeMainLauncher(kRecordingMainLauncher, QStringLiteral("2026-12-02T10:00:00.000"),
                          c.digest);
        QFile::remove(folder.file(QStringLiteral("qv-args.txt")));
        server.ClearRequests();
        const LauncherRun run = RunLauncher(folder, {});
        ASSERT_TRUE(run.exitedNormally) << run.stderrText.toStdString();
        EXPECT_EQ(FilesRequested(), QStringList{QStringLiteral("qv.exe")});
        EXPECT_EQ(WaitForRecord(folder.file(QStringLiteral("qv-args.txt"))), "0\n");
        EXPECT_EQ(HiddenFiles(folder, QStringLiteral(".qv.exe.")), QStringList{});
        EXPECT_TRUE(SettingOf(folder, QStringLiteral("RefusedLauncherSha256")).isEmpty());
        QFile::remove(published);
    }
    server.ClearRules();
}

TEST(Launcher, AKilledDownloadLeavesTheOldMainLauncherAndTheNextRunCleansUpAndInstalls) {
    const auto& server = qv::test::TlsTestServer::Instance();
    const QByteArray newLauncher = kRecordingMainLauncher + QByteArray(64 * 1024, '#') + "\n";
    const PublishedFiles published({{QStringLiteral("qv.exe"), newLauncher}});
    const QByteArray old =
        "#!/bin/sh\n# the main launcher that worked yesterday\necho old > qv-args.tmp\n"
        "mv qv-args.tmp qv-args.txt\n";
    qv::test::TempDir folder;
    folder.write(QStringLiteral("qv.exe"), old, true);
    // Names near the launcher's own, which are the player's or another program's to keep.
    const QStringList keep = {QStringLiteral(".qv.exe.short.part"),
                              QStringLiteral(".qv.exe.0123456789abc.part.keep"),
                              QStringLiteral(".game.exe.0123456789abc.part"),
                              QStringLiteral("qv.exe.0123456789abc.part")};
    for (const QString& name : keep) folder.write(name, "mine\n");
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral(".sk4d.dll.0123456789abc.part")));

    // Three runs killed in the middle of the download, each leaving its partial file.
    server.SetRules(QJsonObject{
        {"paths",
         QJsonObject{{"/launcher/qv.exe",
                      QJsonObject{{"fault", "trickle"}, {"bytes", 4096}, {"interval", 0.2}}}}}});
    for (int kill = 1; kill <= 3; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const QStringList before = HiddenFiles(folder, QStringLiteral(".qv.exe."));
        const std::unique_ptr<QProcess> launcher = StartLauncher(folder, {});
        const auto downloading = [&] {
            for (const QString& name : HiddenFiles(folder, QStringLiteral(".qv.exe."))) {
                if (!before.contains(name) && QFileInfo(folder.file(name)).size() > 0) return true;
            }
            return false;
        };
        QDeadlineTimer deadline(20000);
        while (!downloading() && !deadline.hasExpired()) QThread::msleep(20);
        ASSERT_TRUE(downloading()) << "no download began";
        ::kill(pid_t(launcher->processId()), SIGKILL);
        launcher->waitForFinished();
        EXPECT_EQ(qv::test::ReadFile(folder.file(QStringLiteral("qv.exe"))), old);
        // The earlier runs' partial files were gone when this one started; its own stays.
        EXPECT_EQ(HiddenFiles(folder, QStringLiteral(".qv.exe.")).size(), 3)
            << HiddenFiles(folder, QStringLiteral(".qv.exe.")).join(' ').toStdString();
    }

    server.ClearRules();
    const LauncherRun run = RunLauncher(folder, {});
    ASSERT_TRUE(run.exitedNormally) << run.stderrText.toStdString();
    EXPECT_EQ(qv::test::ReadFile(folder.file(QStringLiteral("qv.exe"))), newLauncher);
    EXPECT_EQ(WaitForRecord(folder.file(QStringLiteral("qv-args.txt"))), "0\n");
    QStringList left = HiddenFiles(folder, QStringLiteral("."));
    left.sort();
    QStringList expected = keep.mid(0, 3) << QStringLiteral(".sk4d.dll.0123456789abc.part");
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("qv.exe.0123456789abc.part"))));
}

// Sets or clears the immutable attribute of `path`, which even root cannot remove a file past.
bool SetImmutable(const QString& path, bool immutable) {
    QProcess chattr;
    chattr.start(QStringLiteral("chattr"),
                 {immutable ? QStringLiteral("+i") : QStringLiteral("-i"), path});
    return chattr.waitForFinished(10000) && chattr.exitStatus() == QProcess::NormalExit &&
           chattr.exitCode() == 0;
}

TEST(Launcher, ALeftoverThatCannotBeRemovedYetIsRemovedAtALaterStart) {
    qv::test::TlsTestServer::Instance().ClearRules();
    qv::test::TempDir folder;
    folder.write(QStringLiteral("qv.exe"), kRecordingMainLauncher, true);
    const QString leftover =
        folder.write(QStringLiteral(".sk4d.dll.0123456789abc.part"), "part of a download");
    if (geteuid() != 0 || !SetImmutable(leftover, true))
        GTEST_SKIP() << "needs root and a file system that keeps the immutable attribute";
    const LauncherRun held = RunLauncher(folder, {});
    const bool stayed = QFile::exists(leftover);
    ASSERT_TRUE(SetImmutable(leftover, false));
    ASSERT_TRUE(held.exitedNormally) << held.stderrText.toStdString();
    EXPECT_EQ(WaitForRecord(folder.file(QStringLiteral("qv-args.txt"))), "0\n");
    EXPECT_TRUE(stayed);

    const LauncherRun later = RunLauncher(folder, {});
    ASSERT_TRUE(later.exitedNormally) << later.stderrText.toStdString();
    EXPECT_FALSE(QFile::exists(leftover));
}

TEST(Launcher, AGameFolderWhoseNameIsNotUtf8WorksAsAnyOther) {
    const auto& server = qv::test::TlsTestServer::Instance();
    server.ClearRules();
    server.ClearRequests();
    const QByteArray library = "the utility library\n";
    const PublishedFiles published({{QStringLiteral("qv.exe"), kRecordingMainLauncher},
                                    {QStringLiteral("sk4d.dll"), library}});
    qv::test::TempDir root;
    // Latin-1 bytes, as an older system or an archive may have named the folder. Qt's paths
    // cannot hold such a name, so the test reaches the folder through a link of a plain name;
    // the launcher itself is started in the folder by its own name, its settings inside it.
    const std::string rootBytes = QFile::encodeName(root.path()).toStdString();
    const std::string folderBytes = rootBytes + "/jeu-\xe9t\xe9";
    ASSERT_EQ(::mkdir(folderBytes.c_str(), 0755), 0);
    ASSERT_EQ(::symlink("jeu-\xe9t\xe9", (rootBytes + "/game").c_str()), 0);
    root.write(QStringLiteral("in-folder.sh"),
               "launcher=$1\nshift\ncd -P game || exit 9\n"
               "XDG_CONFIG_HOME=\"$PWD/config\" exec \"$launcher\" \"$@\"\n");
    const LauncherRun run =
        FinishLauncher(*StartLauncher(root, {root.file(QStringLiteral("in-folder.sh")), kLauncher},
                                      {}, QStringLiteral("/bin/sh")));
    ASSERT_TRUE(run.exitedNormally) << run.stderrText.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
    EXPECT_EQ(FilesRequested(),
              (QStringList{QStringLiteral("qv.exe"), QStringLiteral("sk4d.dll")}));
    const QString game = root.file(QStringLiteral("game"));
    EXPECT_EQ(qv::test::ReadFile(game + QStringLiteral("/qv.exe")), kRecordingMainLauncher);
    EXPECT_EQ(qv::test::ReadFile(game + QStringLiteral("/sk4d.dll")), library);
    EXPECT_EQ(WaitForRecord(game + QStringLiteral("/qv-args.txt")), "0\n");
    // The settings inside the folder were written and read back: the endpoint and the date.
    const QByteArray hive =
        qv::test::ReadFile(game + QStringLiteral("/config/qvlauncher/hkcu.reg"));
    EXPECT_TRUE(hive.contains("\"ServerApi\"=\"1\"")) << hive.toStdString();
    EXPECT_TRUE(hive.contains("\"LocalLC\"=\"")) << hive.toStdString();
    EXPECT_EQ(QDir(game).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("libeay32.dll"), QStringLiteral("qv-args.txt"),
                           QStringLiteral("qv-env.txt"), QStringLiteral("qv.exe"),
                           QStringLiteral("sk4d.dll"), QStringLiteral("ssleay32.dll")}));
}

// The remembered endpoint goes bad while the other one is healthy: the run takes the other's
// listing, shows no box (offscreen, one would hold the run until it is killed) and installs the
// update, and the endpoint for later runs stays the remembered one.
TEST(Launcher, ARememberedListingEndpointThatFailsIsNotTheEnd) {
    const auto& server = qv::test::TlsTestServer::Instance();
    const PublishedFiles published({{QStringLiteral("qv.exe"), kRecordingMainLauncher}});
    const QJsonObject faults[] = {
        {{"fault", "stall"}, {"after", -1}, {"seconds", 20}},
        {{"fault", "reset"}, {"after", 10}},
        {{"padHeaders", 200000}},
        {{"fault", "truncate"}, {"after", 40}},
    };
    QProcessEnvironment stallLimit;
    stallLimit.insert(QStringLiteral("QV_STALL_TIMEOUT_SECONDS"), QStringLiteral("3"));
    for (const QJsonObject& fault : faults) {
        SCOPED_TRACE(QJsonDocument(fault).toJson().toStdString());
        server.SetRules(QJsonObject{{"paths", QJsonObject{{"/quorvane/launcher/", fault}}}});
        server.ClearRequests();
        qv::test::TempDir folder;
        folder.write(QStringLiteral("qv.exe"), "#!/bin/sh\necho old > qv-args.txt\n", true);
        ASSERT_TRUE(StoreSetting(folder, QStringLiteral("ServerApi"), QStringLiteral("REG_SZ"),
                                 QStringLiteral("1")));
        const LauncherRun run = RunLauncher(folder, {}, stallLimit);
        ASSERT_TRUE(run.exitedNormally) << "the run did not end by itself (a box?)";
        EXPECT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
        EXPECT_EQ(FilesRequested(), QStringList{QStringLiteral("qv.exe")});
        EXPECT_EQ(qv::test::ReadFile(folder.file(QStringLiteral("qv.exe"))),
                  kRecordingMainLauncher);
        EXPECT_EQ(WaitForRecord(folder.file(QStringLiteral("qv-args.txt"))), "0\n");
        EXPECT_EQ(SettingOf(folder, QStringLiteral("ServerApi")), QStringLiteral("1"));
    }
    server.ClearRules();
}

// Main launchers that stay running, as the real one does: each notes its process id in
// qv-starts.txt in its working folder. Whatever this test started, or saw started, is ended
// when it goes.
class RunningMainLaunchers {
  public:
    RunningMainLaunchers() = default;
    RunningMainLaunchers(const RunningMainLaunchers&) = delete;
    RunningMainLaunchers& operator=(const RunningMainLaunchers&) = delete;
    ~RunningMainLaunchers() {
        for (const qint64 pid : seen_) kill(pid_t(pid), SIGKILL);
    }

    /// Puts the stand-in into `folder` as its qv.exe.
    static void Install(const qv::test::TempDir& folder) {
        const QString path = folder.file(QStringLiteral("qv.exe"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QV_BIN_DIR "/main_launcher_standin"), path));
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ExeOwner | QFile::ReadOther |
                                                    QFile::ExeOther));
    }

    /// Starts `folder`'s qv.exe as this test, or through `wrapper` (a program and its first
    /// arguments) when given, and waits for it to note its start. Gives its process id.
    qint64 Start(const qv::test::TempDir& folder, const QStringList& wrapper = {}) {
        const QString program = folder.file(QStringLiteral("qv.exe"));
        qint64 pid = 0;
        const bool started =
            wrapper.isEmpty() ? QProcess::startDetached(program, {}, folder.path(), &pid)
                              : QProcess::startDetached(wrapper.first(), wrapper.mid(1) << program,
                                                        folder.path(), &pid);
        if (!started || pid <= 0) return 0;
        seen_.push_back(pid);
        // The program of another user cannot write into the folder; it is named once it runs.
        const QByteArray comm = "qv.exe\n";
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            if (Starts(folder).contains(pid)) return pid;
            if (!wrapper.isEmpty() &&
                qv::test::ReadFile(QStringLiteral("/proc/%1/comm").arg(pid)) == comm) {
                return pid;
            }
            QThread::msleep(20);
        }
        return 0;
    }

    /// The process ids noted in `folder`'s qv-starts.txt, in the order of the starts; each is
    /// ended with this object.
    QList<qint64> Starts(const qv::test::TempDir& folder) {
        QList<qint64> pids;
        const QByteArray text = qv::test::ReadFile(folder.file(QStringLiteral("qv-starts.txt")));
        for (const QByteArray& line : text.split('\n')) {
            if (line.isEmpty()) continue;
            pids << line.toLongLong();
            if (!seen_.contains(pids.last())) seen_.push_back(pids.last());
        }
        return pids;
    }

    /// True while the process runs (not ended, nor only waiting to be reaped).
    static bool Running(qint64 pid) {
        const QByteArray stat = qv::test::ReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
        return !stat.isEmpty() && !qv::process::HasEnded(stat);
    }

  private:
    QList<qint64> seen_;
};

// The processes running `folder`'s qv.exe, by the system's own account.
QList<qint64> RunningFrom(const qv::test::TempDir& folder) {
    const std::string program =
        QFile::encodeName(QDir(folder.path()).canonicalPath() + QStringLiteral("/qv.exe"))
            .toStdString();
    QList<qint64> pids;
    for (const auto& process :
         qv::process::FindProcesses([](std::string_view name) { return name == "qv.exe"; })) {
        if (process.executable == program) pids << process.pid;
    }
    return pids;
}

TEST(Launcher, FiveLaunchersStartedTogetherInOneFolderStartTheMainLauncherOnce) {
    qv::test::TlsTestServer::Instance().ClearRules();
    // Whether launchers meet is a matter of timing: a few rounds make a meeting all but certain.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        qv::test::TempDir folder;
        RunningMainLaunchers mainLaunchers;
        RunningMainLaunchers::Install(folder);

        std::vector<std::unique_ptr<QProcess>> launchers;
        for (int i = 0; i < 5; ++i) launchers.push_back(StartLauncher(folder, {}));
        for (const auto& launcher : launchers) {
            const LauncherRun run = FinishLauncher(*launcher);
            ASSERT_TRUE(run.exitedNormally) << "a launcher did not end by itself";
            EXPECT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
        }

        // Every launcher has ended, so every start is made; each main launcher notes itself a
        // moment after its start.
        QDeadlineTimer deadline(10000);
        QList<qint64> starts = mainLaunchers.Starts(folder);
        while (!deadline.hasExpired()) {
            starts = mainLaunchers.Starts(folder);
            bool allNoted = !starts.isEmpty();
            for (const qint64 pid : RunningFrom(folder))
                allNoted = allNoted && starts.contains(pid);
            if (allNoted) break;
            QThread::msleep(20);
        }
        EXPECT_EQ(starts.size(), 1) << "main launcher starts: " << starts.size();
        for (const qint64 pid : starts) {
            EXPECT_TRUE(RunningMainLaunchers::Running(pid)) << "a started main launcher was ended";
        }
        // The settings every launcher run writes are whole and readable.
        bool isNumber = false;
        SettingOf(folder, QStringLiteral("LauncherLastUpdateCheck")).toUInt(&isNumber);
        EXPECT_TRUE(isNumber);
        EXPECT_EQ(QDir(folder.file(QStringLiteral("config/qvlauncher")))
                      .entryList({QStringLiteral("*.damaged-*")}, QDir::Files),
                  QStringList());
    }
}

TEST(Launcher, EndsAndRestartsThisFoldersMainLauncherOnlyLeavingOtherInstallsAndUsersAlone) {
    qv::test::TlsTestServer::Instance().ClearRules();
    qv::test::TempDir folder;
    qv::test::TempDir otherInstall;
    RunningMainLaunchers mainLaunchers;
    RunningMainLaunchers::Install(folder);
    RunningMainLaunchers::Install(otherInstall);
    const qint64 otherInstalls = mainLaunchers.Start(otherInstall);
    ASSERT_GT(otherInstalls, 0);
    // This folder's main launcher as another user runs it: only root can start one.
    qint64 otherUsers = 0;
    if (geteuid() == 0) {
        ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                             QFile::ExeOwner | QFile::ReadOther |
                                                             QFile::ExeOther));
        otherUsers = mainLaunchers.Start(
            folder, {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                     QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")});
        ASSERT_GT(otherUsers, 0);
    }
    const qint64 ours = mainLaunchers.Start(folder);
    ASSERT_GT(ours, 0);

    const LauncherRun run = RunLauncher(folder, {});
    ASSERT_TRUE(run.exitedNormally) << run.stderrText.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.stderrText.toStdString();

    // Ours was ended for the update and started again, although the others still ran.
    QDeadlineTimer deadline(10000);
    while (mainLaunchers.Starts(folder).size() < 2 && !deadline.hasExpired()) QThread::msleep(20);
    const QList<qint64> starts = mainLaunchers.Starts(folder);
    ASSERT_EQ(starts.size(), 2) << "the hand-over started no main launcher of this folder";
    EXPECT_FALSE(RunningMainLaunchers::Running(ours)) << "this folder's was not ended";
    EXPECT_TRUE(RunningMainLaunchers::Running(starts.last()));
    EXPECT_TRUE(RunningMainLaunchers::Running(otherInstalls)) << "another install's was ended";
    if (otherUsers == 0) GTEST_SKIP() << "needs root to run a main launcher as another user";
    EXPECT_TRUE(RunningMainLaunchers::Running(otherUsers)) << "another user's was ended";
}

}  // namespace
