#pragma once
// How process names are compared: ignoring the case of ASCII letters alone
// (platform/ascii_case.h).

#include "platform/process_table.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv::process {

// Names are UTF-8 text; the bytes of a multi-byte character are never folded or cut.

/// What follows the last backslash or colon of `name`; all of `name` when it has neither.
std::string_view FileNamePart(std::string_view name);

/// True when a running process named `exeName` counts as the executable `wanted` when asking
/// whether it runs. An empty `wanted` never matches.
bool IsSameExecutable(std::string_view exeName, std::string_view wanted);

/// True when a running process named `exeName` is to be terminated for `wanted`: its file-name
/// part or, failing that, its whole name equals `wanted` ignoring ASCII case.
bool IsKillMatch(std::string_view exeName, std::string_view wanted);

/// Whose a process is and what it runs, as far as the system lets us see.
struct ProcessOrigin {
    /// The user who started it (UserId's form); nullopt when that cannot be read.
    std::optional<UserId> user;
    /// The full path of the file it runs (system bytes, links resolved); empty when unreadable.
    std::string executable;
};

/// Who we are and where we run from, to tell our own processes from everyone else's.
struct OwnPlace {
    /// This process's user (UserId's form); empty when unknown.
    UserId user;
    /// The working folder's full path (system bytes, links resolved); nullopt when unknown.
    std::optional<std::string> folder;
    /// How `folder` and the executables' paths are spelled.
    PathRules rules = PathRules::Posix;
};

/// True when a process of `origin` runs this user's `wanted` directly from this folder. Windows
/// rules ignore ASCII case in the folder, since a program may have been started by a path
/// spelled otherwise; what cannot be told (user, folder, file) is never ours.
bool IsOurs(const ProcessOrigin& origin, const OwnPlace& own, std::string_view wanted);

}  // namespace qv::process
