// The form's process operations: whether a program runs, ending it, starting one.

#include "launch/qvlauncherhelper.h"
#include "platform/command_line_args.h"
#include "platform/error.h"
#include "platform/process_start.h"
#include "platform/process_table.h"
#include "platform/registry.h"
#include "services/elevation_rules.h"
#include "services/process_names.h"
#include "services/settings_store.h"

#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

QString FromView(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// True when the settings mark `file` to run with administrator rights. A hive that cannot be
// read marks nothing.
bool MarkedForAdministrator(const QFileInfo& file) {
    try {
        const auto key = qv::registry::Key::Open(qv::registry::Root::CurrentUser,
                                                 FromView(qv::elevation::kLayersKeyPath), false);
        if (!key) return false;
        const std::string name = qv::elevation::EntryName(file.absolutePath().toStdString(),
                                                          file.fileName().toStdString());
        const auto data = qv::settings::TextOfValue(key->QueryValue(QString::fromStdString(name)));
        return data && qv::elevation::AsksForAdministrator(data->toStdString());
    } catch (const qv::Exception&) {
        return false;
    }
}

// The elevation helper: the one QV_ELEVATION_HELPER names, else pkexec; nullopt when there is
// none.
std::optional<QString> ElevationHelper(const QProcessEnvironment& environment) {
    for (const QString& name :
         {environment.value(QStringLiteral("QV_ELEVATION_HELPER")), QStringLiteral("pkexec")}) {
        if (name.isEmpty()) continue;
        const QString found = name.contains(u'/') ? QFileInfo(name).absoluteFilePath()
                                                  : QStandardPaths::findExecutable(name);
        if (!found.isEmpty() && QFileInfo(found).isExecutable()) return found;
    }
    return std::nullopt;
}

// Starts `file` through the elevation helper; the new process, having lost our environment,
// is handed the display and the settings location.
int StartElevated(const QString& helper, const QFileInfo& file, const QStringList& arguments,
                  const QProcessEnvironment& environment) {
    const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
        const QString key = FromView(name);
        if (!environment.contains(key)) return std::nullopt;
        return environment.value(key).toStdString();
    };
    // The folder that holds the hive folder, however this user's settings location is set.
    const QString configHome =
        QFileInfo(QFileInfo(qv::registry::HiveFilePath(qv::registry::Root::CurrentUser)).path())
            .path();
    std::vector<std::string> passed;
    for (const QString& argument : arguments) passed.push_back(argument.toStdString());
    const auto command = qv::elevation::ElevatedCommand(
        helper.toStdString(), file.absolutePath().toStdString(), file.fileName().toStdString(),
        passed, qv::elevation::SessionEnvironment(lookup, configHome.toStdString()));
    if (!command) return 0;
    QStringList rest;
    for (auto it = command->begin() + 1; it != command->end(); ++it) {
        rest << QString::fromStdString(*it);
    }
    return int(qv::process::StartDetached(helper, rest));
}

}  // namespace

namespace {

// Who we are and where we run from, taken afresh on every call like the table itself.
qv::process::OwnPlace OwnPlaceNow() {
    return {qv::process::OwnRealUserId(), qv::process::ResolvedWorkingFolder()};
}

// Another user's game, or the game of another install on this machine, is not ours to wait
// for or to end: only this user's copy of the program in this folder counts.
bool IsOurs(const qv::process::ProcessEntry& process, const qv::process::OwnPlace& own,
            const QString& exeFileName) {
    return qv::process::IsOurs({process.realUid, process.executable}, own, exeFileName);
}

}  // namespace

bool Thelper::ProcessExists(const QString& exeFileName) {
    const qv::process::OwnPlace own = OwnPlaceNow();
    // A table that cannot be taken is an error for the caller, not a "no".
    const std::vector<qv::process::ProcessEntry> named =
        qv::process::FindProcesses([&exeFileName](const QString& exeName) {
            return qv::process::IsSameExecutable(exeName, exeFileName);
        });
    return std::any_of(named.begin(), named.end(), [&](const qv::process::ProcessEntry& process) {
        return IsOurs(process, own, exeFileName);
    });
}

int Thelper::KillProcess(const QString& exeFileName) {
    if (!ProcessExists(exeFileName)) return 0;
    const qv::process::OwnPlace own = OwnPlaceNow();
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
        if (!IsOurs(process.entry(), own, exeFileName)) continue;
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
    const QStringList arguments = qv::process::SplitParameters(AParameters);
    // There is no "ready for input" to wait for off Windows: the call returns once the new
    // program is running.
    if (MarkedForAdministrator(file)) {
        const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (const auto helper = ElevationHelper(environment)) {
            return StartElevated(*helper, file, arguments, environment);
        }
    }
    return int(qv::process::StartDetached(AExecutableFile, arguments));
}
