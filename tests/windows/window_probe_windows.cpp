// Asks the launcher's splash window whether it is alive, as Windows does before it calls a
// window "Not Responding", and looks at its progress bar, for as long as the window is there:
//   window_probe_windows SECONDS [UNTIL-FILE]
// It waits up to 30 s for the window, then every 250 ms sends it WM_NULL
// (SendMessageTimeoutW, answered only when the window's thread serves its messages) and asks
// IsHungAppWindow; every 1500 ms it counts the filled pixels of the progress bar on screen.
// It prints
//   ping AT_MS ANSWER_MS      (ANSWER_MS -1: not answered within a second)
//   hung AT_MS                (IsHungAppWindow said so)
//   fill AT_MS PIXELS
// one line each after "start EPOCH_MS" (the wall clock's milliseconds since 1970 when the
// window appeared, to line these lines up with other clocks), AT_MS counted from then, and
// then the summary
//   answers N unanswered N p50 MS p99 MS max MS hung N
// It ends after SECONDS, once the window has gone, or once UNTIL-FILE exists (a download
// that has arrived, say: the hand-over that follows waits for the started program to be ready
// for input, up to 3 s, without serving the window).

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr wchar_t kWindowClass[] = L"QVLauncherSplash";
constexpr auto kPingEvery = 250ms;
constexpr auto kFillEvery = 1500ms;
constexpr UINT kAnswerWithinMs = 1000;
// The progress bar's box in the window (96 DPI), and the row through its middle.
constexpr int kBarLeft = 95;
constexpr int kBarWidth = 150;
constexpr int kBarRow = 304 + 17 / 2;

double Ms(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

struct ScreenDcReleaser {
    void operator()(HDC dc) const { ReleaseDC(nullptr, dc); }
};
struct DcDeleter {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
struct BitmapDeleter {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using ScreenDc = std::unique_ptr<std::remove_pointer_t<HDC>, ScreenDcReleaser>;
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;
using Bitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

// The pixels of the bar's middle row drawn in the bar's blue, as the screen shows them; -1
// when they cannot be read.
int FilledPixels(HWND window) {
    POINT origin{kBarLeft, kBarRow};
    if (!ClientToScreen(window, &origin)) return -1;
    const ScreenDc screen(GetDC(nullptr));
    if (!screen) return -1;
    const MemoryDc memory(CreateCompatibleDC(screen.get()));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kBarWidth;
    info.bmiHeader.biHeight = -1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const Bitmap bitmap(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!memory || !bitmap || !bits) return -1;
    const HGDIOBJ old = SelectObject(memory.get(), bitmap.get());
    int filled = -1;
    if (BitBlt(memory.get(), 0, 0, kBarWidth, 1, screen.get(), origin.x, origin.y, SRCCOPY)) {
        GdiFlush();
        filled = 0;
        const auto* pixels = static_cast<const std::uint32_t*>(bits);
        for (int x = 0; x < kBarWidth; ++x) {
            const int red = int((pixels[x] >> 16) & 0xff);
            const int blue = int(pixels[x] & 0xff);
            if (blue >= 150 && blue > red + 50) ++filled;
        }
    }
    SelectObject(memory.get(), old);
    return filled;
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::ceil(fraction * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 && argc != 3) {
        std::fputs("usage: window_probe_windows SECONDS [UNTIL-FILE]\n", stderr);
        return 2;
    }
    const wchar_t* until = argc == 3 ? argv[2] : nullptr;
    const auto untilExists = [until] {
        return until != nullptr && GetFileAttributesW(until) != INVALID_FILE_ATTRIBUTES;
    };
    const auto runFor = std::chrono::duration<double>(std::wcstod(argv[1], nullptr));
    HWND window = nullptr;
    for (const Clock::time_point giveUp = Clock::now() + 30s; !window && Clock::now() < giveUp;
         std::this_thread::sleep_for(10ms)) {
        window = FindWindowW(kWindowClass, L"QVLauncher");
    }
    if (!window) {
        std::fputs("window_probe_windows: the launcher's window never came\n", stderr);
        return 1;
    }
    const Clock::time_point start = Clock::now();
    std::printf("start %lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count()));
    const Clock::time_point stopAt = start + std::chrono::duration_cast<Clock::duration>(runFor);
    std::vector<double> answers;
    int unanswered = 0;
    int hung = 0;
    Clock::time_point nextPing = start;
    Clock::time_point nextFill = start;
    while (Clock::now() < stopAt && IsWindow(window) && !untilExists()) {
        const Clock::time_point now = Clock::now();
        if (now >= nextFill) {
            const int filled = FilledPixels(window);
            if (filled >= 0) std::printf("fill %.0f %d\n", Ms(now - start), filled);
            nextFill += kFillEvery;
        }
        if (now >= nextPing) {
            DWORD_PTR result = 0;
            const Clock::time_point asked = Clock::now();
            const bool answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL,
                                                      kAnswerWithinMs, &result) != 0;
            const double took = Ms(Clock::now() - asked);
            // A window gone meanwhile answers nothing, and that is no fault of it.
            if (!IsWindow(window)) break;
            if (answered) {
                answers.push_back(took);
                std::printf("ping %.0f %.1f\n", Ms(asked - start), took);
            } else {
                ++unanswered;
                std::printf("ping %.0f -1\n", Ms(asked - start));
            }
            if (IsHungAppWindow(window)) {
                ++hung;
                std::printf("hung %.0f\n", Ms(Clock::now() - start));
            }
            nextPing += kPingEvery;
        }
        std::fflush(stdout);
        std::this_thread::sleep_until(std::min(nextPing, nextFill));
    }
    std::printf("answers %zu unanswered %d p50 %.1f p99 %.1f max %.1f hung %d\n", answers.size(),
                unanswered, Percentile(answers, 0.50), Percentile(answers, 0.99),
                answers.empty() ? 0.0 : *std::max_element(answers.begin(), answers.end()), hung);
    return 0;
}
