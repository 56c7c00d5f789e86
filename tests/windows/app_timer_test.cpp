// The application's loop and timers on Win32, under Wine: ticks arrive at their interval one at
// a time, Stop stops them, and Terminate ends the loop after the running tick with none after.

#include "platform/application.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class AppTimer : public ::testing::Test {
  protected:
    void SetUp() override { qv::app::ResetTerminateForTests(); }
    void TearDown() override { qv::app::ResetTerminateForTests(); }

    // Runs the loop with a guard that ends it should the test's own end never come.
    void ExecGuarded() {
        const auto guard = qv::app::CreateTimer("guard", 5s);
        guard->OnTick([this] {
            guardFired_ = true;
            qv::app::Terminate();
        });
        guard->Start();
        EXPECT_EQ(application_.Exec(), 0);
        EXPECT_FALSE(guardFired_) << "the loop did not end by itself";
    }

    char name_[16] = "app_timer_test";
    char* argv_[2] = {name_, nullptr};
    qv::app::Application application_{1, argv_};
    bool guardFired_ = false;
};

TEST_F(AppTimer, StartsStoppedAndReportsItsState) {
    const auto timer = qv::app::CreateTimer("state", 40ms);
    EXPECT_FALSE(timer->IsActive());
    EXPECT_EQ(timer->Interval(), 40ms);
    timer->Start();
    EXPECT_TRUE(timer->IsActive());
    timer->Start();  // a restart keeps it running
    EXPECT_TRUE(timer->IsActive());
    timer->Stop();
    EXPECT_FALSE(timer->IsActive());
    timer->Stop();
    EXPECT_FALSE(timer->IsActive());
}

TEST_F(AppTimer, TicksComeAtTheirInterval) {
    const auto timer = qv::app::CreateTimer("ticks", 20ms);
    int ticks = 0;
    const Clock::time_point start = Clock::now();
    Clock::time_point fifth;
    timer->OnTick([&] {
        if (++ticks == 5) {
            fifth = Clock::now();
            qv::app::Terminate();
        }
    });
    timer->Start();
    ExecGuarded();
    EXPECT_EQ(ticks, 5);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(fifth - start);
    // Five intervals, with room for a loaded machine but none for a coarse 15.6 ms beat
    // rounding each interval up to 31 ms twice over.
    EXPECT_GE(elapsed, 95ms);
    EXPECT_LT(elapsed, 1000ms);
}

TEST_F(AppTimer, StopStopsAndOnTickReplaces) {
    const auto stopping = qv::app::CreateTimer("stopping", 10ms);
    const auto ending = qv::app::CreateTimer("ending", 150ms);
    int stoppingTicks = 0;
    int replacedTicks = 0;
    stopping->OnTick([&] { ++replacedTicks; });
    stopping->OnTick([&] {
        ++stoppingTicks;
        stopping->Stop();
    });
    ending->OnTick([] { qv::app::Terminate(); });
    stopping->Start();
    ending->Start();
    ExecGuarded();
    EXPECT_EQ(stoppingTicks, 1);
    EXPECT_EQ(replacedTicks, 0);
    EXPECT_FALSE(stopping->IsActive());
}

TEST_F(AppTimer, TerminateEndsTheLoopAfterTheRunningTickAndNoTickFollows) {
    const auto ending = qv::app::CreateTimer("ending", 10ms);
    const auto other = qv::app::CreateTimer("other", 10ms);
    bool finishedTick = false;
    int otherTicksAfter = 0;
    ending->OnTick([&] {
        ending->Stop();
        qv::app::Terminate();
        EXPECT_TRUE(qv::app::TerminateRequested());
        // Both timers fall due while this tick still runs.
        std::this_thread::sleep_for(50ms);
        finishedTick = true;
    });
    other->OnTick([&] {
        if (qv::app::TerminateRequested()) ++otherTicksAfter;
    });
    ending->Start();
    other->Start();
    ExecGuarded();
    EXPECT_TRUE(finishedTick);
    EXPECT_EQ(otherTicksAfter, 0);

    // A pump after the end serves no tick either, until the end is forgotten.
    std::this_thread::sleep_for(30ms);
    qv::app::ProcessMessages();
    EXPECT_EQ(otherTicksAfter, 0);
    qv::app::ResetTerminateForTests();
    EXPECT_FALSE(qv::app::TerminateRequested());
    int ticksAgain = 0;
    other->OnTick([&] { ++ticksAgain; });
    for (const Clock::time_point until = Clock::now() + 2s;
         ticksAgain == 0 && Clock::now() < until;) {
        std::this_thread::sleep_for(5ms);
        qv::app::ProcessMessages();
    }
    EXPECT_GT(ticksAgain, 0);
}

TEST_F(AppTimer, ATickThatPumpsIsNotEnteredAgain) {
    const auto pumping = qv::app::CreateTimer("pumping", 5ms);
    int depth = 0;
    int deepest = 0;
    int ticks = 0;
    pumping->OnTick([&] {
        ++depth;
        deepest = std::max(deepest, depth);
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(10ms);
            qv::app::ProcessMessages();
        }
        --depth;
        if (++ticks == 3) qv::app::Terminate();
    });
    pumping->Start();
    ExecGuarded();
    EXPECT_EQ(deepest, 1);
}

TEST_F(AppTimer, ATimerMayEndInItsOwnTick) {
    auto timer = qv::app::CreateTimer("self-ending", 10ms);
    int ticks = 0;
    timer->OnTick([&] {
        ++ticks;
        timer.reset();
    });
    timer->Start();
    const auto ending = qv::app::CreateTimer("ending", 100ms);
    ending->OnTick([] { qv::app::Terminate(); });
    ending->Start();
    ExecGuarded();
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(timer, nullptr);
}

TEST_F(AppTimer, ProcessMessagesServesWaitingWorkAndReturns) {
    const auto timer = qv::app::CreateTimer("pumped", 10ms);
    int ticks = 0;
    timer->OnTick([&] { ++ticks; });
    timer->Start();
    std::this_thread::sleep_for(30ms);
    qv::app::ProcessMessages();
    EXPECT_EQ(ticks, 1) << "a due timer ticks once however long it was due";
}

}  // namespace
