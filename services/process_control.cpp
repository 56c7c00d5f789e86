// The form's process operations: whether a program runs, ending it, starting one.

#include "launch/qvlauncherhelper.h"
#include "platform/command_line_args.h"
#include "platform/error.h"
#include "platform/process_start.h"
#include "platform/process_table.h"
#include "platform/qt_text.h"
#include "services/elevated_start.h"
#include "services/process_names.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Who we are and where we run from, taken afresh on every call like the table itself.
qv::process::OwnPlace OwnPlaceNow() {
    return {qv::process::OwnRealUserId(), qv::process::ResolvedWorkingFolder()};
}

// Another user's game, or the game of another install on this machine, is not ours to wait
// for or to end: only this user's copy of the program in this folder counts.
bool IsOurs(const qv::process::ProcessEntry& process, const qv::process::OwnPlace& own,
            const std::string& wanted) {
    return qv::process::IsOurs({process.realUid, process.executable}, own, wanted);
}

}  // namespace

bool Thelper::ProcessExists(const QString& exeFileName) {
    const std::string wanted = qv::ToUtf8(exeFileName);
    const qv::process::OwnPlace own = OwnPlaceNow();
    // A table that cannot be taken is an error for the caller, not a "no".
    const std::vector<qv::process::ProcessEntry> named =
        qv::process::FindProcesses([&wanted](const QString& exeName) {
            return qv::process::IsSameExecutable(qv::ToUtf8(exeName), wanted);
        });
    return std::any_of(named.begin(), named.end(), [&](const qv::process::ProcessEntry& process) {
        return IsOurs(process, own, wanted);
    });
}

int Thelper::KillProcess(const QString& exeFileName) {
    if (!ProcessExists(exeFileName)) return 0;
    const std::string wanted = qv::ToUtf8(exeFileName);
    const qv::process::OwnPlace own = OwnPlaceNow();
    std::vector<qv::process::HeldProcess> matches;
    try {
        // Each match is held from the moment it is found, so a process that ends meanwhile
        // cannot pass its id, and with it the signal, on to a stranger.
        matches = qv::process::HoldProcesses([&wanted](const QString& exeName) {
            return qv::process::IsKillMatch(qv::ToUtf8(exeName), wanted);
        });
    } catch (const qv::Exception&) {
        return 0;  // the second table is not checked: without one there is nothing to end
    }
    int result = 0;
    for (const qv::process::HeldProcess& process : matches) {
        if (!IsOurs(process.entry(), own, wanted)) continue;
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
    const std::string program = QFile::encodeName(AExecutableFile).toStdString();
    const std::vector<std::string> arguments =
        qv::process::SplitParameters(qv::ToUtf8(AParameters));
    // There is no "ready for input" to wait for off Windows: the call returns once the new
    // program is running.
    if (qv::elevation::MarkedForAdministrator(program)) {
        if (const auto helper = qv::elevation::ElevationHelper()) {
            return qv::elevation::StartElevated(*helper, program, arguments);
        }
    }
    return int(qv::process::StartDetached(program, arguments));
}
