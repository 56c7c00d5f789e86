#include "platform/stall_window.h"

#include <algorithm>

namespace qv {

StallWindow::StallWindow(Clock::duration length, std::int64_t leastBytes)
    : length_(length), leastBytes_(std::max(leastBytes, kLeastBytes)) {}

void StallWindow::Start(Clock::time_point now, std::int64_t total) {
    samples_.clear();
    samples_.push_back({now, total});
}

void StallWindow::Received(Clock::time_point now, std::int64_t total) {
    if (samples_.empty()) {
        Start(now, total);
        return;
    }
    if (total <= samples_.back().total) return;
    samples_.push_back({now, total});
    const std::int64_t floor = total - leastBytes_;
    while (samples_.size() >= 2 && samples_[1].total <= floor) samples_.pop_front();
}

bool StallWindow::Stalled(Clock::time_point now) const {
    if (samples_.empty()) return false;
    // The count stood at or below (total - leastBytes_) until `since`; when that is a whole
    // window ago, the window brought fewer than leastBytes_.
    const std::int64_t floor = samples_.back().total - leastBytes_;
    const Sample& front = samples_.front();
    const Clock::time_point since =
        front.total > floor || samples_.size() < 2 ? front.at : samples_[1].at;
    return now - since >= length_;
}

std::int64_t LeastBytesPerWindow(std::int64_t bytesPerSecond, std::chrono::milliseconds length) {
    if (bytesPerSecond <= 0 || length.count() <= 0) return StallWindow::kLeastBytes;
    // Held far below the 64-bit range: a day's window at a gigabyte a second still fits.
    constexpr std::int64_t kMostMilliseconds = std::int64_t{1} << 40;
    constexpr std::int64_t kMostRate = std::int64_t{1} << 30;
    const std::int64_t ms = std::min<std::int64_t>(length.count(), kMostMilliseconds);
    const std::int64_t rate = std::min(bytesPerSecond, kMostRate);
    const std::int64_t bytes = rate * ms / 1000;
    return std::max(bytes, StallWindow::kLeastBytes);
}

}  // namespace qv
