// The Win32 splash window: its arithmetic by table, and the real window on a display of its
// own (ctest runs this test under Xvfb), driven by the messages the system would send it.

#include "platform/windows/splash_window_windows.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/window_fonts.h"
#include "platform/windows/window_layout.h"
#include "platform/windows/window_pixels.h"
#include "platform/windows/window_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using qv::ui::MouseButton;
using qv::ui::Point;
using qv::ui::Rect;
using qv::win::Pixels;

// The span points straight into the vector inside `pixels`, so that object must outlive it and
// keep its size while something draws through it. It takes a non-const reference because the
// drawing calls write their result back through the span.
qv::win::PixelSpan SpanOf(Pixels& pixels) {
    return {pixels.argb.data(), pixels.width, pixels.height};
}

// --- The arithmetic ---

TEST(SplashWindowArithmetic, LogicalPixelsScaleWithTheDpi) {
    struct Case {
        int logical;
        unsigned dpi;
        int device;
    };
    // Halves round upwards, towards plus infinity, on both sides of zero. At 144 DPI the factor is
    // 1.5, so 17 gives 25.5 and then 26, while -1 gives -1.5 and then -1, and -3 gives -4.5 and
    // then -4. Rounding away from zero would fail the negative rows.
    const Case cases[] = {
        {340, 96, 340},    {340, 144, 510}, {340, 192, 680}, {410, 144, 615},
        {410, 192, 820},   {17, 144, 26},   {1, 144, 2},     {0, 192, 0},
        {-100, 144, -150}, {-1, 144, -1},   {-3, 144, -4},   {11, 120, 14},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv::win::ToDevice(c.logical, c.dpi), c.device) << c.logical << " at " << c.dpi;
    }
    // The way back rounds down instead: device 25 at 144 DPI is 16.67 and gives 16, and -1 is
    // -0.67 and gives -1. The rows still name the logical value first, though here it is the
    // result and the device value is the input.
    const Case back[] = {
        {340, 144, 510}, {16, 144, 25}, {339, 192, 679}, {-1, 144, -1}, {-2, 192, -3}, {7, 96, 7},
    };
    for (const Case& c : back) {
        EXPECT_EQ(qv::win::ToLogical(c.device, c.dpi), c.logical) << c.device << " at " << c.dpi;
    }
}

