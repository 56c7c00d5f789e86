// The splash window: its elements, their initial state and the window operations the
// phases use.

#include "launch/qvlauncherhelper.h"
#include "platform/application.h"
#include "platform/https_client.h"
#include "update/local_digests.h"

#include <utility>

namespace {

using qv::ui::Color;
using qv::ui::Font;
using qv::ui::HorizontalAlignment;
using qv::ui::LabelLook;

constexpr int kClientWidth = 340;
constexpr int kClientHeight = 410;
constexpr int kStatusLineTop = 279;
constexpr int kParkedTop = -100;
constexpr int kVersionRightEdge = 334;
constexpr int kProgressStep = 3;

// The system colours the window and its labels are drawn in.
constexpr Color kButtonFace{240, 240, 240};
constexpr Color kWindowText{0, 0, 0};
constexpr Color kGrayText{109, 109, 109};
constexpr Color kWhite{255, 255, 255};

// Every label is set in Calibri of normal weight.
qv::ui::Label& AddLabel(qv::ui::SplashWindow& window, const char* name, const char* text,
                        qv::ui::Rect box, int pixelHeight, Color colour,
                        HorizontalAlignment alignment,
                        qv::ui::Cursor cursor = qv::ui::Cursor::Arrow) {
    return window.AddLabel(
        LabelLook{name, text, box, Font{"Calibri", pixelHeight}, colour, alignment, cursor});
}

}  // namespace

Thelper::Thelper() : Thelper(qv::ui::CreateSplashWindow()) {}

Thelper::Thelper(std::unique_ptr<qv::ui::SplashWindow> splashWindow, TimerFactory timers)
    : window(std::move(splashWindow)) {
    if (!timers) timers = qv::app::CreateTimer;
    window->SetFrame(
        {"QVLauncher", kClientWidth, kClientHeight, {"Segoe UI", 12}, kButtonFace, kWindowText});

    localDigests = std::make_unique<qv::LocalDigests>();
    BuildElements();
    window->SetIconFrom(*logo);
    SetAlphaBlendValue(0);
    window->CentreOnScreen();

    using std::chrono::milliseconds;
    fadeIn = timers("fadeIn", milliseconds(15));
    update = timers("update", milliseconds(100));
    startingUp = timers("startingUp", milliseconds(25));
    fadeIn->OnTick([this] { RunTick(&Thelper::fadeInTimer); });
    update->OnTick([this] { RunTick(&Thelper::updateTimer); });
    startingUp->OnTick([this] { RunTick(&Thelper::startingUpTimer); });
}

Thelper::~Thelper() = default;

void Thelper::BuildElements() {
    background = &window->AddPicture("background", {0, 0, 340, 410}, "background");
    background->OnPress([this](qv::ui::MouseButton button, qv::ui::Point pos) {
        backgroundMouseDown(button, pos);
    });
    logo = &window->AddPicture("logo", {137, 119, 66, 74}, "logo");

    title = &AddLabel(*window, "title", "Quorvane Launcher", {0, 68, 340, 29}, 24, kWhite,
                      HorizontalAlignment::Centre);
    status = &AddLabel(*window, "status", "Starting up...", {0, kStatusLineTop, 340, 19}, 16,
                       kWhite, HorizontalAlignment::Centre);
    statusDownloading =
        &AddLabel(*window, "statusDownloading", "Downloading...", {0, kStatusLineTop, 340, 19}, 16,
                  kWhite, HorizontalAlignment::Centre);
    devModeLabel = &AddLabel(*window, "devModeLabel", "devMode", {213, 93, 44, 13}, 11, kWindowText,
                             HorizontalAlignment::Left);
    devModeLabel->SetVisible(false);
    versionInfo =
        &AddLabel(*window, "versionInfo", "[versioninfolauncher]", {233, 394, 101, 13}, 11,
                  kGrayText, HorizontalAlignment::Right, qv::ui::Cursor::PointingHand);

    downloadProgressBar =
        &window->AddProgressBar("downloadProgressBar", {95, 304, 150, 17}, 0, 100);
    downloadProgressBar->SetVisible(false);
}

void Thelper::SetAlphaBlendValue(int value) {
    alphaBlendValue_ = value & 0xFF;  // an 8-bit value, as the layered window keeps it
    window->SetOpacity(alphaBlendValue_);
}

void Thelper::ShowStatusLine(qv::ui::Label* label) {
    qv::ui::Label* other = label == status ? statusDownloading : status;
    label->Move(0, kStatusLineTop);
    other->Move(0, kParkedTop);
}

int Thelper::StepProgressBar() {
    downloadProgressBar->SetValue(downloadProgressBar->Value() + kProgressStep);
    return downloadProgressBar->Value();
}

void Thelper::SetVersionCaption(std::string_view caption) {
    versionInfo->SetText(caption);
    // The box fits the text and keeps its right edge in place, so the text grows leftwards.
    const int width = versionInfo->TextWidth(caption);
    const qv::ui::Rect box = versionInfo->Geometry();
    versionInfo->SetGeometry({kVersionRightEdge - width, box.y, width, box.height});
}

void Thelper::backgroundMouseDown(qv::ui::MouseButton button, qv::ui::Point pos) {
    if (button != qv::ui::MouseButton::Left) return;
    // The system's move loop follows the mouse until release; without a window manager it is
    // refused, and the picture moves the window by hand instead.
    if (window->StartSystemMove()) return;
    background->BeginManualDrag(pos);
}
