#include "fast/backends/gfx_sdl2/frame_pacing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A clock that advances by `step` on every read and by the requested time (plus `oversleep`) on
// every sleep.
struct FakeClock {
    static inline uint64_t now = 0;
    static inline uint64_t step = 0;
    static inline uint64_t oversleep = 0;
    static inline int reads = 0;
    static inline std::vector<uint64_t> sleeps;

    static void Reset(uint64_t start, uint64_t readStep, uint64_t extraSleep = 0) {
        now = start;
        step = readStep;
        oversleep = extraSleep;
        reads = 0;
        sleeps.clear();
    }
    static uint64_t Now() {
        ++reads;
        now += step;
        return now;
    }
    static void SleepFor(uint64_t duration) {
        sleeps.push_back(duration);
        now += duration + oversleep;
    }
    static Fast::FramePacingClock Clock() { return {Now, SleepFor}; }
};

constexpr uint64_t kFrame60 = 166'666;

TEST(FramePacing, FastFrameSleepsToJustBeforeTheDeadlineAndKeepsTheGrid) {
    const uint64_t anchor = 50'000'000;
    FakeClock::Reset(anchor + 20'000 - 100, 100);  // the first read is anchor + 2 ms
    const uint64_t next = Fast::PaceFrame(anchor, 60, FakeClock::Clock());
    EXPECT_EQ(next, anchor + kFrame60);
    ASSERT_EQ(FakeClock::sleeps.size(), 1u);
    // Woken 1.5 ms before the deadline; the rest is spun.
    EXPECT_EQ(FakeClock::sleeps[0], kFrame60 - 20'000 - 15'000);
    EXPECT_GE(FakeClock::now, anchor + kFrame60);
    EXPECT_LT(FakeClock::now, anchor + kFrame60 + 200);

    // The next frame is due one period after the previous deadline, not after the wake-up.
    const uint64_t after = Fast::PaceFrame(next, 60, FakeClock::Clock());
    EXPECT_EQ(after, anchor + 2 * kFrame60);
}

TEST(FramePacing, AnchorStaysOnTheGridOnlyWhenTheSleepWokeInTime) {
    constexpr uint64_t kAnchor = 90'000'000;
    constexpr uint64_t kDeadline = kAnchor + kFrame60;
    struct Case {
        const char* what;
        uint64_t anchor;
        uint64_t firstRead;
        uint64_t readStep;
        uint64_t oversleep;  // beyond the requested sleep, which ends 1.5 ms before the deadline
        bool sleeps;
        bool keepsGrid;
    };
    const Case cases[] = {
        {"late frame", kAnchor, kDeadline + 5'000, 1, 0, false, false},
        {"first frame from the zero anchor", 0, 3'000'000'000, 1, 0, false, false},
        {"1.5 ms left: spun only", kAnchor, kDeadline - 15'000, 1, 0, false, false},
        {"woken 0.9999 ms late", kAnchor, kAnchor, 0, 15'000 + 9'999, true, true},
        {"woken exactly 1 ms late", kAnchor, kAnchor, 0, 15'000 + 10'000, true, false},
        {"woken 2.5 ms late", kAnchor, kAnchor, 0, 15'000 + 25'000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock::Reset(c.firstRead - c.readStep, c.readStep, c.oversleep);
        const uint64_t next = Fast::PaceFrame(c.anchor, 60, FakeClock::Clock());
        EXPECT_EQ(FakeClock::sleeps.empty(), !c.sleeps);
        EXPECT_GE(FakeClock::now, c.anchor + kFrame60);
        EXPECT_EQ(next, c.keepsGrid ? c.anchor + kFrame60 : FakeClock::now);
    }
}

TEST(FramePacing, PeriodFollowsTheTargetRate) {
    for (const int32_t fps : {30, 60, 144}) {
        SCOPED_TRACE(fps);
        FakeClock::Reset(1'000'000'000, 1);
        const uint64_t anchor = 1'000'000'000;
        EXPECT_EQ(Fast::PaceFrame(anchor, fps, FakeClock::Clock()), anchor + 10'000'000 / static_cast<uint64_t>(fps));
    }
}

}  // namespace
