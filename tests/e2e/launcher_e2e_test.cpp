// The real program, started offscreen in a temporary working folder that holds a stand-in
// main launcher recording how it was started.

#include "tests/support/temp_dir.h"
#include "tests/support/tls_test_server.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

namespace {

[[maybe_unused]] testing::Environment* const kServer =
    testing::AddGlobalTestEnvironment(new qv::test::TlsServerEnvironment);

const QString kLauncher = QStringLiteral(QV_BIN_DIR "/QVLauncher.exe");

// A stand-in qv.exe: writes its argument count and each argument on a line of its own.
const QByteArray kRecordingMainLauncher =
    "#!/bin/sh\n"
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
    env.insert(extra);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.file(QStringLiteral("config")));
    // Without a well-formed access key the launcher refuses to start.
    env.insert(QStringLiteral("QV_ACCESS_KEY"),
               QStringLiteral("0123abcd-4567-89ef-0123456789ab-cdef-0a1b"));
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
    const std::pair<QStringList, QByteArray> cases[] = {
        {{}, "0\n"},
        {{"-dev"}, "1\n-dev\n"},
        {{"-DEV"}, "0\n"},
    };
    for (const auto& [arguments, record] : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        qv::test::TempDir folder;
        folder.write(QStringLiteral("qv.exe"), kRecordingMainLauncher, true);
        const LauncherRun run = RunLauncher(folder, arguments);
        ASSERT_TRUE(run.exitedNormally) << "the launcher did not end by itself";
        EXPECT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
        EXPECT_EQ(WaitForRecord(folder.file(QStringLiteral("qv-args.txt"))), record);
    }
}

TEST(Launcher, EndsZeroWhenTheMainLauncherIsMissing) {
    qv::test::TempDir folder;
    const LauncherRun run = RunLauncher(folder, {});
    ASSERT_TRUE(run.exitedNormally);
    EXPECT_EQ(run.exitCode, 0);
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

    ASSERT_TRUE(run.exitedNormally);
    EXPECT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
    QProcess query;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.file(QStringLiteral("config")));
    query.setProcessEnvironment(env);
    query.start(QStringLiteral(QV_BIN_DIR "/reg"),
                {QStringLiteral("query"), QStringLiteral("HKCU\\SOFTWARE\\QVRealm"),
                 QStringLiteral("/v"), QStringLiteral("ServerApi")});
    ASSERT_TRUE(query.waitForFinished(10000));
    EXPECT_EQ(query.exitCode(), 0);
    EXPECT_TRUE(query.readAllStandardOutput().contains("    ServerApi    REG_SZ    2\n"));
    EXPECT_EQ(WaitForRecord(folder.file(QStringLiteral("qv-args.txt"))), "0\n");
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("internet_test.txt"))));
}

}  // namespace
