/*
 * Sets a handful of variables in the test's own process and checks that the lookup by name and the
 * map of the whole environment both return them exactly.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The variables are the process's own: set here, seen by both readings.
TEST(Environment, VariablesAreReadByNameAndAsAWhole) {
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"QV_ENVIRONMENT_TEST_PLAIN", "https://env.example/"},
        {"QV_ENVIRONMENT_TEST_EMPTY", ""},
        {"QV_ENVIRONMENT_TEST_EQUALS", "a=b=c"},
        {"QV_ENVIRONMENT_TEST_UTF8", "中文 \xe3\x80\x80"},
    };
    for (const auto& c : cases) ASSERT_EQ(::setenv(c.name, c.value, 1), 0);
    ASSERT_EQ(::unsetenv("QV_ENVIRONMENT_TEST_UNSET"), 0);

    // Taken once all variables are set, so it can be held against the same table as the single
    // lookups.
    const qv::environment::Variables all = qv::environment::All();
    for (const auto& c : cases) {
        EXPECT_EQ(qv::environment::Variable(c.name), std::string(c.value)) << c.name;
        const auto found = all.find(c.name);
        ASSERT_NE(found, all.end()) << c.name;
        // For a=b=c this holds only if an entry is split at its first equals sign.
        EXPECT_EQ(found->second, c.value) << c.name;
    }
    EXPECT_EQ(qv::environment::Variable("QV_ENVIRONMENT_TEST_UNSET"), std::nullopt);
    EXPECT_EQ(all.count("QV_ENVIRONMENT_TEST_UNSET"), 0u);
    for (const auto& c : cases) ::unsetenv(c.name);
}

}  // namespace
