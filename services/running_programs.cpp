// Whether a program of this user's game runs, ending it, starting one.

#include "services/running_programs.h"

#include "platform/command_line_args.h"
#include "platform/error.h"
#include "platform/file_paths.h"
#include "platform/process_start.h"
#include "platform/process_table.h"
#include "services/elevated_start.h"
#include "services/process_names.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace {

// How long the programs that EndProgram terminated are given to be gone.
constexpr std::chrono::milliseconds kTerminatedProcessWait{5000};

// Who we are and where we run from, taken afresh on every call like the table itself.
qv::process::OwnPlace OwnPlaceNow() {
    return {qv::process::OwnRealUserId(), qv::process::ResolvedWorkingFolder(),
            qv::process::SystemPathRules()};
}

// Another user's game, or the game of another install on this machine, is not ours to wait
// for or to end: only this user's copy of the program in this folder counts.
bool IsOurs(const qv::process::ProcessEntry& process, const qv::process::OwnPlace& own,
            const std::string& wanted) {
    return qv::process::IsOurs({process.realUid, process.executable}, own, wanted);
}

}  // namespace

namespace qv::running_programs {

bool ProgramRuns(const std::string& exeFileName) {
    const std::string& wanted = exeFileName;
    const qv::process::OwnPlace own = OwnPlaceNow();
    // A table that cannot be taken is an error for the caller, not a "no".
    const std::vector<qv::process::ProcessEntry> named =
        qv::process::FindProcesses([&wanted](std::string_view exeName) {
            return qv::process::IsSameExecutable(exeName, wanted);
        });
    return std::any_of(named.begin(), named.end(), [&](const qv::process::ProcessEntry& process) {
        return IsOurs(process, own, wanted);
    });
}

int EndProgram(const std::string& exeFileName) {
    if (!ProgramRuns(exeFileName)) return 0;
    const std::string& wanted = exeFileName;
    const qv::process::OwnPlace own = OwnPlaceNow();
    std::vector<qv::process::HeldProcess> matches;
    try {
        // Each match is held from the moment it is found, so a process that ends meanwhile
        // cannot pass its id, and with it the signal, on to a stranger.
        matches = qv::process::HoldProcesses([&wanted](std::string_view exeName) {
            return qv::process::IsKillMatch(exeName, wanted);
        });
    } catch (const qv::Exception&) {
        return 0;  // the second table is not checked: without one there is nothing to end
    }
    int result = 0;
    std::vector<const qv::process::HeldProcess*> terminated;
    for (const qv::process::HeldProcess& process : matches) {
        if (!IsOurs(process.entry(), own, wanted)) continue;
        // Only the last attempt counts.
        result = process.Terminate() ? 1 : 0;
        if (result != 0) terminated.push_back(&process);
    }
    // A terminated program may hold its file for a while yet (Windows ends it asynchronously),
    // and the update check replaces that file next: each is waited for, all within one limit.
    const auto deadline = std::chrono::steady_clock::now() + kTerminatedProcessWait;
    for (const qv::process::HeldProcess* process : terminated) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        process->WaitForEnd(std::max(left, std::chrono::milliseconds{0}));
    }
    return result;
}

int StartProgram(const std::string& program, const std::string& parameters) {
    // Relative names resolve against the working folder.
    if (!qv::file_paths::IsFile(program)) return 0;
    const std::vector<std::string> arguments = qv::process::SplitParameters(parameters);
    // StartDetached waits for the new program to be ready for input where the system tells
    // (Windows); elsewhere the call returns once the new program is running.
    if (qv::elevation::MarkedForAdministrator(program)) {
        if (const auto helper = qv::elevation::ElevationHelper()) {
            return qv::elevation::StartElevated(*helper, program, arguments);
        }
    }
    return int(qv::process::StartDetached(program, arguments));
}

}  // namespace qv::running_programs
