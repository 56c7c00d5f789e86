// The stall rule: fewer than 1024 bytes over a whole window is a stall, however they trickle.

#include "platform/stall_window.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = qv::StallWindow::Clock;

// One scripted transfer together with the first look that should report a stall. For a case that
// does not stall, stalledFrom is not read.
struct Case {
    const char* name;
    std::vector<std::pair<Clock::duration, std::int64_t>> arrivals;  // when, how many bytes
    Clock::duration until;  // looked at every 100 ms up to here
    bool stalls;
    Clock::duration stalledFrom;  // the first look that finds a stall
};

// The first arrival comes one interval after the start, and one that falls exactly on `until` is
// included: Steady(2s, 1, 60s) gives 30 arrivals, at 2 s to 60 s. `every` must be positive, or the
// loop would not end.
std::vector<std::pair<Clock::duration, std::int64_t>> Steady(Clock::duration every,
                                                             std::int64_t bytes,
                                                             Clock::duration until) {
    std::vector<std::pair<Clock::duration, std::int64_t>> arrivals;
    for (Clock::duration at = every; at <= until; at += every) arrivals.emplace_back(at, bytes);
    return arrivals;
}

TEST(StallWindow, FewerThan1024BytesOverAWholeWindowIsAStall) {
    // An arrival exactly 3 s old no longer counts, so 1024 bytes at 2.9 s hold until the look at
    // 5.9 s. The limit itself is enough: 341 bytes a second put 3 * 341 = 1023 in a window and
    // stall, 342 put 1026 there and pass.
    const Case cases[] = {
        {"silent", {}, 10s, true, 3s},
        {"one byte every two seconds", Steady(2s, 1, 60s), 60s, true, 3s},
        {"a burst, then silence", {{100ms, 5000}}, 10s, true, 3100ms},
        {"1023 bytes at once, then silence", {{0s, 1023}}, 10s, true, 3s},
        {"1024 bytes at the window's end", {{2900ms, 1024}}, 10s, true, 5900ms},
        {"1024 bytes every 2.9 s", Steady(2900ms, 1024, 60s), 60s, false, {}},
        {"341 bytes every second", Steady(1s, 341, 60s), 60s, true, 3s},
        {"342 bytes every second", Steady(1s, 342, 60s), 60s, false, {}},
        {"56 kbit/s", Steady(100ms, 700, 120s), 120s, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Time is simulated from the clock's epoch and nothing sleeps, so 120 s of transfer take
        // no real waiting.
        const Clock::time_point start{};
        qv::StallWindow window(3s);
        window.Start(start, 0);
        std::int64_t total = 0;
        auto next = c.arrivals.begin();
        std::optional<Clock::duration> stalledAt;
        for (Clock::duration at = 0s; at <= c.until && !stalledAt; at += 100ms) {
            // Arrivals due by this look are handed over before it, each stamped with its own time
            // and carrying the running total, not the size of the piece.
            for (; next != c.arrivals.end() && next->first <= at; ++next) {
                total += next->second;
                window.Received(start + next->first, total);
            }
            if (window.Stalled(start + at)) stalledAt = at;
        }
        EXPECT_EQ(stalledAt.has_value(), c.stalls);
        if (c.stalls && stalledAt) {
            EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(*stalledAt).count(),
                      std::chrono::duration_cast<std::chrono::milliseconds>(c.stalledFrom).count());
        }
    }
}

TEST(StallWindow, AFastLongTransferIsJudgedByItsLastWindow) {
    // A million pieces, then silence: the stall counts from the last of them.
    qv::StallWindow window(60s);
    const Clock::time_point start{};
    window.Start(start, 0);
    // Pieces come one microsecond apart, so the last lands at exactly 1 s with a total of
    // 16,000,000 bytes.
    for (std::int64_t i = 1; i <= 1'000'000; ++i) window.Received(start + i * 1us, i * 16);
    EXPECT_FALSE(window.Stalled(start + 1s));
    EXPECT_TRUE(window.Stalled(start + 1s + 60s));
}

}  // namespace
