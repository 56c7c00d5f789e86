#pragma once
// How long a file operation that another program stands in the way of is tried again. Virus
// scanners and indexers open a file the moment it is written or looked at, shared for reading
// only, and hold it for a few seconds: meanwhile Windows refuses to replace, rename or remove
// it, and gives in once they let go. A refusal for any other reason is final at once.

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

/// The pause before the next try, after `tries` refused tries (1 for the first) of which the
/// first was `elapsed` ago. The pauses grow from 50 ms, doubling up to 1 s, and the last is cut
/// short so that the last try falls on the deadline. nullopt when no try is left: the refusal
/// does not pass, or the deadline has come.
std::optional<std::chrono::milliseconds> PauseBeforeNextTry(Refusal refusal, int tries,
                                                            std::chrono::milliseconds elapsed);

}  // namespace qv::in_use_retry
