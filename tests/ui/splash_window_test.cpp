// The splash window read from the live widget tree, offscreen.

#include "launch/picture_box.h"
#include "launch/qvlauncherhelper.h"
#include "platform/application.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class SplashWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        qv::app::ResetTerminateForTests();
        helper = CreateForm();
        // The chain is not under test here; keep the window as creation left it.
        helper->fadeIn->stop();
    }

    std::unique_ptr<Thelper> helper;
};

struct LabelCase {
    const char* name;
    QRect box;
    const char* text;
    int pixelSize;
    QColor colour;
    Qt::Alignment horizontal;
    bool visible;
};

TEST_F(SplashWindow, LabelsStandWhereTheDesignPutsThem) {
    const LabelCase cases[] = {
        {"title", {0, 68, 340, 29}, "Quorvane Launcher", 24, Qt::white, Qt::AlignHCenter, true},
        {"status", {0, 279, 340, 19}, "Starting up...", 16, Qt::white, Qt::AlignHCenter, true},
        {"statusDownloading",
         {0, -100, 340, 19},
         "Downloading...",
         16,
         Qt::white,
         Qt::AlignHCenter,
         true},
        {"devModeLabel", {213, 93, 44, 13}, "devMode", 11, QColor(), Qt::AlignLeft, false},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* label = helper->findChild<QLabel*>(c.name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->geometry(), c.box);
        EXPECT_EQ(label->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(label->font().pixelSize(), c.pixelSize);
        EXPECT_EQ(label->font().family(), QStringLiteral("Calibri"));
        EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, c.horizontal);
        EXPECT_TRUE(label->alignment() & Qt::AlignTop);
        EXPECT_FALSE(label->wordWrap());
        EXPECT_FALSE(label->autoFillBackground());
        if (c.colour.isValid()) {
            EXPECT_EQ(label->palette().color(QPalette::WindowText), c.colour);
        }
        EXPECT_EQ(label->isVisibleTo(helper.get()), c.visible);
    }
}

TEST_F(SplashWindow, VersionLabelFitsItsTextAndKeepsItsRightEdge) {
    EXPECT_EQ(helper->versionInfo->text(), QStringLiteral("v1.0.3"));
    for (const QString& caption :
         {QStringLiteral("v"), QStringLiteral("v1.0.3"), QStringLiteral("v10.20.30-long-build")}) {
        helper->SetVersionCaption(caption);
        const QRect box = helper->versionInfo->geometry();
        EXPECT_EQ(box.x() + box.width(), 334) << caption.toStdString();
        EXPECT_EQ(box.top(), 394);
        EXPECT_EQ(box.height(), 13);
        EXPECT_EQ(box.width(), helper->versionInfo->fontMetrics().horizontalAdvance(caption));
    }
    EXPECT_EQ(helper->versionInfo->palette().color(QPalette::WindowText), QColor(109, 109, 109));
    EXPECT_EQ(helper->versionInfo->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(helper->versionInfo->font().pixelSize(), 11);
}

TEST_F(SplashWindow, WindowPicturesAndBarMatchTheDesign) {
    EXPECT_TRUE(helper->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(helper->size(), QSize(340, 410));
    EXPECT_EQ(helper->windowTitle(), QStringLiteral("QVLauncher"));
    EXPECT_FALSE(helper->windowIcon().isNull());
    EXPECT_EQ(helper->AlphaBlendValue(), 0);  // invisible until the fade begins
    EXPECT_TRUE(helper->isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((helper->geometry().center() - screen.center()).manhattanLength(), 2);

    EXPECT_EQ(helper->background->geometry(), QRect(0, 0, 340, 410));
    EXPECT_EQ(helper->background->pixmap().size(), QSize(910, 512));
    EXPECT_EQ(helper->logo->geometry(), QRect(137, 119, 66, 74));
    EXPECT_EQ(helper->logo->pixmap().size(), QSize(65, 65));

    QProgressBar* bar = helper->downloadProgressBar;
    EXPECT_EQ(bar->geometry(), QRect(95, 304, 150, 17));
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(bar->isVisibleTo(helper.get()));
    EXPECT_EQ(helper->StepProgressBar(), 3);
}

TEST_F(SplashWindow, ElementsAreDrawnInDesignOrder) {
    QStringList order;
    for (QObject* child : helper->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) order << widget->objectName();
    }
    const QStringList expected = {
        "background",        "logo",         "title",       "status",
        "statusDownloading", "devModeLabel", "versionInfo", "downloadProgressBar"};
    EXPECT_EQ(order, expected);
}

TEST_F(SplashWindow, StatusLineShowsOneLabelAndParksTheOther) {
    helper->ShowStatusLine(helper->statusDownloading);
    EXPECT_EQ(helper->statusDownloading->y(), 279);
    EXPECT_EQ(helper->status->y(), -100);
    helper->ShowStatusLine(helper->status);
    EXPECT_EQ(helper->status->y(), 279);
    EXPECT_EQ(helper->statusDownloading->y(), -100);
    EXPECT_TRUE(helper->status->isVisibleTo(helper.get()));
    EXPECT_TRUE(helper->statusDownloading->isVisibleTo(helper.get()));
}

// Presses and drags a widget of the form by `delta` with `button` held.
void Drag(QWidget* target, Qt::MouseButton button, QPoint from, QPoint delta) {
    QTest::mousePress(target, button, {}, from);
    const QPoint to = from + delta;
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(target->mapToGlobal(to)), Qt::NoButton,
                     button, {});
    QCoreApplication::sendEvent(target, &move);
    QTest::mouseRelease(target, button, {}, to);
}

TEST_F(SplashWindow, OnlyALeftPressOnTheBackgroundMovesTheWindow) {
    helper->downloadProgressBar->show();
    struct DragCase {
        const char* name;
        QWidget* target;
        Qt::MouseButton button;
        bool moves;
    };
    const DragCase cases[] = {
        {"left on background", helper->background, Qt::LeftButton, true},
        {"right on background", helper->background, Qt::RightButton, false},
        {"middle on background", helper->background, Qt::MiddleButton, false},
        {"left on title", helper->title, Qt::LeftButton, false},
        {"left on status", helper->status, Qt::LeftButton, false},
        {"left on logo", helper->logo, Qt::LeftButton, false},
        {"left on version", helper->versionInfo, Qt::LeftButton, false},
        {"left on progress bar", helper->downloadProgressBar, Qt::LeftButton, false},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint before = helper->pos();
        Drag(c.target, c.button, QPoint(5, 5), QPoint(50, 30));
        EXPECT_EQ(helper->pos() - before, c.moves ? QPoint(50, 30) : QPoint(0, 0));
    }
}

}  // namespace
