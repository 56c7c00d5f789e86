#include "launch/elevated_restart.h"

#include "launch/qvlauncherhelper.h"
#include "launch/single_instance.h"
#include "platform/dialogs.h"
#include "platform/elevation_rules.h"
#include "platform/marking_tool.h"
#include "platform/process_run.h"
#include "services/elevated_start.h"

#include <chrono>
#include <string>
#include <string_view>

namespace qv::launch {
namespace {

using namespace std::chrono_literals;

// reg ends in milliseconds; the bound only keeps a stuck one from holding up the relaunch.
constexpr std::chrono::milliseconds kMarkingLimit = 5s;

}  // namespace

std::string CannotElevateText(std::string_view gameLang) {
    return gameLang == "cn"
               ? "文件夹不可写，且此处无法请求管理员权限。"
               : "Launcher folder is not writable, and administrator rights cannot be requested "
                 "here.";
}

bool OfferElevatedRestart(Thelper& helper) {
    // Without a way to ask for rights, or without a path by which the elevated run could enter
    // this folder, a restart would have this run's rights and ask the same question again.
    const std::optional<std::string> folder = elevation::WorkingFolder();
    if (!folder || !elevation::CanRequestAdministrator()) {
        qv::dialogs::ShowMessage(CannotElevateText(helper.gameLang));
        return false;
    }
    const std::string question =
        helper.gameLang == "cn"
            ? "文件夹不可写。您是否要以管理员权限重新启动？"
            : "Launcher folder is not writable. Do you want to restart with admin rights?";
    if (!qv::dialogs::ConfirmYesNo(question)) return false;
    const std::string reg = qv::marking::ToolPath();
    for (const char* file : {"QVLauncher.exe", "qv.exe"}) {
        // The tool reads its command line as this program reads a mark's name back, so both
        // see the same name; whether it worked is read back through the mark itself.
        qv::process::RunAndWait(reg, qv::marking::ToolArguments(*folder, file), kMarkingLimit);
    }
    // A start without the mark would be a plain one, which would only ask again.
    if (!elevation::MarkedForAdministrator("QVLauncher.exe")) return false;
    // The new instance must be able to claim the folder while this one is still ending.
    qv::launch::ReleaseWorkingFolder();
    const int relaunched =
        helper.RunApplication("QVLauncher.exe", helper.devMode ? "-dev" : "", Thelper::kShowNormal);
    return relaunched != 0;
}

}  // namespace qv::launch
