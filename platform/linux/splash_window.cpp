// The splash window on Qt Widgets: a frameless top-level widget with one child widget per
// element, named as its callers name the elements.

#include "platform/linux/picture_box.h"
#include "platform/linux/qt_objects.h"
#include "platform/linux/qt_resource_path.h"
#include "platform/linux/qt_text.h"
#include "platform/linux/window_corners.h"
#include "platform/resources.h"
#include "resources/picture_pixels.h"

#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QWindow>

#include <memory>
#include <utility>
#include <vector>

namespace qv::ui {
namespace {

QColor ToQColor(Color colour) {
    return QColor(colour.red, colour.green, colour.blue);
}

QRect ToQRect(Rect box) {
    return QRect(box.x, box.y, box.width, box.height);
}

// The height is in pixels, not points, so the text keeps its size in the fixed pixel boxes
// whatever the screen's DPI. Qt accepts only a height above zero.
QFont ToQFont(const Font& font) {
    QFont qfont(ToQString(font.family));
    qfont.setPixelSize(font.pixelHeight);
    qfont.setWeight(QFont::Normal);
    return qfont;
}

Qt::Alignment ToQtAlignment(HorizontalAlignment alignment) {
    switch (alignment) {
        case HorizontalAlignment::Left:
            return Qt::AlignLeft;
        case HorizontalAlignment::Centre:
            return Qt::AlignHCenter;
        case HorizontalAlignment::Right:
            return Qt::AlignRight;
    }
    // Reached only by a value outside the enumerators; the cases above cover the named ones.
    return Qt::AlignLeft;
}

MouseButton FromQtButton(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return MouseButton::Left;
        case Qt::RightButton:
            return MouseButton::Right;
        case Qt::MiddleButton:
            return MouseButton::Middle;
        default:
            return MouseButton::Other;
    }
}

// Never reports a failure: when neither the pixels nor the PNG can be had, the image stays null
// and so does the pixmap, and the element simply shows no picture.
QPixmap EmbeddedPicture(const QString& name) {
    // The pixels made at build time, read where the resource lies and handed on without a
    // further copy; the PNG is decoded only if they are missing or damaged.
    if (const auto pixels = resources::View("PIXELS", ToUtf8(name))) {
        QImage image = pictures::ImageFromPixels(*pixels);
        if (!image.isNull()) return QPixmap::fromImage(std::move(image));
    }
    QImage image;
    // The resource names carry no suffix: without the format, every image plugin would be loaded
    // to guess it.
    if (const auto path = resources::Path(QStringLiteral("PNG"), name)) {
        image.load(*path, "PNG");
    }
    return QPixmap::fromImage(image);
}

// The element operations every widget shares.
template <typename Port, typename Widget>
class QtElement : public Port {
  public:
    explicit QtElement(Widget* widget) : widget_(widget) {}

    // Positions are relative to the window's top left corner, not to the screen, as the widget is
    // a child.
    Rect Geometry() const override {
        const QRect box = widget_->geometry();
        return {box.x(), box.y(), box.width(), box.height()};
    }
    void SetGeometry(Rect box) override { widget_->setGeometry(ToQRect(box)); }
    void Move(int x, int y) override { widget_->move(x, y); }
    void SetVisible(bool visible) override { widget_->setVisible(visible); }
    // Tells whether the element itself was hidden, not whether it is on screen: QWidget::isVisible
    // would be false for every element until the window is shown. Qt creates a child of an already
    // visible window hidden, so an element added after Show needs SetVisible(true).
    bool IsVisible() const override { return !widget_->isHidden(); }

  protected:
    Widget* widget_;  // a child of the window's widget, which owns it
};

class QtLabel final : public QtElement<Label, QLabel> {
  public:
    using QtElement::QtElement;
    void SetText(std::string_view text) override { widget_->setText(ToQString(text)); }
    std::string Text() const override { return ToUtf8(widget_->text()); }
    // Measures any text in the label's own font without setting it, so a caller can fit a text
    // before showing it.
    int TextWidth(std::string_view text) const override {
        return widget_->fontMetrics().horizontalAdvance(ToQString(text));
    }
};

class QtProgressBar final : public QtElement<ProgressBar, QProgressBar> {
  public:
    using QtElement::QtElement;
    int Minimum() const override { return widget_->minimum(); }
    int Maximum() const override { return widget_->maximum(); }
    int Value() const override { return widget_->value(); }
    void SetMaximum(int maximum) override { widget_->setMaximum(maximum); }
    // Qt ignores a value outside the range. With a range of 0 to 100, Value reads -1 until the
    // first value is set.
    void SetValue(int value) override { widget_->setValue(value); }
};

class QtPicture final : public QtElement<Picture, PictureBox> {
  public:
    // The connection holds this wrapper's address and lasts as long as the box, which outlives the
    // wrapper. The wrapper must therefore stay where it was made, and no press may be delivered
    // once it is gone.
    explicit QtPicture(PictureBox* box) : QtElement(box) {
        QObject::connect(box, &PictureBox::pressed, box,
                         [this](Qt::MouseButton button, const QPoint& pos) {
                             if (handler_) handler_(FromQtButton(button), {pos.x(), pos.y()});
                         });
    }
    void OnPress(PressHandler handler) override { handler_ = std::move(handler); }
    // The press is in the picture's own coordinates, as OnPress hands it out, and is turned into a
    // screen position here.
    void BeginManualDrag(Point press) override {
        widget_->beginManualDrag(widget_->mapToGlobal(QPoint(press.x, press.y)));
    }
    const QPixmap& Pixmap() const { return widget_->pixmap(); }

