// The splash window read from the live widget tree, offscreen, and its drag rule over a
// stand-in window.

#include "launch/qvlauncherhelper.h"
#include "platform/application.h"
#include "platform/linux/picture_box.h"
#include "platform/linux/qt_objects.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Each test gets its own fixture object, so it starts from a newly created form and may move,
// relabel or show things without affecting the next test.
class SplashWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // Runs before the form is built, because what it resets lives outside the fixture and is
        // not renewed with it.
        qv::app::ResetTerminateForTests();
        helper = CreateForm();
        // The chain is not under test here; keep the window as creation left it.
        helper->fadeIn->Stop();
    }

    QWidget& form() { return qv::ui::QtWidgetOf(*helper->window); }
    // Searches the whole tree below the form by object name and widget type together. A wrong name
    // and a wrong type both give null, so callers assert on the result before using it.
    template <typename Widget>
    Widget* child(const char* name) {
        return form().findChild<Widget*>(QString::fromLatin1(name));
    }

    // Owns the form for the length of one test. Pointers obtained through child() are borrowed
    // from it and must not outlive it.
    std::unique_ptr<Thelper> helper;
};

struct LabelCase {
    const char* name;
    QRect box;
    const char* text;
    // In pixels, not points: QFont reports -1 here for a font that was sized in points, so a
    // change of unit fails the comparison.
    int pixelSize;
    // An invalid colour, as QColor() gives, means the colour is not checked for that label.
    QColor colour;
    Qt::Alignment horizontal;
    bool visible;
};

TEST_F(SplashWindow, LabelsStandWhereTheyBelong) {
    // statusDownloading sits at y -100, above the top edge of the form, and still counts as
    // visible. devModeLabel is the reverse case: it lies inside the form but is hidden.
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
    // Keyed by the same names as the cases. The lookup below uses at(), which throws on a missing
    // key, so a new case needs an entry here too.
    const std::map<std::string, qv::ui::Label*> ports = {
        {"title", helper->title},
        {"status", helper->status},
        {"statusDownloading", helper->statusDownloading},
        {"devModeLabel", helper->devModeLabel}};
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* label = child<QLabel>(c.name);
        // Leaves the whole test on failure, not just this case, since the lines below dereference
        // the pointer.
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->geometry(), c.box);
        EXPECT_EQ(label->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(label->font().pixelSize(), c.pixelSize);
        EXPECT_EQ(label->font().family(), QStringLiteral("Calibri"));
        // alignment() combines horizontal and vertical flags, so the horizontal part is masked out
        // for an exact comparison and the top flag is tested separately.
        EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, c.horizontal);
        EXPECT_TRUE(label->alignment() & Qt::AlignTop);
        EXPECT_FALSE(label->wordWrap());
        EXPECT_FALSE(label->autoFillBackground());
        if (c.colour.isValid()) {
            EXPECT_EQ(label->palette().color(QPalette::WindowText), c.colour);
        }
        // Asks whether the label would show whenever the form does. A label moved outside the
        // form's area still passes, and only one that was hidden fails.
        EXPECT_EQ(label->isVisibleTo(&form()), c.visible);
        // The form's element is that widget, as the port sees it.
        const qv::ui::Label& port = *ports.at(c.name);
        EXPECT_EQ(port.Text(), c.text);
        EXPECT_EQ(port.Geometry(),
                  (qv::ui::Rect{c.box.x(), c.box.y(), c.box.width(), c.box.height()}));
        EXPECT_EQ(port.IsVisible(), c.visible);
    }
}

