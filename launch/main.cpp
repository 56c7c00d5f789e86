// Program entry of the bootstrap launcher.

#include "launch/command_line.h"
#include "launch/qvlauncherhelper.h"
#include "launch/single_instance.h"
#include "platform/dialogs.h"
#include "platform/environment.h"
#include "platform/program_arguments.h"
#include "platform/qt_text.h"
#include "platform/style.h"
#include "update/service_config.h"

#include <QApplication>

#include <cstdio>

namespace {

int Run(int argc, char* argv[]) {
    // A launcher already runs from this folder and hands over itself: this one ends before it
    // shows or starts anything.
    if (!qv::launch::ClaimWorkingFolder()) return 0;
    qv::app::SetProgramArguments(argc, argv);
    // The toolkit would take options such as -platform, -reverse or -stylesheet from the
    // command line and act on them; it gets the program's name alone. Both stay alive as long
    // as the application object, which keeps references to them.
    static char fallbackName[] = "QVLauncher.exe";
    static int toolkitArgc = 1;
    static char* toolkitArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName, nullptr};
    QApplication application(toolkitArgc, toolkitArgv);
    QApplication::setApplicationName(QStringLiteral("QVLauncher"));
    qv::style::TrySetStyle(QStringLiteral("Quorvane"), true);
    // A launcher that does not know its service must not go online at all, but the player
    // still gets the main launcher.
    qv::ServiceConfigResult service = qv::LoadServiceConfig(
        qv::ToUtf8(QCoreApplication::applicationDirPath()), qv::environment::All());
    if (!service.problems.empty()) {
        const QString text = qv::ToQString(qv::ServiceConfigProblemText(service.problems));
        std::fputs(qPrintable(text + QLatin1Char('\n')), stderr);
        qv::dialogs::ErrorBox(qv::ToUtf8(text));
        Thelper helper;
        helper.devMode = qv::LaunchModeFromArguments(qv::app::ProgramArguments()).devMode;
        helper.StartMainLauncher();
        return 0;
    }
    const std::unique_ptr<Thelper> helper = CreateForm(std::move(service.config));
    QApplication::exec();
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The exit code is 0 however the run ended.
    try {
        Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "QVLauncher: %s\n", error.what());
    } catch (...) {
        std::fputs("QVLauncher: an unexpected error ended the run\n", stderr);
    }
    return 0;
}