// A box is scaled by rounding its left and right edges, and its top and bottom ones, and taking
// the differences as its size. At 144 DPI the box from 95 to 245 becomes 142.5 to 367.5, rounded
// to 143 and 368, hence x 143 and width 225.
TEST(SplashWindowArithmetic, BoxesScaleByTheirEdgesAndMapBack) {
    struct Case {
        Rect logical;
        unsigned dpi;
        Rect device;
    };
    const Case cases[] = {
        {{95, 304, 150, 17}, 96, {95, 304, 150, 17}},
        {{95, 304, 150, 17}, 144, {143, 456, 225, 26}},
        {{95, 304, 150, 17}, 192, {190, 608, 300, 34}},
        {{137, 119, 66, 74}, 144, {206, 179, 99, 111}},
        {{0, -100, 340, 19}, 144, {0, -150, 510, 29}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(qv::win::ToDevice(c.logical, c.dpi), c.device);
        // Every device pixel of the scaled box falls back into the logical box.
        for (int x = c.device.x; x < c.device.x + c.device.width; ++x) {
            // This holds because edges round up at a half and device pixels round down on the way
            // back. At 144 DPI the box covers device columns 143 to 367, which map to 95 and 244,
            // the first and last logical columns. The row stays at the logical top, so just the
            // horizontal direction is walked.
            EXPECT_TRUE(qv::win::Contains(c.logical, {qv::win::ToLogical(x, c.dpi), c.logical.y}));
        }
    }
    // Boxes that touch stay touching, whatever the rounding.
    for (const unsigned dpi : {96U, 120U, 144U, 168U, 192U}) {
        // Both boxes share the logical edge 17, which rounds to one device value. At 144 DPI it
        // becomes 26, so the left box is 26 wide and the right one starts at 26 but is 25 wide, as
        // its far edge 34 becomes 51. Rounding widths separately could open a gap or an overlap.
        const Rect left = qv::win::ToDevice(Rect{0, 0, 17, 5}, dpi);
        const Rect right = qv::win::ToDevice(Rect{17, 0, 17, 5}, dpi);
        EXPECT_EQ(left.x + left.width, right.x) << dpi;
    }
}

// The answer is an index into the stack, where a later entry lies above an earlier one and hidden
// entries are passed over. The point (220, 95) is inside both the hidden label at index 3 and the
// title at index 2, so the title gets it.
TEST(SplashWindowArithmetic, APressGoesToTheTopmostVisibleElement) {
    // The splash's own stack: background, logo, title, a hidden label over the title, status.
    const std::vector<qv::win::HitTarget> stack = {
        {{0, 0, 340, 410}, true},   {{137, 119, 66, 74}, true}, {{0, 68, 340, 29}, true},
        {{213, 93, 44, 13}, false}, {{0, 279, 340, 19}, true},
    };
    struct Case {
        const char* name;
        Point at;
        std::optional<std::size_t> hit;
    };
    // Boxes include their left and top edges and exclude the right and bottom ones: in a window
    // 340 by 410 the point (339, 409) still hits the background, while x 340 hits nothing.
    const Case cases[] = {
        {"background alone", {5, 5}, 0},
        {"logo over background", {150, 130}, 1},
        {"title over background", {150, 70}, 2},
        {"hidden label lets the title have it", {220, 95}, 2},
        {"status line", {10, 290}, 4},
        {"last pixel of the window", {339, 409}, 0},
        {"right of the window", {340, 0}, std::nullopt},
        {"left of the window", {-1, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv::win::TopmostAt(stack, c.at), c.hit) << c.name;
    }
    // With no elements there is no index to return, so the result is empty rather than 0, which
    // would name the first element.
    EXPECT_EQ(qv::win::TopmostAt({}, {0, 0}), std::nullopt);
}

// The free area's own origin is added to half of the space left over. For the area starting at x
// -1280 and 1280 wide, a window of 340 leaves 940, so x is -1280 + 470 = -810. Leaving out the
// origin would put the window on the wrong monitor or under a docked bar.
TEST(SplashWindowArithmetic, CentredInTheFreeArea) {
    EXPECT_EQ(qv::win::CentredIn({0, 0, 1024, 768}, 340, 410), (Point{342, 179}));
    EXPECT_EQ(qv::win::CentredIn({0, 40, 1920, 1000}, 680, 820), (Point{620, 130}));
    EXPECT_EQ(qv::win::CentredIn({-1280, 0, 1280, 984}, 340, 410), (Point{-810, 287}));
}

TEST(SplashWindowArithmetic, TheBarFillsItsShareOfTheRange) {
    struct Case {
        int minimum, maximum, value;
        double fraction;
    };
    // The share is counted from the minimum, so 15 in 10..20 is 0.5, and it is held between 0 and
    // 1: -1, the value of a reset bar, gives 0 and 250 of 100 gives 1. The empty range 0..0 must
    // give 0 instead of dividing by zero.
    const Case cases[] = {
        {0, 100, -1, 0.0},    {0, 100, 0, 0.0},  {0, 100, 50, 0.5}, {0, 100, 100, 1.0},
        {0, 1000, 620, 0.62}, {10, 20, 15, 0.5}, {0, 0, 0, 0.0},    {0, 100, 250, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(qv::win::FilledFraction(c.minimum, c.maximum, c.value), c.fraction)
            << c.minimum << ".." << c.maximum << " at " << c.value;
    }
}

// --- The pictures' pixels ---

std::string PixelResource(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                          const std::vector<std::uint32_t>& pixels) {
    // The picture format is a 16-byte header, made of the four letters and three 32-bit fields
    // with the lowest byte first, followed by four bytes for each pixel. The pixel list is not
    // checked against width and height here, so that the tests can build pictures whose sizes
    // disagree.
    std::string bytes = "QVPX";
    for (const std::uint32_t field : {width, height, format}) {
        for (int shift = 0; shift < 32; shift += 8) bytes += char((field >> shift) & 0xFF);
    }
    bytes.append(reinterpret_cast<const char*>(pixels.data()), pixels.size() * 4);
    return bytes;
}

TEST(SplashWindowPixels, ReadsOnlyWholePicturesOfTheProgramsForm) {
    // The two pixels have alpha 0x00 and 0x80, so neither is opaque as stored. Format 4 must force
    // both to 0xFF and report the picture as opaque, while format 6 must hand back the same values
    // untouched.
    const std::vector<std::uint32_t> two = {0x00112233, 0x80402010};
    const Pixels opaque = qv::win::PixelsFromResource(PixelResource(2, 1, 4, two));
    ASSERT_FALSE(opaque.empty());
    EXPECT_TRUE(opaque.opaque);
    // The unused byte of an opaque picture is made opaque, whatever the file held.
    EXPECT_EQ(opaque.argb, (std::vector<std::uint32_t>{0xFF112233, 0xFF402010}));
    const Pixels seeThrough = qv::win::PixelsFromResource(PixelResource(1, 2, 6, two));
    EXPECT_FALSE(seeThrough.opaque);
    EXPECT_EQ(seeThrough.width, 1);
    EXPECT_EQ(seeThrough.height, 2);
    EXPECT_EQ(seeThrough.argb, two);

    std::string badMagic = PixelResource(2, 1, 4, two);
    badMagic[0] = 'X';
    // Each entry has one flaw or more that must lead to an empty picture. The picture without
    // width carries no pixel data, so its length is consistent and the width itself has to be
    // refused. In the last entry 0x40000000 squared is 2^60, which wraps to 0 in 32 bits, so a
    // size check done in that width could be fooled.
    const std::string cases[] = {
        "",
        "QVPX",
        badMagic,
        PixelResource(2, 1, 5, two),                    // another pixel format
        PixelResource(0, 1, 4, {}),                     // no width
        PixelResource(1U << 15, 1, 4, two),             // absurd size
        PixelResource(2, 1, 4, two) + "x",              // a byte too many
        PixelResource(2, 1, 4, two).substr(0, 16 + 7),  // a byte short
        PixelResource(0x40000000, 0x40000000, 4, two),  // overflowing size
    };
    for (const std::string& bytes : cases) {
        EXPECT_TRUE(qv::win::PixelsFromResource(bytes).empty()) << bytes.size() << " bytes";
    }
}

TEST(SplashWindowPixels, ComposesInsideTheClipOnly) {
    // Colours are stored already multiplied by alpha: half see-through white is 0x80 in all four
    // bytes. Over black that yields 0x80 per colour and full alpha, hence 0xFF808080. Multiplying
    // by alpha again while drawing would give about 0x40 instead.
    const Pixels halfWhite{2, 1, false, {0x80808080, 0x80808080}};
    const Pixels red{2, 1, true, {0xFFFF0000, 0xFFFF0000}};
    struct Case {
        const char* name;
        const Pixels* picture;
        Point at;
        Rect clip;
        std::vector<std::uint32_t> expected;
    };
    // Drawing is limited by the clip and by the canvas together. In the last row the clip is 8
    // wide but the canvas 4, so a picture at x 4 passes the clip and must still write nothing, or
    // it would run past the vector. A picture at x -1 shows its second pixel in column 0.
    const Case cases[] = {
        {"half see-through over black",
         &halfWhite,
         {1, 0},
         {0, 0, 4, 1},
         {0xFF000000, 0xFF808080, 0xFF808080, 0xFF000000}},
        {"clipped on the right",
         &red,
         {1, 0},
         {0, 0, 2, 1},
         {0xFF000000, 0xFFFF0000, 0xFF000000, 0xFF000000}},
        {"partly left of the canvas",
         &red,
         {-1, 0},
         {0, 0, 4, 1},
         {0xFFFF0000, 0xFF000000, 0xFF000000, 0xFF000000}},
        {"outside the canvas",
         &red,
         {4, 0},
         {0, 0, 8, 1},
         {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    };
    for (const Case& c : cases) {
        // A new black canvas for each case keeps what one case drew out of the next one's result.
        Pixels canvas{4, 1, true, std::vector<std::uint32_t>(4, 0xFF000000)};
        qv::win::DrawPixels(SpanOf(canvas), *c.picture, c.at, c.clip);
        EXPECT_EQ(canvas.argb, c.expected) << c.name;
    }
}

// Pixels are 0xAARRGGBB, so a shift of 16 gives red, 8 gives green and 0 gives blue. The mask also
// drops the alpha byte that remains above the wanted channel.
int Channel(std::uint32_t pixel, int shift) {
    return int((pixel >> shift) & 0xFF);
}

// A flat colour must come out exactly the same, which catches blending weights that do not add up
// to one or edges mixed with something outside the picture. On the ramp from black to white the
// end pixels stay exact and red may not fall from left to right.
TEST(SplashWindowPixels, ResizingKeepsColoursAndOrder) {
    const Pixels flat{3, 3, true, std::vector<std::uint32_t>(9, 0xFF336699)};
    const Pixels twice = qv::win::Resized(flat, 6, 6);
    EXPECT_EQ(twice.width, 6);
    EXPECT_EQ(twice.argb, std::vector<std::uint32_t>(36, 0xFF336699));
    const Pixels ramp{2, 1, true, {0xFF000000, 0xFFFFFFFF}};
    const Pixels wide = qv::win::Resized(ramp, 8, 1);
    EXPECT_EQ(wide.argb.front(), 0xFF000000U);
    EXPECT_EQ(wide.argb.back(), 0xFFFFFFFFU);
    for (std::size_t i = 1; i < wide.argb.size(); ++i) {
        EXPECT_GE(Channel(wide.argb[i], 16), Channel(wide.argb[i - 1], 16)) << i;
    }
    // Resizing to the same size returns the pixels unchanged, and a width of zero gives an empty
    // picture instead of an error.
    EXPECT_EQ(qv::win::Resized(ramp, 2, 1).argb, ramp.argb);
    EXPECT_TRUE(qv::win::Resized(ramp, 0, 1).empty());
}

TEST(SplashWindowPixels, TheBarHasABorderATroughAndAGradientChunk) {
    const std::uint32_t grey = 0xFF808080;
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        // The canvas is four pixels larger each way than the bar, which leaves a grey margin of
        // two pixels around it. Painting outside the given box then shows up as a changed margin
        // pixel instead of a write beyond the buffer.
        const int w = int(150 * scale), h = int(17 * scale);
        Pixels canvas{w + 4, h + 4, true,
                      std::vector<std::uint32_t>(std::size_t(w + 4) * (h + 4), grey)};
        // Coordinates are relative to the bar's top left corner, past the margin, so x may go down
        // to -2. That is how at(-1, h / 2) can look at the pixel just left of the bar.
        const auto at = [&](int x, int y) {
            return canvas.argb[std::size_t(y + 2) * canvas.width + x + 2];
        };
        qv::win::PaintProgressBar(SpanOf(canvas), {2, 2, w, h}, 0.5, scale);
        EXPECT_EQ(at(w / 2, 0), 0xFF3A4A66U) << "the top border";
        // The last row of the border depends on the scale: row 0 at scale 1 and row 1 at scale 2.
        // A border that stayed one device pixel thick would fail at scale 2.
        EXPECT_EQ(at(w / 2, int(scale) - 1), 0xFF3A4A66U)
            << "a border as thick as one logical pixel";
        EXPECT_EQ(at(-1, h / 2), grey) << "nothing left of the bar";
        EXPECT_EQ(at(0, 0), grey) << "a round corner leaves the corner pixel alone";
        // At a fraction of 0.5 the chunk ends near half the width, so a quarter of the way lies
        // within it and three quarters within the trough. With w = 150 those are columns 37 and
        // 112.
        const std::uint32_t chunk = at(w / 4, h / 2);
        EXPECT_GT(Channel(chunk, 0), Channel(chunk, 16)) << "the chunk is blue";
        // Green is compared just inside the border at both ends of the chunk: rows 2 and 14 at
        // scale 1, rows 3 and 30 at scale 2. Measuring in border thicknesses keeps both samples
        // clear of the border itself.
        EXPECT_GT(Channel(at(w / 4, int(scale) + 1), 8), Channel(at(w / 4, h - int(scale) - 2), 8))
            << "lighter at the top than at the bottom";
        const std::uint32_t trough = at(3 * w / 4, h / 2);
        for (const int shift : {0, 8, 16})
            EXPECT_LT(Channel(trough, shift), 0x40) << "a dark trough";
    }
    Pixels empty{20, 10, true, std::vector<std::uint32_t>(200, grey)};
    qv::win::PaintProgressBar(SpanOf(empty), {0, 0, 20, 10}, 0.0, 1.0);
    // Both samples are in row 5, at columns 3 and 16 of a bar 20 wide. Equal colours near the two
    // ends mean that no chunk was started on the left.
    EXPECT_EQ(empty.argb[5 * 20 + 3], empty.argb[5 * 20 + 16]) << "no chunk at nothing done";
}

// A face is replaced when three things hold: it is Calibri in any letter case, it is missing, and
// Carlito is there. With neither font present the name stays Calibri, and Segoe UI is kept even
// though it is missing, which leaves the choice to the system.
TEST(SplashWindowFonts, CalibriFallsBackToCarlitoOnlyWhereMissing) {
    struct Case {
        const wchar_t* family;
        std::set<std::wstring> available;
        const wchar_t* face;
    };
    const Case cases[] = {
        {L"Calibri", {L"Carlito"}, L"Carlito"},
        {L"Calibri", {L"Calibri", L"Carlito"}, L"Calibri"},
        {L"Calibri", {}, L"Calibri"},
        {L"calibri", {L"Carlito"}, L"Carlito"},
        {L"Segoe UI", {L"Carlito"}, L"Segoe UI"},
    };
    for (const Case& c : cases) {
        // Availability is passed in as a function, so the table gives the same results whatever
        // fonts the machine has. The two checks after the loop do ask the real system, using a
        // face name and font data that cannot be valid.
        const auto available = [&](std::wstring_view face) {
            return c.available.count(std::wstring(face)) > 0;
        };
        EXPECT_EQ(qv::win::FaceFor(c.family, available), c.face) << qv::win::FromWide(c.family);
    }
    EXPECT_FALSE(qv::win::FaceAvailable(L"No Such Face Anywhere"));
    EXPECT_FALSE(qv::win::AddPrivateFonts("not a font"));
}

// Each run holds its start, its length and whether it needs the fallback font. Neighbours with the
// same coverage are joined, and the runs follow each other without gaps: three uncovered and then
// three covered positions give {0, 3, true} and {3, 3, false}. Empty text gives no run at all.
TEST(SplashWindowFonts, WhatTheFontLacksComesFromTheFallbackInRuns) {
    using qv::win::TextRun;
    struct Case {
        const char* name;
        std::vector<bool> covered;
        std::vector<TextRun> runs;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"all covered", {true, true, true}, {{0, 3, false}}},
        {"Chinese then dots",
         {false, false, false, true, true, true},
         {{0, 3, true}, {3, 3, false}}},
        {"alternating", {true, false, true}, {{0, 1, false}, {1, 1, true}, {2, 1, false}}},
        {"none covered", {false, false}, {{0, 2, true}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv::win::SplitByCoverage(c.covered), c.runs) << c.name;
    }
}

// --- The real window ---

// Wine gives a desktop of the prefix's first program's display to every later program of
// that prefix; a desktop of this test's own (one per run, so that runs side by side do not
// share one) goes to the display this test was given.
const bool kOwnDesktop = [] {
    // The process id makes the desktop's name differ between test programs running at the same
    // time.
    const std::wstring name = L"qv-splash-window-test-" + std::to_wstring(GetCurrentProcessId());
    const HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    // SetThreadDesktop works for the calling thread and fails once that thread owns a window.
    // Doing it while this constant is initialised, before main, places it ahead of every window
    // the tests create. The result is kept so that SetUp can stop a test on the wrong desktop.
    return desktop != nullptr && SetThreadDesktop(desktop);
}();

// An opaque colour that differs from the white text and the red square, so a single pixel tells
// whether something was drawn over the background.
constexpr std::uint32_t kBackgroundPixel = 0xFF203040;

// Stands in for the program's picture lookup. The background is exactly as large as the window's
// logical size, and an unknown name gives an empty picture, which lets a test add an element that
// has nothing to draw.
Pixels TestPicture(std::string_view name) {
    if (name == "background") {
        return {340, 410, true, std::vector<std::uint32_t>(340 * 410, kBackgroundPixel)};
    }
    if (name == "square") return {20, 20, true, std::vector<std::uint32_t>(400, 0xFFFF0000)};
    return {};
}

// Handles what is queued for this thread and returns as soon as the queue is empty, without
// waiting. Tests that wait for the window to be shown or painted must therefore call it
// repeatedly, with pauses.
void PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The defaulted comparison covers the button and the point, so whole lists of recorded presses can
// be compared at once.
struct Press {
    MouseButton button;
    Point at;
    friend bool operator==(const Press&, const Press&) = default;
};

// Each test gets a new window with its frame set but not yet shown. `dpi` must match the window's
// current DPI, since Send and PaintedAt use it to turn logical points into device pixels; a test
// that changes the window's DPI has to update it too.
class Win32Splash : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(kOwnDesktop);
        window = qv::win::CreateSplashWindow(TestPicture);
        handle = qv::win::WindowHandleOf(*window);
        ASSERT_NE(handle, nullptr);
        window->SetFrame({"QVLauncher", 340, 410, {"Segoe UI", 12}, {240, 240, 240}, {0, 0, 0}});
        dpi = GetDpiForWindow(handle);
    }

    // A press as the system sends it, at a logical point of the client area.
    void Send(UINT message, WPARAM keys, Point logical) {
        // Sending to a window of the same thread calls its procedure directly, so the handlers
        // have run by the time this returns and no message pump is needed. The point is packed
        // with x in the low and y in the high 16 bits.
        SendMessageW(
            handle, message, keys,
            MAKELPARAM(qv::win::ToDevice(logical.x, dpi), qv::win::ToDevice(logical.y, dpi)));
    }

    // The client area as the window paints it, at a logical point.
    std::uint32_t PaintedAt(Point logical) {
        RECT client = {};
        GetClientRect(handle, &client);
        BITMAPINFO info = {};
        // The negative height makes the bitmap top-down, so row y starts at y times the width.
        // With 32 bits per pixel the rows need no padding, which the index calculation further
        // down relies on.
        info.bmiHeader = {
            sizeof(BITMAPINFOHEADER), client.right, -client.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        const HDC screen = GetDC(nullptr);
        const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        const HDC dc = CreateCompatibleDC(screen);
        const HGDIOBJ previous = SelectObject(dc, bitmap);
        // The window is asked to paint itself into the memory bitmap, so the result depends
        // neither on the screen nor on the window's opacity.
        SendMessageW(handle, WM_PRINTCLIENT, WPARAM(dc), PRF_CLIENT);
        // GDI may hold drawing calls back in a batch. They have to be finished before the bits are
        // read directly.
        GdiFlush();
        const int x = qv::win::ToDevice(logical.x, dpi), y = qv::win::ToDevice(logical.y, dpi);
        // GDI drawing does not keep the alpha byte meaningful, so it is set to 0xFF to make the
        // pixel comparable with opaque constants. The pixel must be copied before the bitmap is
        // deleted, because `bits` belongs to the bitmap.
        const std::uint32_t pixel =
            static_cast<const std::uint32_t*>(bits)[y * client.right + x] | 0xFF000000U;
        // The old bitmap goes back first, since a bitmap that is still selected into a device
        // context cannot be deleted properly.
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
        ReleaseDC(nullptr, screen);
        return pixel;
    }

    std::unique_ptr<qv::ui::SplashWindow> window;
    HWND handle = nullptr;
    unsigned dpi = 96;
};

TEST_F(Win32Splash, IsAFramelessLayeredWindowOfTheAskedSize) {
    wchar_t title[64] = {};
    GetWindowTextW(handle, title, 64);
    EXPECT_STREQ(title, L"QVLauncher");
    const LONG_PTR style = GetWindowLongPtrW(handle, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME));
    EXPECT_TRUE(GetWindowLongPtrW(handle, GWL_EXSTYLE) & WS_EX_LAYERED);
    RECT client = {};
    GetClientRect(handle, &client);
    EXPECT_EQ(client.right, qv::win::ToDevice(340, dpi));
    EXPECT_EQ(client.bottom, qv::win::ToDevice(410, dpi));

    window->CentreOnScreen();
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor));
    RECT frame = {};
    GetWindowRect(handle, &frame);
    // Left plus right is twice the centre, which avoids halves. A difference of 1 is allowed
    // because an odd amount of free space cannot be split evenly.
    EXPECT_LE(std::abs((frame.left + frame.right) - (monitor.rcWork.left + monitor.rcWork.right)),
              1);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (monitor.rcWork.top + monitor.rcWork.bottom)),
              1);

    // Opacity is checked at both ends of its range and in between, and must arrive unscaled as the
    // window's alpha byte. The flag check makes sure that this byte is in use.
    for (const int alpha : {0, 5, 128, 255}) {
        window->SetOpacity(alpha);
        BYTE kept = 0;
        DWORD flags = 0;
        ASSERT_TRUE(GetLayeredWindowAttributes(handle, nullptr, &kept, &flags));
        EXPECT_EQ(kept, alpha);
        EXPECT_TRUE(flags & LWA_ALPHA);
    }
    window->RequestRoundCorners();  // refused under Wine, and harmless
}

