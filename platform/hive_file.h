#pragma once
// The file that holds a registry hive (paths in the system's bytes). Writes replace it
// atomically so readers never wait; writers lock a separate file so that two keep both changes.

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

/// Under the hive's lock, lets `change` work on the hive and, when it returns true, replaces the
/// file. Files it makes keep the replaced file's (or the folder's) owner, so that an elevated
/// restart leaves the user's settings theirs. Throws as LoadHive, and Os on a failed write or a
/// lock not had within `lockWait`.
void UpdateHive(const std::string& path, const std::string& rootName,
                const std::function<bool(Hive&)>& change,
                std::chrono::milliseconds lockWait = kHiveLockWait);

/// Under the hive's lock, renames an unparsable hive file to "<file>.damaged-<UTC stamp of
/// `now`>" (then "-2", ...), so the next access starts empty while the bytes are kept. Gives the
/// new path; nullopt when another program dealt with it first. Throws Os on lock, read or rename.
std::optional<std::string> SetAsideDamagedHive(const std::string& path, const std::string& rootName,
                                               std::chrono::system_clock::time_point now,
                                               std::chrono::milliseconds lockWait = kHiveLockWait);

}  // namespace qv::registry
