// Process control against real processes: stand-in programs in a temporary folder, started
// here or through RunApplication, found, ended and reaped by this test.

#include "launch/qvlauncherhelper.h"
#include "platform/linux/proc_fields_linux.h"
#include "platform/linux/qt_text.h"
#include "platform/process_run.h"
#include "platform/process_table.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Test programs run side by side: names carry our pid so no test ends another's processes.
const QString kRun = QString::number(getpid());

QString Named(const char* pattern) {
    return QString::fromUtf8(pattern).arg(kRun);
}

// Named as the process calls take it.
std::string Utf8Named(const char* pattern) {
    return qv::ToUtf8(Named(pattern));
}

template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A process this test is the parent of (directly, or as the subreaper of a detached start):
// killed and reaped when the holder goes, so no stray process outlives the test.
class Child {
  public:
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, 0)) {}
    Child& operator=(Child&&) = delete;
    ~Child() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    /// Reaps the process once it has ended; false when it still runs after `timeout`.
    bool Ends(std::chrono::milliseconds timeout = 5s) {
        return Eventually(
            [this] {
                if (waitpid(pid_, nullptr, WNOHANG) != pid_) return false;
                pid_ = 0;
                return true;
            },
            timeout);
    }

  private:
    pid_t pid_;
};

Child Spawn(const std::string& path, const QStringList& arguments) {
    std::vector<std::string> texts{path};
    for (const QString& argument : arguments) texts.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid = 0;
    return Child(pid);
}

Child Spawn(const QString& path, const QStringList& arguments) {
    return Spawn(QFile::encodeName(path).toStdString(), arguments);
}

// Waits until the kernel names the process `name`, which it does a moment after the start.
bool ShowsName(const Child& child, const QByteArray& name) {
    const QByteArray comm = name.left(qv::process::kCommNameLimit) + '\n';
    const QString commFile = QStringLiteral("/proc/%1/comm").arg(child.pid());
    return Eventually([&] {
        QFile file(commFile);
        return file.open(QIODevice::ReadOnly) && file.readAll() == comm;
    });
}

// Starts `path` under the process id `pid`, when the system lets this test choose the next id
// (root with a writable ns_last_pid); otherwise, or when other programs keep taking the id,
// gives an empty Child.
Child SpawnWithId(pid_t pid, const QString& path, const QStringList& arguments) {
    QFile lastPid(QStringLiteral("/proc/sys/kernel/ns_last_pid"));
    if (!lastPid.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return Child(0);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (lastPid.write(QByteArray::number(pid - 1)) <= 0) return Child(0);
        Child child = Spawn(path, arguments);
        if (child.pid() == pid) return child;
    }
    return Child(0);
}

// Reaps whatever ended children are left, e.g. from starts whose exec failed.
void ReapEndedChildren() {
    Eventually([] { return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; });
}

class ProcessControl : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Detached starts are orphaned on purpose; as subreaper this test still gets them as
        // children, so it can wait for them and reap them.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }

    /// A copy of sleep under `name` in the folder (or in `folder`): its processes are named
    /// `name`.
    QString Standin(const QString& name, const qv::test::TempDir* folder = nullptr) {
        const QString path = (folder != nullptr ? *folder : dir).file(name);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), path)) << qUtf8Printable(path);
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                   QFile::ReadOther | QFile::ExeOther);
        return path;
    }

    /// A running copy of sleep under `name`. The kernel names a process a moment after the
    /// start returns, so this waits until the name shows.
    Child Sleeper(const QString& name, const qv::test::TempDir* folder = nullptr) {
        Child child = Spawn(Standin(name, folder), {QStringLiteral("60")});
        EXPECT_GT(child.pid(), 0) << qUtf8Printable(name);
        EXPECT_TRUE(ShowsName(child, QFile::encodeName(name))) << qUtf8Printable(name);
        return child;
    }

    qv::test::TempDir dir;
    qv::test::WorkingFolder inDir{dir.path()};
    Thelper helper;
};

