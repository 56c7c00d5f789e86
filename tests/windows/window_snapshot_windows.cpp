// Shows the splash window as the launcher lays it out, with the real pictures and font, while
// a file downloads (or, with --starting, right after creation), waits until it has been
// painted, and writes what it shows to a 32-bit BMP: for looking at it on Windows and under
// Wine at any DPI. The launcher's own form cannot be linked here yet, so its layout is
// repeated below (launch/splash_window.cpp has the one the program uses).
// Usage: window_snapshot_windows OUTPUT.bmp BACKGROUND.pixels LOGO.pixels FONT.ttf
//            [--starting] [--cn]

#include "platform/window.h"
#include "platform/windows/splash_window_windows.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/window_fonts.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using qv::ui::Color;
using qv::ui::HorizontalAlignment;

// Binary mode keeps Windows from translating line ends inside pixel or font data. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::wstring& path) {
    std::ifstream in(qv::win::FromWide(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps dispatching this thread's messages for at least the given time. A plain sleep would not
// do, because the window paints only when its messages are handled here. The short sleep between
// rounds keeps the loop from taking a whole core.
void PumpMessagesFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Has the window draw its client area into a 32-bit bitmap in memory, then writes two headers and
// the pixels. The size comes from the live window, so the picture is in its real pixels at the
// current DPI. False means that the drawing or the writing failed.
bool WriteBmp(const std::wstring& path, HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    const int width = client.right, height = client.bottom;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first. The same header goes into the file, so memory and
    // file agree on the row order.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC screen = GetDC(nullptr);
    const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HDC dc = CreateCompatibleDC(screen);
    const HGDIOBJ previous = SelectObject(dc, bitmap);
    const bool printed = PrintWindow(window, dc, PW_CLIENTONLY) != 0;
    // GDI may batch its drawing, so it has to be flushed before the bitmap's memory is read
    // directly.
    GdiFlush();
    // Copied now because deleting the bitmap frees this memory. Rows of 32-bit pixels need no
    // padding: a client area of 340 by 410 takes 340 * 410 * 4 = 557600 bytes.
    std::vector<char> pixels(static_cast<const char*>(bits),
                             static_cast<const char*>(bits) + std::size_t(width) * height * 4);
    // A bitmap still selected into a device context cannot be deleted, so the previous one goes
    // back first.
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
    if (!printed) return false;

    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;  // "BM"
    // The pixels follow both headers directly, at 14 + 40 = 54 bytes.
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = DWORD(file.bfOffBits + pixels.size());
    std::ofstream out(qv::win::FromWide(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
    out.write(pixels.data(), std::streamsize(pixels.size()));
    return bool(out);
}

qv::ui::Label& AddLabel(qv::ui::SplashWindow& window, const char* name, const char* text,
                        qv::ui::Rect box, int pixelHeight, Color colour,
                        HorizontalAlignment alignment,
                        qv::ui::Cursor cursor = qv::ui::Cursor::Arrow) {
    return window.AddLabel({name, text, box, {"Calibri", pixelHeight}, colour, alignment, cursor});
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: window_snapshot_windows OUTPUT.bmp BACKGROUND.pixels LOGO.pixels "
                     "FONT.ttf [--starting] [--cn]\n");
        return 2;
    }
    // Under Wine a desktop of its own puts the window on this program's display, whichever
    // display the prefix's first program had.
    if (const HDESK desktop =
            CreateDesktopW(L"qv-window-snapshot", nullptr, nullptr, 0, GENERIC_ALL, nullptr)) {
        // This has to come before the thread makes its first window, since a thread that has
        // windows cannot change desktop.
        SetThreadDesktop(desktop);
    }
    bool starting = false;
    bool chinese = false;
    // The options follow the four required paths, in either order; an unknown one is ignored.
    for (int i = 5; i < argc; ++i) {
        starting = starting || std::wstring(argv[i]) == L"--starting";
        chinese = chinese || std::wstring(argv[i]) == L"--cn";
    }
    // The lookup given to the window holds a reference to this map, so it is declared first and
    // thereby outlives the window.
    const std::map<std::string, qv::win::Pixels> pictures = {
        {"background", qv::win::PixelsFromResource(ReadFile(argv[2]))},
        {"logo", qv::win::PixelsFromResource(ReadFile(argv[3]))},
    };
    // Loaded before the labels are made and versionInfo is measured. If that fails, the run goes
    // on after a message, and the picture may then show another font.
    const qv::win::FontResource font = qv::win::AddPrivateFonts(ReadFile(argv[4]));
    if (!font) std::fprintf(stderr, "the font was not loaded\n");

    auto window = qv::win::CreateSplashWindow([&](std::string_view name) {
        const auto found = pictures.find(std::string(name));
        return found != pictures.end() ? found->second : qv::win::Pixels{};
    });
    constexpr Color kWhite{255, 255, 255};
    constexpr Color kWindowText{0, 0, 0};
    window->SetFrame({"QVLauncher", 340, 410, {"Segoe UI", 12}, {240, 240, 240}, kWindowText});
    window->AddPicture("background", {0, 0, 340, 410}, "background");
    qv::ui::Picture& logo = window->AddPicture("logo", {137, 119, 66, 74}, "logo");
    AddLabel(*window, "title", "Quorvane Launcher", {0, 68, 340, 29}, 24, kWhite,
             HorizontalAlignment::Centre);
    qv::ui::Label& status = AddLabel(*window, "status", "Starting up...", {0, 279, 340, 19}, 16,
                                     kWhite, HorizontalAlignment::Centre);
    qv::ui::Label& downloading =
        AddLabel(*window, "statusDownloading", "Downloading...", {0, 279, 340, 19}, 16, kWhite,
                 HorizontalAlignment::Centre);
    AddLabel(*window, "devModeLabel", "devMode", {213, 93, 44, 13}, 11, kWindowText,
             HorizontalAlignment::Left)
        .SetVisible(false);
    qv::ui::Label& version =
        AddLabel(*window, "versionInfo", "v1.0.3", {233, 394, 101, 13}, 11, {109, 109, 109},
                 HorizontalAlignment::Right, qv::ui::Cursor::PointingHand);
    // Shrinks the box to its text while keeping the right edge at 233 + 101 = 334. A text 40 wide,
    // for instance, starts at 294.
    const int versionWidth = version.TextWidth(version.Text());
    version.SetGeometry({334 - versionWidth, 394, versionWidth, 13});
    qv::ui::ProgressBar& bar =
        window->AddProgressBar("downloadProgressBar", {95, 304, 150, 17}, 0, 100);
    bar.SetVisible(false);
    bar.SetValue(0);
    if (chinese) {
        status.SetText("\xE5\x90\xAF\xE5\x8A\xA8\xE4\xB8\xAD...");
        downloading.SetText("\xE4\xB8\x8B\xE8\xBD\xBD...");
    }
    // Both status labels were made with the same box, so one is moved aside in either case;
    // otherwise their texts would be drawn over each other.
    if (starting) {
        downloading.Move(0, -100);
    } else {
        status.Move(0, -100);
        // The bar was made for 0 to 100, so the maximum is raised before a value of 620 is set. It
        // then stands at 62 percent.
        bar.SetMaximum(1000);
        bar.SetValue(620);
        bar.Show();
    }
    window->SetIconFrom(logo);
    window->SetOpacity(255);
    window->CentreOnScreen();
    window->Show();
    window->RequestRoundCorners();
    // Ends as soon as the window has been painted, and gives up after 500 rounds of at least 10
    // ms, about five seconds.
    for (int i = 0; i < 500 && !window->IsExposed(); ++i) {
        PumpMessagesFor(std::chrono::milliseconds(10));
    }
    if (!window->IsExposed()) {
        std::fprintf(stderr, "the window was never painted\n");
        return 1;
    }
    // Leaves time for painting that is still queued after the first exposure, so that the picture
    // shows the settled window.
    PumpMessagesFor(std::chrono::milliseconds(200));
    const HWND handle = qv::win::WindowHandleOf(*window);
    std::printf("dpi %u\n", GetDpiForWindow(handle));
    return WriteBmp(argv[1], handle) ? 0 : 1;
}
