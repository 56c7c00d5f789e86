#pragma once
// The processes of the local machine as a plain table, taken afresh on every call.

#include "platform/unique_fd.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace qv::process {

/// A process id as the system gives it.
using ProcessId = std::int64_t;

/// One running process: its id and its executable's file name without a folder.
struct ProcessEntry {
    ProcessId pid = 0;
    QString exeName;
};

/// Takes or turns away a process by its executable name.
using NameFilter = std::function<bool(const QString& exeName)>;

/// The processes running now. Processes that end while the table is taken are left out.
/// Throws qv::Exception (ErrorKind::Os) when no table can be taken at all.
std::vector<ProcessEntry> TakeProcessSnapshot();

/// The processes running now whose executable name `accept` takes; cheaper than the whole
/// table when few match. Throws as TakeProcessSnapshot does.
std::vector<ProcessEntry> FindProcesses(const NameFilter& accept);

/// A process held by a handle of the system (a pidfd): signals reach this very process, never
/// one that was given its id after it ended.
class HeldProcess {
  public:
    HeldProcess(ProcessEntry entry, UniqueFd handle)
        : entry_(std::move(entry)), handle_(std::move(handle)) {}

    const ProcessEntry& entry() const { return entry_; }

    /// Ends the process at once, without letting it clean up. True when the system accepted,
    /// or when the process had already ended; false when it refused (or no handle is held).
    bool Terminate() const;

  private:
    ProcessEntry entry_;
    UniqueFd handle_;
};

/// Every running process whose executable name `accept` takes, each held from before its name
/// was confirmed; processes that end meanwhile are left out. A process that cannot be held
/// for another reason is kept without a handle, so ending it fails.
/// Throws qv::Exception (ErrorKind::Os) when no table can be taken at all.
std::vector<HeldProcess> HoldProcesses(const NameFilter& accept);

}  // namespace qv::process
