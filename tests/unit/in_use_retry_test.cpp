// How long a file that another program holds is tried again: growing pauses, a deadline, and
// only the refusals that pass once the other program lets go.

#include "platform/in_use_retry.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qv::in_use_retry::PauseBeforeNextTry;
using qv::in_use_retry::Refusal;
using std::chrono::milliseconds;

TEST(InUseRetry, PausesGrowToASecondAndEndAtTheDeadline) {
    const struct {
        const char* what;
        Refusal refusal;
        int tries;
        milliseconds elapsed;
        std::optional<milliseconds> pause;
    } cases[] = {
        {"first refusal", Refusal::SharingViolation, 1, 0ms, 50ms},
        {"second", Refusal::SharingViolation, 2, 50ms, 100ms},
        {"third", Refusal::SharingViolation, 3, 150ms, 200ms},
        {"fifth", Refusal::SharingViolation, 5, 750ms, 800ms},
        {"sixth reaches a second", Refusal::SharingViolation, 6, 1550ms, 1000ms},
        {"and stays there", Refusal::SharingViolation, 40, 5000ms, 1000ms},
        {"however many tries", Refusal::SharingViolation, INT_MAX, 0ms, 1000ms},
        {"cut short by the deadline", Refusal::SharingViolation, 14, 9550ms, 450ms},
        {"a millisecond before it", Refusal::SharingViolation, 14, 9999ms, 1ms},
        {"at the deadline", Refusal::SharingViolation, 15, 10000ms, std::nullopt},
        {"past it", Refusal::SharingViolation, 15, 12000ms, std::nullopt},
        {"access denied passes too", Refusal::AccessDenied, 1, 0ms, 50ms},
        {"a locked part", Refusal::LockViolation, 2, 50ms, 100ms},
        {"a mapped image", Refusal::MappedSection, 3, 150ms, 200ms},
        {"any other refusal is final", Refusal::Other, 1, 0ms, std::nullopt},
        {"no try made yet", Refusal::SharingViolation, 0, 0ms, std::nullopt},
        {"a clock that went back", Refusal::SharingViolation, 2, -5ms, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PauseBeforeNextTry(c.refusal, c.tries, c.elapsed), c.pause);
    }
}

// A file held past the deadline: the tries, as they would fall if each took no time.
TEST(InUseRetry, AFileHeldThroughoutIsTriedUntilTheDeadlineAndNoLonger) {
    std::vector<milliseconds> tries{0ms};
    while (const auto pause =
               PauseBeforeNextTry(Refusal::SharingViolation, int(tries.size()), tries.back())) {
        tries.push_back(tries.back() + *pause);
    }
    const std::vector<milliseconds> expected = {0ms,    50ms,   150ms,  350ms,  750ms,
                                                1550ms, 2550ms, 3550ms, 4550ms, 5550ms,
                                                6550ms, 7550ms, 8550ms, 9550ms, 10000ms};
    EXPECT_EQ(tries, expected);
}

}  // namespace
