#pragma once
// The processes of the local machine as a plain table, taken afresh on every call.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::process {

/// A process id as the system gives it.
using ProcessId = std::int64_t;

/// Who a user is, as text to be compared whole and never taken apart: the user id in decimal
/// on Linux, the user's security identifier ("S-1-5-21-...") on Windows.
using UserId = std::string;

/// How the system spells the paths of executables and of the working folder.
enum class PathRules {
    /// Folders separated by '/'; names told apart byte for byte.
    Posix,
    /// Folders separated by '\\'; names the same whatever the case of their letters.
    Windows,
};

/// The rules of this system's paths.
PathRules SystemPathRules();

/// One running process: its id, its executable's file name without a folder, and whose it is
/// and what it runs as far as the system lets us see.
struct ProcessEntry {
    ProcessId pid = 0;
    /// In UTF-8, decoded from the system's bytes as file names are.
    std::string exeName;
    /// The user who started it (its real user id on Linux, its token's user on Windows); nullopt
    /// when that cannot be read.
    std::optional<UserId> realUid;
    /// The full path of the file it runs, in the system's bytes (UTF-8 on Windows) with every
    /// link resolved (the file may have been replaced since); empty when that cannot be read.
    std::string executable;
};

/// Takes or turns away a process by its executable name.
using NameFilter = std::function<bool(std::string_view exeName)>;

/// The processes running now whose executable name `accept` takes, all of them when it is empty;
/// cheaper than the whole table when few match. Processes that end while the table is taken
/// are left out. Throws qv::Exception (ErrorKind::Os) when no table can be taken at all.
std::vector<ProcessEntry> FindProcesses(const NameFilter& accept);

/// The user this process runs for (its real user id on Linux, its token's user on Windows).
UserId OwnRealUserId();

/// The working folder's full path in the system's bytes, every link resolved, as the
/// executable paths of processes started from it read; nullopt when it cannot be told (the
/// folder was removed, or its path is longer than the system gives out).
std::optional<std::string> ResolvedWorkingFolder();

/// The system's handle on one process (a pidfd on Linux, a process HANDLE on Windows) with one
/// owner: closed when the holder goes, moved but never copied.
class ProcessHandle {
  public:
    ProcessHandle() = default;
    /// Takes `raw`, a handle the system gave; kNone holds nothing.
    explicit ProcessHandle(std::intptr_t raw) noexcept : raw_(raw) {}
    ProcessHandle(ProcessHandle&& other) noexcept : raw_(other.raw_) { other.raw_ = kNone; }
    ProcessHandle& operator=(ProcessHandle&& other) noexcept {
        if (this != &other) {
            reset(other.raw_);
            other.raw_ = kNone;
        }
        return *this;
    }
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    ~ProcessHandle() { reset(); }

    /// What no handle is (a failed call's result is turned into it by the implementation).
    static constexpr std::intptr_t kNone = -1;

    /// The handle, still owned by the holder.
    std::intptr_t get() const noexcept { return raw_; }
    explicit operator bool() const noexcept { return raw_ != kNone; }
    /// Closes the held handle (if any) and takes `raw` instead; closing is the platform's.
    void reset(std::intptr_t raw = kNone) noexcept;

  private:
    std::intptr_t raw_ = kNone;
};

/// A process held by a handle of the system: signals reach this very process, never one that
/// was given its id after it ended.
class HeldProcess {
  public:
    HeldProcess(ProcessEntry entry, ProcessHandle handle)
        : entry_(std::move(entry)), handle_(std::move(handle)) {}

    const ProcessEntry& entry() const { return entry_; }

    /// Ends the process at once, without letting it clean up. True when the system accepted,
    /// or when the process had already ended; false when it refused (or no handle is held).
    bool Terminate() const;
    /// Waits until the process has ended, for at most `limit`: a terminated process may still
    /// hold its files for a while (Windows ends it asynchronously). True once it has ended (or
    /// had already); false when it still runs after `limit`, or no handle is held.
    bool WaitForEnd(std::chrono::milliseconds limit) const;

  private:
    ProcessEntry entry_;
    ProcessHandle handle_;
};

/// Every running process whose executable name `accept` takes, held from before its name was
/// confirmed so that a reused id cannot stand in; one that cannot be held has no handle. Throws
/// qv::Exception (ErrorKind::Os) when no table can be taken at all.
std::vector<HeldProcess> HoldProcesses(const NameFilter& accept);

}  // namespace qv::process
