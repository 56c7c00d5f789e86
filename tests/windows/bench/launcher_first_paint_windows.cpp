// Benchmark driver: starts the launcher's window exactly as the program does (CreateForm, with
// its pictures, fonts and layout) and prints the milliseconds from QV_BENCH_T0_NS to the end of
// the window's first WM_PAINT, then ends. The window paints itself whole from one bitmap, so
// the end of that message is the end of the first paint. Showing it sends that message at
// once, from inside CreateForm: a hook on the thread's sent messages sees it end; should a
// system deliver it through the queue instead, the wrapped window procedure does.

#include "launch/qvlauncherhelper.h"
#include "platform/application.h"
#include "platform/windows/splash_window_windows.h"
#include "tests/windows/bench/bench_clock_windows.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <type_traits>

namespace {

struct HookRelease {
    void operator()(HHOOK hook) const { ::UnhookWindowsHookEx(hook); }
};
using HookHolder = std::unique_ptr<std::remove_pointer_t<HHOOK>, HookRelease>;

long long startNs = 0;
WNDPROC windowProcedure = nullptr;

void Painted() {
    std::printf("%.1f\n", double(qv::bench::NowUnixNs() - startNs) / 1e6);
    std::fflush(stdout);
    // Ended here: what follows the first paint (the fade-in, the network) is not measured.
    ::ExitProcess(0);
}

LRESULT CALLBACK AfterSentMessage(int code, WPARAM wParam, LPARAM lParam) {
    const auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_PAINT) Painted();
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK TimedProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = ::CallWindowProcW(windowProcedure, window, message, wParam, lParam);
    if (message == WM_PAINT) Painted();
    return result;
}

}  // namespace

int wmain(int, wchar_t**) {
    const std::optional<long long> t0 = qv::bench::BenchStartNs();
    if (!t0) {
        std::fprintf(stderr, "QV_BENCH_T0_NS is not set\n");
        return 2;
    }
    startNs = *t0;
    char name[] = "QVLauncher.exe";
    char* argv[] = {name, nullptr};
    qv::app::Application application(1, argv);
    const HookHolder hook(
        ::SetWindowsHookExW(WH_CALLWNDPROCRET, &AfterSentMessage, nullptr, ::GetCurrentThreadId()));
    if (!hook) return 3;
    const std::unique_ptr<Thelper> helper = CreateForm();
    const HWND window = qv::win::WindowHandleOf(*helper->window);
    windowProcedure = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TimedProcedure)));
    return application.Exec();
}
