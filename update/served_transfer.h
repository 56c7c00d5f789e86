#pragma once
// A blocking transfer that leaves the window alive: it runs on a thread of its own while the
// window's thread serves its events and shows the bytes reported.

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

/// Runs `transfer` on its own thread, calling `serve` here each `beat` until it is over, then
/// rethrows what it threw; an error from `serve` is thrown only after the transfer. Without a
/// thread, `transfer` runs here unserved.
void RunServed(const std::function<void()>& transfer, const std::function<void()>& serve,
               std::chrono::milliseconds beat);

}  // namespace qv