TEST_F(ProcessControl, ExistsMatchesAsciiCaseOnly) {
    for (const char* pattern : {"QV%1.EXE", "Qv%1.Exe", "qv%1.exe"}) {
        Child child = Sleeper(Named(pattern));
        EXPECT_TRUE(helper.ProcessExists(Utf8Named("qv%1.exe"))) << pattern;
        EXPECT_FALSE(helper.ProcessExists(Utf8Named("qv%1.ex"))) << pattern;
    }
    Child accented = Sleeper(Named("qvé%1.exe"));
    EXPECT_TRUE(helper.ProcessExists(Utf8Named("QVé%1.EXE")));
    EXPECT_FALSE(helper.ProcessExists(Utf8Named("qvÉ%1.exe")));

    EXPECT_FALSE(helper.ProcessExists(""));
    EXPECT_FALSE(helper.ProcessExists(Utf8Named("absent%1.exe")));
}

TEST_F(ProcessControl, ExistsFindsANameLongerThanTheKernelKeeps) {
    const QString name = Named("qvlauncher-%1").leftJustified(16, u'x') + QStringLiteral(".exe");
    ASSERT_EQ(name.size(), 20);
    Child child = Sleeper(name);
    EXPECT_TRUE(helper.ProcessExists(qv::ToUtf8(name)));
    EXPECT_TRUE(helper.ProcessExists(qv::ToUtf8(name.toUpper())));
    EXPECT_FALSE(
        helper.ProcessExists(qv::ToUtf8(name.left(15))));  // the cut-short name is not its name
}

TEST_F(ProcessControl, KillEndsEveryMatchAndOnlyMatches) {
    const QString name = Named("kill%1.exe");
    Child first = Sleeper(name);
    Child second = Spawn(dir.file(name), {QStringLiteral("60")});
    Child otherCase = Sleeper(Named("KILL%1.EXE"));
    Child bystander = Sleeper(Named("keep%1.exe"));

    EXPECT_NE(helper.KillProcess(qv::ToUtf8(name)), 0);
    // A killed process is gone only a moment later; the files it holds are let go of then, so
    // each is waited for before KillProcess returns.
    for (const Child* child : {&first, &second, &otherCase}) {
        siginfo_t ended{};
        EXPECT_EQ(waitid(P_PID, id_t(child->pid()), &ended, WEXITED | WNOHANG | WNOWAIT), 0);
        EXPECT_EQ(ended.si_pid, child->pid()) << "still running when KillProcess returned";
    }
    EXPECT_FALSE(helper.ProcessExists(qv::ToUtf8(name)));
    EXPECT_TRUE(first.Ends());
    EXPECT_TRUE(second.Ends());
    EXPECT_TRUE(otherCase.Ends());
    EXPECT_FALSE(bystander.Ends(100ms));
    EXPECT_TRUE(helper.ProcessExists(Utf8Named("keep%1.exe")));
}

