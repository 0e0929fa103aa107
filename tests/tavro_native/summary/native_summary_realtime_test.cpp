/*
 * Checks the realtime pacing, guest clock, initial preparation and savestate sections of the run
 * summary. Each test points a NativeA32WindowSummaryInputs at its own local objects, builds a
 * section and compares the JSON with figures worked out by hand. The inputs hold pointers, so the
 * locals must outlive them, and a later build sees changes made to those objects since the last
 * one. Time is supplied by the tests, through a driven clock or explicit time points, which makes
 * durations reproducible.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "fast/rendering/pica_program_preparation_backend.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"
#include "tavro_native/launcher/harness/native_refresh_pacer.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/savestate/savestate_stats.h"
#include "tavro_native/session/records/native_preparation_screen.h"
#include "tavro_native/summary/native_a32_window_summary.h"
#include "tavro_native/summary/native_summary_realtime.h"
#include "tavro_native/summary/native_summary_savestates.h"
#include "summary_json_keys.h"

namespace {

using nlohmann::json;
using TavroA32Window::NativeA32WindowSummaryInputs;
using TavroNativeGame::NativeRealtimeRefreshPacer;

using summary_test::KeySet;

// Time moves only when the test says so; sleeping and spinning move it to the point asked for.
class DrivenClock : public TavroNativeGame::NativeRefreshPacerClock {
public:
    // The time point is borrowed, not owned: the test and the clock share it, so a test can move
    // time under a pacer that already owns the clock.
    explicit DrivenClock(TimePoint* now) : now_(now) {}
    TimePoint Now() const override { return *now_; }
    bool HighResolutionWaitAvailable() const override { return true; }
    // Taking the later of the two keeps time from running backwards when the requested point has
    // already passed.
    void SleepUntil(TimePoint point) override { *now_ = std::max(*now_, point); }
    TimePoint SpinUntil(TimePoint point) override {
        *now_ = std::max(*now_, point);
        return *now_;
    }

private:
    TimePoint* now_;
};

// Three presentations at 0, 20 and 30 ms give two intervals, 0.02 s and 0.01 s. Statistics are
// copied before the clock moves on, so the test can tell values taken from that copy from values
// read when the section is built.
TEST(SummaryRealtimePacing, KeysComeFromThePacerAndTheStatisticsTakenBefore) {
    using namespace std::chrono_literals;
    // Declared before the pacer and so destroyed after it, because the pacer's clock keeps a
    // pointer to this variable.
    DrivenClock::TimePoint now{100s};
    std::optional<NativeRealtimeRefreshPacer> pacer;
    // A run with a frame limit may not pace; the presentations are still measured.
    pacer.emplace(false, 60, std::make_unique<DrivenClock>(&now));
    pacer->ObservePresentation(now);
    now += 20ms;
    pacer->ObservePresentation(now);
    now += 10ms;
    pacer->ObservePresentation(now);
    NativeA32WindowSummaryInputs inputs;
    // Points at the optional rather than at the pacer inside it, so the same inputs also reach the
    // second pacer emplaced further down.
    inputs.refreshPacer = &pacer;
    const TavroNativeGame::NativeRealtimePacerStats stats = pacer->Stats();
    now += 5s;  // the elapsed seconds are read when the section is built
    const json section = TavroA32Window::BuildSummaryRealtimePacing(inputs, stats);

    EXPECT_EQ(KeySet(section),
              (std::set<std::string>{"enabled", "multimedia_scheduling_active", "high_resolution_wait_available",
                                     "basis", "waits", "deadline_misses", "carried_deadline_debt", "deadline_resyncs",
                                     "sleep_seconds", "spin_seconds", "host_loop_seconds", "presentation_intervals",
                                     "mean_interval_seconds", "minimum_interval_seconds", "maximum_interval_seconds",
                                     "rms_interval_error_seconds", "maximum_interval_error_seconds",
                                     "maximum_lateness_seconds", "target_refresh_hz"}));
    EXPECT_EQ(section.at("enabled"), false);
    EXPECT_EQ(section.at("multimedia_scheduling_active"), false);
    EXPECT_EQ(section.at("high_resolution_wait_available"), true);
    EXPECT_EQ(section.at("basis"), "realtime_when_no_frame_limit");
    EXPECT_EQ(section.at("waits"), 0);
    EXPECT_EQ(section.at("deadline_misses"), 0);
    EXPECT_EQ(section.at("sleep_seconds"), 0.0);
    EXPECT_EQ(section.at("spin_seconds"), 0.0);
    // 30 ms of presentations plus the 5 s added after the statistics were taken. An elapsed time
    // from the earlier copy would give 0.03. The tolerance absorbs rounding in the floating-point
    // conversion.
    EXPECT_NEAR(section.at("host_loop_seconds").get<double>(), 5.03, 1e-12);
    EXPECT_EQ(section.at("presentation_intervals"), 2);
    EXPECT_EQ(section.at("mean_interval_seconds"), pacer->MeanIntervalSeconds());
    EXPECT_EQ(section.at("minimum_interval_seconds"), 0.01);
    EXPECT_EQ(section.at("maximum_interval_seconds"), 0.02);
    EXPECT_EQ(section.at("rms_interval_error_seconds"), pacer->RmsIntervalErrorSeconds());
    // At 60 Hz the target interval is about 16.67 ms, which neither 20 ms nor 10 ms meets, so the
    // error cannot be zero. This keeps the equality above from passing on two zeros.
    EXPECT_GT(section.at("rms_interval_error_seconds").get<double>(), 0.0);
    EXPECT_EQ(section.at("maximum_interval_error_seconds"), stats.maximum_interval_error_seconds);
    EXPECT_EQ(section.at("target_refresh_hz"), 60);

    // A rate of 0 has no target and no interval error, while intervals still count.
    pacer.emplace(true, 0, std::make_unique<DrivenClock>(&now));
    pacer->ObservePresentation(now);
    now += 16ms;
    pacer->ObservePresentation(now);
    const json unpaced = TavroA32Window::BuildSummaryRealtimePacing(inputs, pacer->Stats());
    // Null rather than 0, so a reader cannot take a missing target for a real rate.
    EXPECT_TRUE(unpaced.at("target_refresh_hz").is_null());
    EXPECT_EQ(unpaced.at("enabled"), false);
    EXPECT_EQ(unpaced.at("presentation_intervals"), 1);
    EXPECT_EQ(unpaced.at("rms_interval_error_seconds"), 0.0);
}

TEST(SummaryGuestClock, TheOvershootIsConvertedAtTheGuestTickRate) {
    TavroNativeGame::NativeA32CtrHostServices services{TavroNativeGame::NativeA32CtrHostConfig{}};
    // The next tick is above 2^32, so a 32-bit field on the way would truncate it. The overshoot
    // equals the tick rate, 268111856 per second, and must come out as exactly 1.0 second.
    const std::uint64_t next = 4468530933, late = 3, overshoot = 268111856;
    NativeA32WindowSummaryInputs inputs;
    inputs.services = &services;
    inputs.nextVBlankTick = &next;
    inputs.lateVBlankDeadlines = &late;
    inputs.maxVBlankDeadlineOvershootTicks = &overshoot;
    const json section = TavroA32Window::BuildSummaryGuestClock(inputs);
    EXPECT_EQ(section, (json{{"system_ticks", services.SystemTicks()},
                             {"next_vblank_tick", next},
                             {"late_vblank_deadlines", 3},
                             {"maximum_vblank_deadline_overshoot_ticks", overshoot},
                             {"maximum_vblank_deadline_overshoot_seconds", 1.0}}));
    // A count past 2^63 stays positive.
    const std::uint64_t huge = std::uint64_t{1} << 63;
    // As a signed 64-bit number this count would be negative. Read as unsigned, it converts to
    // roughly 34.4 billion seconds.
    inputs.maxVBlankDeadlineOvershootTicks = &huge;
    EXPECT_EQ(TavroA32Window::BuildSummaryGuestClock(inputs).at("maximum_vblank_deadline_overshoot_seconds"),
              9223372036854775808.0 / 268111856.0);
}

// The screen learns its times from the calls made to it, so their order matters. The guest is
// first held at 1 s and released at 3 s after the start: startup is 3 s, counted from the start,
// and the wait is 2 s, counted from the first held call.
TEST(SummaryInitialPreparation, TheScreensTimesAndStateBeforeAndAfterRelease) {
    using Clock = TavroNativeGame::NativePreparationScreen::Clock;
    const Clock::time_point start{std::chrono::seconds(10)};
    TavroNativeGame::NativePreparationScreen screen(start);
    Fast::Renderer3ds::PicaPreparationStatus status;
    status.total_programs = 42;
    // This call does more than check the result: it also gives the screen the 42 programs that the
    // section reports as parts, and it marks the start of the wait.
    ASSERT_TRUE(screen.HoldsGuest(status, start + std::chrono::seconds(1)));
    NativeA32WindowSummaryInputs inputs;
    inputs.preparationScreen = &screen;
    const std::string note =
        "The guest waits for the startup preparation; the first frames render under the preparation screen until "
        "they run within budget. The benchmark window starts after it.";
    // While the guest is still held, both durations stay at 0 although a second has already
    // passed. The whole object is compared, so an added key or a changed word in the note fails
    // the test.
    EXPECT_EQ(TavroA32Window::BuildSummaryInitialPreparation(inputs),
              (json{{"parts", 42}, {"startup_seconds", 0.0}, {"wait_seconds", 0.0}, {"first_frames", 0},
                    {"first_frames_seconds", 0.0}, {"completed", false}, {"note", note}}));

    status.programs_ready = true;
    status.upscaler_ready = true;
    // With programs and upscaler both ready, this call releases the guest and fixes the startup
    // and wait times.
    ASSERT_FALSE(screen.HoldsGuest(status, start + std::chrono::seconds(3)));
    for (int frame = 1; frame <= 10; ++frame) {
        // Frames arrive 500 ms apart, from 3.5 s to 8 s after the start. The 5 seconds reported
        // for the first frames are therefore the time since release at 3 s, not a sum of the 16.0
        // passed as each frame's cost.
        screen.ObserveFrame(16.0, start + std::chrono::seconds(3) + std::chrono::milliseconds(500 * frame));
    }
    const json done = TavroA32Window::BuildSummaryInitialPreparation(inputs);
    EXPECT_EQ(done.at("parts"), 42);
    EXPECT_EQ(done.at("startup_seconds"), 3.0);
    EXPECT_EQ(done.at("wait_seconds"), 2.0);
    EXPECT_EQ(done.at("first_frames"), 10);
    EXPECT_EQ(done.at("first_frames_seconds"), 5.0);
    EXPECT_EQ(done.at("completed"), true);
}

TEST(SummarySavestates, ARunWithoutSavestatesReportsZerosAndEmptyValues) {
    TavroNativeGameLaunch launch;
    const std::filesystem::path quick = "/saves/quick";
    TavroNativeGame::NativeSavestateStatistics statistics;
    // One empty optional serves both frame inputs. The pointers are valid and the values absent,
    // which must be reported as null.
    const std::optional<std::uint32_t> none;
    NativeA32WindowSummaryInputs inputs;
    inputs.options = &launch;
    inputs.quickStatePath = &quick;
    inputs.savestateStatistics = &statistics;
    inputs.automatedSaveRunFrame = &none;
    inputs.automatedSaveGuestFrame = &none;
    const json section = TavroA32Window::BuildSummarySavestates(inputs);

    const char* counts[] = {
        "save_count", "save_failure_count", "save_deferral_count", "load_count", "load_failure_count", "save_bytes",
        "load_bytes",
        "legacy_gameplay_clock_restores", "legacy_presentation_scheduler_restores", "legacy_frame_rate_policy_restores",
        "legacy_topscreen_temporal_restores", "legacy_pica_visual_replay_restores", "legacy_pica_texture_cache_restores",
        "legacy_pica_color_target_restores", "legacy_pica_presentation_restores", "pica_textures_captured",
        "pica_texture_bytes_captured", "pica_textures_restored", "pica_texture_bytes_restored",
        "pica_visual_replay_bytes_captured", "pica_visual_replay_bytes_restored", "pica_color_targets_captured",
        "pica_color_target_bytes_captured", "pica_color_targets_restored", "pica_color_target_bytes_restored",
        "pica_display_images_captured", "pica_display_image_bytes_captured", "pica_display_images_restored",
        "pica_display_image_bytes_restored"};
    const char* seconds[] = {"save_seconds", "load_seconds", "capture_seconds", "encode_seconds",
                             "write_seconds", "read_seconds", "decode_seconds", "restore_seconds"};
    const char* frames[] = {"automated_save_frame", "automated_save_actual_run_frame",
                            "automated_save_actual_guest_frame"};
    ASSERT_EQ(section.size(), 44u);
    // Checks the lists of the test itself: 29 counts, 8 durations, 3 frames and 4 text values make
    // 44. Together with the size check above, a key added to the section has to be added here too.
    EXPECT_EQ(std::size(counts) + std::size(seconds) + std::size(frames) + 4, 44u);
    for (const char* key : counts) {
        // The type is checked apart from the value because nlohmann::json treats 0, 0u and 0.0 as
        // equal.
        EXPECT_TRUE(section.at(key).is_number_unsigned()) << key;
        EXPECT_EQ(section.at(key), 0) << key;
    }
    for (const char* key : seconds) {
        EXPECT_TRUE(section.at(key).is_number_float()) << key;
        EXPECT_EQ(section.at(key), 0.0) << key;
    }
    for (const char* key : frames) EXPECT_TRUE(section.at(key).is_null()) << key;
    // Text even when it is zero, so the type of this key does not depend on the value.
    EXPECT_EQ(section.at("last_semantic_fingerprint"), "0");
    EXPECT_EQ(section.at("quick_path"), "/saves/quick");
    EXPECT_EQ(section.at("initial_load_path"), "");
    EXPECT_EQ(section.at("automated_save_path"), "");

    // A run that saved: the fingerprint's full 64 bits as decimal text, the frames as given.
    statistics.save_count = 1;
    // Above 2^53 a reader that keeps JSON numbers as doubles would lose the low digits, which is
    // why the section carries the fingerprint as a string.
    statistics.last_semantic_fingerprint = 0xFEDCBA9876543210u;
    statistics.pica_color_target_bytes_captured = 4096;
    statistics.save_seconds = 0.25;
    launch.saveState = "/saves/auto.tavrosav";
    launch.loadState = "/saves/start.tavrosav";
    launch.saveStateFrame = 100;
    // Set along with the frame number; in the default launch above, the section reports the
    // requested frame as null.
    launch.saveStateFrameSet = true;
    // The three frame numbers all differ (100 requested, 102 and 204 actual), so a mix-up between
    // their keys would show.
    const std::optional<std::uint32_t> runFrame = 102, guestFrame = 204;
    inputs.automatedSaveRunFrame = &runFrame;
    inputs.automatedSaveGuestFrame = &guestFrame;
    const json saved = TavroA32Window::BuildSummarySavestates(inputs);
    EXPECT_EQ(saved.at("last_semantic_fingerprint"), "18364758544493064720");
    EXPECT_EQ(saved.at("save_count"), 1);
    EXPECT_EQ(saved.at("pica_color_target_bytes_captured"), 4096);
    EXPECT_EQ(saved.at("save_seconds"), 0.25);
    EXPECT_EQ(saved.at("automated_save_frame"), 100);
    EXPECT_EQ(saved.at("automated_save_actual_run_frame"), 102);
    EXPECT_EQ(saved.at("automated_save_actual_guest_frame"), 204);
    EXPECT_EQ(saved.at("automated_save_path"), "/saves/auto.tavrosav");
    EXPECT_EQ(saved.at("initial_load_path"), "/saves/start.tavrosav");
}

}  // namespace
