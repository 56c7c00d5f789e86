// The timed phase chain from the fade-in to the hand-over, run by the real event loop.

#include "launch/qvlauncherhelper.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/linux/qt_objects.h"
#include "platform/linux/qt_text.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/config_home.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace {

struct ChainRecord {
    QList<int> opacityAfterFadeTick;
    int updateTicks = 0;
    QList<int> positionAfterStartingUpTick;
    QStringList statusAtHandOver;
};

// Runs a freshly created form until it asks for the end (or 20 s pass) and records each tick
// as the form left it.
ChainRecord RunChain(Thelper& helper) {
    ChainRecord record;
    // Connected after the form's own slots, so each sees the state that tick left behind.
    QObject::connect(&qv::app::QtTimerOf(*helper.fadeIn), &QTimer::timeout,
                     [&] { record.opacityAfterFadeTick << helper.AlphaBlendValue(); });
    QObject::connect(&qv::app::QtTimerOf(*helper.update), &QTimer::timeout,
                     [&] { ++record.updateTicks; });
    QObject::connect(&qv::app::QtTimerOf(*helper.startingUp), &QTimer::timeout, [&] {
        record.positionAfterStartingUpTick << helper.downloadProgressBar->Value();
    });
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] { loop.exit(1); });
    guard.start(20000);
    EXPECT_EQ(loop.exec(), 0) << "the chain did not reach the hand-over";
    return record;
}

// The real window, save that asking whether it is on screen fails once, as an error inside
// a tick where no phase guards it would.
class WindowFailingOnce final : public qv::ui::SplashWindow {
  public:
    WindowFailingOnce() : real_(qv::ui::CreateSplashWindow()) {}
    void SetFrame(const qv::ui::FrameLook& look) override { real_->SetFrame(look); }
    qv::ui::Picture& AddPicture(std::string_view name, qv::ui::Rect box,
                                std::string_view pictureName) override {
        return real_->AddPicture(name, box, pictureName);
    }
    qv::ui::Label& AddLabel(const qv::ui::LabelLook& look) override {
        return real_->AddLabel(look);
    }
    qv::ui::ProgressBar& AddProgressBar(std::string_view name, qv::ui::Rect box, int minimum,
                                        int maximum) override {
        return real_->AddProgressBar(name, box, minimum, maximum);
    }
    void SetIconFrom(const qv::ui::Picture& source) override { real_->SetIconFrom(source); }
    void CentreOnScreen() override { real_->CentreOnScreen(); }
    void SetOpacity(int alpha) override { real_->SetOpacity(alpha); }
    void Show() override { real_->Show(); }
    bool IsExposed() const override {
        if (++asked_ == 3) throw std::runtime_error("The window could not be asked.");
        return real_->IsExposed();
    }
    void RequestRoundCorners() override { real_->RequestRoundCorners(); }
    bool StartSystemMove() override { return real_->StartSystemMove(); }

  private:
    std::unique_ptr<qv::ui::SplashWindow> real_;
    mutable int asked_ = 0;
};

TEST(PhaseChain, AnErrorThatEscapesATickIsShownAndTheRunHandsOver) {
    qv::test::TempDir folder;
    qv::test::WorkingFolder inFolder(folder.path());
    const qv::test::ConfigHome configHome;
    folder.write(QStringLiteral("qv.exe"), "#!/bin/sh\necho started > qv-started.txt\n", true);
    qv::app::ResetTerminateForTests();
    QStringList boxes;
    qv::dialogs::SetAnswerer([&boxes](const qv::dialogs::Request& request) {
        boxes << qv::ToQString(request.text);
        return qv::dialogs::Button::Ok;
    });
    Thelper helper(std::make_unique<WindowFailingOnce>());
    helper.FormCreate();
    helper.window->Show();
    helper.FormShow();

    const ChainRecord record = RunChain(helper);

    qv::dialogs::SetAnswerer({});
    EXPECT_EQ(boxes, QStringList{QStringLiteral("The window could not be asked.")});
    // The fade-in got no further, and no later phase ran: the run went to the hand-over.
    EXPECT_EQ(record.opacityAfterFadeTick.size(), 3);
    EXPECT_EQ(record.updateTicks, 0);
    EXPECT_TRUE(qv::app::TerminateRequested());
    EXPECT_FALSE(helper.fadeIn->IsActive());
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(folder.file(QStringLiteral("qv-started.txt"))) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("qv-started.txt"))))
        << "the main launcher was not started";
    qv::app::ResetTerminateForTests();
}

