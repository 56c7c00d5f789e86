// Program entry of the bootstrap launcher.

#include "launch/qvlauncherhelper.h"
#include "platform/style.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QVLauncher"));
    qv::style::TrySetStyle(QStringLiteral("Quorvane"), true);
    const std::unique_ptr<Thelper> helper = CreateForm();
    QApplication::exec();
    // The exit code is 0 however the run ended.
    return 0;
}
