#include "platform/process_run.h"

#include "platform/child_environment.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

namespace qv::process {

std::optional<int> RunAndWait(const QString& program, const QStringList& arguments,
                              std::chrono::milliseconds limit) {
    // QProcess would look a bare name up on the search path.
    if (!QDir::isAbsolutePath(program)) return std::nullopt;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) {
        if (IsWithheldFromChildren(name.toStdString())) environment.remove(name);
    }
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::NotOpen);
    if (!process.waitForStarted(int(limit.count()))) return std::nullopt;
    if (!process.waitForFinished(int(limit.count()))) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit) return std::nullopt;
    return process.exitCode();
}

}  // namespace qv::process
