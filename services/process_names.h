#pragma once
// How process names are compared: ignoring the case of ASCII letters alone
// (services/ascii_case.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::process {

// Names are UTF-8 text; the bytes of a multi-byte character are never folded or cut.

/// `text` with a-z raised to A-Z and every other character kept as it is.
std::string UpperAscii(std::string_view text);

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
    /// The user who started it; nullopt when that cannot be read.
    std::optional<std::uint32_t> realUid;
    /// The full path of the file it runs (system bytes, links resolved); empty when unreadable.
    std::string executable;
};

/// Who we are and where we run from, to tell our own processes from everyone else's.
struct OwnPlace {
    std::uint32_t uid = 0;
    /// The working folder's full path (system bytes, links resolved); nullopt when unknown.
    std::optional<std::string> folder;
};

/// True when a process of `origin` runs this user's `wanted` from this folder: same real user,
/// and its file lies directly in the folder (compared byte for byte) under a name that equals
/// `wanted` by the name rules. Another user's copy, or another folder's, is never ours; nor is
/// anything when the folder or the process's file cannot be told.
bool IsOurs(const ProcessOrigin& origin, const OwnPlace& own, std::string_view wanted);

}  // namespace qv::process
