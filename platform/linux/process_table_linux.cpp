#include "platform/linux/process_table_linux.h"

#include "platform/error.h"
#include "platform/linux/proc_fields_linux.h"
#include "platform/linux/qt_text.h"
#include "platform/linux/unique_fd.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace qv::process {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const noexcept { closedir(dir); }
};
using DirHolder = std::unique_ptr<DIR, DirCloser>;

// Up to `limit` bytes of the file `name` under the folder `dirFd`; nothing when it cannot be
// read, which for /proc mostly means the process has just ended.
std::optional<QByteArray> ReadAt(int dirFd, const char* name, qsizetype limit) {
    const UniqueFd fd(openat(dirFd, name, O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    QByteArray bytes(limit, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < limit) {
        const ssize_t got = read(fd.get(), bytes.data() + filled, size_t(limit - filled));
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        filled += got;
    }
    bytes.truncate(filled);
    return bytes;
}

// The link's target; empty when it cannot be read or may have been cut short.
QByteArray ReadLinkAt(int dirFd, const char* name) {
    char target[PATH_MAX];
    const ssize_t size = readlinkat(dirFd, name, target, sizeof target);
    return size > 0 && size_t(size) < sizeof target ? QByteArray(target, size) : QByteArray();
}

std::optional<ProcessId> PidFromName(const char* name) {
    ProcessId pid = 0;
    if (*name == '\0') return std::nullopt;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || pid > (ProcessId(1) << 40)) return std::nullopt;
        pid = pid * 10 + (*c - '0');
    }
    return pid;
}

// The name is read first: most processes are turned away by it alone, before the stat file
// that tells whether the process has ended, the dearest read.
std::optional<ProcessEntry> ReadProcessIn(int dir, ProcessId pid, const NameFilter& accept) {
    const std::optional<QByteArray> comm = ReadAt(dir, "comm", 256);
    if (!comm) return std::nullopt;
    QByteArray name = CommName(*comm);
    if (MayBeTruncated(name)) {
        const QByteArray exeTarget = ReadLinkAt(dir, "exe");
        const QByteArray cmdline = ReadAt(dir, "cmdline", PATH_MAX).value_or(QByteArray());
        name = FullExecutableName(name, exeTarget, cmdline);
    }
    std::string exeName = ToUtf8(QFile::decodeName(name));
    if (accept && !accept(exeName)) return std::nullopt;
    const std::optional<QByteArray> stat = ReadAt(dir, "stat", 4096);
    if (!stat || HasEnded(*stat)) return std::nullopt;
    // Whose it is and what it runs are read after the name, for the few processes it takes.
    const std::optional<QByteArray> status = ReadAt(dir, "status", 8192);
    const std::optional<std::uint32_t> uid = status ? RealUid(*status) : std::nullopt;
    return ProcessEntry{pid, std::move(exeName),
                        uid ? std::optional<UserId>(std::to_string(*uid)) : std::nullopt,
                        ExecutablePath(ReadLinkAt(dir, "exe")).toStdString()};
}

// Calls `visit` with each process under `procRoot` that `accept` takes, and its open folder.
template <typename Visit>
void WalkProcesses(const std::string& procRoot, const NameFilter& accept, const Visit& visit) {
    const DirHolder root(opendir(procRoot.c_str()));
    if (!root) {
        const int error = errno;
        const QByteArray rootBytes(procRoot.data(), qsizetype(procRoot.size()));
        throw OsError(error, ToUtf8(QStringLiteral("Cannot list the running processes (%1)")
                                        .arg(QFile::decodeName(rootBytes))));
    }
    while (const dirent* entry = readdir(root.get())) {
        const std::optional<ProcessId> pid = PidFromName(entry->d_name);
        if (!pid) continue;
        // The folder's descriptor pins this very process: should it end and its id be reused
        // meanwhile, reads through it fail instead of reaching the new process.
        const UniqueFd dir(
            openat(dirfd(root.get()), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir) continue;
        if (std::optional<ProcessEntry> process = ReadProcessIn(dir.get(), *pid, accept)) {
            visit(dir.get(), std::move(*process));
        }
    }
}

// glibc gained wrappers for these calls only lately; the calls themselves are older.
int PidfdOpen(ProcessId pid) {
    return int(syscall(SYS_pidfd_open, pid_t(pid), 0u));
}

int PidfdSendSignal(int pidfd, int signal) {
    return int(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u));
}

}  // namespace

std::vector<ProcessEntry> ReadProcessTable(const std::string& procRoot, const NameFilter& accept) {
    std::vector<ProcessEntry> table;
    WalkProcesses(procRoot, accept,
                  [&](int, ProcessEntry process) { table.push_back(std::move(process)); });
    return table;
}

std::vector<ProcessEntry> FindProcesses(const NameFilter& accept) {
    return ReadProcessTable("/proc", accept);
}

PathRules SystemPathRules() {
    return PathRules::Posix;
}

UserId OwnRealUserId() {
    return std::to_string(getuid());
}

std::optional<std::string> ResolvedWorkingFolder() {
    // The kernel spells the working folder as it spells executable paths: links resolved.
    std::string path(PATH_MAX, '\0');
    if (getcwd(path.data(), path.size()) == nullptr) return std::nullopt;
    path.resize(std::strlen(path.c_str()));
    return path;
}

std::vector<HeldProcess> HoldProcesses(const NameFilter& accept) {
    std::vector<HeldProcess> held;
    WalkProcesses("/proc", accept, [&](int dir, const ProcessEntry& found) {
        if (found.pid <= 0 || found.pid > ProcessId(INT_MAX)) return;
        const int pidfd = PidfdOpen(found.pid);
        if (pidfd < 0 && errno == ESRCH) return;  // ended since
        ProcessHandle handle(pidfd < 0 ? ProcessHandle::kNone : pidfd);
        // The handle holds whatever process had the id when it was taken. Read again through
        // the pinned folder: when the process found is still there, the handle holds it.
        std::optional<ProcessEntry> confirmed = ReadProcessIn(dir, found.pid, accept);
        if (!confirmed) return;
        held.emplace_back(std::move(*confirmed), std::move(handle));
    });
    return held;
}

void ProcessHandle::reset(std::intptr_t raw) noexcept {
    if (raw_ != kNone) ::close(int(raw_));
    raw_ = raw;
}

bool HeldProcess::Terminate() const {
    if (!handle_) return false;
    return PidfdSendSignal(int(handle_.get()), SIGKILL) == 0 || errno == ESRCH;
}

bool HeldProcess::WaitForEnd(std::chrono::milliseconds limit) const {
    if (!handle_) return false;
    // A pidfd reads as ready once its process has ended.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ended{int(handle_.get()), POLLIN, 0};
        const int ready = ::poll(&ended, 1, int(std::max<std::int64_t>(left.count(), 0)));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

}  // namespace qv::process