TEST_F(Win32Splash, ElementsKeepWhatTheyAreGiven) {
    qv::ui::Label& label = window->AddLabel({"status",
                                             "Starting up...",
                                             {0, 279, 340, 19},
                                             {"Calibri", 16},
                                             {255, 255, 255},
                                             qv::ui::HorizontalAlignment::Centre});
    EXPECT_EQ(label.Text(), "Starting up...");
    EXPECT_EQ(label.Geometry(), (Rect{0, 279, 340, 19}));
    EXPECT_TRUE(label.IsVisible());
    // Text outside ASCII must come back byte for byte in UTF-8, whatever form the window keeps it
    // in.
    label.SetText("\xE5\x90\xAF\xE5\x8A\xA8\xE4\xB8\xAD...");
    EXPECT_EQ(label.Text(), "\xE5\x90\xAF\xE5\x8A\xA8\xE4\xB8\xAD...");
    // Moving changes the position and leaves the size as it was. A position outside the window,
    // such as y -100, is kept and not clamped.
    label.Move(0, -100);
    EXPECT_EQ(label.Geometry(), (Rect{0, -100, 340, 19}));
    label.SetGeometry({7, 8, 9, 10});
    EXPECT_EQ(label.Geometry(), (Rect{7, 8, 9, 10}));
    label.SetVisible(false);
    EXPECT_FALSE(label.IsVisible());
    label.SetVisible(true);
    EXPECT_TRUE(label.IsVisible()) << "shown, though the window is not on screen";

    // The lookup has no picture of this name and returns an empty one, yet the element must still
    // exist and keep its geometry.
    qv::ui::Picture& picture = window->AddPicture("logo", {137, 119, 66, 74}, "no such picture");
    EXPECT_EQ(picture.Geometry(), (Rect{137, 119, 66, 74}));
    picture.Move(1, 2);
    EXPECT_EQ(picture.Geometry(), (Rect{1, 2, 66, 74}));
}

