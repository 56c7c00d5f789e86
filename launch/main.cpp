// The run of the bootstrap launcher, which each platform's program entry calls.

#include "launch/command_line.h"
#include "launch/leftover_cleanup.h"
#include "launch/qvlauncherhelper.h"
#include "launch/run.h"
#include "launch/single_instance.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/environment.h"
#include "platform/program_arguments.h"
#include "platform/program_folder.h"
#include "platform/working_folder.h"
#include "update/service_config.h"

#include <cstdio>
#include <string>

namespace {

int Launch(int argc, char* argv[]) {
    // Every file is named relative to the game folder: in any other folder nothing would be
    // downloaded or started where it belongs.
    if (!qv::platform::EnterGameFolder()) {
        const qv::app::Application application(argc, argv);
        qv::dialogs::ErrorBox("The game folder \"" + qv::app::ProgramFolder() +
                              "\" cannot be used: its path is too long for this system. Move "
                              "the game to a folder with a shorter path.");
        return 0;
    }
    // A launcher already runs from this folder and hands over itself: this one ends before it
    // shows or starts anything.
    if (!qv::launch::ClaimWorkingFolder()) return 0;
    if (qv::launch::HoldsWorkingFolder()) qv::launch::RemoveLeftoverTemporaryFiles();
    qv::app::SetProgramArguments(argc, argv);
    qv::app::Application application(argc, argv);
    // A launcher that does not know its service must not go online at all, but the player
    // still gets the main launcher.
    qv::ServiceConfigResult service =
        qv::LoadServiceConfig(qv::app::ProgramFolder(), qv::environment::All());
    if (!service.problems.empty()) {
        const std::string text = qv::ServiceConfigProblemText(service.problems);
        std::fputs((text + '\n').c_str(), stderr);
        qv::dialogs::ErrorBox(text);
        Thelper helper;
        helper.devMode = qv::LaunchModeFromArguments(qv::app::ProgramArguments()).devMode;
        helper.StartMainLauncher();
        return 0;
    }
    const std::unique_ptr<Thelper> helper = CreateForm(std::move(service.config));
    application.Exec();
    return 0;
}

}  // namespace

int qv::launch::Run(int argc, char* argv[]) {
    // The exit code is 0 however the run ended.
    try {
        Launch(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "QVLauncher: %s\n", error.what());
    } catch (...) {
        std::fputs("QVLauncher: an unexpected error ended the run\n", stderr);
    }
    return 0;
}
