#pragma once
// The command line the program was started with, kept aside before the toolkit starts: the
// toolkit is given the program's name alone, so no option a player types changes how it runs.

#include <QStringList>

namespace qv::app {

/// Records `argv` as the program's command line; called once by the program entry.
void SetProgramArguments(int argc, const char* const* argv);

/// The recorded command line, the program's own name first; empty when none was recorded.
const QStringList& ProgramArguments();

}  // namespace qv::app
