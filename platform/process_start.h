#pragma once
// Starting a program as a process of its own that does not depend on ours.

#include "platform/process_table.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace qv::process {

/// Starts the executable file `file`, named relative to the working folder and never looked up
/// on a search path, with `arguments` passed one by one as given (no shell sees them). The new
/// process is detached: it is not our child and outlives us. It gets our environment without
/// QV_ACCESS_KEY. Gives its id, or 0 when it could not be started (the file is missing, not
/// executable or of a format the system cannot run).
ProcessId StartDetached(const QString& file, const QStringList& arguments);

/// StartDetached with the file and the arguments as the system takes them, byte for byte, for
/// texts such as paths that need not be valid in any encoding.
ProcessId StartDetached(const std::string& file, const std::vector<std::string>& arguments);

}  // namespace qv::process
