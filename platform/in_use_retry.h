#pragma once
// Virus scanners and indexers hold a new file for a few seconds, and Windows refuses to replace,
// rename or remove it meanwhile; only that refusal is tried again.

#include <chrono>
#include <optional>

namespace qv::in_use_retry {

/// Why the system refused to replace, rename or remove a file.
enum class Refusal {
    SharingViolation,  ///< another program has it open without sharing it for deletion
    AccessDenied,      ///< what some calls say for the same, and for a running program's file
    LockViolation,     ///< another program has locked a part of it
    MappedSection,     ///< a program's image or a mapping of it is still in memory
    Other,             ///< anything else: no file, no room, no right; trying again changes nothing
};

/// How long tries go on after the first refusal.
inline constexpr std::chrono::milliseconds kDeadline{10000};

/// True when a refusal of this kind passes once the other program lets go.
bool MayPass(Refusal refusal);

/// The pause after `tries` refused tries, the first `elapsed` ago: from 50 ms doubling up to
/// 1 s, the last cut to fall on the deadline; nullopt when the refusal is final or time is up.
std::optional<std::chrono::milliseconds> PauseBeforeNextTry(Refusal refusal, int tries,
                                                            std::chrono::milliseconds elapsed);

}  // namespace qv::in_use_retry
