// Benchmark floor for the launcher's hand-over: a layered window of the launcher's size that
// fades in through the same three timer chains the launcher's phases run (51 ticks of 15 ms,
// one of 100 ms, 31 ticks of 25 ms), made the way the launcher's timers are (SetCoalescableTimer
// without coalescing on a message-only window, with the system clock at 1 ms), then starts
// qv.exe beside itself as the launcher does and ends. Nothing else of the launcher.

#include <windows.h>

#include <shellapi.h>
#include <timeapi.h>

#include <memory>
#include <string>
#include <type_traits>

namespace {

// Runs a fade and two further timer phases from one message loop, then starts qv.exe. wWinMain
// makes a message-only window for the timers and a visible one to fade, stores both handles in the
// global chain and starts the first timer. Each WM_TIMER goes through TimerProcedure to Tick,
// which ends a finished phase by killing its timer and starting the next. The last phase launches
// the program and posts the quit message that ends the loop. The handles must be in chain before
// the first Start, since neither Start nor Tick checks them.
struct WindowRelease {
    void operator()(HWND window) const { ::DestroyWindow(window); }
};
using WindowHolder = std::unique_ptr<std::remove_pointer_t<HWND>, WindowRelease>;

constexpr int kWidth = 340;
constexpr int kHeight = 410;
// Timer ids: WM_TIMER brings them back in wParam, and Tick picks the phase by them.
constexpr UINT_PTR kFadeIn = 1, kUpdate = 2, kStartingUp = 3;

struct Chain {
    HWND window = nullptr;
    HWND timers = nullptr;
    // Rises by 5 from 0 to exactly 255, so the cast to BYTE in Tick never wraps.
    int alpha = 0;
    int progress = 0;
} chain;

std::wstring BesideProgram(const wchar_t* name) {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), MAX_PATH);
    // A path that does not fit is cut and its length comes back as the buffer size, so that counts
    // as failure too and gives an empty string.
    if (length == 0 || length >= MAX_PATH) return {};
    // Keeps everything up to and including the last backslash: C:\game\chain.exe becomes C:\game\.
    path.resize(path.find_last_of(L'\\', length) + 1);
    return path + name;
}

void StartMainLauncher() {
    const std::wstring file = BesideProgram(L"qv.exe");
    const std::wstring folder = BesideProgram(L"");
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // Without SEE_MASK_NOCLOSEPROCESS no process handle comes back to wait on; the other flag
    // keeps a failed start from showing an error box.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpFile = file.c_str();
    info.lpDirectory = folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info)) return;
    // The handle can be null even after a successful start, hence the test before waiting.
    const std::unique_ptr<void, decltype(&::CloseHandle)> process(info.hProcess, &::CloseHandle);
    if (process) ::WaitForInputIdle(process.get(), 3000);
}

// The timer repeats until killed, and with no callback given it arrives as WM_TIMER at the timer
// window.
void Start(UINT_PTR id, UINT ms) {
    ::SetCoalescableTimer(chain.timers, id, ms, nullptr, TIMERV_NO_COALESCING);
}

void Tick(UINT_PTR id) {
    if (id == kFadeIn) {
        chain.alpha += 5;
        ::SetLayeredWindowAttributes(chain.window, 0, BYTE(chain.alpha), LWA_ALPHA);
        if (chain.alpha < 255) return;
        ::KillTimer(chain.timers, kFadeIn);
        Start(kUpdate, 100);
    } else if (id == kUpdate) {
        ::KillTimer(chain.timers, kUpdate);
        Start(kStartingUp, 25);
    } else if (id == kStartingUp) {
        chain.progress += 3;
        // 30 ticks bring progress to 90 and still return; the 31st makes it 93 and goes on.
        if (chain.progress <= 90) return;
        ::KillTimer(chain.timers, kStartingUp);
        StartMainLauncher();
        ::PostQuitMessage(0);
    }
}

LRESULT CALLBACK TimerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        Tick(wParam);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint{};
        // BeginPaint also marks the window as painted; without it WM_PAINT would keep coming.
        const HDC dc = ::BeginPaint(window, &paint);
        ::FillRect(dc, &paint.rcPaint, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
        ::EndPaint(window, &paint);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Registers a class under the given name and makes one window of it. If either step fails the
// result is null, which wWinMain checks.
HWND MakeWindow(const wchar_t* name, WNDPROC procedure, DWORD exStyle, DWORD style, int width,
                int height, HWND parent) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = name;
    ::RegisterClassExW(&windowClass);
    return ::CreateWindowExW(exStyle, name, L"", style, 100, 100, width, height, parent, nullptr,
                             windowClass.hInstance, nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const bool finerClock = ::timeBeginPeriod(1) == TIMERR_NOERROR;
    const WindowHolder timers(
        MakeWindow(L"PlainChainTimers", TimerProcedure, 0, 0, 0, 0, HWND_MESSAGE));
    const WindowHolder window(MakeWindow(L"PlainChainWindow", WindowProcedure, WS_EX_LAYERED,
                                         WS_POPUP, kWidth, kHeight, nullptr));
    if (!timers || !window) return 1;
    chain.timers = timers.get();
    chain.window = window.get();
    ::SetLayeredWindowAttributes(chain.window, 0, 0, LWA_ALPHA);
    ::ShowWindow(chain.window, SW_SHOW);
    Start(kFadeIn, 15);
    MSG message{};
    // Ends on WM_QUIT, which gives 0, and on an error, which gives -1.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    if (finerClock) ::timeEndPeriod(1);
    return 0;
}
