// The refresh's guest-clock and HID steps over the real OS services and a guest with two sleeping
// threads.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "elf_title/elf_title_session.h"
#include "tavro_native/guest/process/native_a32_run_until_wait.h"
#include "tavro_native/session/tavro_native_a32_window_frame_refresh_services.h"
#include "tavro_test/temp_dir.h"

namespace {

using TavroA32Window::NativeGuestRefreshClock;
using TavroA32Window::NativeGuestRefreshServices;

// The remainder is carried rather than dropped. The first refresh ends at 4,468,530 with 56
// sixtieths of a tick left over, the second adds 56 to make 112, takes one extra tick and keeps
// 52, so it ends at 8,937,061.
constexpr std::uint64_t kTicksPerRefresh = 4'468'530;  // 268,111,856 / 60, remainder 56
constexpr std::uint32_t kHidBlock = 0x10000000;

// Parses the symbol file anew on each call and throws when the name is absent, so a renamed guest
// variable fails the test loudly.
std::uint32_t Symbol(const std::string& name) {
    const std::filesystem::path dir = TAVRO_REFRESH_TITLE_DIR;
    const nlohmann::json symbols = nlohmann::json::parse(std::ifstream(dir / "refresh_title_symbols.json"));
    return symbols.at("symbols").at(name).get<std::uint32_t>();
}

// The guest's own ceiling conversion of a sleep, from tick 0.
std::uint64_t SleepTicks(std::uint64_t nanoseconds) {
    // Adding 999,999,999 before the division rounds up, so 2 ms, which is 536,223.712 ticks,
    // becomes 536,224, and 6 ms becomes 1,608,672. The product fits in 64 bits for sleeps up to
    // about 68 seconds.
    return (nanoseconds * 268'111'856 + 999'999'999) / 1'000'000'000;
}

// Word offsets in refresh_title_results.
enum Result : std::uint32_t { kFailure, kStarted, kWoken, kOrder0, kOrder1, kTickLow0, kTickLow1, kTickHigh0 };

// Holds one mounted guest and the callback through which a refresh resumes it. A test calls Start
// first, then hands Services() to the step under test and compares the guest's results with the
// host's tick count.
class RefreshProcess : public testing::Test {
protected:
    void SetUp() override { tavro_test::BindElfTitleModule(TAVRO_REFRESH_TITLE_MODULE); }

    // Mounts the guest and runs it until both sleepers sleep.
    void Start(std::uint64_t sleep0 = 2'000'000, std::uint64_t sleep1 = 6'000'000) {
        // A loop may call Start again: the new session is built first and then replaces the old
        // one, and both use the same save folder. `runs` is not reset here, so such loops clear it
        // themselves.
        session = std::make_unique<tavro_test::ElfTitleSession>(
            std::filesystem::path(TAVRO_REFRESH_TITLE_DIR) / "process_manifest.json", saveRoot.Path());
        auto& memory = session->Process().Memory();
        const std::uint32_t durations = Symbol("refresh_title_sleep_nanoseconds");
        // Each duration is a 64-bit guest value, written as low word then high word at a stride of
        // 8 bytes. This has to happen before the run below, in which each sleeper reads its
        // duration and goes to sleep.
        for (const auto& [index, value] : {std::pair{0u, sleep0}, std::pair{1u, sleep1}}) {
            ASSERT_TRUE(memory.Write32(durations + 8 * index, static_cast<std::uint32_t>(value)));
            ASSERT_TRUE(memory.Write32(durations + 8 * index + 4, static_cast<std::uint32_t>(value >> 32)));
        }
        // Called directly and not through `run`, so `runs` counts only the resumes a refresh asks
        // for.
        session->RunUntilWait();
        ASSERT_EQ(Result(kFailure), 0u);
        ASSERT_EQ(Result(kStarted), 1u);
        ASSERT_EQ(session->Host().PendingSleepCount(), 2u);
        // SleepTicks counts from tick 0, so its results equal absolute wake ticks only if mounting
        // and starting left the clock there.
        ASSERT_EQ(session->Host().SystemTicks(), 0u);
    }