TEST_F(ProcessControl, OnlyThisUsersMainLauncherFromThisFolderIsWaitedForAndEnded) {
    const QString name = Named("qv%1.exe");
    // The same program in another install on this machine.
    const qv::test::TempDir otherInstall;
    Child otherFolders = Sleeper(name, &otherInstall);
    // This folder's program, run by another user: only root can start one.
    const QString path = Standin(name);
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::ExeOther));
    Child otherUsers =
        geteuid() == 0 ? Spawn(std::string("/usr/bin/setpriv"),
                               {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                QStringLiteral("--clear-groups"), path, QStringLiteral("60")})
                       : Child(0);
    if (otherUsers.pid() != 0) {
        ASSERT_TRUE(ShowsName(otherUsers, QFile::encodeName(name)));
    }

    EXPECT_FALSE(helper.ProcessExists(qv::ToUtf8(name)))
        << "another install's or user's counted as ours";
    EXPECT_EQ(helper.KillProcess(qv::ToUtf8(name)), 0);

    Child ours = Spawn(path, {QStringLiteral("60")});
    ASSERT_TRUE(ShowsName(ours, QFile::encodeName(name)));
    EXPECT_TRUE(helper.ProcessExists(qv::ToUtf8(name)));
    EXPECT_TRUE(helper.ProcessExists(qv::ToUtf8(name.toUpper())));  // the name rules still hold
    EXPECT_NE(helper.KillProcess(qv::ToUtf8(name)), 0);
    EXPECT_TRUE(ours.Ends());
    EXPECT_FALSE(otherFolders.Ends(100ms)) << "another install's was ended";
    if (otherUsers.pid() == 0) GTEST_SKIP() << "needs root to run a program as another user";
    EXPECT_FALSE(otherUsers.Ends(100ms)) << "another user's was ended";
}

TEST_F(ProcessControl, OursStaysOursWhenItsFileIsReplacedOrTheFolderReachedByALink) {
    const QString name = Named("qv%1.exe");
    Child ours = Sleeper(name);
    // Replaced as an update replaces it: a new file renamed over the old one.
    const QString replacement = Standin(name + QStringLiteral(".new"));
    ASSERT_EQ(std::rename(QFile::encodeName(replacement).constData(),
                          QFile::encodeName(dir.file(name)).constData()),
              0);
    EXPECT_TRUE(helper.ProcessExists(qv::ToUtf8(name)));

    const qv::test::TempDir links;
    const QString link = links.file(QStringLiteral("game"));
    ASSERT_TRUE(QFile::link(dir.path(), link));
    {
        const qv::test::WorkingFolder throughLink(link);
        EXPECT_TRUE(helper.ProcessExists(qv::ToUtf8(name)));
        EXPECT_NE(helper.KillProcess(qv::ToUtf8(name)), 0);
    }
    EXPECT_TRUE(ours.Ends());
}

TEST_F(ProcessControl, OursIsFoundInAFolderWhoseNameIsNotUtf8) {
    const std::string folder = QFile::encodeName(dir.path()).toStdString() + "/\xff\xfe";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string program = folder + "/qv.exe";
    std::filesystem::copy_file("/bin/sleep", program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::string elsewhere = QFile::encodeName(dir.path()).toStdString() + "/\xfe\xff";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    std::filesystem::copy_file("/bin/sleep", elsewhere + "/qv.exe");
    std::filesystem::permissions(elsewhere + "/qv.exe", std::filesystem::perms::owner_all);

    ASSERT_EQ(chdir(folder.c_str()), 0);
    Child stranger = Spawn(elsewhere + "/qv.exe", {QStringLiteral("60")});
    ASSERT_TRUE(ShowsName(stranger, "qv.exe"));
    const bool strangerCounted = helper.ProcessExists("qv.exe");
    Child ours = Spawn(program, {QStringLiteral("60")});
    ASSERT_TRUE(ShowsName(ours, "qv.exe"));
    const bool oursFound = helper.ProcessExists("qv.exe");
    const int killed = helper.KillProcess("qv.exe");
    ASSERT_EQ(chdir(QFile::encodeName(dir.path()).constData()), 0);

    EXPECT_FALSE(strangerCounted);
    EXPECT_TRUE(oursFound);
    EXPECT_NE(killed, 0);
    EXPECT_TRUE(ours.Ends());
    EXPECT_FALSE(stranger.Ends(100ms));
    // Qt cannot name what is not UTF-8, so the temporary folder's removal would miss these.
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(elsewhere);
}

TEST_F(ProcessControl, AHeldProcessThatEndsPassesNoSignalToTheNextOwnerOfItsId) {
    const QString name = Named("held%1.exe");
    Child target = Sleeper(name);
    Child bystander = Sleeper(Named("keep%1.exe"));
    const std::vector<qv::process::HeldProcess> held = qv::process::HoldProcesses(
        [&](std::string_view exeName) { return exeName == qv::ToUtf8(name); });
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].entry().pid, target.pid());
    EXPECT_EQ(held[0].entry().exeName, qv::ToUtf8(name));

    // It ends and is reaped before the signal; its id may go to another program at once.
    const pid_t id = target.pid();
    ASSERT_EQ(kill(id, SIGKILL), 0);
    ASSERT_TRUE(target.Ends());
    Child stranger = SpawnWithId(id, Standin(Named("stranger%1.exe")), {QStringLiteral("60")});

    EXPECT_TRUE(held[0].Terminate());  // a process that has ended is not a failure
    EXPECT_FALSE(bystander.Ends(100ms));
    if (stranger.pid() == 0) GTEST_SKIP() << "cannot choose process ids here: reuse not tried";
    EXPECT_FALSE(stranger.Ends(200ms)) << "the process that took the id was killed";
}

