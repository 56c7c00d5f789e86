// The real program, started offscreen in a temporary working folder that holds a stand-in
// main launcher recording how it was started.

#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_test_server.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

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

LauncherRun RunLauncher(const qv::test::TempDir& folder, const QStringList& arguments,
                        const QProcessEnvironment& extra = {}) {
    QProcess launcher;
    launcher.setWorkingDirectory(folder.path());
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
    launcher.setProcessEnvironment(env);
    launcher.start(kLauncher, arguments);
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

}  // namespace
