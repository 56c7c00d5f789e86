// One launcher per folder: the claim on a folder, taken by real processes.

#include "launch/single_instance.h"
#include "platform/folder_lock.h"
#include "platform/process_start.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

using qv::platform::ClaimFolder;
using qv::platform::ClaimOutcome;

std::string Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// What a claim on `folder` comes to in a process of its own.
ClaimOutcome ClaimInAnotherProcess(const std::string& folder) {
    const pid_t child = fork();
    if (child == 0) _exit(int(ClaimFolder(folder).outcome));
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        ADD_FAILURE() << "the claiming process did not run";
        return ClaimOutcome::NotClaimable;
    }
    return ClaimOutcome(WEXITSTATUS(status));
}

TEST(FolderClaim, OneHolderAtATimeUntilItLetsGo) {
    const qv::test::TempDir dir;
    const std::string folder = Bytes(dir.path());
    qv::platform::FolderClaim first = ClaimFolder(folder);
    ASSERT_EQ(first.outcome, ClaimOutcome::Claimed);
    EXPECT_EQ(ClaimInAnotherProcess(folder), ClaimOutcome::HeldElsewhere);
    // The same folder reached by a link is the same folder.
    const qv::test::TempDir links;
    ASSERT_TRUE(QFile::link(dir.path(), links.file(QStringLiteral("game"))));
    EXPECT_EQ(ClaimInAnotherProcess(Bytes(links.file(QStringLiteral("game")))),
              ClaimOutcome::HeldElsewhere);
    // Another folder is free.
    EXPECT_EQ(ClaimInAnotherProcess(Bytes(links.path())), ClaimOutcome::Claimed);

    first.holder.reset();
    EXPECT_EQ(ClaimInAnotherProcess(folder), ClaimOutcome::Claimed);
    // Nothing was written into the folder for it.
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST(FolderClaim, EndsWithTheProcessThatHeldIt) {
    const qv::test::TempDir dir;
    const std::string folder = Bytes(dir.path());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const qv::platform::FolderClaim claim = ClaimFolder(folder);
        const char outcome = char(claim.outcome);
        if (write(ready[1], &outcome, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    ASSERT_GT(holder, 0);
    close(ready[1]);
    char outcome = -1;
    ASSERT_EQ(read(ready[0], &outcome, 1), 1);
    close(ready[0]);
    EXPECT_EQ(ClaimOutcome(outcome), ClaimOutcome::Claimed);
    EXPECT_EQ(ClaimFolder(folder).outcome, ClaimOutcome::HeldElsewhere);
    // However it ends: killed, it cannot let go by itself.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(ClaimFolder(folder).outcome, ClaimOutcome::Claimed);
}

TEST(FolderClaim, AFolderThatRefusesFilesCanBeClaimedAndAMissingOneCannot) {
    const qv::test::TempDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    const qv::platform::FolderClaim claim = ClaimFolder(Bytes(dir.path()));
    EXPECT_EQ(claim.outcome, ClaimOutcome::Claimed);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_EQ(ClaimFolder(Bytes(dir.file(QStringLiteral("missing")))).outcome,
              ClaimOutcome::NotClaimable);
    dir.write(QStringLiteral("file"), "not a folder");
    EXPECT_EQ(ClaimFolder(Bytes(dir.file(QStringLiteral("file")))).outcome,
              ClaimOutcome::NotClaimable);
}

class WorkingFolderClaim : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The detached start below is orphaned on purpose; as subreaper this test reaps it.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }
    void TearDown() override { qv::launch::ReleaseWorkingFolder(); }

    qv::test::TempDir dir;
    qv::test::WorkingFolder inDir{dir.path()};
};

TEST_F(WorkingFolderClaim, ASecondLauncherIsTurnedAwayUntilTheFirstLetsGo) {
    ASSERT_TRUE(qv::launch::ClaimWorkingFolder());
    EXPECT_EQ(ClaimInAnotherProcess("."), ClaimOutcome::HeldElsewhere);
    qv::launch::ReleaseWorkingFolder();
    EXPECT_EQ(ClaimInAnotherProcess("."), ClaimOutcome::Claimed);
}

TEST_F(WorkingFolderClaim, AProgramStartedWhileItIsHeldDoesNotKeepIt) {
    const QString sleeper = dir.file(QStringLiteral("qv.exe"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), sleeper));
    ASSERT_TRUE(QFile::setPermissions(sleeper, QFile::ReadOwner | QFile::ExeOwner));
    ASSERT_TRUE(qv::launch::ClaimWorkingFolder());
    const qv::process::ProcessId started = qv::process::StartDetached("qv.exe", {"60"});
    ASSERT_GT(started, 0);

    // The launcher that started it ends (or lets go, to restart itself): the next may claim.
    qv::launch::ReleaseWorkingFolder();
    EXPECT_EQ(ClaimInAnotherProcess("."), ClaimOutcome::Claimed);
    kill(pid_t(started), SIGKILL);
    waitpid(pid_t(started), nullptr, 0);
}

}  // namespace
