#include "platform/linux/proc_fields_linux.h"

#include <QList>

namespace qv::process {

namespace {

QByteArray BaseName(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

bool Confirms(const QByteArray& candidate, const QByteArray& comm) {
    return candidate.size() > comm.size() && candidate.startsWith(comm);
}

}  // namespace

std::optional<std::uint32_t> RealUid(const QByteArray& status) {
    static const QByteArray label("Uid:");
    for (const QByteArray& line : status.split('\n')) {
        if (!line.startsWith(label)) continue;
        // Real, effective, saved and file-system ids follow, separated by white space.
        const QList<QByteArray> ids = line.mid(label.size()).simplified().split(' ');
        bool ok = false;
        const qulonglong uid = ids.first().toULongLong(&ok);
        if (!ok || uid > 0xffffffffULL) return std::nullopt;
        return std::uint32_t(uid);
    }
    return std::nullopt;
}

QByteArray ExecutablePath(const QByteArray& exeTarget) {
    static const QByteArray mark(" (deleted)");
    return exeTarget.endsWith(mark) ? exeTarget.chopped(mark.size()) : exeTarget;
}

bool HasEnded(const QByteArray& stat) {
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0 || close + 2 >= stat.size()) return false;
    const char state = stat[close + 2];
    return state == 'Z' || state == 'X' || state == 'x';
}

QByteArray CommName(const QByteArray& commFile) {
    return commFile.endsWith('\n') ? commFile.chopped(1) : commFile;
}

bool MayBeTruncated(const QByteArray& comm) {
    return comm.size() == kCommNameLimit;
}

QByteArray FullExecutableName(const QByteArray& comm, const QByteArray& exeTarget,
                              const QByteArray& cmdline) {
    if (!MayBeTruncated(comm)) return comm;
    if (!exeTarget.isEmpty()) {
        const QByteArray name = BaseName(ExecutablePath(exeTarget));
        if (Confirms(name, comm)) return name;
    }
    // argv[0] is only what the starter chose to show, so it comes second; it still names
    // programs started through a link and other users' programs, whose exe cannot be read.
    const qsizetype end = cmdline.indexOf('\0');
    const QByteArray name = BaseName(end < 0 ? cmdline : cmdline.left(end));
    return Confirms(name, comm) ? name : comm;
}

}  // namespace qv::process