TEST(PhaseChain, WalksFadeUpdateAndStartingUpOnceEachThenEnds) {
    qv::test::TempDir folder;
    qv::test::WorkingFolder inFolder(folder.path());
    const qv::test::ConfigHome configHome;  // the chain reads and writes settings
    qv::app::ResetTerminateForTests();
    // No service is configured, so the update check reports that the listing cannot be
    // fetched; closing its box lets the chain go on.
    QStringList boxes;
    qv::dialogs::SetAnswerer([&boxes](const qv::dialogs::Request& request) {
        boxes << qv::ToQString(request.text);
        return qv::dialogs::Button::Ok;
    });
    auto helper = CreateForm();
    helper->gameLang = "en";
    EXPECT_TRUE(helper->fadeIn->IsActive());
    EXPECT_FALSE(helper->update->IsActive());

    const ChainRecord record = RunChain(*helper);

    QList<int> expectedOpacity;
    for (int v = 5; v <= 255; v += 5) expectedOpacity << v;
    EXPECT_EQ(record.opacityAfterFadeTick, expectedOpacity);  // 51 ticks, preparation on the last
    EXPECT_EQ(record.updateTicks, 1);
    ASSERT_EQ(record.positionAfterStartingUpTick.size(), 31);
    EXPECT_EQ(record.positionAfterStartingUpTick.front(), 3);
    EXPECT_EQ(record.positionAfterStartingUpTick.back(), 93);
    EXPECT_TRUE(qv::app::TerminateRequested());
    EXPECT_FALSE(helper->fadeIn->IsActive());
    EXPECT_FALSE(helper->update->IsActive());
    EXPECT_FALSE(helper->startingUp->IsActive());
    EXPECT_EQ(helper->status->Text(), "Starting up...");
    EXPECT_EQ(helper->status->Geometry().y, 279);
    EXPECT_EQ(helper->statusDownloading->Geometry().y, -100);
    EXPECT_TRUE(helper->downloadProgressBar->IsVisible());
    EXPECT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
    qv::dialogs::SetAnswerer({});
}

TEST(PhaseChain, FinalStatusIsEnglishOnlyForExactlyEn) {
    const std::pair<const char*, const char*> cases[] = {
        {"en", "Starting up..."}, {"cn", "启动中..."}, {"EN", "启动中..."}, {"de", "启动中..."}};
    const qv::test::ConfigHome configHome;  // the update check writes its time there
    // No service is configured: the update check's box about the listing is closed at once.
    qv::dialogs::SetAnswerer([](const qv::dialogs::Request&) { return qv::dialogs::Button::Ok; });
    for (const auto& [lang, text] : cases) {
        qv::app::ResetTerminateForTests();
        auto helper = CreateForm();
        helper->fadeIn->Stop();
        helper->gameLang = lang;
        helper->updateTimer();
        EXPECT_EQ(helper->status->Text(), text) << lang;
        EXPECT_TRUE(helper->startingUp->IsActive());
        helper->startingUp->Stop();
    }
    qv::dialogs::SetAnswerer({});
}

TEST(PhaseChain, NoPhaseBeginsOnceTheEndWasAskedFor) {
    qv::app::ResetTerminateForTests();
    auto helper = CreateForm();
    helper->fadeIn->Stop();
    qv::app::Terminate();
    // Ticks that slip through a later pump change nothing and start nothing.
    helper->SetAlphaBlendValue(250);
    helper->fadeInTimer();
    EXPECT_EQ(helper->AlphaBlendValue(), 250);
    helper->updateTimer();
    EXPECT_FALSE(helper->startingUp->IsActive());
    EXPECT_EQ(helper->status->Text(), "Starting up...");
    qv::app::ResetTerminateForTests();
}

TEST(PhaseChain, AClientThatCannotBeSetUpFailsItsTransfersAndTheStartGoesOn) {
    QStringList shown;
    qv::dialogs::SetAnswerer([&shown](const qv::dialogs::Request& request) {
        shown << qv::ToQString(request.text);
        return qv::dialogs::Button::Ok;
    });
    qv::app::ResetTerminateForTests();
    std::unique_ptr<Thelper> helper;
    EXPECT_NO_THROW(helper = CreateForm());
    qv::dialogs::SetAnswerer({});
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(shown, QStringList{}) << "nothing of the network is set up before the window shows";
    EXPECT_TRUE(helper->fadeIn->IsActive()) << "the form was shown and the fade-in began";
    helper->fadeIn->Stop();
    helper->gameLang = "en";

    // libcurl refuses a trust store name longer than 8,000,000 bytes; the first transfer sets
    // the client up and reads it.
    const QByteArray saved = qgetenv("SSL_CERT_FILE");
    qputenv("SSL_CERT_FILE", QByteArray(8'000'001, 'a'));
    std::string response;
    EXPECT_FALSE(helper->HttpsGet("https://127.0.0.1:9/", response));
    // A download fails like any other: false, and nothing left in the folder.
    const qv::test::TempDir folder;
    bool downloaded = true;
    EXPECT_NO_THROW(downloaded = helper->DownloadFileIndy(
                        "https://127.0.0.1:9/x", qv::ToUtf8(folder.file(QStringLiteral("x"))), {}));
    EXPECT_FALSE(downloaded);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    if (saved.isNull()) {
        qunsetenv("SSL_CERT_FILE");
    } else {
        qputenv("SSL_CERT_FILE", saved);
    }
    EXPECT_EQ(response, "libcurl refused an option the launcher needs");

    // A failed set-up is not kept: the next transfer sets the client up again and gets as far
    // as the connection.
    EXPECT_FALSE(helper->HttpsGet("https://127.0.0.1:9/", response));
    EXPECT_NE(response, "libcurl refused an option the launcher needs");
    EXPECT_TRUE(qv::ToQString(response).contains(QStringLiteral("connect"), Qt::CaseInsensitive))
        << response;
}

}  // namespace
