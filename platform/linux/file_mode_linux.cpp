#include "platform/file_mode.h"

#include "platform/error.h"

#include <QFile>

#include <sys/stat.h>

#include <cerrno>

namespace qv {
namespace {

mode_t CreationMask() {
    // Reading the mask through umask() means setting it for a moment, which another thread
    // creating a file at that moment would feel; the status file reads it without changing it.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (!line.startsWith("Umask:")) continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok) return static_cast<mode_t>(mask & 0777);
        }
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

void SetNewProgramMode(std::intptr_t file) {
    if (::fchmod(static_cast<int>(file), 0777 & ~CreationMask()) != 0) {
        throw OsError(errno, "Cannot make the downloaded program executable");
    }
}

}  // namespace qv
