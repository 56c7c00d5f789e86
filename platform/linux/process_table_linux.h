#pragma once
// The /proc walk behind FindProcesses, open to a different root for tests.

#include "platform/process_table.h"

#include <string>

namespace qv::process {

/// The processes listed under `procRoot` (a mounted proc file system or a folder laid out like
/// one) whose name `accept` takes; all of them when it is empty. Throws qv::Exception
/// (ErrorKind::Os) when `procRoot` cannot be opened.
std::vector<ProcessEntry> ReadProcessTable(const std::string& procRoot,
                                           const NameFilter& accept = {});

}  // namespace qv::process
