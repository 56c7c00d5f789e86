#pragma once
// The application object's operations that the phases use by name.

namespace qv::app {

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
