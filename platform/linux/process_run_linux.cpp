#include "platform/process_run.h"

#include "platform/linux/child_environment_linux.h"
#include "platform/linux/unique_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>

namespace qv::process {

namespace {

// The spawn attributes and file actions are C objects that must be destroyed once set up.
class SpawnActions {
  public:
    SpawnActions() { ready_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnActions() {
        if (ready_) posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    bool ready() const { return ready_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_{};
    bool ready_ = false;
};

class SpawnAttributes {
  public:
    SpawnAttributes() { ready_ = posix_spawnattr_init(&attributes_) == 0; }
    ~SpawnAttributes() {
        if (ready_) posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    bool ready() const { return ready_; }
    posix_spawnattr_t* get() { return &attributes_; }

  private:
    posix_spawnattr_t attributes_{};
    bool ready_ = false;
};

// Input empty, output dropped, and none of our other descriptors: the helper shares nothing
// of ours but the environment it is given.
bool SetUpActions(SpawnActions& actions) {
    return actions.ready() &&
           posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0) == 0 &&
           posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0) == 0 &&
           posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0) == 0 &&
           posix_spawn_file_actions_addclosefrom_np(actions.get(), 3) == 0;
}

// Ignored signals and the blocked mask would survive exec; the helper starts clean.
bool SetUpAttributes(SpawnAttributes& attributes) {
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    return attributes.ready() &&
           posix_spawnattr_setflags(attributes.get(),
                                    POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0 &&
           posix_spawnattr_setsigdefault(attributes.get(), &all) == 0 &&
           posix_spawnattr_setsigmask(attributes.get(), &none) == 0;
}

// How waiting for the helper ended, with its wait status when it ended in time.
struct WaitOutcome {
    enum class Kind { Ended, StillRunning, Lost } kind;
    int status = 0;
};

// Waits for `child` to end, at most until `deadline`; a child still running then is left
// running and unreaped.
WaitOutcome WaitUntil(pid_t child, std::chrono::steady_clock::time_point deadline) {
    // A handle on the child lets the wait sleep until it ends instead of looking again and
    // again; without one (an old kernel) it looks every few milliseconds.
    const UniqueFd handle(int(syscall(SYS_pidfd_open, child, 0u)));
    for (;;) {
        int status = 0;
        const pid_t reaped = waitpid(child, &status, WNOHANG);
        if (reaped == child) return {WaitOutcome::Kind::Ended, status};
        if (reaped < 0 && errno != EINTR) return {WaitOutcome::Kind::Lost};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {WaitOutcome::Kind::StillRunning};
        if (handle) {
            pollfd ended{handle.get(), POLLIN, 0};
            poll(&ended, 1, int(left.count()) + 1);
        } else {
            poll(nullptr, 0, int(std::min<std::int64_t>(left.count(), 10)));
        }
    }
}

void KillAndReap(pid_t child) {
    kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

std::optional<int> RunAndWait(const std::string& program, const std::vector<std::string>& arguments,
                              std::chrono::milliseconds limit) {
    // A bare name would be looked up nowhere but in the working folder by exec; neither is the
    // program meant.
    if (!program.starts_with('/')) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + limit;

    // The arguments go to the program as the bytes they are, whatever their encoding.
    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argumentTexts) argv.push_back(text.data());
    argv.push_back(nullptr);
    const ChildEnvironment environment;

    SpawnActions actions;
    SpawnAttributes attributes;
    if (!SetUpActions(actions) || !SetUpAttributes(attributes)) return std::nullopt;
    pid_t child = 0;
    // The C library reports a failed exec here, so a missing or unrunnable program is told
    // apart from one that ran and failed.
    if (posix_spawn(&child, program.c_str(), actions.get(), attributes.get(), argv.data(),
                    environment.Entries()) != 0) {
        return std::nullopt;
    }
    const WaitOutcome outcome = WaitUntil(child, deadline);
    switch (outcome.kind) {
        case WaitOutcome::Kind::Ended:
            if (!WIFEXITED(outcome.status)) return std::nullopt;  // crashed or killed
            return WEXITSTATUS(outcome.status);
        case WaitOutcome::Kind::StillRunning:
            KillAndReap(child);
            return std::nullopt;
        case WaitOutcome::Kind::Lost:
            break;  // reaped elsewhere: its id may be another's by now, so it is not signalled
    }
    return std::nullopt;
}

}  // namespace qv::process
