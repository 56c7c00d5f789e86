#include "platform/in_use_retry.h"

#include <algorithm>

namespace qv::in_use_retry {
namespace {

using std::chrono::milliseconds;

// Short at first, as most scanners let go within a few tenths of a second; never longer than a
// second, so that the file is taken soon after a long hold ends.
constexpr milliseconds kFirstPause{50};
constexpr milliseconds kLongestPause{1000};

}  // namespace

bool MayPass(Refusal refusal) {
    switch (refusal) {
        case Refusal::SharingViolation:
        case Refusal::AccessDenied:
        case Refusal::LockViolation:
        case Refusal::MappedSection:
            return true;
        case Refusal::Other:
            break;
    }
    return false;
}

std::optional<milliseconds> PauseBeforeNextTry(Refusal refusal, int tries, milliseconds elapsed) {
    if (!MayPass(refusal) || tries < 1 || elapsed >= kDeadline || elapsed < milliseconds{0}) {
        return std::nullopt;
    }
    milliseconds pause = kFirstPause;
    for (int doubled = 1; doubled < tries && pause < kLongestPause; ++doubled) pause *= 2;
    return std::min({pause, kLongestPause, kDeadline - elapsed});
}

}  // namespace qv::in_use_retry
