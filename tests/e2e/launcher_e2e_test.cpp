// The real program, started offscreen in a temporary working folder that holds a stand-in
// main launcher recording how it was started.

#include "tests/support/temp_dir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

namespace {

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

LauncherRun RunLauncher(const qv::test::TempDir& folder, const QStringList& arguments) {
    QProcess launcher;
    launcher.setWorkingDirectory(folder.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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
    ASSERT_TRUE(run.exitedNormally);
    EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
