// Program entry of the bootstrap launcher.

#include "launch/qvlauncherhelper.h"
#include "platform/dialogs.h"
#include "platform/style.h"
#include "update/service_config.h"

#include <QApplication>
#include <QProcessEnvironment>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QVLauncher"));
    qv::style::TrySetStyle(QStringLiteral("Quorvane"), true);
    // A launcher that does not know its service must not go online at all.
    qv::ServiceConfigResult service = qv::LoadServiceConfig(
        QCoreApplication::applicationDirPath(), QProcessEnvironment::systemEnvironment());
    if (!service.problems.isEmpty()) {
        const QString text = qv::ServiceConfigProblemText(service.problems);
        std::fputs(qPrintable(text + QLatin1Char('\n')), stderr);
        qv::dialogs::ErrorBox(text);
        return 0;
    }
    const std::unique_ptr<Thelper> helper = CreateForm(std::move(service.config));
    QApplication::exec();
    // The exit code is 0 however the run ended.
    return 0;
}
