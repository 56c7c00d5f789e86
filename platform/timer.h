#pragma once
// A repeating timer served by the application's event loop. Its ticks come at its interval to
// the millisecond (the fade-in's smoothness depends on it), one at a time, on the loop's thread.
// Virtual, so that a test can drive a stand-in by hand.

#include <chrono>
#include <functional>

namespace qv::app {

class Timer {
  public:
    virtual ~Timer() = default;
    /// Starts or restarts the interval; ticks repeat until Stop.
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    virtual std::chrono::milliseconds Interval() const = 0;
    /// What each tick runs; replaces the one before.
    virtual void OnTick(std::function<void()> tick) = 0;
};

}  // namespace qv::app
