#include "platform/process_table_linux.h"

#include "platform/error.h"
#include "platform/unique_fd.h"
#include "platform/proc_fields_linux.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <optional>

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

QByteArray ReadLinkAt(int dirFd, const char* name) {
    char target[PATH_MAX];
    const ssize_t size = readlinkat(dirFd, name, target, sizeof target);
    return size > 0 ? QByteArray(target, size) : QByteArray();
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

// The entry for one process folder; nothing when the process ended or vanished meanwhile.
std::optional<ProcessEntry> ReadProcess(int rootFd, const char* folder, ProcessId pid) {
    // The folder's descriptor pins this very process: should it end and its id be reused
    // mid-read, the reads below fail instead of mixing two processes.
    const UniqueFd dir(openat(rootFd, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return std::nullopt;
    const std::optional<QByteArray> stat = ReadAt(dir.get(), "stat", 4096);
    if (!stat || HasEnded(*stat)) return std::nullopt;
    const std::optional<QByteArray> comm = ReadAt(dir.get(), "comm", 256);
    if (!comm) return std::nullopt;

    QByteArray name = CommName(*comm);
    if (MayBeTruncated(name)) {
        const QByteArray exeTarget = ReadLinkAt(dir.get(), "exe");
        const QByteArray cmdline = ReadAt(dir.get(), "cmdline", PATH_MAX).value_or(QByteArray());
        name = FullExecutableName(name, exeTarget, cmdline);
    }
    return ProcessEntry{pid, QFile::decodeName(name)};
}

}  // namespace

std::vector<ProcessEntry> ReadProcessTable(const QByteArray& procRoot) {
    const DirHolder root(opendir(procRoot.constData()));
    if (!root) {
        throw OsError(errno, QStringLiteral("Cannot list the running processes (%1)")
                                 .arg(QFile::decodeName(procRoot)));
    }
    std::vector<ProcessEntry> table;
    while (const dirent* entry = readdir(root.get())) {
        const std::optional<ProcessId> pid = PidFromName(entry->d_name);
        if (!pid) continue;
        if (std::optional<ProcessEntry> process =
                ReadProcess(dirfd(root.get()), entry->d_name, *pid)) {
            table.push_back(std::move(*process));
        }
    }
    return table;
}

std::vector<ProcessEntry> TakeProcessSnapshot() {
    return ReadProcessTable(QByteArrayLiteral("/proc"));
}

bool TerminateProcess(ProcessId pid) {
    // Ids of 0 and below address process groups or every process: never a single process.
    if (pid <= 0 || pid > ProcessId(INT_MAX)) return false;
    return kill(pid_t(pid), SIGKILL) == 0;
}

}  // namespace qv::process