  private:
    PressHandler handler_;
};

class QtSplashWindow final : public SplashWindow {
  public:
    QtSplashWindow()
        : widget_(std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint)) {
        widget_->setObjectName(QStringLiteral("helper"));
    }

    // The element wrappers go first: the widget then deletes the children they point at.
    ~QtSplashWindow() override {
        elements_.clear();
        widget_.reset();
    }

    QWidget& Widget() { return *widget_; }

    // Sets the size that CentreOnScreen reckons with, so it comes first. Font and colours pass
    // down to the elements that set none of their own, such as the progress bar.
    void SetFrame(const FrameLook& look) override {
        widget_->setWindowTitle(ToQString(look.title));
        widget_->setFixedSize(look.width, look.height);
        widget_->setFont(ToQFont(look.font));
        // Changing a copy of the current palette keeps the roles not named here.
        QPalette palette = widget_->palette();
        palette.setColor(QPalette::Window, ToQColor(look.face));
        palette.setColor(QPalette::WindowText, ToQColor(look.text));
        widget_->setPalette(palette);
        widget_->setAutoFillBackground(true);
    }

    // Qt stacks later children above earlier ones, so a picture must be added before the labels
    // that lie over it. The returned reference is good for as long as the window lives.
    Picture& AddPicture(std::string_view name, Rect box, std::string_view pictureName) override {
        auto* picture = new PictureBox(widget_.get());
        picture->setObjectName(ToQString(name));
        picture->setGeometry(ToQRect(box));
        picture->setPixmap(EmbeddedPicture(ToQString(pictureName)));
        return Keep(std::make_unique<QtPicture>(picture));
    }

    Label& AddLabel(const LabelLook& look) override {
        auto* label = new QLabel(ToQString(look.text), widget_.get());
        label->setObjectName(ToQString(look.name));
        label->setGeometry(ToQRect(look.box));
        label->setFont(ToQFont(look.font));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, ToQColor(look.colour));
        label->setPalette(palette);
        // Setting the alignment replaces both directions; without AlignTop the text would lose its
        // fixed place at the top of the box.
        label->setAlignment(ToQtAlignment(look.alignment) | Qt::AlignTop);
        label->setWordWrap(false);
        label->setAutoFillBackground(false);  // text straight over the pictures
        if (look.cursor == Cursor::PointingHand) label->setCursor(Qt::PointingHandCursor);
        return Keep(std::make_unique<QtLabel>(label));
    }

    // A range of 0 to 0 makes Qt show a busy bar instead of progress.
    ProgressBar& AddProgressBar(std::string_view name, Rect box, int minimum,
                                int maximum) override {
        auto* bar = new QProgressBar(widget_.get());
        bar->setObjectName(ToQString(name));
        bar->setGeometry(ToQRect(box));
        bar->setRange(minimum, maximum);
        bar->setTextVisible(false);
        return Keep(std::make_unique<QtProgressBar>(bar));
    }

    // Takes only a picture made by this implementation; for another the cast throws std::bad_cast.
    void SetIconFrom(const Picture& source) override {
        widget_->setWindowIcon(QIcon(dynamic_cast<const QtPicture&>(source).Pixmap()));
    }

    void CentreOnScreen() override {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // On a free area of 1920 by 1080 at the origin, a window of 400 by 300 goes to (959 -
            // 199, 539 - 149), that is (760, 390).
            widget_->move(screen->availableGeometry().center() - widget_->rect().center());
        }
    }

    void SetOpacity(int alpha) override {
        // The offscreen platform keeps no opacity and warns on every change.
        if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
            // Maps 0 to 255 onto 0.0 to 1.0, so 51 gives 0.2; an integer divisor would leave only
            // 0 and 1.
            widget_->setWindowOpacity(alpha / 255.0);
        }
    }

    void Show() override { widget_->show(); }

    // Later than Show: the native window is missing until the widget is first shown, and is
    // exposed only when the window system says so.
    bool IsExposed() const override {
        const QWindow* handle = widget_->windowHandle();
        return handle != nullptr && handle->isExposed();
    }

    void RequestRoundCorners() override { qv::RequestRoundCorners(widget_.get()); }

    bool StartSystemMove() override {
        // Without a window manager the system's move loop is refused.
        QWindow* handle = widget_->windowHandle();
        return handle != nullptr && handle->startSystemMove();
    }

  private:
    // The reference is taken before the pointer moves. It stays good as the vector grows, since
    // only the pointers are moved, not the elements.
    template <typename Element>
    Element& Keep(std::unique_ptr<Element> element) {
        Element& kept = *element;
        elements_.push_back(std::move(element));
        return kept;
    }

    std::unique_ptr<QWidget> widget_;
    std::vector<std::unique_ptr<ui::Element>> elements_;
};

}  // namespace

// Qt needs the QApplication to exist before a widget is made.
std::unique_ptr<SplashWindow> CreateSplashWindow() {
    return std::make_unique<QtSplashWindow>();
}

// The window keeps the widget, so the reference must not outlive it. A window of another
// implementation throws std::bad_cast.
QWidget& QtWidgetOf(SplashWindow& window) {
    return dynamic_cast<QtSplashWindow&>(window).Widget();
}

}  // namespace qv::ui