TEST_F(Win32Splash, TheBarKeepsItsValueInsideItsRange) {
    qv::ui::ProgressBar& bar = window->AddProgressBar("bar", {95, 304, 150, 17}, 0, 100);
    EXPECT_EQ(bar.Minimum(), 0);
    EXPECT_EQ(bar.Maximum(), 100);
    EXPECT_EQ(bar.Value(), -1) << "a new bar is reset, below its minimum";
    struct Step {
        const char* name;
        int maximum;  // 0: leave the range
        int value;    // -7: set none
        int expected;
    };
    // The steps act on one bar in turn, so each depends on the value left by the one before, and
    // reordering them changes the expected results. Lowering the maximum to 40 while the value is
    // 100 puts the bar back to -1. Setting -1 directly is ignored, because it lies below the
    // minimum.
    const Step steps[] = {
        {"inside", 0, 50, 50},
        {"above the maximum, ignored", 0, 101, 50},
        {"below the minimum, ignored", 0, -1, 50},
        {"the maximum itself", 0, 100, 100},
        {"a smaller range resets the bar", 40, -7, -1},
        {"a larger range keeps the value", 1000, 620, 620},
        {"still inside a larger range", 2000, -7, 620},
    };
    for (const Step& s : steps) {
        if (s.maximum != 0) bar.SetMaximum(s.maximum);
        if (s.value != -7) bar.SetValue(s.value);
        EXPECT_EQ(bar.Value(), s.expected) << s.name;
    }
    EXPECT_EQ(bar.Maximum(), 2000);
    // The comma hides the bar first and then reads its state, so both happen within the one
    // expectation.
    EXPECT_FALSE((bar.SetVisible(false), bar.IsVisible()));
    bar.Show();
    EXPECT_TRUE(bar.IsVisible());
}

