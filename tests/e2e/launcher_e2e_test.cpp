// The real program, started offscreen in a temporary working folder that holds a stand-in
// main launcher recording how it was started.

#include "platform/linux/proc_fields_linux.h"
#include "platform/process_table.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_test_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>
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

// Starts the real launcher in `folder`, offscreen, against the test service.
std::unique_ptr<QProcess> StartLauncher(const qv::test::TempDir& folder,
                                        const QStringList& arguments,
                                        const QProcessEnvironment& extra = {}) {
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
    launcher->start(kLauncher, arguments);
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

// Sets a value of the launcher's settings key in the hive under `folder`/config.
void SetSettingOf(const qv::test::TempDir& folder, const QString& name, const QString& value) {
    QProcess add;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.file(QStringLiteral("config")));
    add.setProcessEnvironment(env);
    add.start(QStringLiteral(QV_BIN_DIR "/reg"),
              {QStringLiteral("add"), QStringLiteral("HKCU\\SOFTWARE\\QVRealm"),
               QStringLiteral("/v"), name, QStringLiteral("/d"), value, QStringLiteral("/f")});
    ASSERT_TRUE(add.waitForFinished(10000));
    ASSERT_EQ(add.exitCode(), 0) << add.readAllStandardError().toStdString();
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
        SetSettingOf(folder, QStringLiteral("ServerApi"), QStringLiteral("1"));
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
