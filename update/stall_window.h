#pragma once
// Tells when a transfer has stalled: too few bytes have arrived over the last stretch of time
// of a given length. A server that trickles a byte now and then is as stalled as a silent one.

#include <chrono>
#include <cstdint>
#include <deque>

namespace qv {

class StallWindow {
  public:
    using Clock = std::chrono::steady_clock;
    /// The fewest bytes a window must bring.
    static constexpr std::int64_t kLeastBytes = 1024;

    explicit StallWindow(Clock::duration length) : length_(length) {}

    /// Starts watching at `now`, when `total` bytes have arrived; nothing before counts.
    void Start(Clock::time_point now, std::int64_t total);
    /// Notes that `total` bytes have arrived by `now` (a count that only grows).
    void Received(Clock::time_point now, std::int64_t total);
    /// True when fewer than kLeastBytes arrived within the last whole window before `now`;
    /// never before one window has passed since Start.
    bool Stalled(Clock::time_point now) const;

  private:
    struct Sample {
        Clock::time_point at;
        std::int64_t total;
    };

    Clock::duration length_;
    // The times at which the count grew, oldest first. Only the latest sample at or below
    // (total - kLeastBytes) and those after it are kept: at most kLeastBytes + 1.
    std::deque<Sample> samples_;
};

}  // namespace qv