TEST_F(Win32Splash, TextWidthGrowsWithTheTextAndTheFont) {
    // Both labels have no text of their own: TextWidth measures the string it is given in the
    // label's font. Each longer string must be wider than the one before, and wider still at size
    // 24 than at 11.
    const qv::ui::Label& small = window->AddLabel({"versionInfo",
                                                   "",
                                                   {233, 394, 101, 13},
                                                   {"Calibri", 11},
                                                   {109, 109, 109},
                                                   qv::ui::HorizontalAlignment::Right,
                                                   qv::ui::Cursor::PointingHand});
    const qv::ui::Label& large = window->AddLabel({"title",
                                                   "",
                                                   {0, 68, 340, 29},
                                                   {"Calibri", 24},
                                                   {255, 255, 255},
                                                   qv::ui::HorizontalAlignment::Centre});
    EXPECT_EQ(small.TextWidth(""), 0);
    int previous = 0;
    for (const char* text : {"v", "v1.0.3", "v10.20.30-long-build"}) {
        const int width = small.TextWidth(text);
        EXPECT_GT(width, previous) << text;
        EXPECT_GT(large.TextWidth(text), width) << text;
        previous = width;
    }
    EXPECT_GT(small.TextWidth("\xE5\x90\xAF\xE5\x8A\xA8\xE4\xB8\xAD"), 0) << "Chinese text";
}

