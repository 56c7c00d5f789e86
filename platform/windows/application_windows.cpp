// The application on Win32: a message-only window receives the timers' WM_TIMER. The windows
// draw themselves, so there is no style sheet to apply and no box about a missing one.

#include "platform/application.h"

#include "platform/windows/window_handle.h"

#include <windows.h>

#include <timeapi.h>

#include <cstdint>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>

namespace qv::app {
namespace {

bool terminateRequested = false;

constexpr wchar_t kWindowClass[] = L"QVLauncherTimers";

// The running timers by the id SetTimer knows them by. A tick looks its timer up here rather
// than trusting the message's id, so that a message left over from a timer gone is ignored.
struct TimerEntry {
    std::function<void()>* tick;
    bool running = false;
};
std::map<UINT_PTR, TimerEntry>& Timers() {
    static std::map<UINT_PTR, TimerEntry> timers;
    return timers;
}

void ServeTick(UINT_PTR id) {
    // After Terminate no tick runs: a tick is what starts the next phase.
    if (terminateRequested) return;
    auto entry = Timers().find(id);
    // A tick that pumps messages itself does not run its own timer again inside.
    if (entry == Timers().end() || entry->second.running || !*entry->second.tick) return;
    entry->second.running = true;
    // A copy: the tick may replace itself, or end the timer that runs it.
    const std::function<void()> tick = *entry->second.tick;
    try {
        tick();
    } catch (...) {
        // Nothing may unwind through the window procedure into the system's code.
    }
    entry = Timers().find(id);
    if (entry != Timers().end()) entry->second.running = false;
}

LRESULT CALLBACK TimerWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        ServeTick(wParam);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Made on first use by the thread that runs the loop (the program's main thread).
HWND TimerWindow() {
    static const win::WindowHandle window = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = TimerWindowProcedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        ::RegisterClassExW(&windowClass);
        return win::WindowHandle(::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0,
                                                   HWND_MESSAGE, nullptr, windowClass.hInstance,
                                                   nullptr));
    }();
    return window.get();
}

class Win32Timer final : public Timer {
  public:
    explicit Win32Timer(std::chrono::milliseconds interval) : interval_(interval) {
        static UINT_PTR lastId = 0;
        id_ = ++lastId;
    }
    ~Win32Timer() override { Stop(); }
    Win32Timer(const Win32Timer&) = delete;
    Win32Timer& operator=(const Win32Timer&) = delete;

    void Start() override {
        // SetTimer on an id already running restarts its interval, as QTimer::start does.
        // No coalescing: the system would shift ticks by up to a tolerance to save power.
        const auto ms = static_cast<UINT>(interval_.count());
        if (::SetCoalescableTimer(TimerWindow(), id_, ms, nullptr, TIMERV_NO_COALESCING) == 0) {
            return;
        }
        auto [entry, made] = Timers().try_emplace(id_, TimerEntry{&tick_});
        if (!made) entry->second.tick = &tick_;
        active_ = true;
    }
    void Stop() override {
        if (!active_) return;
        ::KillTimer(TimerWindow(), id_);
        // A tick of its own that runs now finds no entry afterwards, which is fine.
        Timers().erase(id_);
        active_ = false;
    }
    bool IsActive() const override { return active_; }
    std::chrono::milliseconds Interval() const override { return interval_; }
    void OnTick(std::function<void()> tick) override { tick_ = std::move(tick); }

  private:
    std::chrono::milliseconds interval_;
    UINT_PTR id_ = 0;
    bool active_ = false;
    std::function<void()> tick_;
};

// Serves what waits in the queue. A WM_QUIT found here belongs to the loop of Exec, which is
// given it back; `keepQuit` false drops it instead.
void Pump(bool keepQuit) {
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            if (keepQuit) ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

}  // namespace

struct Application::State {
    // Windows timers tick on the system clock's beat, 15.6 ms unless a program asks for a finer
    // one; the fade-in's steps need the millisecond.
    bool finerClock = false;
};

Application::Application(int /*argc*/, char* /*argv*/[]) : state_(std::make_unique<State>()) {
    state_->finerClock = ::timeBeginPeriod(1) == TIMERR_NOERROR;
    TimerWindow();
}

Application::~Application() {
    if (state_->finerClock) ::timeEndPeriod(1);
}

int Application::Exec() {
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

// The name tells timers apart in Qt's object tree; a Windows timer is known by its id alone.
std::unique_ptr<Timer> CreateTimer(std::string_view /*name*/, std::chrono::milliseconds interval) {
    return std::make_unique<Win32Timer>(interval);
}

void Terminate() {
    terminateRequested = true;
    // The loop sees WM_QUIT once the running event has returned to it; ticks due meanwhile are
    // dropped by ServeTick.
    ::PostQuitMessage(0);
}

bool TerminateRequested() {
    return terminateRequested;
}

void ProcessMessages() {
    Pump(true);
}

void ResetTerminateForTests() {
    terminateRequested = false;
    Pump(false);
}

}  // namespace qv::app
