// A frameless layered window that draws its elements itself into one off-screen bitmap per
// paint; geometry stays logical, painting and the mouse convert at the window's DPI.

#include "platform/windows/splash_window_windows.h"

#include "platform/windows/wide_text.h"
#include "platform/windows/window_fonts.h"
#include "platform/windows/window_gdi.h"
#include "platform/windows/window_handle.h"
#include "platform/windows/window_layout.h"
#include "platform/windows/window_text.h"

#include <dwmapi.h>
#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::win {
namespace {

constexpr wchar_t kWindowClass[] = L"QVLauncherSplash";
// Windows 11's corner preference (DWMWA_WINDOW_CORNER_PREFERENCE, DWMWCP_ROUND), newer than
// the compiler's headers.
constexpr DWORD kCornerPreference = 33;
constexpr DWORD kCornerRound = 2;
// Posted by the first paint to itself: what can wait until the window has painted.
constexpr UINT kAfterFirstPaint = WM_APP + 1;

struct IconDestroyer {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};
using IconHandle = std::unique_ptr<std::remove_pointer_t<HICON>, IconDestroyer>;

using BitmapHandle = GdiObject<HBITMAP>;

struct DcDeleter {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;

COLORREF ToColorRef(ui::Color colour) {
    return RGB(colour.red, colour.green, colour.blue);
}

std::uint32_t ToPixel(ui::Color colour) {
    return 0xFF000000U | std::uint32_t(colour.red) << 16 | std::uint32_t(colour.green) << 8 |
           colour.blue;
}

// A 32-bit top-down DIB section and its bits.
struct Dib {
    BitmapHandle bitmap;
    PixelSpan pixels;
};

Dib CreateDib(HDC compatible, int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    BitmapHandle bitmap(CreateDIBSection(compatible, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits) return {};
    return {std::move(bitmap), {static_cast<std::uint32_t*>(bits), width, height}};
}

// What an element needs of the window it lies in.
class Host {
  public:
    virtual void Repaint() = 0;
    virtual unsigned Dpi() const = 0;
    // The face that stands for `family` on this system, looked up once per window.
    virtual const std::wstring& FaceFor(const std::wstring& family) = 0;
    virtual void BeginManualDrag(POINT pressInClient) = 0;

  protected:
    ~Host() = default;
};

// One off-screen paint: the bitmap GDI draws into and its bits, at the window's DPI.
struct Canvas {
    HDC dc;
    PixelSpan pixels;
    unsigned dpi;
};

// The window's side of every element: drawing, hit-testing and presses.
class Drawn {
  public:
    virtual ~Drawn() = default;
    virtual void Paint(Canvas& canvas) = 0;
    virtual HitTarget Target() const = 0;
    virtual ui::Cursor CursorShape() const { return ui::Cursor::Arrow; }
    virtual void Press(ui::MouseButton, ui::Point) {}
};

template <typename Port>
class Win32Element : public Port, public Drawn {
  public:
    Win32Element(Host& host, ui::Rect box) : host_(host), box_(box) {}

    ui::Rect Geometry() const override { return box_; }
    void SetGeometry(ui::Rect box) override { Change(box_, box); }
    void Move(int x, int y) override { Change(box_, {x, y, box_.width, box_.height}); }
    void SetVisible(bool visible) override { Change(visible_, visible); }
    bool IsVisible() const override { return visible_; }

    HitTarget Target() const override { return {box_, visible_}; }

  protected:
    template <typename Value>
    void Change(Value& field, const Value& value) {
        if (field == value) return;
        field = value;
        host_.Repaint();
    }

    Host& host_;
    ui::Rect box_;
    bool visible_ = true;
};

class Win32Label final : public Win32Element<ui::Label> {
  public:
    Win32Label(Host& host, const ui::LabelLook& look)
        : Win32Element(host, look.box),
          text_(look.text),
          family_(ToWide(look.font.family)),
          pixelHeight_(look.font.pixelHeight),
          colour_(look.colour),
          alignment_(look.alignment),
          cursor_(look.cursor) {}

    void SetText(std::string_view text) override { Change(text_, std::string(text)); }
    std::string Text() const override { return text_; }

    int TextWidth(std::string_view text) const override {
        // Measured as it will be drawn, at the window's DPI, and rounded up into logical
        // pixels so that a box of that width never clips the text.
        const unsigned dpi = host_.Dpi();
        const MemoryDc dc(CreateCompatibleDC(nullptr));
        if (!dc) return 0;
        const TextLine line = LineAt(dc.get(), text, dpi);
        return -ToLogical(-line.width, dpi);
    }

    ui::Cursor CursorShape() const override { return cursor_; }

    void Paint(Canvas& canvas) override {
        if (text_.empty()) return;
        const ui::Rect box = ToDevice(box_, canvas.dpi);
        const RECT bounds = {box.x, box.y, box.x + box.width, box.y + box.height};
        DrawLine(canvas.dc, LineAt(canvas.dc, text_, canvas.dpi), bounds, alignment_,
                 ToColorRef(colour_));
    }

  private:
    TextLine LineAt(HDC dc, std::string_view text, unsigned dpi) const {
        if (!font_ || fontDpi_ != dpi) {
            if (face_.empty()) face_ = host_.FaceFor(family_);
            const int pixelHeight = ToDevice(pixelHeight_, dpi);
            font_ = CreateLabelFont(face_, pixelHeight);
            const std::wstring& fallback = ChineseFallbackFace();
            fallbackFont_ =
                fallback.empty() ? FontHandle() : CreateLabelFont(fallback, pixelHeight);
            fontDpi_ = dpi;
        }
        return LayOutLine(dc, font_.get(), fallbackFont_.get(), ToWide(text));
    }

    std::string text_;
    std::wstring family_;
    int pixelHeight_;
    ui::Color colour_;
    ui::HorizontalAlignment alignment_;
    ui::Cursor cursor_;
    // Made on first use at each DPI: measuring and drawing share it.
    mutable std::wstring face_;
    mutable FontHandle font_;
    mutable FontHandle fallbackFont_;  // for the characters font_ lacks
    mutable unsigned fontDpi_ = 0;
};

class Win32ProgressBar final : public Win32Element<ui::ProgressBar> {
  public:
    Win32ProgressBar(Host& host, ui::Rect box, int minimum, int maximum) : Win32Element(host, box) {
        SetRange(minimum, maximum);
    }

    int Minimum() const override { return minimum_; }
    int Maximum() const override { return maximum_; }
    int Value() const override { return value_; }
    void SetMaximum(int maximum) override { SetRange(std::min(minimum_, maximum), maximum); }
    void SetValue(int value) override {
        // An empty range 0..0 takes any value; otherwise one outside the range changes nothing.
        const bool outside = value > maximum_ || value < minimum_;
        if (outside && (maximum_ != 0 || minimum_ != 0)) return;
        Change(value_, value);
    }

    void Paint(Canvas& canvas) override {
        const double scale = double(canvas.dpi) / kLogicalDpi;
        GdiFlush();  // GDI's drawing so far lands in the bits before they are drawn over
        PaintProgressBar(canvas.pixels, ToDevice(box_, canvas.dpi),
                         FilledFraction(minimum_, maximum_, value_), scale);
    }

  private:
    void SetRange(int minimum, int maximum) {
        minimum_ = minimum;
        maximum_ = std::max(minimum, maximum);
        // A value the new range cannot hold resets the bar to just below its minimum.
        if (std::int64_t(value_) < std::int64_t(minimum_) - 1 || value_ > maximum_) {
            value_ = minimum_ == INT_MIN ? INT_MIN : minimum_ - 1;
        }
        host_.Repaint();
    }

    // A new bar starts over 0..100, reset, before it takes its own range.
    int minimum_ = 0;
    int maximum_ = 100;
    int value_ = -1;
};

class Win32Picture final : public Win32Element<ui::Picture> {
  public:
    Win32Picture(Host& host, ui::Rect box, Pixels pixels)
        : Win32Element(host, box), pixels_(std::move(pixels)) {}

    void OnPress(PressHandler handler) override { handler_ = std::move(handler); }

    void BeginManualDrag(ui::Point press) override {
        const unsigned dpi = host_.Dpi();
        host_.BeginManualDrag({ToDevice(box_.x + press.x, dpi), ToDevice(box_.y + press.y, dpi)});
    }

    void Press(ui::MouseButton button, ui::Point position) override {
        if (handler_) handler_(button, position);
    }

    void Paint(Canvas& canvas) override {
        if (pixels_.empty()) return;
        const Pixels& scaled = ScaledTo(canvas.dpi);
        const ui::Rect box = ToDevice(box_, canvas.dpi);
        GdiFlush();
        DrawPixels(canvas.pixels, scaled, {box.x, box.y}, box);
    }

    const Pixels& Source() const { return pixels_; }

  private:
    const Pixels& ScaledTo(unsigned dpi) {
        if (dpi == kLogicalDpi) return pixels_;
        if (scaledDpi_ != dpi) {
            scaled_ = Resized(pixels_, ToDevice(pixels_.width, dpi), ToDevice(pixels_.height, dpi));
            scaledDpi_ = dpi;
        }
        return scaled_;
    }

    Pixels pixels_;
    Pixels scaled_;
    unsigned scaledDpi_ = 0;
    PressHandler handler_;
};

// A colour icon of `size` pixels from a picture, with straight (not premultiplied) alpha, as
// icons keep it.
IconHandle IconFrom(const Pixels& picture, int size) {
    if (picture.empty() || size <= 0) return {};
    Pixels scaled = Resized(picture, size, size);
    for (std::uint32_t& pixel : scaled.argb) {
        const std::uint32_t alpha = pixel >> 24;
        if (alpha == 0 || alpha == 255) continue;
        std::uint32_t straight = alpha << 24;
        for (int shift = 0; shift < 24; shift += 8) {
            straight |=
                std::min<std::uint32_t>(255, (((pixel >> shift) & 0xFF) * 255 + alpha / 2) / alpha)
                << shift;
        }
        pixel = straight;
    }
    Dib colour = CreateDib(nullptr, size, size);
    if (!colour.bitmap) return {};
    std::copy(scaled.argb.begin(), scaled.argb.end(), colour.pixels.data);
    const BitmapHandle mask(CreateBitmap(size, size, 1, 1, nullptr));
    ICONINFO info = {};
    info.fIcon = TRUE;
    info.hbmColor = colour.bitmap.get();
    info.hbmMask = mask.get();
    return IconHandle(CreateIconIndirect(&info));  // copies both bitmaps
}

class Win32SplashWindow final : public ui::SplashWindow, private Host {
  public:
    explicit Win32SplashWindow(PictureSource pictures) : pictures_(std::move(pictures)) {
        RequestPerMonitorDpiAwareness();
        RegisterWindowClass();
        window_.reset(CreateWindowExW(WS_EX_LAYERED, kWindowClass, L"", WS_POPUP, 0, 0,
                                      ToDevice(width_, kLogicalDpi), ToDevice(height_, kLogicalDpi),
                                      nullptr, nullptr, GetModuleHandleW(nullptr), this));
        if (!window_) return;
        dpi_ = DpiForWindow(window_.get());
        ApplySize();
        SetOpacity(255);
    }

    ~Win32SplashWindow() override {
        // The window goes first and hears nothing more of this object on its way.
        if (window_) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
        window_.reset();
    }

    HWND Handle() const { return window_.get(); }

    void SetFrame(const ui::FrameLook& look) override {
        width_ = look.width;
        height_ = look.height;
        face_ = look.face;
        if (!window_) return;
        SetWindowTextW(window_.get(), ToWide(look.title).c_str());
        ApplySize();
        Repaint();
    }

    ui::Picture& AddPicture(std::string_view, ui::Rect box, std::string_view pictureName) override {
        return Keep(std::make_unique<Win32Picture>(AsHost(), box,
                                                   pictures_ ? pictures_(pictureName) : Pixels{}));
    }

    ui::Label& AddLabel(const ui::LabelLook& look) override {
        return Keep(std::make_unique<Win32Label>(AsHost(), look));
    }

    ui::ProgressBar& AddProgressBar(std::string_view, ui::Rect box, int minimum,
                                    int maximum) override {
        return Keep(std::make_unique<Win32ProgressBar>(AsHost(), box, minimum, maximum));
    }

    void SetIconFrom(const ui::Picture& source) override {
        const auto* picture = dynamic_cast<const Win32Picture*>(&source);
        if (!picture || !window_) return;
        // Scaling the picture to the icons' sizes takes milliseconds that the first paint
        // would wait for, while the window is still see-through: they are made after it.
        iconSource_ = picture;
        if (painted_) ApplyIcons();
    }

    void CentreOnScreen() override {
        if (!window_) return;
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        if (!GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
        const RECT& work = monitor.rcWork;
        RECT frame = {};
        GetWindowRect(window_.get(), &frame);
        const ui::Point corner =
            CentredIn({work.left, work.top, work.right - work.left, work.bottom - work.top},
                      frame.right - frame.left, frame.bottom - frame.top);
        SetWindowPos(window_.get(), nullptr, corner.x, corner.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void SetOpacity(int alpha) override {
        opacity_ = BYTE(std::clamp(alpha, 0, 255));
        if (window_) SetLayeredWindowAttributes(window_.get(), 0, opacity_, LWA_ALPHA);
    }

    void Show() override {
        if (!window_) return;
        ShowWindow(window_.get(), SW_SHOW);
        UpdateWindow(window_.get());
    }

    bool IsExposed() const override { return exposed_; }

    void RequestRoundCorners() override {
        if (!window_) return;
        // Windows 11 rounds on request; older systems refuse, and the corners stay square.
        const DWORD round = kCornerRound;
        DwmSetWindowAttribute(window_.get(), kCornerPreference, &round, sizeof round);
    }

    bool StartSystemMove() override {
        if (!window_) return false;
        // The system's move loop follows a held button; a press that is no longer held (or
        // never was, as a message sent by a program) gets the move by hand instead.
        const int primary = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
        if (!(GetAsyncKeyState(primary) & 0x8000)) return false;
        POINT cursor = {};
        GetCursorPos(&cursor);
        ReleaseCapture();
        SendMessageW(window_.get(), WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
        return true;
    }

  private:
    static void RegisterWindowClass() {
        static const bool registered = [] {
            WNDCLASSEXW windowClass = {};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = &Win32SplashWindow::Procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            windowClass.lpszClassName = kWindowClass;
            return RegisterClassExW(&windowClass) != 0;
        }();
        (void)registered;
    }

    static unsigned DpiForWindow(HWND window) {
        const UINT dpi = GetDpiForWindow(window);
        return dpi != 0 ? dpi : kLogicalDpi;
    }

    // Made from the picture SetIconFrom named, once; the picture is one of this window's
    // elements, which live as long as the window.
    void ApplyIcons() {
        const Win32Picture* picture = std::exchange(iconSource_, nullptr);
        if (!picture || !window_) return;
        bigIcon_ = IconFrom(picture->Source(), GetSystemMetrics(SM_CXICON));
        smallIcon_ = IconFrom(picture->Source(), GetSystemMetrics(SM_CXSMICON));
        SendMessageW(window_.get(), WM_SETICON, ICON_BIG, LPARAM(bigIcon_.get()));
        SendMessageW(window_.get(), WM_SETICON, ICON_SMALL, LPARAM(smallIcon_.get()));
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Win32SplashWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self) {
            // Whatever an element's handler throws ends here: nothing may unwind through the
            // system's frames that called this procedure.
            try {
                if (const std::optional<LRESULT> handled = self->Handle(message, wParam, lParam)) {
                    return *handled;
                }
            } catch (...) {
                return 0;
            }
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    std::optional<LRESULT> Handle(UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_ERASEBKGND:
                return 1;  // every pixel is painted, from one bitmap
            case WM_PAINT:
                Paint();
                return 0;
            case kAfterFirstPaint:
                ApplyIcons();
                return 0;
            case WM_PRINTCLIENT:
                PaintInto(reinterpret_cast<HDC>(wParam));
                return 0;
            case WM_LBUTTONDOWN:
                return Pressed(ui::MouseButton::Left, lParam);
            case WM_RBUTTONDOWN:
                return Pressed(ui::MouseButton::Right, lParam);
            case WM_MBUTTONDOWN:
                return Pressed(ui::MouseButton::Middle, lParam);
            case WM_XBUTTONDOWN:
                Pressed(ui::MouseButton::Other, lParam);
                return TRUE;
            case WM_MOUSEMOVE:
                return Dragged(wParam, lParam);
            case WM_LBUTTONUP:
            case WM_CAPTURECHANGED:
                if (drag_) {
                    drag_.reset();
                    if (message == WM_LBUTTONUP) ReleaseCapture();
                }
                return 0;
            case WM_SETCURSOR:
                if (LOWORD(lParam) != HTCLIENT) return std::nullopt;
                SetCursor(LoadCursorW(nullptr, CursorUnderMouse() == ui::Cursor::PointingHand
                                                   ? IDC_HAND
                                                   : IDC_ARROW));
                return TRUE;
            case WM_DPICHANGED: {
                dpi_ = HIWORD(wParam);
                const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
                SetWindowPos(window_.get(), nullptr, suggested->left, suggested->top,
                             suggested->right - suggested->left, suggested->bottom - suggested->top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
                ApplySize();
                Repaint();
                return 0;
            }
            default:
                return std::nullopt;
        }
    }

    Host& AsHost() { return *this; }

    // Host
    void Repaint() override {
        if (window_) InvalidateRect(window_.get(), nullptr, FALSE);
    }
    unsigned Dpi() const override { return dpi_; }
    const std::wstring& FaceFor(const std::wstring& family) override {
        // Every label asks, and each answer costs GDI a font match or two.
        auto found = faces_.find(family);
        if (found == faces_.end()) {
            found = faces_.emplace(family, win::FaceFor(family, FaceAvailable)).first;
        }
        return found->second;
    }
    void BeginManualDrag(POINT pressInClient) override {
        if (!window_) return;
        // Where the press lies relative to the window's corner: the corner then follows the
        // mouse at that distance.
        drag_ = pressInClient;
        SetCapture(window_.get());
    }

    void ApplySize() {
        if (!window_) return;
        SetWindowPos(window_.get(), nullptr, 0, 0, ToDevice(width_, dpi_), ToDevice(height_, dpi_),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void Paint() {
        PAINTSTRUCT paint = {};
        const HDC target = BeginPaint(window_.get(), &paint);
        if (!target) return;
        PaintInto(target);
        EndPaint(window_.get(), &paint);
        if (IsWindowVisible(window_.get())) exposed_ = true;
        if (!painted_) {
            painted_ = true;
            // Served by the loop once this paint is over, before the fade's first step.
            PostMessageW(window_.get(), kAfterFirstPaint, 0, 0);
        }
    }

    // The whole client area at once from an off-screen bitmap, so that no element is ever seen
    // half drawn.
    void PaintInto(HDC target) {
        RECT client = {};
        GetClientRect(window_.get(), &client);
        const int width = client.right - client.left;
        const int height = client.bottom - client.top;
        if (width <= 0 || height <= 0) return;
        const MemoryDc dc(CreateCompatibleDC(target));
        if (!dc) return;
        const Dib dib = CreateDib(target, width, height);
        if (!dib.bitmap) return;
        const Selection selected(dc.get(), dib.bitmap.get());
        std::fill_n(dib.pixels.data, std::size_t(width) * height, ToPixel(face_));
        Canvas canvas{dc.get(), dib.pixels, dpi_};
        for (const auto& element : drawn_) {
            const HitTarget shown = element->Target();
            // One parked outside the client area (the second status line) has nothing to draw.
            const ui::Rect box = ToDevice(shown.box, dpi_);
            const bool inside =
                box.x < width && box.y < height && box.x + box.width > 0 && box.y + box.height > 0;
            if (shown.visible && inside) element->Paint(canvas);
        }
        GdiFlush();
        BitBlt(target, 0, 0, width, height, dc.get(), 0, 0, SRCCOPY);
    }

    std::vector<HitTarget> Targets() const {
        std::vector<HitTarget> targets;
        targets.reserve(drawn_.size());
        for (const auto& element : drawn_) targets.push_back(element->Target());
        return targets;
    }

    ui::Point LogicalPoint(LPARAM lParam) const {
        return {ToLogical(GET_X_LPARAM(lParam), dpi_), ToLogical(GET_Y_LPARAM(lParam), dpi_)};
    }

    LRESULT Pressed(ui::MouseButton button, LPARAM lParam) {
        const ui::Point at = LogicalPoint(lParam);
        // Only the topmost element hears the press; the ones below it do not.
        if (const auto index = TopmostAt(Targets(), at)) {
            Drawn& element = *drawn_[*index];
            const ui::Rect box = element.Target().box;
            element.Press(button, {at.x - box.x, at.y - box.y});
        }
        return 0;
    }

    LRESULT Dragged(WPARAM wParam, LPARAM lParam) {
        if (!drag_) return 0;
        if (!(wParam & MK_LBUTTON)) {
            drag_.reset();
            ReleaseCapture();
            return 0;
        }
        POINT cursor = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(window_.get(), &cursor);
        SetWindowPos(window_.get(), nullptr, cursor.x - drag_->x, cursor.y - drag_->y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }

    ui::Cursor CursorUnderMouse() const {
        POINT cursor = {};
        if (!GetCursorPos(&cursor) || !ScreenToClient(window_.get(), &cursor)) {
            return ui::Cursor::Arrow;
        }
        const auto index =
            TopmostAt(Targets(), {ToLogical(cursor.x, dpi_), ToLogical(cursor.y, dpi_)});
        return index ? drawn_[*index]->CursorShape() : ui::Cursor::Arrow;
    }

    template <typename Element>
    Element& Keep(std::unique_ptr<Element> element) {
        Element& kept = *element;
        drawn_.push_back(std::move(element));
        Repaint();
        return kept;
    }

    PictureSource pictures_;
    int width_ = 340;
    int height_ = 410;
    ui::Color face_{240, 240, 240};
    unsigned dpi_ = kLogicalDpi;
    BYTE opacity_ = 255;
    bool exposed_ = false;
    bool painted_ = false;
    const Win32Picture* iconSource_ = nullptr;    // until the icons are made from it
    std::map<std::wstring, std::wstring> faces_;  // by family, as FaceFor found them
    std::optional<POINT> drag_;  // the press within the window while a manual drag lasts
    std::vector<std::unique_ptr<Drawn>> drawn_;
    IconHandle bigIcon_;
    IconHandle smallIcon_;
    WindowHandle window_;  // last: it goes first, while the elements it draws still exist
};

}  // namespace

void RequestPerMonitorDpiAwareness() {
    static const bool requested = [] {
        using SetAwareness = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
        const HMODULE user32 = GetModuleHandleW(L"user32.dll");
        const auto set = user32 ? reinterpret_cast<SetAwareness>(reinterpret_cast<void*>(
                                      GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                                : nullptr;
        return set != nullptr && set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    }();
    (void)requested;
}

std::unique_ptr<ui::SplashWindow> CreateSplashWindow(PictureSource pictures) {
    return std::make_unique<Win32SplashWindow>(std::move(pictures));
}

HWND WindowHandleOf(const ui::SplashWindow& window) {
    return dynamic_cast<const Win32SplashWindow&>(window).Handle();
}

}  // namespace qv::win