TEST_F(Win32Splash, PaintsItsElementsInTheirOrderOnceShown) {
    window->AddPicture("background", {0, 0, 340, 410}, "background");
    window->AddLabel({"title",
                      "WWWWWWWW",
                      {0, 68, 340, 29},
                      {"Calibri", 24},
                      {255, 255, 255},
                      qv::ui::HorizontalAlignment::Centre});
    // Added last, so on top of the title's middle.
    window->AddPicture("square", {160, 70, 20, 20}, "square");
    qv::ui::Label& hidden = window->AddLabel({"hidden",
                                              "WWWW",
                                              {0, 300, 340, 29},
                                              {"Calibri", 24},
                                              {255, 255, 255},
                                              qv::ui::HorizontalAlignment::Left});
    hidden.SetVisible(false);
    qv::ui::ProgressBar& bar = window->AddProgressBar("bar", {95, 350, 150, 17}, 0, 100);
    bar.SetValue(50);
    bar.SetVisible(false);

    EXPECT_FALSE(window->IsExposed());
    window->SetOpacity(0);  // exposed even while fully see-through, as at the fade's start
    window->Show();
    // Exposure arrives through messages, so the loop pumps and sleeps for up to 200 rounds of 10
    // ms, about two seconds, and ends early once the window is exposed. The check after it reports
    // a timeout.
    for (int i = 0; i < 200 && !window->IsExposed(); ++i) {
        PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(window->IsExposed());

    EXPECT_EQ(PaintedAt({5, 5}), kBackgroundPixel);
    EXPECT_EQ(PaintedAt({165, 75}), 0xFFFF0000U) << "the later picture covers the title";
    bool titleDrawn = false;
    // Which pixels the glyphs touch depends on the font, so the middle of the title is searched
    // until one differs from the background. The red square, at x 160 to 179 and y below 90, is
    // left out, as it would otherwise pass for text.
    for (int x = 100; x < 240 && !titleDrawn; ++x) {
        for (int y = 70; y < 95 && !titleDrawn; ++y)
            titleDrawn = PaintedAt({x, y}) != kBackgroundPixel && !(x >= 160 && x < 180 && y < 90);
    }
    EXPECT_TRUE(titleDrawn);
    for (int x = 0; x < 100; x += 3) EXPECT_EQ(PaintedAt({x, 310}), kBackgroundPixel) << "hidden";
    // The point lies in the left half of the bar, which spans x 95 to 244 and is set to 50 of 100.
    // Hidden, it must leave the background there; after Show the same point must change.
    EXPECT_EQ(PaintedAt({110, 358}), kBackgroundPixel) << "a hidden bar";
    bar.Show();
    EXPECT_NE(PaintedAt({110, 358}), kBackgroundPixel) << "the bar once shown";
}

TEST_F(Win32Splash, TakesItsIconsFromAPictureOnceItHasPainted) {
    // Asks the window for its icon the way the system does. The answer is 0 as long as none has
    // been set.
    const auto icon = [this](WPARAM size) { return SendMessageW(handle, WM_GETICON, size, 0); };
    const qv::ui::Picture& square = window->AddPicture("square", {0, 0, 20, 20}, "square");
    // The icon is requested before the window has painted, so it may arrive later. The loop below
    // pumps until both sizes are there or about two seconds have passed.
    window->SetIconFrom(square);
    window->Show();
    for (int i = 0; i < 200 && !(icon(ICON_BIG) && icon(ICON_SMALL)); ++i) {
        PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(icon(ICON_BIG), 0);
    EXPECT_NE(icon(ICON_SMALL), 0);

    // Once painted, a new picture gives new icons at once.
    const LRESULT before = icon(ICON_BIG);
    const qv::ui::Picture& background =
        window->AddPicture("background", {0, 0, 340, 410}, "background");
    // No messages are pumped between this call and the checks, so the new icon has to be set
    // within the call itself. A different handle shows that the old icon was replaced.
    window->SetIconFrom(background);
    EXPECT_NE(icon(ICON_BIG), 0);
    EXPECT_NE(icon(ICON_BIG), before);
}

TEST_F(Win32Splash, PressesReachTheTopmostPictureWithinIt) {
    // The handlers keep references to these two lists, so no press may reach the pictures after
    // the test body has ended.
    std::vector<Press> background, square;
    qv::ui::Picture& back = window->AddPicture("background", {0, 0, 340, 410}, "background");
    back.OnPress([&](MouseButton button, Point at) { background.push_back({button, at}); });
    window->AddLabel({"title",
                      "Quorvane Launcher",
                      {0, 68, 340, 29},
                      {"Calibri", 24},
                      {255, 255, 255},
                      qv::ui::HorizontalAlignment::Centre});
    qv::ui::Picture& top = window->AddPicture("square", {137, 119, 66, 74}, "square");
    top.OnPress([&](MouseButton button, Point at) { square.push_back({button, at}); });
    qv::ui::Label& hidden = window->AddLabel({"hidden",
                                              "x",
                                              {0, 300, 340, 29},
                                              {"Calibri", 24},
                                              {0, 0, 0},
                                              qv::ui::HorizontalAlignment::Left});
    hidden.SetVisible(false);

    struct Case {
        const char* name;
        UINT message;
        WPARAM keys;
        Point at;
        std::vector<Press> background;
        std::vector<Press> square;
    };
    // A handler gets the point relative to its own picture: (142, 125) on the square at (137, 119)
    // arrives as (5, 6). A visible label takes the press and passes it to nobody, even though the
    // background below has a handler, while a hidden label lets it through.
    const Case cases[] = {
        {"left on the background",
         WM_LBUTTONDOWN,
         MK_LBUTTON,
         {50, 60},
         {{MouseButton::Left, {50, 60}}},
         {}},
        {"right on the background",
         WM_RBUTTONDOWN,
         MK_RBUTTON,
         {3, 400},
         {{MouseButton::Right, {3, 400}}},
         {}},
        {"middle on the background",
         WM_MBUTTONDOWN,
         MK_MBUTTON,
         {339, 0},
         {{MouseButton::Middle, {339, 0}}},
         {}},
        {"another button",
         WM_XBUTTONDOWN,
         MAKEWPARAM(MK_XBUTTON1, XBUTTON1),
         {9, 9},
         {{MouseButton::Other, {9, 9}}},
         {}},
        {"on the picture above",
         WM_LBUTTONDOWN,
         MK_LBUTTON,
         {142, 125},
         {},
         {{MouseButton::Left, {5, 6}}}},
        {"on a label above", WM_LBUTTONDOWN, MK_LBUTTON, {20, 70}, {}, {}},
        {"through a hidden label",
         WM_LBUTTONDOWN,
         MK_LBUTTON,
         {20, 310},
         {{MouseButton::Left, {20, 310}}},
         {}},
    };
    for (const Case& c : cases) {
        background.clear();
        square.clear();
        Send(c.message, c.keys, c.at);
        EXPECT_EQ(background, c.background) << c.name;
        EXPECT_EQ(square, c.square) << c.name;
    }

    // Replaces the recording handler with one that throws. An exception must not travel through
    // the system's message dispatch, so the test passes when Send simply returns.
    back.OnPress([](MouseButton, Point) { throw std::runtime_error("from a handler"); });
    Send(WM_LBUTTONDOWN, MK_LBUTTON, {5, 5});  // ends in the window procedure, not here
}

TEST_F(Win32Splash, FollowsItsMonitorsDpiInLogicalPixels) {
    std::vector<Press> presses;
    qv::ui::Picture& background = window->AddPicture("background", {0, 0, 340, 410}, "background");
    background.OnPress([&](MouseButton button, Point at) { presses.push_back({button, at}); });
    const qv::ui::Label& label = window->AddLabel({"versionInfo",
                                                   "v10.20.30-long-build",
                                                   {233, 394, 101, 13},
                                                   {"Calibri", 11},
                                                   {109, 109, 109},
                                                   qv::ui::HorizontalAlignment::Right});
    const int logicalWidth = label.TextWidth(label.Text());
    // The last round goes back to 96, so shrinking is covered as well as growing.
    for (const unsigned next : {144U, 192U, 96U}) {
        SCOPED_TRACE(next);
        // As the system moves the window onto a monitor of another DPI.
        RECT suggested = {200, 100, 200 + qv::win::ToDevice(340, next),
                          100 + qv::win::ToDevice(410, next)};
        // The message carries the new DPI in both halves of WPARAM and the suggested window
        // rectangle in LPARAM. The window is expected to take on that rectangle's size, which the
        // client area checks confirm.
        SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(next, next), LPARAM(&suggested));
        // Updated by hand, because Send scales its points with this member. With the old value the
        // press at (50, 60) would land on, and be reported as, another logical point.
        dpi = next;
        RECT client = {};
        GetClientRect(handle, &client);
        EXPECT_EQ(client.right, qv::win::ToDevice(340, next));
        EXPECT_EQ(client.bottom, qv::win::ToDevice(410, next));
        // The font grows with the DPI, so the text keeps its logical width, but for what the
        // hinting of a small font at 96 DPI adds.
        EXPECT_NEAR(label.TextWidth(label.Text()), logicalWidth, logicalWidth / 20 + 1);
        EXPECT_EQ(label.Geometry(), (Rect{233, 394, 101, 13})) << "geometry stays logical";
        presses.clear();
        Send(WM_LBUTTONDOWN, MK_LBUTTON, {50, 60});
        EXPECT_EQ(presses, (std::vector<Press>{{MouseButton::Left, {50, 60}}}));
    }
}

TEST_F(Win32Splash, AManualDragMovesTheWindowUntilRelease) {
    qv::ui::Picture& background = window->AddPicture("background", {0, 0, 340, 410}, "background");
    background.OnPress([&](MouseButton button, Point at) {
        if (button != MouseButton::Left) return;
        // No button is held in this test: the system's move loop is refused.
        if (!window->StartSystemMove()) background.BeginManualDrag(at);
    });
    window->Show();
    PumpMessages();
    // Gives the drag a known starting corner. The zero size is ignored because of SWP_NOSIZE.
    SetWindowPos(handle, nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    const auto corner = [&] {
        RECT frame = {};
        GetWindowRect(handle, &frame);
        return Point{frame.left, frame.top};
    };
    Send(WM_LBUTTONDOWN, MK_LBUTTON, {10, 10});
    // The pointer goes from (10, 10) to (60, 40), that is 50 right and 30 down in logical pixels,
    // so at 96 DPI the corner moves from (100, 100) to (150, 130).
    Send(WM_MOUSEMOVE, MK_LBUTTON, {60, 40});
    EXPECT_EQ(corner(),
              (Point{100 + qv::win::ToDevice(50, dpi), 100 + qv::win::ToDevice(30, dpi)}));
    Send(WM_LBUTTONUP, 0, {60, 40});
    const Point released = corner();
    Send(WM_MOUSEMOVE, 0, {0, 0});
    EXPECT_EQ(corner(), released) << "no drag after the release";
    Send(WM_RBUTTONDOWN, MK_RBUTTON, {10, 10});
    // The move claims that the left button is down, so the window would follow if a drag were
    // active. It stays put because the handler returned early on the right press and began none.
    Send(WM_MOUSEMOVE, MK_LBUTTON, {60, 40});
    EXPECT_EQ(corner(), released) << "a right press starts none";
}

}  // namespace
