// The phase chain: creation, show, fade-in, update check, starting up and the hand-over.
// Each timer event stops its own timer first and starts the next one last, so at most one
// phase is ever under way.

#include "launch/command_line.h"
#include "launch/qvlauncherhelper.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/fonts.h"
#include "platform/library_preload.h"
#include "platform/program_arguments.h"
#include "platform/qt_text.h"
#include "platform/window_corners.h"
#include "update/local_digests.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QTimer>
#include <QWindow>

namespace {
Q_LOGGING_CATEGORY(lcTrace, "qv.trace", QtInfoMsg)
// What the form made of the command line, for checks from outside the process.
Q_LOGGING_CATEGORY(lcCommandLine, "qv.commandline", QtInfoMsg)

constexpr int kOpaque = 255;
constexpr int kFadeStep = 5;
constexpr int kStartingUpThreshold = 90;
}  // namespace

std::unique_ptr<Thelper> CreateForm(qv::ServiceConfig config) {
    qv::fonts::RegisterEmbeddedFonts();
    auto helper = std::make_unique<Thelper>();
    helper->service = std::move(config);
    helper->FormCreate();
    helper->show();
    helper->FormShow();
    return helper;
}

void Thelper::sm(const QString& text) {
    qCDebug(lcTrace).noquote() << text;
}

template <typename Work>
void Thelper::RunGuarded(Work&& work) {
    // An error that escapes a phase is shown the way the event loop would show it; the chain
    // then goes on so that the player still gets the main launcher.
    try {
        work();
    } catch (const qv::Exception& error) {
        qv::dialogs::ErrorBox(error.message());
    } catch (const std::exception& error) {
        qv::dialogs::ErrorBox(qv::ToUtf8(QString::fromLocal8Bit(error.what())));
    } catch (...) {
        qv::dialogs::ErrorBox("An unexpected error interrupted the launcher.");
    }
}

void Thelper::StartPhaseTimer(QTimer* timer) {
    // Once the end has been asked for, no later phase may begin, even if a dialog or a pump
    // serves events again before the loop stops.
    if (qv::app::TerminateRequested()) return;
    timer->start();
}

void Thelper::FormCreate() {
    downloadProgressBar->setValue(0);
    statusDownloading->move(0, -100);
    devMode = false;
    RunGuarded(
        [this] { SetVersionCaption(qv::ToQString("v" + ShortVersion(GetVersionInfoString()))); });
    const qv::LaunchMode mode = qv::LaunchModeFromArguments(qv::app::ProgramArguments());
    if (mode.showDevModeLabel) {
        devMode = mode.devMode;
        devModeLabel->show();
    }
    qCDebug(lcCommandLine).noquote()
        << QStringLiteral("devMode %1, label %2")
               .arg(devMode ? QStringLiteral("on") : QStringLiteral("off"),
                    devModeLabel->isVisibleTo(this) ? QStringLiteral("shown")
                                                    : QStringLiteral("hidden"));
    RunGuarded([this] { ConfigureWorker(); });
}

void Thelper::FormShow() {
    qv::RequestRoundCorners(this);
    // The fade-in leaves the processor idle for most of its 765 ms: time enough to hash even
    // a large main launcher before the update check compares it with the listing.
    localDigests->Start({"qv.exe", "sk4d.dll"});
    StartPhaseTimer(fadeIn);
}

void Thelper::fadeInTimer() {
    if (qv::app::TerminateRequested()) return fadeIn->stop();
    // Once the window is on screen (and so painted), the network libraries load while it
    // fades in; until then they would compete with its first paint.
    if (windowHandle() != nullptr && windowHandle()->isExposed()) qv::PreloadNetworkLibraries();
    if (AlphaBlendValue() != kOpaque) SetAlphaBlendValue(AlphaBlendValue() + kFadeStep);
    if (AlphaBlendValue() != kOpaque) return;
    fadeIn->stop();
    bool escaped = true;
    RunGuarded([&] {
        AppGo();
        escaped = false;
    });
    // AppGo arms `update` itself; when an error cut it short, the chain goes on from here.
    if (escaped) StartPhaseTimer(update);
}

void Thelper::updateTimer() {
    update->stop();
    if (qv::app::TerminateRequested()) return;
    RunGuarded([this] { UpdateCheck(); });
    sm(QStringLiteral("update check ended, run app and exit"));
    status->setText(gameLang == QStringLiteral("en") ? QStringLiteral("Starting up...")
                                                     : QStringLiteral("启动中..."));
    ShowStatusLine(status);
    downloadProgressBar->setMaximum(100);
    downloadProgressBar->setValue(0);
    downloadProgressBar->show();
    qv::app::ProcessMessages();
    StartPhaseTimer(startingUp);
}

void Thelper::startingUpTimer() {
    if (qv::app::TerminateRequested()) return startingUp->stop();
    if (StepProgressBar() <= kStartingUpThreshold) return;
    startingUp->stop();
    sm(QStringLiteral("end, start app and exit"));
    RunGuarded([this] { StartMainLauncher(); });
    qv::app::Terminate();
}

void Thelper::StartMainLauncher() {
    const QString mainLauncher = QStringLiteral("qv.exe");
    if (ProcessExists(mainLauncher)) return;
    RunApplication(mainLauncher, devMode ? QStringLiteral("-dev") : QString(), kShowNormal);
}

void Thelper::HandOver() {
    if (qv::app::TerminateRequested()) return;
    // The end is asked for first: every transfer refuses from then on, so whatever the
    // running event still does stays offline.
    qv::app::Terminate();
    RunGuarded([this] { StartMainLauncher(); });
}
