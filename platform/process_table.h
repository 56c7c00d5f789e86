#pragma once
// The processes of the local machine as a plain table, taken afresh on every call.

#include <QString>

#include <cstdint>
#include <vector>

namespace qv::process {

/// A process id as the system gives it.
using ProcessId = std::int64_t;

/// One running process: its id and its executable's file name without a folder.
struct ProcessEntry {
    ProcessId pid = 0;
    QString exeName;
};

/// The processes running now. Processes that end while the table is taken are left out.
/// Throws qv::Exception (ErrorKind::Os) when no table can be taken at all.
std::vector<ProcessEntry> TakeProcessSnapshot();

/// Ends process `pid` at once, without letting it clean up. True when the system accepted.
bool TerminateProcess(ProcessId pid);

}  // namespace qv::process
