#pragma once
// A blocking transfer that leaves the window alive: the transfer runs on a thread of its own
// while the calling thread (the window's) goes on serving its events, and the bytes the
// transfer reports reach the calling thread to be shown.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

namespace qv {

/// The cumulative byte count a transfer reports on its thread, for the thread that shows it.
class ReceivedCount {
  public:
    /// From the transfer's thread: `count` bytes have arrived so far.
    void Report(std::int64_t count) noexcept {
        latest_.store(held_.load(std::memory_order_relaxed) + count, std::memory_order_relaxed);
    }
    /// From the transfer's thread: the counts that follow come on top of `held` bytes already
    /// there (the part of a file that a download continues).
    void StartFrom(std::int64_t held) noexcept { held_.store(held, std::memory_order_relaxed); }
    /// From the showing thread: the count last reported, when one came since the last call.
    std::optional<std::int64_t> TakeNew() noexcept {
        const std::int64_t count = latest_.exchange(kNothingNew, std::memory_order_relaxed);
        if (count == kNothingNew) return std::nullopt;
        return count;
    }

  private:
    // No transfer counts below zero bytes, let alone this far.
    static constexpr std::int64_t kNothingNew = std::numeric_limits<std::int64_t>::min();
    std::atomic<std::int64_t> latest_{kNothingNew};
    std::atomic<std::int64_t> held_{0};
};

/// Runs `transfer` on a thread of its own and returns once it is over, throwing here whatever
/// it threw. Until then this thread calls `serve` each time `beat` passes without the transfer
/// ending; a transfer over within its first beat is never served around. Where no thread can
/// be started, `transfer` runs on this thread and nothing is served meanwhile. An error thrown
/// by `serve` is thrown once the transfer is over, never while it still runs.
void RunServed(const std::function<void()>& transfer, const std::function<void()>& serve,
               std::chrono::milliseconds beat);

}  // namespace qv
