#include "platform/process_start.h"

#include "platform/linux/child_environment_linux.h"
#include "platform/linux/unique_fd.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace qv::process {

namespace {

// What the two forked processes tell the caller through the status pipe.
enum class Report : int { Started, ForkFailed, ExecFailed };

struct StatusRecord {
    Report report;
    int value;  // the new process's id for Started, an errno value otherwise
};

// Built before forking, since nothing may allocate after a fork; not movable, as `argv` points
// into the texts beside it.
struct ExecPlan {
    ExecPlan(const std::string& file, const std::vector<std::string>& arguments) {
        // A bare name means the file in the working folder, never one on a search path.
        path = file.find('/') == std::string::npos ? "./" + file : file;
        argumentTexts.push_back(path);
        argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
        for (std::string& text : argumentTexts) argv.push_back(text.data());
        argv.push_back(nullptr);
        sigemptyset(&emptyMask);
        defaultAction.sa_handler = SIG_DFL;
        sigemptyset(&defaultAction.sa_mask);
    }
    ExecPlan(const ExecPlan&) = delete;
    ExecPlan& operator=(const ExecPlan&) = delete;

    std::string path;
    std::vector<std::string> argumentTexts;
    std::vector<char*> argv;
    ChildEnvironment environment;
    sigset_t emptyMask{};
    struct sigaction defaultAction {};
};

void WriteRecord(int fd, Report report, int value) noexcept {
    const StatusRecord record{report, value};
    // One record is far below PIPE_BUF, so the write is all or nothing.
    while (write(fd, &record, sizeof record) < 0 && errno == EINTR) {
    }
}

[[noreturn]] void ExecInGrandchild(const ExecPlan& plan, int statusFd) noexcept {
    // Ignored signals and the blocked mask survive exec; the new program starts clean.
    for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &plan.defaultAction, nullptr);
    sigprocmask(SIG_SETMASK, &plan.emptyMask, nullptr);
    // Descriptors we opened without close-on-exec are ours, not the new program's.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    execve(plan.path.c_str(), plan.argv.data(), plan.environment.Entries());
    WriteRecord(statusFd, Report::ExecFailed, errno);
    _exit(127);
}

[[noreturn]] void RunIntermediateChild(const ExecPlan& plan, int statusFd) noexcept {
    // A session of its own: the terminal's signals and our process group no longer reach it.
    setsid();
    // vfork spares copying the page tables; see "Starting a program on Linux" in the README.
    const pid_t grandchild = vfork();
    if (grandchild == 0) ExecInGrandchild(plan, statusFd);
    if (grandchild < 0) {
        WriteRecord(statusFd, Report::ForkFailed, errno);
        _exit(1);
    }
    // Exiting at once leaves the new process to the system, which reaps it when it ends.
    WriteRecord(statusFd, Report::Started, int(grandchild));
    _exit(0);
}

void Reap(pid_t child) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Reads the records until every write end is closed: the intermediate child has exited and
// the new process has either run exec (close-on-exec) or exited after a failed one.
std::vector<StatusRecord> ReadRecords(int fd) {
    std::vector<char> bytes;
    char chunk[64];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    std::vector<StatusRecord> records(bytes.size() / sizeof(StatusRecord));
    if (!records.empty()) {
        std::memcpy(records.data(), bytes.data(), records.size() * sizeof(StatusRecord));
    }
    return records;
}

}  // namespace

ProcessId StartDetached(const std::string& file, const std::vector<std::string>& arguments) {
    const ExecPlan plan(file, arguments);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return 0;
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);

    const pid_t child = fork();
    if (child == 0) RunIntermediateChild(plan, writeEnd.get());
    writeEnd.reset();
    if (child < 0) return 0;
    const std::vector<StatusRecord> records = ReadRecords(readEnd.get());
    Reap(child);

    ProcessId started = 0;
    for (const StatusRecord& record : records) {
        if (record.report != Report::Started) return 0;
        started = record.value;
    }
    return started;
}

}  // namespace qv::process
