#pragma once
// The file that holds a registry hive. Readers never wait: every write replaces the file
// atomically (temporary file in the same folder, fsync, rename). Writers take an advisory
// lock on a separate lock file first, so two programs changing the hive at once both keep
// their changes. A file that cannot be parsed is never written; it may only be set aside.
// Paths are in the system's bytes.

#include "platform/registry_hive.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qv::registry {

/// How long a writer waits for another program to let go of the hive's lock. A lock held
/// longer than this belongs to a program that is stuck, and waiting on would freeze the window.
inline constexpr std::chrono::milliseconds kHiveLockWait{10000};

/// The largest hive file read; a larger one is damaged.
inline constexpr std::uint64_t kLargestHiveBytes = std::uint64_t{256} << 20;

/// Reads the hive file at `path`; a missing file or folder gives an empty hive.
/// Throws qv::Exception: ErrorKind::Os when it cannot be read or is no regular file (a pipe or
/// a device, also through a link, is never waited on), ErrorKind::Format when it cannot be
/// parsed or is larger than kLargestHiveBytes.
Hive LoadHive(const std::string& path, const std::string& rootName);

/// Under the hive's lock, reads it, lets `change` work on it and, when `change` returns true,
/// replaces the file with the result. Creates the folder when it is missing.
/// Run as root on another user's settings (an elevated restart), the new file keeps the owner,
/// group and mode of the file it replaces, or takes the folder's owner when it is new; so do
/// the lock file and a folder it creates.
/// Throws qv::Exception as LoadHive does, and ErrorKind::Os when the write fails or the lock is
/// not had within `lockWait`.
void UpdateHive(const std::string& path, const std::string& rootName,
                const std::function<bool(Hive&)>& change,
                std::chrono::milliseconds lockWait = kHiveLockWait);

/// Under the hive's lock, renames a hive file that cannot be parsed to
/// "<file>.damaged-<yyyyMMddTHHmmssZ of `now`, in UTC>" in the same folder (with "-2", "-3",
/// ... when that name is taken), so that the next access starts with an empty hive. The file's
/// bytes are kept as they are. Gives the new path; nullopt when by the time the lock is held
/// the file is gone or parses, because another program has already dealt with it.
/// Throws qv::Exception (ErrorKind::Os) when the file cannot be locked within `lockWait`, read
/// or renamed.
std::optional<std::string> SetAsideDamagedHive(const std::string& path, const std::string& rootName,
                                               std::chrono::system_clock::time_point now,
                                               std::chrono::milliseconds lockWait = kHiveLockWait);

}  // namespace qv::registry
