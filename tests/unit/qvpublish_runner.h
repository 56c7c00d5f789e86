#pragma once
// Runs the real qvpublish program as an operator would, for the tests of what it writes.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace qv::test {

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

inline const QString kQvPublish = QStringLiteral(QV_BIN_DIR "/qvpublish");

inline ToolRun QvPublish(const QStringList& arguments, const QString& workingFolder = {}) {
    QProcess process;
    if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
    process.start(kQvPublish, arguments);
    ToolRun run;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

}  // namespace qv::test
