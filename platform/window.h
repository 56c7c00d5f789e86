#pragma once
// The splash window and its elements. Sizes and positions are logical pixels, relative to the
// window's client area; texts are UTF-8. The elements belong to the window that made them and
// live as long as it does. Virtual, so that a test can put a stand-in in the real one's place.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qv::ui {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

enum class HorizontalAlignment { Left, Centre, Right };
enum class MouseButton { Left, Right, Middle, Other };
enum class Cursor { Arrow, PointingHand };

struct Font {
    std::string family;
    int pixelHeight = 0;  // of normal weight
};

/// How the window itself looks: frameless, of a fixed client size.
struct FrameLook {
    std::string title;
    int width = 0;
    int height = 0;
    Font font;
    Color face;  // filled behind every element
    Color text;
};

/// One line of text, drawn top-aligned and unwrapped over whatever lies beneath it.
struct LabelLook {
    std::string name;
    std::string text;
    Rect box;
    Font font;
    Color colour;
    HorizontalAlignment alignment = HorizontalAlignment::Left;
    Cursor cursor = Cursor::Arrow;
};

class Element {
  public:
    virtual ~Element() = default;
    virtual Rect Geometry() const = 0;
    virtual void SetGeometry(Rect box) = 0;
    /// Moves the top-left corner, keeping the size.
    virtual void Move(int x, int y) = 0;
    virtual void SetVisible(bool visible) = 0;
    /// False once hidden; true for a shown element even while its window is not on screen.
    virtual bool IsVisible() const = 0;
};

class Label : public Element {
  public:
    virtual void SetText(std::string_view text) = 0;
    virtual std::string Text() const = 0;
    /// How far `text` advances in the label's font.
    virtual int TextWidth(std::string_view text) const = 0;
};

class ProgressBar : public Element {
  public:
    virtual int Minimum() const = 0;
    virtual int Maximum() const = 0;
    virtual int Value() const = 0;
    virtual void SetMaximum(int maximum) = 0;
    /// A value outside the range is ignored, the bar stays where it was.
    virtual void SetValue(int value) = 0;
    void Show() { SetVisible(true); }
};

/// A picture drawn at its own size from the box's top-left corner, never scaled.
class Picture : public Element {
  public:
    using PressHandler = std::function<void(MouseButton button, Point position)>;
    /// Presses on the picture go to `handler`, with the position within the picture.
    virtual void OnPress(PressHandler handler) = 0;
    /// Moves the window with the mouse until the left button is released: the stand-in for the
    /// system's move loop where the window system refuses one. `press` is within the picture.
    virtual void BeginManualDrag(Point press) = 0;
};

class SplashWindow {
  public:
    virtual ~SplashWindow() = default;

    virtual void SetFrame(const FrameLook& look) = 0;
    /// The elements stack in the order they are added, the last on top.
    /// `pictureName` names one of the program's embedded pictures.
    virtual Picture& AddPicture(std::string_view name, Rect box, std::string_view pictureName) = 0;
    virtual Label& AddLabel(const LabelLook& look) = 0;
    /// A bar without a text of its own, over the range minimum..maximum.
    virtual ProgressBar& AddProgressBar(std::string_view name, Rect box, int minimum,
                                        int maximum) = 0;
    /// The window's icon is the picture `source` shows.
    virtual void SetIconFrom(const Picture& source) = 0;
    /// Centres the window on the primary screen's free area.
    virtual void CentreOnScreen() = 0;
    /// 0 (transparent) to 255 (opaque).
    virtual void SetOpacity(int alpha) = 0;
    virtual void Show() = 0;
    /// True once the window is on screen and so has been painted.
    virtual bool IsExposed() const = 0;
    /// Asks the window system for rounded corners; where it has none they stay square.
    virtual void RequestRoundCorners() = 0;
    /// Hands the window to the system's move loop, which follows the mouse until release;
    /// false where the window system refuses.
    virtual bool StartSystemMove() = 0;
};

/// The real window of this platform, not yet shown.
std::unique_ptr<SplashWindow> CreateSplashWindow();

}  // namespace qv::ui
