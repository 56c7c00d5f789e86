// The form's process operations: whether a program runs, ending it, starting one.

#include "launch/qvlauncherhelper.h"
#include "platform/command_line_args.h"
#include "platform/error.h"
#include "platform/process_start.h"
#include "platform/process_table.h"
#include "services/process_names.h"

#include <QFileInfo>

#include <vector>

bool Thelper::ProcessExists(const QString& exeFileName) {
    // A table that cannot be taken is an error for the caller, not a "no".
    for (const qv::process::ProcessEntry& process : qv::process::TakeProcessSnapshot()) {
        if (qv::process::IsSameExecutable(process.exeName, exeFileName)) return true;
    }
    return false;
}

int Thelper::KillProcess(const QString& exeFileName) {
    if (!ProcessExists(exeFileName)) return 0;
    std::vector<qv::process::HeldProcess> matches;
    try {
        // Each match is held from the moment it is found, so a process that ends meanwhile
        // cannot pass its id, and with it the signal, on to a stranger.
        matches = qv::process::HoldProcesses([&exeFileName](const QString& exeName) {
            return qv::process::IsKillMatch(exeName, exeFileName);
        });
    } catch (const qv::Exception&) {
        return 0;  // the second table is not checked: without one there is nothing to end
    }
    int result = 0;
    for (const qv::process::HeldProcess& process : matches) {
        // Only the last attempt counts, and nobody waits for the process to be gone.
        result = process.Terminate() ? 1 : 0;
    }
    return result;
}

int Thelper::RunApplication(const QString& AExecutableFile, const QString& AParameters,
                            [[maybe_unused]] int AShowOption) {
    // The show option only means something to a window system that honours start-up hints.
    const QFileInfo file(AExecutableFile);  // relative names resolve against the working folder
    if (!file.isFile()) return 0;
    // Files marked to run elevated are to branch off here to the elevation helper; until that
    // road exists every start is a plain one.
    // There is no "ready for input" to wait for off Windows: the call returns once the new
    // program is running.
    return int(
        qv::process::StartDetached(AExecutableFile, qv::process::SplitParameters(AParameters)));
}
