#pragma once
// Starting a program as a process of its own that does not depend on ours.

#include "platform/process_table.h"

#include <QString>
#include <QStringList>

namespace qv::process {

/// Starts the executable file `file`, named relative to the working folder and never looked up
/// on a search path, with `arguments` passed one by one as given (no shell sees them). The new
/// process is detached: it is not our child and outlives us. It gets our environment without
/// QV_ACCESS_KEY. Gives its id, or 0 when it could not be started (the file is missing, not
/// executable or of a format the system cannot run).
ProcessId StartDetached(const QString& file, const QStringList& arguments);

}  // namespace qv::process