TEST_F(ProcessControl, KillWithoutAMatchGivesZero) {
    Child bystander = Sleeper(Named("keep%1.exe"));
    EXPECT_EQ(helper.KillProcess(Utf8Named("absent%1.exe")), 0);
    EXPECT_EQ(helper.KillProcess(""), 0);
    EXPECT_FALSE(bystander.Ends(100ms));
}

TEST_F(ProcessControl, KillThatIsRefusedGivesZeroAndTheProcessStays) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own a process that another user cannot end";
    const QString name = Named("deny%1.exe");
    Child target = Sleeper(name);
    const pid_t checker = fork();
    if (checker == 0) {
        // As nobody, the root-owned process can be seen but not signalled.
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
            setresuid(65534, 65534, 65534) != 0) {
            _exit(2);
        }
        _exit(helper.KillProcess(qv::ToUtf8(name)) == 0 ? 0 : 1);
    }
    ASSERT_GT(checker, 0);
    int status = -1;
    ASSERT_EQ(waitpid(checker, &status, 0), checker);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a refused termination counted as done; 2: setup";
    EXPECT_FALSE(target.Ends(100ms));
}

TEST_F(ProcessControl, RunStartsADetachedProcessAndGivesItsId) {
    const QString name = Named("run%1.exe");
    Standin(name);
    Child started(pid_t(helper.RunApplication(qv::ToUtf8(name), "60", 1)));
    ASSERT_GT(started.pid(), 0);

    EXPECT_EQ(qv::test::ReadFile(QStringLiteral("/proc/%1/comm").arg(started.pid())),
              name.toUtf8() + '\n');
    EXPECT_TRUE(helper.ProcessExists(qv::ToUtf8(name)));
    EXPECT_NE(getsid(started.pid()), getsid(0));  // out of our session
    // The intermediate process is already reaped: no ended child is waiting here.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), 0);

    Standin(QStringLiteral("sub/") + name);
    Child inSubfolder(pid_t(helper.RunApplication("sub/" + qv::ToUtf8(name), "60", 0)));
    EXPECT_GT(inSubfolder.pid(), 0);
}

TEST_F(ProcessControl, RunGivesZeroWhenNothingCanStart) {
    dir.write(Named("plain%1.exe"), "#!/bin/sh\nexit 0\n");                       // not executable
    dir.write(Named("garbage%1.exe"), "neither a program nor a script\n", true);  // bad format
    ASSERT_TRUE(QDir(dir.path()).mkdir(Named("folder%1.exe")));
    ASSERT_TRUE(QFile::link(QStringLiteral("nowhere"), dir.file(Named("dangling%1.exe"))));

    const QString cases[] = {
        Named("missing%1.exe"), Named("plain%1.exe"),    Named("garbage%1.exe"),
        Named("folder%1.exe"),  Named("dangling%1.exe"), QString(),
        QStringLiteral("sh"),  // not in the working folder, and no search path is consulted
    };
    for (const QString& file : cases) {
        EXPECT_EQ(helper.RunApplication(qv::ToUtf8(file), "-c \"touch ran\"", 1), 0)
            << qUtf8Printable(file);
    }
    ReapEndedChildren();
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("ran"))));
}

