#pragma once
// Tells when a transfer has stalled: too few bytes have arrived over the last stretch of time
// of a given length. A server that trickles a byte now and then is as stalled as a silent one,
// and so is one that sends steadily but too slowly for a download ever to end.

#include <chrono>
#include <cstdint>
#include <deque>

namespace qv {

class StallWindow {
  public:
    using Clock = std::chrono::steady_clock;
    /// The fewest bytes a window must bring, whatever rate is asked for.
    static constexpr std::int64_t kLeastBytes = 1024;

    /// A window of `length` that must bring `leastBytes` (at least kLeastBytes).
    explicit StallWindow(Clock::duration length, std::int64_t leastBytes = kLeastBytes);

    /// The fewest bytes each window must bring.
    std::int64_t leastBytes() const { return leastBytes_; }

    /// Starts watching at `now`, when `total` bytes have arrived; nothing before counts.
    void Start(Clock::time_point now, std::int64_t total);
    /// Notes that `total` bytes have arrived by `now` (a count that only grows).
    void Received(Clock::time_point now, std::int64_t total);
    /// True when fewer than leastBytes() arrived within the last whole window before `now`;
    /// never before one window has passed since Start.
    bool Stalled(Clock::time_point now) const;

  private:
    struct Sample {
        Clock::time_point at;
        std::int64_t total;
    };

    Clock::duration length_;
    std::int64_t leastBytes_;
    // Only the latest sample at or below (total - leastBytes_) and those after it are kept,
    // which bounds the deque by leastBytes_ + 1 however long the transfer.
    std::deque<Sample> samples_;
};

/// The fewest bytes a stall window of `length` must bring for a transfer that must keep up
/// `bytesPerSecond`: the rate over the whole window, and never fewer than kLeastBytes.
std::int64_t LeastBytesPerWindow(std::int64_t bytesPerSecond, std::chrono::milliseconds length);

}  // namespace qv
