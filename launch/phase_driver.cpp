// Each timer event stops its own timer first and starts the next one last, so at most one
// phase is ever under way.

#include "launch/command_line.h"
#include "launch/qvlauncherhelper.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/file_paths.h"
#include "platform/fonts.h"
#include "platform/library_preload.h"
#include "platform/program_arguments.h"
#include "platform/replacing_file.h"
#include "platform/trace.h"
#include "update/local_digests.h"

#include <string>
#include <utility>

namespace {
constexpr int kOpaque = 255;
constexpr int kFadeStep = 5;
constexpr int kStartingUpThreshold = 90;
}  // namespace

std::unique_ptr<Thelper> CreateForm(qv::ServiceConfig config) {
    qv::fonts::RegisterEmbeddedFonts();
    auto helper = std::make_unique<Thelper>();
    helper->service = std::move(config);
    helper->FormCreate();
    helper->window->Show();
    helper->FormShow();
    return helper;
}

void Thelper::sm(std::string_view text) {
    qv::Trace(qv::TraceTopic::Phases, text);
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
        qv::dialogs::ErrorBox(error.what());
    } catch (...) {
        qv::dialogs::ErrorBox("An unexpected error interrupted the launcher.");
    }
}

void Thelper::RunTick(void (Thelper::*phase)()) {
    std::string message;
    try {
        (this->*phase)();
        return;
    } catch (const qv::Exception& error) {
        message = error.message();
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
        message = "An unexpected error interrupted the launcher.";
    }
    // Ticking on would only meet the same error again; the timers stop before the box, which
    // serves events while it is open.
    fadeIn->Stop();
    update->Stop();
    startingUp->Stop();
    if (qv::app::TerminateRequested()) return;
    try {
        qv::dialogs::ErrorBox(message);
    } catch (...) {
        // The hand-over matters more than the word about the error.
    }
    HandOver();
}

void Thelper::StartPhaseTimer(qv::app::Timer& timer) {
    // Once the end has been asked for, no later phase may begin, even if a dialog or a pump
    // serves events again before the loop stops.
    if (qv::app::TerminateRequested()) return;
    timer.Start();
}

void Thelper::FormCreate() {
    downloadProgressBar->SetValue(0);
    statusDownloading->Move(0, -100);
    devMode = false;
    RunGuarded([this] { SetVersionCaption("v" + ShortVersion(GetVersionInfoString())); });
    const qv::LaunchMode mode = qv::LaunchModeFromArguments(qv::app::ProgramArguments());
    if (mode.showDevModeLabel) {
        devMode = mode.devMode;
        devModeLabel->SetVisible(true);
    }
    // What the form made of the command line, for checks from outside the process.
    qv::Trace(qv::TraceTopic::CommandLine, std::string("devMode ") + (devMode ? "on" : "off") +
                                               ", label " +
                                               (devModeLabel->IsVisible() ? "shown" : "hidden"));
    RunGuarded([this] { ConfigureWorker(); });
}

void Thelper::FormShow() {
    window->RequestRoundCorners();
    // The fade-in leaves the processor idle for most of its 765 ms: time enough to hash even
    // a large main launcher before the update check compares it with the listing.
    localDigests->Start({"qv.exe", "sk4d.dll"});
    StartPhaseTimer(*fadeIn);
}

void Thelper::fadeInTimer() {
    if (qv::app::TerminateRequested()) return fadeIn->Stop();
    // Once the window is on screen (and so painted), the network libraries load while it
    // fades in; until then they would compete with its first paint.
    if (window->IsExposed()) qv::PreloadNetworkLibraries();
    if (AlphaBlendValue() != kOpaque) SetAlphaBlendValue(AlphaBlendValue() + kFadeStep);
    if (AlphaBlendValue() != kOpaque) return;
    fadeIn->Stop();
    bool escaped = true;
    RunGuarded([&] {
        AppGo();
        escaped = false;
    });
    // AppGo arms `update` itself; when an error cut it short, the chain goes on from here.
    if (escaped) StartPhaseTimer(*update);
}

void Thelper::updateTimer() {
    update->Stop();
    if (qv::app::TerminateRequested()) return;
    RunGuarded([this] { UpdateCheck(); });
    sm("update check ended, run app and exit");
    status->SetText(gameLang == "en" ? "Starting up..." : "启动中...");
    ShowStatusLine(status);
    downloadProgressBar->SetMaximum(100);
    downloadProgressBar->SetValue(0);
    downloadProgressBar->Show();
    qv::app::ProcessMessages();
    StartPhaseTimer(*startingUp);
}

void Thelper::startingUpTimer() {
    if (qv::app::TerminateRequested()) return startingUp->Stop();
    if (StepProgressBar() <= kStartingUpThreshold) return;
    startingUp->Stop();
    sm("end, start app and exit");
    RunGuarded([this] { StartMainLauncher(); });
    qv::app::Terminate();
}

void Thelper::StartMainLauncher() {
    // A kept copy stays for the next start to clear away.
    if (ProcessExists("qv.exe")) return;
    const std::string parameters = devMode ? "-dev" : "";
    const bool started = RunApplication("qv.exe", parameters, kShowNormal) != 0;
    if (keptLauncher.empty()) return;
    const std::string kept = std::exchange(keptLauncher, std::string());
    if (started) {
        qv::file_paths::RemoveFile(kept);
        return;
    }
    // A new build that does not run here gives way to the one it replaced and is not
    // fetched again while the listing offers it.
    sm("The new main launcher does not start, putting the old one back.");
    // The new build goes aside rather than away: should the old one not start either, the
    // fault is the folder's (a path too long to start a program from, say), not the build's.
    const std::string aside = qv::MoveAside("qv.exe");
    if (!qv::PutBackKept(kept, "qv.exe")) {
        if (!aside.empty()) qv::PutBackKept(aside, "qv.exe");
        return;
    }
    if (RunApplication("qv.exe", parameters, kShowNormal) != 0 || aside.empty()) {
        if (!aside.empty()) qv::file_paths::RemoveFile(aside);
        RememberRefusedLauncher();
        return;
    }
    sm("The old main launcher does not start either, keeping the new one.");
    qv::PutBackKept(aside, "qv.exe");
}

void Thelper::HandOver() {
    if (qv::app::TerminateRequested()) return;
    // The end is asked for first: every transfer refuses from then on, so whatever the
    // running event still does stays offline.
    qv::app::Terminate();
    RunGuarded([this] { StartMainLauncher(); });
}
