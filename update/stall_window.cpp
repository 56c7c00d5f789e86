#include "update/stall_window.h"

namespace qv {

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
    const std::int64_t floor = total - kLeastBytes;
    while (samples_.size() >= 2 && samples_[1].total <= floor) samples_.pop_front();
}

bool StallWindow::Stalled(Clock::time_point now) const {
    if (samples_.empty()) return false;
    // The count stood at or below (total - kLeastBytes) until `since`; when that is a whole
    // window ago, the window brought fewer than kLeastBytes.
    const std::int64_t floor = samples_.back().total - kLeastBytes;
    const Sample& front = samples_.front();
    const Clock::time_point since =
        front.total > floor || samples_.size() < 2 ? front.at : samples_[1].at;
    return now - since >= length_;
}

}  // namespace qv
