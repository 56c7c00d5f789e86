#pragma once
// The application: its event loop, the timers it serves and the operations the phases use by
// name.

#include "platform/timer.h"

#include <chrono>
#include <memory>
#include <string_view>

namespace qv::app {

/// The application object, named "QVLauncher" in its own visual style. The toolkit gets the
/// program's name alone, so that no command-line option reaches it. One per process, made by
/// the program entry before any window or timer.
class Application {
  public:
    Application(int argc, char* argv[]);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    /// Serves events until the end is asked for; gives the loop's exit code.
    int Exec();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

/// A stopped timer of `interval`; `name` tells it apart in the toolkit's object tree.
std::unique_ptr<Timer> CreateTimer(std::string_view name, std::chrono::milliseconds interval);

/// Asks for the end: the running event goes on to its own end, then the loop stops.
/// No later phase may begin afterwards, even if events are served again (a dialog, a pump).
void Terminate();

/// True once Terminate has been asked for.
bool TerminateRequested();

/// Serves every event waiting in the queue (paint, input, ticks of running timers) and returns.
void ProcessMessages();

/// Forgets an earlier Terminate and Qt's quit state with it; for tests that run several forms
/// in one process. Serves the events waiting meanwhile; never call it inside an event loop.
void ResetTerminateForTests();

}  // namespace qv::app