    std::uint32_t Result(std::uint32_t word) { return session->Read32(Symbol("refresh_title_results") + 4 * word); }
    std::uint64_t WakeTick(std::uint32_t index) {
        // The high word is widened before the shift, because shifting a 32-bit value by 32 is
        // undefined.
        return Result(kTickLow0 + index) | std::uint64_t{Result(kTickHigh0 + index)} << 32;
    }

    NativeGuestRefreshServices Services() {
        // Built afresh for each step, so it refers to the session that the latest Start made.
        return NativeGuestRefreshServices{session->Host(), session->Process(), session->LastRun(), run};
    }

    tavro_test::TempDir saveRoot;
    std::unique_ptr<tavro_test::ElfTitleSession> session;
    int runs = 0;
    std::function<void()> run = [this] {
        ++runs;
        TavroNativeGame::RequireRunnableGuest(session->RunUntilWait());
    };
};

// Sixty whole-tick steps give 268,111,800, and the sixty remainders of 56 add the other 56 ticks,
// so a full second ends exactly on the clock rate with a remainder of 0.
TEST_F(RefreshProcess, OneRefreshAddsASixtiethWithItsRemainderAndSixtyAddOneSecond) {
    Start();
    NativeGuestRefreshClock clock;
    TavroA32Window::AdvanceNativeGuestClock(Services(), clock);
    EXPECT_EQ(clock.nextVblankTick, kTicksPerRefresh);
    EXPECT_EQ(clock.vblankTickRemainder, 56u);
    EXPECT_EQ(session->Host().SystemTicks(), kTicksPerRefresh);
    for (int i = 1; i < 60; ++i) TavroA32Window::AdvanceNativeGuestClock(Services(), clock);
    EXPECT_EQ(clock.nextVblankTick, 268'111'856u);
    EXPECT_EQ(clock.vblankTickRemainder, 0u);
    EXPECT_EQ(session->Host().SystemTicks(), 268'111'856u);
    EXPECT_EQ(clock.lateVblankDeadlines, 0u);
}

// The durations are swapped so that waking order differs from creation order: sleeper 1 is due at
// 536,224 and sleeper 0 at 1,608,672, both before the refresh ends at 4,468,530. Each wake needs
// its own run, hence two.
TEST_F(RefreshProcess, TwoSleepersWakeInTickOrderEachAtItsOwnTickWithARunBetween) {
    Start(6'000'000, 2'000'000);
    NativeGuestRefreshClock clock;
    TavroA32Window::AdvanceNativeGuestClock(Services(), clock);
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(Result(kWoken), 2u);
    EXPECT_EQ(Result(kOrder0), 1u);
    EXPECT_EQ(Result(kOrder1), 0u);
    // Both notes match the exact due ticks and not the end of the refresh, which shows that the
    // clock stops at each wake while the guest runs.
    EXPECT_EQ(WakeTick(1), SleepTicks(2'000'000));
    EXPECT_EQ(WakeTick(0), SleepTicks(6'000'000));
    EXPECT_EQ(session->LastRun().status, TavroNativeGame::kRunExited);
    EXPECT_EQ(session->Host().SystemTicks(), kTicksPerRefresh);
}

// The first sleeper is due at 5,362,238. With the VBlank on that tick it wakes; with the VBlank at
// 5,362,237 it stays asleep and the guest is not run. The second sleeper, due at 10,724,475, is
// out of reach in both cases.
TEST_F(RefreshProcess, AWakeTickEqualToTheVblankTickWakesInThisRefreshAndOneTickLaterDoesNot) {
    struct Case {
        std::uint64_t wakeAfterVblank;
        std::uint32_t woken;
    };
    for (const Case c : {Case{0, 1}, Case{1, 0}}) {
        SCOPED_TRACE(c.wakeAfterVblank);
        runs = 0;
        Start(20'000'000, 40'000'000);
        const std::uint64_t wake = session->Host().NextSleepWakeTick().value();
        ASSERT_EQ(wake, SleepTicks(20'000'000));
        const std::uint64_t vblank = wake - c.wakeAfterVblank;
        // The step adds one refresh to this start value. The remainder starts at 0 and becomes 56,
        // which is below 60, so no extra tick is added and the step lands exactly on `vblank`.
        NativeGuestRefreshClock clock{.nextVblankTick = vblank - kTicksPerRefresh};
        TavroA32Window::AdvanceNativeGuestClock(Services(), clock);
        EXPECT_EQ(clock.nextVblankTick, vblank);
        EXPECT_EQ(Result(kWoken), c.woken);
        EXPECT_EQ(runs, static_cast<int>(c.woken));
        if (c.woken != 0) {
            EXPECT_EQ(WakeTick(0), wake);
        }
        EXPECT_EQ(session->Host().SystemTicks(), vblank);
        EXPECT_EQ(session->Host().PendingSleepCount(), 2u - c.woken);
    }
}

// The refreshes end at 4,468,530, 8,937,061 and 13,405,592. Against a clock at 10,000,000 the
// first two are late by 5,531,470 and 1,062,939 ticks, and the maximum keeps the larger; the third
// lies ahead, so the clock moves again.
TEST_F(RefreshProcess, AClockAlreadyPastCountsALateDeadlineWithItsOvershootAndMovesNothing) {
    Start();
    // This also passes both sleepers' due ticks, 536,224 and 1,608,672, yet the late refresh below
    // neither runs the guest nor wakes them.
    session->Host().AdvanceSystemTicks(10'000'000);  // past two refreshes' VBlank ticks, not the third's
    NativeGuestRefreshClock clock;
    TavroA32Window::AdvanceNativeGuestClock(Services(), clock);
    EXPECT_EQ(clock.lateVblankDeadlines, 1u);
    EXPECT_EQ(clock.maxVblankOvershootTicks, 10'000'000u - kTicksPerRefresh);
    EXPECT_EQ(session->Host().SystemTicks(), 10'000'000u);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(Result(kWoken), 0u);

    TavroA32Window::AdvanceNativeGuestClock(Services(), clock);  // VBlank tick 8,937,061: a smaller overshoot
    EXPECT_EQ(clock.nextVblankTick, 8'937'061u);
    EXPECT_EQ(clock.lateVblankDeadlines, 2u);
    EXPECT_EQ(clock.maxVblankOvershootTicks, 10'000'000u - kTicksPerRefresh);
    EXPECT_EQ(session->Host().SystemTicks(), 10'000'000u);

    TavroA32Window::AdvanceNativeGuestClock(Services(), clock);
    EXPECT_EQ(clock.lateVblankDeadlines, 2u);
    EXPECT_EQ(session->Host().SystemTicks(), clock.nextVblankTick);
}

TEST_F(RefreshProcess, HidRunsTheGuestOnlyWhileAThreadIsLeftAndTheClockAdvancesAfterTheLastExit) {
    // Both states go through the same HID step: the sample must reach guest memory either way,
    // while the run after it happens only if a thread remains to see it.
    for (const bool exited : {true, false}) {
        SCOPED_TRACE(exited ? "every thread exited" : "threads sleeping");
        runs = 0;
        // Short sleeps end both threads within the first refresh; long ones keep them asleep.
        Start(exited ? 2'000'000 : 20'000'000, exited ? 6'000'000 : 40'000'000);
        NativeGuestRefreshClock clock;
        TavroA32Window::AdvanceNativeGuestClock(Services(), clock);
        ASSERT_EQ(session->LastRun().status == TavroNativeGame::kRunExited, exited);
        if (exited) {
            // The next refresh's clock still moves once nothing is left to run.
            runs = 0;
            TavroA32Window::AdvanceNativeGuestClock(Services(), clock);
            EXPECT_EQ(runs, 0);
            EXPECT_EQ(session->Host().SystemTicks(), clock.nextVblankTick);
            // The extra tick is the carry of the remainder: 56 + 56 = 112, which is 60 and 52 left
            // over.
            EXPECT_EQ(clock.nextVblankTick, 2 * kTicksPerRefresh + 1);
        }
        std::vector<std::uint8_t> before(0x100), after(0x100);
        // Taken after the clock steps, so a difference found later comes from the HID step alone.
        ASSERT_TRUE(session->Process().Memory().ReadBytes(kHidBlock, before));
        runs = 0;
        TavroA32Window::AdvanceNativeGuestHid(Services(), Quarrow::Input::HidState{.buttons = 0x1});
        ASSERT_TRUE(session->Process().Memory().ReadBytes(kHidBlock, after));
        EXPECT_NE(before, after) << "no HID sample was written";
        EXPECT_EQ(runs, exited ? 0 : 1);
    }
}

}  // namespace
