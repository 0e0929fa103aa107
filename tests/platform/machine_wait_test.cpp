/*
 * Checks how the time-scale variable stretches test time limits and how WaitUntil polls a
 * condition against such a limit. Each test holds a ScaleVariable, so the environment it changes
 * is put back even when an assertion fails.
 */
#include "tavro_test/machine_wait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;

// Sets the scale variable for one test and puts the suite's value back.
class ScaleVariable {
public:
    ScaleVariable() {
        if (const char* value = std::getenv("TAVRO_TEST_TIME_SCALE")) saved_ = value;
    }
    ~ScaleVariable() {
        if (saved_) {
            setenv("TAVRO_TEST_TIME_SCALE", saved_->c_str(), 1);
        } else {
            unsetenv("TAVRO_TEST_TIME_SCALE");
        }
    }
    void Set(const char* value) {
        if (value != nullptr) {
            setenv("TAVRO_TEST_TIME_SCALE", value, 1);
        } else {
            unsetenv("TAVRO_TEST_TIME_SCALE");
        }
    }

private:
    // Empty means the variable was unset, which the destructor restores differently from a
    // variable set to an empty string.
    std::optional<std::string> saved_;
};

TEST(MachineWait, TheScaleIsANumberOfAtLeastOne) {
    ScaleVariable variable;
    const struct {
        const char* value;
        double scale;
    } cases[] = {{nullptr, 1.0}, {"", 1.0},    {"2", 2.0},   {"2.5", 2.5}, {"1", 1.0},   {"0.5", 1.0},
                 {"0", 1.0},     {"-3", 1.0},  {"x", 1.0},   {"3x", 1.0},  {"inf", 1.0}, {"nan", 1.0}};
    for (const auto& c : cases) {
        variable.Set(c.value);
        EXPECT_EQ(tavro_test::MachineTimeScale(), c.scale) << (c.value != nullptr ? c.value : "(unset)");
    }
    variable.Set("2.5");
    // 1001 ms times 2.5 is 2502.5 ms, hence 2503; below, 3 s becomes 7.5 s, hence 8.
    EXPECT_EQ(tavro_test::MachineBound(1001ms), 2503ms);  // rounded up
    EXPECT_EQ(tavro_test::MachineBoundSeconds(3), 8);
}

TEST(MachineWait, WaitUntilReturnsWhenTheConditionHoldsAndFalseOnceTheBoundHasPassed) {
    ScaleVariable variable;
    variable.Set(nullptr);
    int calls = 0;
    EXPECT_TRUE(tavro_test::WaitUntil([&] { return ++calls == 3; }, 30s));
    // Exactly three calls show that polling stops at the first true result, long before the 30 s
    // limit.
    EXPECT_EQ(calls, 3);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(tavro_test::WaitUntil([] { return false; }, 20ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
}

}  // namespace
