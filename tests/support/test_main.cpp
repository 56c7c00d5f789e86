// Test entry: every test program runs inside one QApplication on the offscreen platform.

#include "platform/application.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A test that ends the application must not end the event loops of the tests after it.
class ApplicationReset : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { qv::app::ResetTerminateForTests(); }
};

}  // namespace

int main(int argc, char** argv) {
    // No display in CI: without this Qt aborts before any test runs.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ApplicationReset);
    return RUN_ALL_TESTS();
}