TEST_F(ProcessControl, RunPassesParametersAsSeparateArguments) {
    // Writes its argument count and each argument in brackets, then renames the file so the
    // test never reads half of it.
    const QByteArray script =
        "#!/bin/sh\n"
        "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > out.tmp\n"
        "mv out.tmp out\n";
    const QString name = Named("args%1.exe");
    dir.write(name, script, true);

    struct Case {
        const char* parameters;
        QStringList arguments;
    };
    const Case cases[] = {
        {"", {}},
        {"-dev", {"-dev"}},
        {R"(a "b c"  d)", {"a", "b c", "d"}},
        {R"("say \"hi\"" x)", {"say \"hi\"", "x"}},
        {R"(C:\dir\ "C:\Program Files\\")", {"C:\\dir\\", "C:\\Program Files\\"}},
        {R"("" x)", {"", "x"}},
        {"'single quoted'", {"'single", "quoted'"}},
        {"$HOME `id` ; touch pwned | cat > pwned2",
         {"$HOME", "`id`", ";", "touch", "pwned", "|", "cat", ">", "pwned2"}},
        {"中文 \"é ü\"", {"中文", "é ü"}},
    };
    for (const Case& c : cases) {
        QFile::remove(dir.file(QStringLiteral("out")));
        Child started(pid_t(helper.RunApplication(qv::ToUtf8(name), c.parameters, 1)));
        ASSERT_GT(started.pid(), 0) << c.parameters;
        ASSERT_TRUE(started.Ends()) << c.parameters;
        QByteArray expected = QByteArray::number(c.arguments.size()) + '\n';
        for (const QString& argument : c.arguments) expected += '[' + argument.toUtf8() + "]\n";
        EXPECT_EQ(qv::test::ReadFile(dir.file(QStringLiteral("out"))), expected) << c.parameters;
    }
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("pwned2"))));
}

TEST_F(ProcessControl, NoProgramWeStartSeesTheAccessKey) {
    const QByteArray key = "0123abcd-4567-89ef-0123456789ab-cdef-0a1b";
    ASSERT_EQ(setenv("QV_ACCESS_KEY", key.constData(), 1), 0);
    ASSERT_EQ(setenv("QV_ACCESS_KEY_NOT", "kept", 1), 0);
    // The programs that are waited for (the reg tool) are started another way than the rest.
    const std::optional<int> status = qv::process::RunAndWait("/bin/sh", {"-c", "env > env"}, 10s);
    unsetenv("QV_ACCESS_KEY");
    unsetenv("QV_ACCESS_KEY_NOT");
    ASSERT_EQ(status, 0);

    const QByteArray environment = qv::test::ReadFile(dir.file(QStringLiteral("env")));
    EXPECT_FALSE(environment.contains(key)) << environment.toStdString();
    EXPECT_FALSE(environment.contains("QV_ACCESS_KEY=")) << environment.toStdString();
    EXPECT_TRUE(environment.split('\n').contains("QV_ACCESS_KEY_NOT=kept"))
        << environment.toStdString();
}