TEST_F(SplashWindow, VersionLabelFitsItsTextAndKeepsItsRightEdge) {
    auto* label = child<QLabel>("versionInfo");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("v1.0.3"));
    EXPECT_EQ(helper->versionInfo->Text(), "v1.0.3");
    // A caption shorter than, equal to and longer than the initial one, so the box has to shrink
    // as well as grow.
    for (const char* caption : {"v", "v1.0.3", "v10.20.30-long-build"}) {
        SCOPED_TRACE(caption);
        helper->SetVersionCaption(caption);
        EXPECT_EQ(label->text(), QString::fromUtf8(caption));
        const QRect box = label->geometry();
        // The edge is computed as x plus width because QRect::right() returns one less, which
        // would be 333 here.
        EXPECT_EQ(box.x() + box.width(), 334);
        EXPECT_EQ(box.top(), 394);
        EXPECT_EQ(box.height(), 13);
        // Measured with the label's own font metrics, so the expectation holds whichever font the
        // machine substitutes.
        EXPECT_EQ(box.width(), label->fontMetrics().horizontalAdvance(QString::fromUtf8(caption)));
    }
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(109, 109, 109));
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(label->font().pixelSize(), 11);
}

TEST_F(SplashWindow, WindowPicturesAndBarLookAsTheyShould) {
    QWidget& window = form();
    EXPECT_EQ(window.objectName(), QStringLiteral("helper"));
    EXPECT_TRUE(window.isWindow());
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.size(), QSize(340, 410));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());  // a fixed size
    EXPECT_EQ(window.windowTitle(), QStringLiteral("QVLauncher"));
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_EQ(window.font().family(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(window.font().pixelSize(), 12);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(240, 240, 240));
    EXPECT_EQ(window.palette().color(QPalette::WindowText), QColor(0, 0, 0));
    EXPECT_TRUE(window.autoFillBackground());
    // Still zero because SetUp stopped the fadeIn timer before any tick could raise it. The window
    // nevertheless counts as visible below, since Qt's visibility does not depend on opacity.
    EXPECT_EQ(helper->AlphaBlendValue(), 0);  // invisible until the fade begins
    EXPECT_TRUE(window.isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Allows two pixels in total over both axes, because halving odd sizes in integer arithmetic
    // can shift a centre slightly.
    EXPECT_LE((window.geometry().center() - screen.center()).manhattanLength(), 2);

    auto* background = child<qv::PictureBox>("background");
    auto* logo = child<qv::PictureBox>("logo");
    ASSERT_NE(background, nullptr);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(background->geometry(), QRect(0, 0, 340, 410));
    // The pixmap keeps its own size, which differs from the widget's 340 by 410 box, so the two
    // are checked separately.
    EXPECT_EQ(background->pixmap().size(), QSize(910, 512));
    EXPECT_EQ(logo->geometry(), QRect(137, 119, 66, 74));
    EXPECT_EQ(logo->pixmap().size(), QSize(65, 65));
    EXPECT_EQ(helper->background->Geometry(), (qv::ui::Rect{0, 0, 340, 410}));
    EXPECT_EQ(helper->logo->Geometry(), (qv::ui::Rect{137, 119, 66, 74}));

    auto* bar = child<QProgressBar>("downloadProgressBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry(), QRect(95, 304, 150, 17));
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(bar->isTextVisible());
    EXPECT_FALSE(bar->isVisibleTo(&window));
    EXPECT_FALSE(helper->downloadProgressBar->IsVisible());
    // Stepping works while the bar is hidden: one call takes the value from 0 to 3 and returns the
    // new value.
    EXPECT_EQ(helper->StepProgressBar(), 3);
    EXPECT_EQ(bar->value(), 3);
}

TEST_F(SplashWindow, TimersTickPreciselyAtTheirIntervals) {
    const std::pair<qv::app::Timer*, std::pair<const char*, int>> cases[] = {
        {helper->fadeIn.get(), {"fadeIn", 15}},
        {helper->update.get(), {"update", 100}},
        {helper->startingUp.get(), {"startingUp", 25}},
    };
    for (const auto& [timer, expected] : cases) {
        SCOPED_TRACE(expected.first);
        // Reaches the QTimer behind the port, so the name, interval and precision are read from Qt
        // itself and the port's own answer is compared with them.
        QTimer& qtimer = qv::app::QtTimerOf(*timer);
        EXPECT_EQ(qtimer.objectName(), QString::fromLatin1(expected.first));
        EXPECT_EQ(qtimer.interval(), expected.second);
        EXPECT_EQ(timer->Interval(), std::chrono::milliseconds(expected.second));
        // Qt's default coarse timers may drift by about five percent to save wakeups, so precision
        // has to be requested explicitly.
        EXPECT_EQ(qtimer.timerType(), Qt::PreciseTimer);
        EXPECT_FALSE(qtimer.isSingleShot());
        // fadeIn is idle because SetUp stopped it; the other two are idle because creating the
        // form does not leave them running.
        EXPECT_FALSE(timer->IsActive());
    }
}

TEST_F(SplashWindow, ElementsAreDrawnInTheirOrder) {
    QStringList order;
    // Qt paints sibling widgets in the order of this list, later ones on top. The background must
    // therefore come first, or it would cover the elements listed before it.
    for (QObject* child : form().children()) {
        // The list can also hold children that are not widgets, and those take no part in the
        // stacking.
        if (auto* widget = qobject_cast<QWidget*>(child)) order << widget->objectName();
    }
    const QStringList expected = {
        "background",        "logo",         "title",       "status",
        "statusDownloading", "devModeLabel", "versionInfo", "downloadProgressBar"};
    EXPECT_EQ(order, expected);
}

TEST_F(SplashWindow, StatusLineShowsOneLabelAndParksTheOther) {
    auto* status = child<QLabel>("status");
    auto* statusDownloading = child<QLabel>("statusDownloading");
    // The label passed in goes to y 279 and the other to y -100. The swap is done by position
    // alone, so both labels stay visible throughout, as the last two checks confirm.
    helper->ShowStatusLine(helper->statusDownloading);
    EXPECT_EQ(statusDownloading->y(), 279);
    EXPECT_EQ(status->y(), -100);
    helper->ShowStatusLine(helper->status);
    EXPECT_EQ(status->y(), 279);
    EXPECT_EQ(statusDownloading->y(), -100);
    EXPECT_TRUE(status->isVisibleTo(&form()));
    EXPECT_TRUE(statusDownloading->isVisibleTo(&form()));
}

// Presses and drags a widget of the form by `delta` with `button` held.
void Drag(QWidget* target, Qt::MouseButton button, QPoint from, QPoint delta) {
    QTest::mousePress(target, button, {}, from);
    const QPoint to = from + delta;
    // A move event names no button of its own and carries the held one in its buttons state. The
    // global position is worked out before the window moves, so it lies exactly `delta` away from
    // the press.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(target->mapToGlobal(to)), Qt::NoButton,
                     button, {});
    // Delivered synchronously, so any movement of the window has happened by the time the button
    // is released.
    QCoreApplication::sendEvent(target, &move);
    QTest::mouseRelease(target, button, {}, to);
}

TEST_F(SplashWindow, OnlyALeftPressOnTheBackgroundMovesTheWindow) {
    // The bar is hidden after creation, so it is shown first to receive its press as a visible
    // widget like the other targets.
    helper->downloadProgressBar->Show();
    struct DragCase {
        const char* name;
        const char* target;
        Qt::MouseButton button;
        bool moves;
    };
    const DragCase cases[] = {
        {"left on background", "background", Qt::LeftButton, true},
        {"right on background", "background", Qt::RightButton, false},
        {"middle on background", "background", Qt::MiddleButton, false},
        {"left on title", "title", Qt::LeftButton, false},
        {"left on status", "status", Qt::LeftButton, false},
        {"left on logo", "logo", Qt::LeftButton, false},
        {"left on version", "versionInfo", Qt::LeftButton, false},
        {"left on progress bar", "downloadProgressBar", Qt::LeftButton, false},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* target = child<QWidget>(c.target);
        ASSERT_NE(target, nullptr);
        // Read again for each case, because the first one leaves the window 50 right and 30 down
        // of where it began. The later cases must stay at that new place.
        const QPoint before = form().pos();
        Drag(target, c.button, QPoint(5, 5), QPoint(50, 30));
        EXPECT_EQ(form().pos() - before, c.moves ? QPoint(50, 30) : QPoint(0, 0));
    }
}

// --- The drag rule over a stand-in window ---

// Records what the form asks of its window; elements keep only their state.
class StandInLabel final : public qv::ui::Label {
  public:
    qv::ui::Rect Geometry() const override { return box_; }
    void SetGeometry(qv::ui::Rect box) override { box_ = box; }
    void Move(int x, int y) override { box_.x = x, box_.y = y; }
    void SetVisible(bool visible) override { visible_ = visible; }
    bool IsVisible() const override { return visible_; }
    void SetText(std::string_view text) override { text_ = text; }
    std::string Text() const override { return text_; }
    // A flat seven pixels per character makes widths predictable without a font: "v1.0.3" has six
    // characters and measures 42.
    int TextWidth(std::string_view text) const override { return 7 * int(text.size()); }

  private:
    qv::ui::Rect box_;
    bool visible_ = true;
    std::string text_;
};

// Keeps visibility, maximum and value, and ignores geometry.
class StandInBar final : public qv::ui::ProgressBar {
  public:
    qv::ui::Rect Geometry() const override { return {}; }
    void SetGeometry(qv::ui::Rect) override {}
    void Move(int, int) override {}
    void SetVisible(bool visible) override { visible_ = visible; }
    bool IsVisible() const override { return visible_; }
    int Minimum() const override { return 0; }
    int Maximum() const override { return maximum_; }
    int Value() const override { return value_; }
    void SetMaximum(int maximum) override { maximum_ = maximum; }
    void SetValue(int value) override {
        // A value out of range is dropped rather than clamped, as QProgressBar does: with a
        // maximum of 100, setting 101 leaves the old value in place.
        if (value >= 0 && value <= maximum_) value_ = value;
    }

  private:
    bool visible_ = true;
    int maximum_ = 100;
    int value_ = 0;
};

// Keeps the handler the form installs, so a test can call it directly, and logs the point of every
// manual drag requested. The handler stays empty if the form never installs one, which is how the
// logo is checked.
class StandInPicture final : public qv::ui::Picture {
  public:
    qv::ui::Rect Geometry() const override { return {}; }
    void SetGeometry(qv::ui::Rect) override {}
    void Move(int, int) override {}
    void SetVisible(bool) override {}
    bool IsVisible() const override { return true; }
    void OnPress(PressHandler handler) override { press = std::move(handler); }
    void BeginManualDrag(qv::ui::Point at) override { manualDrags.push_back(at); }

    PressHandler press;
    std::vector<qv::ui::Point> manualDrags;
};

class StandInWindow final : public qv::ui::SplashWindow {
  public:
    void SetFrame(const qv::ui::FrameLook&) override {}
    qv::ui::Picture& AddPicture(std::string_view name, qv::ui::Rect, std::string_view) override {
        // Creates the picture on first use. The form holds on to the returned reference, and
        // std::map does not relocate its entries when more are added, which a vector might.
        return pictures[std::string(name)];
    }
    qv::ui::Label& AddLabel(const qv::ui::LabelLook& look) override {
        StandInLabel& label = labels[look.name];
        label.SetGeometry(look.box);
        label.SetText(look.text);
        return label;
    }
    qv::ui::ProgressBar& AddProgressBar(std::string_view, qv::ui::Rect, int, int) override {
        return bar;
    }
    void SetIconFrom(const qv::ui::Picture&) override {}
    void CentreOnScreen() override {}
    void SetOpacity(int alpha) override { opacity = alpha; }
    void Show() override {}
    bool IsExposed() const override { return false; }
    void RequestRoundCorners() override {}
    bool StartSystemMove() override {
        ++systemMoves;
        // The answer is set by the test beforehand, and the call is counted whether it is accepted
        // or refused.
        return systemMoveAccepted;
    }

    std::map<std::string, StandInPicture> pictures;
    std::map<std::string, StandInLabel> labels;
    StandInBar bar;
    // Starts outside the range 0 to 255, so a later 0 proves that the form set it.
    int opacity = -1;
    bool systemMoveAccepted = false;
    int systemMoves = 0;
};

TEST(SplashWindowRules, APressMovesByTheSystemLoopOrElseByHand) {
    struct Case {
        const char* name;
        qv::ui::MouseButton button;
        bool systemMoveAccepted;
        int systemMoves;
        std::size_t manualDrags;
    };
    // The system move is tried first, and the manual drag follows only when it is refused. The
    // other buttons reach neither, whatever the window would have answered.
    const Case cases[] = {
        {"left, system loop runs", qv::ui::MouseButton::Left, true, 1, 0},
        {"left, system loop refused", qv::ui::MouseButton::Left, false, 1, 1},
        {"right", qv::ui::MouseButton::Right, false, 0, 0},
        {"middle", qv::ui::MouseButton::Middle, true, 0, 0},
        {"other", qv::ui::MouseButton::Other, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so the counters start from zero.
        auto window = std::make_unique<StandInWindow>();
        // Taken before ownership passes to the form. Moving the unique_ptr leaves the object at
        // its address, so the reference stays good for as long as the helper lives.
        StandInWindow& seen = *window;
        seen.systemMoveAccepted = c.systemMoveAccepted;
        Thelper helper(std::move(window));
        StandInPicture& background = seen.pictures.at("background");
        ASSERT_TRUE(background.press) << "the background hands its presses to the form";
        background.press(c.button, {5, 7});
        EXPECT_EQ(seen.systemMoves, c.systemMoves);
        // Asserted rather than expected, because the element is read by index just below.
        ASSERT_EQ(background.manualDrags.size(), c.manualDrags);
        if (c.manualDrags > 0) {
            EXPECT_EQ(background.manualDrags[0], (qv::ui::Point{5, 7}));
        }
        EXPECT_FALSE(seen.pictures.at("logo").press) << "a press on the logo moves nothing";
    }
}

TEST(SplashWindowRules, OpacityIsKeptAsAnEightBitValue) {
    auto window = std::make_unique<StandInWindow>();
    StandInWindow& seen = *window;
    Thelper helper(std::move(window));
    EXPECT_EQ(seen.opacity, 0) << "the window is made transparent";
    // Only the low eight bits survive: 256 wraps to 0, 260 to 4 and -1 to 255. The window must
    // receive the wrapped value, not the one passed in.
    for (const auto& [value, kept] : {std::pair{5, 5}, {255, 255}, {256, 0}, {260, 4}, {-1, 255}}) {
        helper.SetAlphaBlendValue(value);
        EXPECT_EQ(helper.AlphaBlendValue(), kept) << value;
        EXPECT_EQ(seen.opacity, kept) << value;
    }
}

TEST(SplashWindowRules, TheVersionBoxGrowsLeftwardsFromItsRightEdge) {
    auto window = std::make_unique<StandInWindow>();
    StandInWindow& seen = *window;
    Thelper helper(std::move(window));
    for (const std::string_view caption : {"v", "v1.0.3", "v10.20.30-long-build"}) {
        helper.SetVersionCaption(caption);
        const StandInLabel& label = seen.labels.at("versionInfo");
        EXPECT_EQ(label.Text(), caption);
        // With seven pixels per character, "v" gives a width of 7 at x 327, and the 20 characters
        // of the longest caption give 140 at x 194. Both boxes end at 334.
        const int width = 7 * int(caption.size());
        EXPECT_EQ(label.Geometry(), (qv::ui::Rect{334 - width, 394, width, 13})) << caption;
    }
}

}  // namespace
