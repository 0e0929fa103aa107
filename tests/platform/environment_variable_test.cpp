/*
 * Sets environment variables through the platform wrapper and reads them back with getenv, to
 * check that a second set replaces the first and that refused input changes nothing. Each test
 * clears the shared variable first, since it belongs to the whole process.
 */
#include "platform/environment_variable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(EnvironmentVariableTest, SetsAndReplacesAValue) {
    unsetenv("TAVRO_PLATFORM_ENV_TEST");
    std::string error;
    ASSERT_TRUE(tavro_platform::SetEnvironmentVariable("TAVRO_PLATFORM_ENV_TEST", "first", &error)) << error;
    ASSERT_TRUE(tavro_platform::SetEnvironmentVariable("TAVRO_PLATFORM_ENV_TEST", "/a b/c", &error)) << error;
    ASSERT_NE(std::getenv("TAVRO_PLATFORM_ENV_TEST"), nullptr);
    EXPECT_STREQ(std::getenv("TAVRO_PLATFORM_ENV_TEST"), "/a b/c");
    unsetenv("TAVRO_PLATFORM_ENV_TEST");
}

TEST(EnvironmentVariableTest, RefusesNamesAndValuesTheSystemWouldMisread) {
    struct Case {
        std::string name;
        std::string value;
    };
    // The explicit lengths keep the embedded NUL in the string: 23 name characters, the NUL and X
    // make 25. Without them the literal would end at the NUL and be accepted.
    for (const Case& c : {Case{"", "x"}, Case{"A=B", "x"}, Case{std::string("TAVRO_PLATFORM_ENV_TEST\0X", 25), "x"},
                          Case{"TAVRO_PLATFORM_ENV_TEST", std::string("cut\0off", 7)}}) {
        SCOPED_TRACE(c.name);
        unsetenv("TAVRO_PLATFORM_ENV_TEST");
        std::string error;
        EXPECT_FALSE(tavro_platform::SetEnvironmentVariable(c.name, c.value, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(std::getenv("TAVRO_PLATFORM_ENV_TEST"), nullptr);
        EXPECT_FALSE(tavro_platform::SetEnvironmentVariable(c.name, c.value, nullptr));
    }
}

}  // namespace