TEST_F(ProcessControl, RunAndWaitGivesTheExitCodeOfAProgramThatRanToItsEnd) {
    dir.write(QStringLiteral("sh"), "#!/bin/sh\nexit 0\n", true);  // a bare name must not find it
    dir.write(QStringLiteral("plain"), "#!/bin/sh\nexit 0\n");     // not executable
    // A descriptor of ours left open across exec, as a careless open would leave it.
    const int stray = open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 3);
    const std::string strayCheck =
        "[ -e /proc/$$/fd/" + std::to_string(stray) + " ] && exit 7; exit 0";

    struct Case {
        const char* what;
        std::string program;
        std::vector<std::string> arguments;
        std::optional<int> status;
    };
    const Case cases[] = {
        {"success", "/bin/sh", {"-c", "exit 0"}, 0},
        {"failure code", "/bin/sh", {"-c", "exit 3"}, 3},
        {"crash", "/bin/sh", {"-c", "kill -9 $$"}, std::nullopt},
        {"input is empty", "/bin/sh", {"-c", "[ -z \"$(cat)\" ] && exit 4"}, 4},
        {"output dropped",
         "/bin/sh",
         {"-c",
          "[ \"$(readlink /proc/$$/fd/1)$(readlink /proc/$$/fd/2)\" = /dev/null/dev/null ]"
          " && exit 5"},
         5},
        {"no descriptor of ours", "/bin/sh", {"-c", strayCheck}, 0},
        {"bare name", "sh", {"-c", "exit 0"}, std::nullopt},
        {"relative path", "./sh", {"-c", "exit 0"}, std::nullopt},
        {"missing", qv::ToUtf8(dir.file(QStringLiteral("missing"))), {}, std::nullopt},
        {"not executable", qv::ToUtf8(dir.file(QStringLiteral("plain"))), {}, std::nullopt},
        {"a folder", qv::ToUtf8(dir.path()), {}, std::nullopt},
        {"empty", "", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv::process::RunAndWait(c.program, c.arguments, 10s), c.status) << c.what;
    }
    close(stray);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a run left a child behind";
}

TEST_F(ProcessControl, RunAndWaitPassesArgumentsByteForByte) {
    // Not UTF-8, as a folder's name may be; no re-encoding may touch them.
    const std::vector<std::string> arguments = {"-c", "printf '%s|%s' \"$1\" \"$2\" > out", "sh",
                                                "\xff\xfe/\x80", "中文 é"};
    ASSERT_EQ(qv::process::RunAndWait("/bin/sh", arguments, 10s), 0);
    EXPECT_EQ(qv::test::ReadFile(dir.file(QStringLiteral("out"))).toStdString(),
              "\xff\xfe/\x80|中文 é");
}

TEST_F(ProcessControl, RunAndWaitEndsAProgramThatOutlastsItsLimit) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(qv::process::RunAndWait("/bin/sh", {"-c", "exec sleep 60"}, 200ms), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    // Killed and reaped: nothing of it is left to wait for.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(ProcessControl, RunKeepsTheAccessKeyFromTheNewProcess) {
    const QByteArray script =
        "#!/bin/sh\n"
        "env > env.tmp\n"
        "mv env.tmp env\n";
    const QString name = Named("env%1.exe");
    dir.write(name, script, true);
    const QByteArray key = "0123abcd-4567-89ef-0123456789ab-cdef-0a1b";
    ASSERT_EQ(setenv("QV_ACCESS_KEY", key.constData(), 1), 0);
    // The rest of the environment is passed on; only the exact name is withheld.
    ASSERT_EQ(setenv("QV_ACCESS_KEY_NOT", "kept", 1), 0);
    Child started(pid_t(helper.RunApplication(qv::ToUtf8(name), "", 1)));
    unsetenv("QV_ACCESS_KEY");
    unsetenv("QV_ACCESS_KEY_NOT");
    ASSERT_GT(started.pid(), 0);
    ASSERT_TRUE(started.Ends());

    const QByteArray environment = qv::test::ReadFile(dir.file(QStringLiteral("env")));
    const QList<QByteArray> variables = environment.split('\n');
    EXPECT_FALSE(environment.contains(key)) << environment.toStdString();
    EXPECT_FALSE(environment.contains("QV_ACCESS_KEY=")) << environment.toStdString();
    EXPECT_TRUE(variables.contains("QV_ACCESS_KEY_NOT=kept")) << environment.toStdString();
}

}  // namespace
