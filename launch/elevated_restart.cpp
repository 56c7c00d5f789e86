#include "launch/elevated_restart.h"

#include "launch/qvlauncherhelper.h"
#include "launch/single_instance.h"
#include "platform/dialogs.h"
#include "platform/process_run.h"
#include "platform/qt_text.h"
#include "services/elevated_start.h"
#include "services/elevation_rules.h"

#include <QCoreApplication>
#include <QStringList>

#include <chrono>
#include <string>

namespace qv::launch {
namespace {

using namespace std::chrono_literals;

// reg ends in milliseconds; the bound only keeps a stuck one from holding up the relaunch.
constexpr std::chrono::milliseconds kMarkingLimit = 5s;

// The reg tool decodes its command line the same way, so what it stores is what this program
// reads back for the folder's bytes.
QStringList ForCommandLine(const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& argument : arguments) {
        list << QString::fromLocal8Bit(argument.data(), qsizetype(argument.size()));
    }
    return list;
}

}  // namespace

QString CannotElevateText(const QString& gameLang) {
    return gameLang == QStringLiteral("cn")
               ? QStringLiteral("文件夹不可写，且此处无法请求管理员权限。")
               : QStringLiteral(
                     "Launcher folder is not writable, and administrator rights cannot be "
                     "requested here.");
}

bool OfferElevatedRestart(Thelper& helper) {
    // Without a helper, or without a path by which the elevated run could enter this folder,
    // a restart would have this run's rights and ask the same question again.
    const std::optional<std::string> folder = elevation::WorkingFolder();
    if (!folder || !elevation::ElevationHelper()) {
        qv::dialogs::ShowMessage(qv::ToUtf8(CannotElevateText(helper.gameLang)));
        return false;
    }
    const QString question =
        helper.gameLang == QStringLiteral("cn")
            ? QStringLiteral("文件夹不可写。您是否要以管理员权限重新启动？")
            : QStringLiteral(
                  "Launcher folder is not writable. Do you want to restart with admin "
                  "rights?");
    if (!qv::dialogs::ConfirmYesNo(qv::ToUtf8(question))) return false;
    // The tool shipped beside this program, never one that the search path or the working
    // folder offers.
    const QString reg = QCoreApplication::applicationDirPath() + QStringLiteral("/reg");
    for (const char* file : {"QVLauncher.exe", "qv.exe"}) {
        // Its outcome is read back below, through the mark itself.
        qv::process::RunAndWait(reg, ForCommandLine(elevation::MarkingArguments(*folder, file)),
                                kMarkingLimit);
    }
    // A start without the mark would be a plain one, which would only ask again.
    if (!elevation::MarkedForAdministrator("QVLauncher.exe")) return false;
    // The new instance must be able to claim the folder while this one is still ending.
    qv::launch::ReleaseWorkingFolder();
    const int relaunched = helper.RunApplication(
        QStringLiteral("QVLauncher.exe"), helper.devMode ? QStringLiteral("-dev") : QString(),
        Thelper::kShowNormal);
    return relaunched != 0;
}

}  // namespace qv::launch
