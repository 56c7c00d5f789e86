#pragma once
// Readers of the /proc files of one process. They take the files' bytes as read, so the
// rules can be checked without a live process.

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace qv::process {

/// The kernel keeps at most this many bytes of a process's comm name.
inline constexpr qsizetype kCommNameLimit = 15;

/// True when a /proc/<pid>/stat text shows a process that has ended (zombie or dead) and only
/// waits to be reaped. The state follows the last ')', since the name itself may hold one.
bool HasEnded(const QByteArray& stat);

/// The comm name from the bytes of /proc/<pid>/comm (without its closing newline).
QByteArray CommName(const QByteArray& commFile);

/// True when `comm` may be a longer executable name that the kernel cut short.
bool MayBeTruncated(const QByteArray& comm);

/// The real user id from the bytes of /proc/<pid>/status (its "Uid:" line); nullopt when the
/// text has no readable one.
std::optional<std::uint32_t> RealUid(const QByteArray& status);

/// The path of the file a process runs, from the target of its /proc/<pid>/exe link: the
/// kernel's mark for a file that was replaced or removed while it ran is taken off, since the
/// process still runs what was at that path.
QByteArray ExecutablePath(const QByteArray& exeTarget);

/// The full name behind a comm name the kernel may have cut short: the first base name of
/// `exeTarget` or argv[0] (from `cmdline`) that starts with `comm`; `comm` itself otherwise.
QByteArray FullExecutableName(const QByteArray& comm, const QByteArray& exeTarget,
                              const QByteArray& cmdline);

}  // namespace qv::process
