// Host frame timing on the application window with a scripted window backend and a test clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fast/window/fast3d_window.h"
#include "fast/window/window_backend_pairs.h"
#include "tavro_native/launcher/harness/tavro_demo_host_clock.h"
#include "tavro_native/launcher/harness/tavro_demo_host_window_timing.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_test/scripted_window_backend_pair.h"
#include "vorn/Context.h"
#include "vorn_test_support.h"

namespace {

constexpr std::int64_t kStart = 5'000'000'000;  // any steady-clock reading
constexpr std::int64_t kSecond = 1'000'000'000;

class WindowDemoTimingTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        DemoHostClock clock;
        // The lambdas read now_ and sleeps_ through the fixture, so a test moves time by assigning
        // now_, and the clock must be replaced before the fixture goes away.
        clock.steadyNanoseconds = [this] { return now_; };
        clock.sleep = [this](std::chrono::nanoseconds duration) { sleeps_.push_back(duration); };
        previousClock_ = InstallDemoHostClock(std::move(clock));

        auto* context = Vorn::Context::CreateUninitializedInstance("Timing Test", "tt", "settings.json");
        ASSERT_TRUE(context->InitConfiguration());
        ASSERT_TRUE(context->InitConsoleVariables());
        ASSERT_TRUE(context->InitConsole());
        // Registered before the window is created, so the window runs on the scripted backend that
        // made_ gives access to.
        tavro_test::RegisterScriptedWindowBackendPair(Fast::kWindowBackendOpenGL, &made_);
        window_ = std::make_shared<Fast::Fast3dWindow>();
        ASSERT_TRUE(context->InitWindow(window_));
        // Drops the calls made while the window was set up, so the counts cover the test alone.
        made_.backend->ClearCalls();
        state_.startNanoseconds = kStart;
        state_.lastFrameNanoseconds = kStart;
        now_ = kStart;
    }

    void TearDown() override {
        // The test's own reference goes first, then the context; the previous clock returns once
        // both are gone.
        window_.reset();
        Vorn::Context::DestroyInstance();
        InstallDemoHostClock(previousClock_);
        AppDirectoryTest::TearDown();
    }

    bool Prepare() { return PrepareNextWindowDemoFrame(args_, *window_, state_, timing_); }

    // Counts exact texts, so the parentheses and any arguments must match.
    std::size_t Count(const std::string& call) const {
        const auto texts = made_.backend->CallTexts();
        return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), call));
    }

    Args args_;
    WindowDemoTimingState state_;
    WindowDemoFrameTiming timing_;
    std::int64_t now_ = 0;
    std::vector<std::chrono::nanoseconds> sleeps_;
    DemoHostClock previousClock_;
    tavro_test::ScriptedWindowBackendPair made_;
    std::shared_ptr<Fast::Fast3dWindow> window_;
};

TEST_F(WindowDemoTimingTest, AFixedDeltaGivesExactDeltasAndTimesRegardlessOfTheWallClock) {
    args_.fixedDeltaSeconds = 1.0 / 60.0;
    for (int n = 1; n <= 600; ++n) {
        // Advances between 0 and 2 seconds: n = 7 does not move the clock at all, n = 6 moves it
        // by two seconds.
        now_ += (n % 7) * kSecond / 3;  // wall time that has nothing to do with the frames
        ASSERT_TRUE(Prepare());
        EXPECT_EQ(timing_.frameDeltaSeconds, 1.0 / 60.0);
        // Computed from n and not by adding up, so drift would show: a step cut to 16666666 ns
        // would be about 400 ns behind after 600 frames, far outside the tolerance of 1 ns.
        const auto expected = kStart + static_cast<std::int64_t>(n * (1e9 / 60.0));
        EXPECT_NEAR(static_cast<double>(timing_.frameNanoseconds), static_cast<double>(expected), 1.0) << n;
        EXPECT_EQ(state_.lastFrameNanoseconds, timing_.frameNanoseconds);
    }
    EXPECT_EQ(Count("HandleEvents()"), 600u);
}

TEST_F(WindowDemoTimingTest, RealTimeDeltasAreClampedToAFiftiethOfASecondAfterAStall) {
    struct Step {
        std::int64_t advance;
        double delta;
    };
    // The cap is 0.05 s: an advance of 2 s gives 0.05, exactly 0.05 s passes as it is, and 0.02 s
    // is below the cap. The frame time still follows the real clock, so a stall shortens the delta
    // but not the timestamp.
    for (const Step& step : {Step{kSecond / 100, 0.01}, Step{2 * kSecond, 0.05}, Step{kSecond / 20, 0.05},
                             Step{0, 0.0}, Step{kSecond / 50, 0.02}}) {
        now_ += step.advance;
        ASSERT_TRUE(Prepare());
        EXPECT_EQ(timing_.frameNanoseconds, now_);
        EXPECT_NEAR(timing_.frameDeltaSeconds, step.delta, 1e-12);
    }
    // A clock reading before the last frame never gives a negative delta.
    state_.lastFrameNanoseconds = now_ + kSecond;
    ASSERT_TRUE(Prepare());
    EXPECT_EQ(timing_.frameDeltaSeconds, 0.0);
}

TEST_F(WindowDemoTimingTest, MaximumSecondsCloseTheWindowOnTheFirstFrameAtOrAfterThem) {
    args_.maxSeconds = 5.0;
    // One nanosecond short of the limit still runs a frame; the limit itself does not.
    now_ = kStart + 5 * kSecond - 1;
    EXPECT_TRUE(Prepare());
    EXPECT_EQ(Count("Close()"), 0u);
    now_ = kStart + 5 * kSecond;
    EXPECT_FALSE(Prepare());
    EXPECT_EQ(Count("Close()"), 1u);
}

TEST_F(WindowDemoTimingTest, AWindowNotReadySleepsOneMillisecondAndRunsNoFrame) {
    made_.backend->frameReady = false;
    // A marker value: it must survive, because a skipped frame leaves the timing record untouched.
    timing_.frameNanoseconds = 123;
    EXPECT_FALSE(Prepare());
    EXPECT_EQ(sleeps_, (std::vector<std::chrono::nanoseconds>{std::chrono::milliseconds(1)}));
    EXPECT_EQ(timing_.frameNanoseconds, 123);
    // With the last frame time kept, the next frame that runs measures its delta from the last one
    // that ran.
    EXPECT_EQ(state_.lastFrameNanoseconds, kStart);
}

TEST_F(WindowDemoTimingTest, TheFrameLimitClosesOnceTheCompletedFramesReachIt) {
    struct Case {
        std::uint32_t limit;
        unsigned frames;
        std::size_t closes;
    };
    // A count past the limit still closes, as with 4 frames against 3, and limit 0 means no limit.
    for (const Case& c : {Case{1, 0, 0}, Case{1, 1, 1}, Case{3, 2, 0}, Case{3, 4, 1}, Case{0, 100000, 0}}) {
        made_.backend->ClearCalls();
        args_.frames = c.limit;
        ApplyWindowDemoFrameLimit(args_, *window_, c.frames);
        EXPECT_EQ(Count("Close()"), c.closes) << c.limit << " " << c.frames;
    }
}

}  // namespace
