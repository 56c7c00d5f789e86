// Benchmark baseline for the first paint: a plain layered window of the launcher's size, shown
// transparent as the launcher's is, that fills itself and draws one line of text. Prints the
// milliseconds from QV_BENCH_T0_NS to the end of its first WM_PAINT, then ends;
// launcher_first_paint_windows does the same for the launcher's window.

#include "tests/windows/bench/bench_clock_windows.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <type_traits>

namespace {

struct WindowRelease {
    void operator()(HWND window) const { ::DestroyWindow(window); }
};
using WindowHolder = std::unique_ptr<std::remove_pointer_t<HWND>, WindowRelease>;

long long startNs = 0;

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint{};
        const HDC dc = ::BeginPaint(window, &paint);
        ::FillRect(dc, &paint.rcPaint, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
        RECT line{0, 279, 340, 298};
        ::SetBkMode(dc, TRANSPARENT);
        ::DrawTextW(dc, L"Starting up...", -1, &line, DT_CENTER | DT_SINGLELINE);
        ::EndPaint(window, &paint);
        std::printf("%.1f\n", double(qv::bench::NowUnixNs() - startNs) / 1e6);
        std::fflush(stdout);
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int wmain() {
    const std::optional<long long> t0 = qv::bench::BenchStartNs();
    if (!t0) {
        std::fprintf(stderr, "QV_BENCH_T0_NS is not set\n");
        return 2;
    }
    startNs = *t0;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = L"PlainFirstPaint";
    ::RegisterClassExW(&windowClass);
    const WindowHolder window(::CreateWindowExW(WS_EX_LAYERED, windowClass.lpszClassName, L"",
                                                WS_POPUP, 100, 100, 340, 410, nullptr, nullptr,
                                                windowClass.hInstance, nullptr));
    if (!window) return 1;
    ::SetLayeredWindowAttributes(window.get(), 0, 0, LWA_ALPHA);
    // Shown and painted at once, as the launcher's window is.
    ::ShowWindow(window.get(), SW_SHOW);
    ::UpdateWindow(window.get());
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}
