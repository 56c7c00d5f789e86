#include "launch/elevated_restart.h"

#include "launch/qvlauncherhelper.h"
#include "launch/single_instance.h"
#include "platform/command_line_args.h"
#include "platform/dialogs.h"
#include "platform/process_run.h"
#include "services/elevation_rules.h"

#include <QCoreApplication>

#include <chrono>

namespace qv::launch {
namespace {

using namespace std::chrono_literals;

constexpr int kShowNormal = 1;  // SW_SHOWNORMAL
// reg ends in milliseconds; the bound only keeps a stuck one from holding up the relaunch.
constexpr std::chrono::milliseconds kMarkingLimit = 5s;

QString FromView(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Between quotes even when nothing needs them, as the command has always been written.
QString Quoted(const QString& text) {
    const QString quoted = qv::process::QuoteArgument(text);
    if (quoted.startsWith(u'"')) return quoted;
    // A text that needed no quoting holds no quote; only backslashes before the closing
    // quote must be doubled.
    qsizetype trailing = 0;
    while (trailing < text.size() && text.at(text.size() - 1 - trailing) == u'\\') ++trailing;
    return u'"' + text + QString(trailing, u'\\') + u'"';
}

}  // namespace

QString MarkingParameters(const QString& folder, const QString& fileName) {
    const QString entry =
        QString::fromStdString(elevation::EntryName(folder.toStdString(), fileName.toStdString()));
    return QStringLiteral("Add ") +
           Quoted(QStringLiteral("HKEY_CURRENT_USER\\") + FromView(elevation::kLayersKeyPath)) +
           QStringLiteral(" /v ") + Quoted(entry) + QStringLiteral(" /d ") +
           Quoted(FromView(elevation::kRunAsAdminData));
}

void OfferElevatedRestart(Thelper& helper, const QString& folder) {
    const QString question =
        helper.gameLang == QStringLiteral("cn")
            ? QStringLiteral("文件夹不可写。您是否要以管理员权限重新启动？")
            : QStringLiteral(
                  "Launcher folder is not writable. Do you want to restart with admin "
                  "rights?");
    if (!qv::dialogs::ConfirmYesNo(question)) return;
    // The tool shipped beside this program, never one that the search path or the working
    // folder offers.
    const QString reg = QCoreApplication::applicationDirPath() + QStringLiteral("/reg");
    for (const QString& file : {QStringLiteral("QVLauncher.exe"), QStringLiteral("qv.exe")}) {
        // Its outcome is not examined: the relaunch goes ahead either way.
        qv::process::RunAndWait(reg, qv::process::SplitParameters(MarkingParameters(folder, file)),
                                kMarkingLimit);
    }
    qv::launch::ReleaseWorkingFolder();
    helper.RunApplication(QStringLiteral("QVLauncher.exe"),
                          helper.devMode ? QStringLiteral("-dev") : QString(), kShowNormal);
}

}  // namespace qv::launch
