// A transfer on a thread of its own while the caller's thread keeps serving: who runs where,
// what reaches the caller, and that every error comes back to it once the transfer is over.

#include "update/served_transfer.h"
#include "platform/error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waits for `done` without a bound a busy machine could break; a test that would hang fails
// after a minute instead.
void WaitUntil(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!done() && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
}

TEST(ReceivedCount, GivesTheLatestCountOnceAndNothingInBetween) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> reported;  // before one TakeNew
        std::optional<std::int64_t> taken;
    };
    const Case cases[] = {
        {"nothing reported", {}, std::nullopt},
        {"one count", {0}, 0},
        {"several: the latest", {10, 20, 4096}, 4096},
        {"the same count again", {7, 7}, 7},
        {"past 32 bits", {std::int64_t{1} << 40}, std::int64_t{1} << 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qv::ReceivedCount count;
        for (const std::int64_t reported : c.reported) count.Report(reported);
        EXPECT_EQ(count.TakeNew(), c.taken);
        EXPECT_EQ(count.TakeNew(), std::nullopt) << "a count is given once";
    }
}

TEST(RunServed, TheTransferRunsOnAThreadOfItsOwnWhileThisOneServes) {
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id transferThread;
    std::atomic<int> serves{0};
    std::atomic<bool> servedElsewhere{false};
    qv::RunServed(
        [&] {
            transferThread = std::this_thread::get_id();
            WaitUntil([&] { return serves >= 3; });
        },
        [&] {
            if (std::this_thread::get_id() != caller) servedElsewhere = true;
            ++serves;
        },
        1ms);
    EXPECT_NE(transferThread, caller);
    EXPECT_NE(transferThread, std::thread::id());
    EXPECT_GE(serves, 3);
    EXPECT_FALSE(servedElsewhere);
    const int servesAtReturn = serves;
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(serves, servesAtReturn) << "nothing is served once the call has returned";
}

TEST(RunServed, ATransferOverWithinItsFirstBeatIsNotServedAround) {
    int serves = 0;
    bool ran = false;
    qv::RunServed([&] { ran = true; }, [&] { ++serves; }, std::chrono::hours(1));
    EXPECT_TRUE(ran);
    EXPECT_EQ(serves, 0);
}

TEST(RunServed, CountsReportedByTheTransferReachTheServingThread) {
    qv::ReceivedCount count;
    std::vector<std::int64_t> shown;
    std::atomic<std::int64_t> lastShown{-1};
    constexpr std::int64_t kPieces = 5;
    qv::RunServed(
        [&] {
            for (std::int64_t received = 1000; received <= kPieces * 1000; received += 1000) {
                count.Report(received);
                WaitUntil([&] { return lastShown == received; });
            }
        },
        [&] {
            if (const auto taken = count.TakeNew()) {
                shown.push_back(*taken);
                lastShown = *taken;
            }
        },
        1ms);
    EXPECT_EQ(shown, (std::vector<std::int64_t>{1000, 2000, 3000, 4000, 5000}));
}

TEST(RunServed, WhatTheTransferThrowsIsThrownHereOnceItIsOver) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::function<bool(std::exception_ptr)> isAsThrown;
    };
    const Case cases[] = {
        {"the launcher's own error",
         [] { throw qv::Exception(qv::ErrorKind::Transfer, "Connection timed out"); },
         [](std::exception_ptr error) {
             try {
                 std::rethrow_exception(error);
             } catch (const qv::Exception& e) {
                 return e.kind() == qv::ErrorKind::Transfer &&
                        e.message() == "Connection timed out";
             } catch (...) {
                 return false;
             }
         }},
        {"no memory", [] { throw std::bad_alloc(); },
         [](std::exception_ptr error) {
             try {
                 std::rethrow_exception(error);
             } catch (const std::bad_alloc&) {
                 return true;
             } catch (...) {
                 return false;
             }
         }},
        {"not a standard error", [] { throw 42; },
         [](std::exception_ptr error) {
             try {
                 std::rethrow_exception(error);
             } catch (const int& e) {
                 return e == 42;
             } catch (...) {
                 return false;
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto beat : {1ms, 1000ms}) {  // ending while served around, and before
            std::exception_ptr caught;
            try {
                qv::RunServed(
                    [&] {
                        if (beat == 1ms) std::this_thread::sleep_for(20ms);
                        c.fail();
                    },
                    [] {}, beat);
            } catch (...) {
                caught = std::current_exception();
            }
            ASSERT_TRUE(caught) << "nothing was thrown";
            EXPECT_TRUE(c.isAsThrown(caught));
        }
    }
}

TEST(RunServed, AServeThatThrowsIsThrownOnlyOnceTheTransferIsOver) {
    std::atomic<bool> serveThrew{false};
    std::atomic<bool> transferOver{false};
    int serves = 0;
    try {
        qv::RunServed(
            [&] {
                WaitUntil([&] { return serveThrew.load(); });
                std::this_thread::sleep_for(20ms);  // beats that pass meanwhile serve nothing
                transferOver = true;
            },
            [&] {
                ++serves;
                serveThrew = true;
                throw std::runtime_error("the window failed");
            },
            1ms);
        ADD_FAILURE() << "the serve's error was lost";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the window failed");
        EXPECT_TRUE(transferOver) << "thrown while the transfer still ran";
    }
    EXPECT_EQ(serves, 1);
}

TEST(RunServed, TheTransfersErrorGoesBeforeTheServes) {
    try {
        qv::RunServed(
            [] {
                std::this_thread::sleep_for(20ms);
                throw qv::Exception(qv::ErrorKind::HttpStatus, "HTTP/1.1 503 Service Unavailable");
            },
            [] { throw std::runtime_error("the window failed"); }, 1ms);
        ADD_FAILURE() << "nothing was thrown";
    } catch (const qv::Exception& error) {
        EXPECT_EQ(error.message(), "HTTP/1.1 503 Service Unavailable");
    }
}

}  // namespace
