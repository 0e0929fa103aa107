/*
 * Builds the DSP audio section from a set of input pointers and checks its keys, its defaults and
 * the values taken from options, counters, player and output collector. The fixture wires the
 * pointers once; each test then changes the objects behind them and calls the builder. A stub
 * player and a hand-set clock replace the sound device and real time, so buffer levels and gaps
 * are exact. Building empties the collector's event lists, so a test must finish its observations
 * before it builds.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/harness/native_pcm_dump.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/session/records/native_pcm_statistics.h"
#include "tavro_native/summary/native_a32_window_diagnostics.h"
#include "tavro_native/summary/native_a32_window_summary.h"
#include "tavro_native/summary/native_summary_dsp_audio.h"
#include "vorn/audio/AudioPlayer.h"
#include "summary_json_keys.h"

namespace {

using nlohmann::json;
using TavroA32Window::BuildSummaryDspAudio;

// Opens no device and discards what it is given. The fixed underrun count of 9 makes it visible
// that output_underruns is read from the player, as it is 0 when there is none.
class CountingPlayer final : public Vorn::AudioPlayer {
public:
    using AudioPlayer::AudioPlayer;
    int Buffered() override { return 0; }
    std::uint64_t OutputUnderruns() const override { return 9; }
    // Public so that a test can make Init() fail; it has to be cleared before Init() is called,
    // because DoInit() returns it.
    bool opens = true;

protected:
    bool DoInit() override { return opens; }
    void DoClose() override {}
    void DoPlay(const std::uint8_t*, std::size_t) override {}
    void DoFlush() override {}
};

using summary_test::KeyOrder;

// Time in nanoseconds. It is a global because the collector takes a plain function pointer, and it
// keeps its value between tests, so a test that relies on it sets it first.
std::int64_t g_audio_now = 0;
std::int64_t AudioFakeClock() { return g_audio_now; }

// The inputs hold addresses of the fixture's members, so changes made after SetUp() are seen by
// the builder. That includes the player: the address is that of the shared_ptr, which starts empty
// to mean no player and can be assigned later.
class DspAudioSection : public ::testing::Test {
protected:
    void SetUp() override {
        inputs.options = &launch;
        inputs.dspAudioCounters = &counters;
        inputs.pcmContinuity = &continuity;
        inputs.pcmDumpSamples = &dump;
        inputs.audioPlayer = &player;
        inputs.audioOutputDiagnostics = &collector;
    }
    TavroNativeGameLaunch launch;
    TavroA32Window::NativePcmStatistics counters;
    TavroNativeGame::NativePcmContinuityDiagnostics continuity;
    std::vector<std::int16_t> dump;
    std::shared_ptr<Vorn::AudioPlayer> player;
    TavroA32Window::NativeAudioOutputDiagnostics collector{&AudioFakeClock};
    TavroA32Window::NativeA32WindowSummaryInputs inputs;
};

TEST_F(DspAudioSection, KeysOfTheSectionAndItsObjects) {
    const json section = BuildSummaryDspAudio(inputs);
    // nlohmann::json keeps object keys sorted by default, which is why the expected lists are
    // alphabetical.
    EXPECT_EQ(KeyOrder(section),
              (std::vector<std::string>{"enabled", "frames_mixed", "frames_processed", "frames_suppressed",
                                        "guest_dsp_processing_enabled", "host_output_enabled",
                                        "nonzero_channel_samples", "output_frame_samples", "output_initialized",
                                        "output_queue", "output_sample_rate", "output_underruns", "pcm_continuity",
                                        "pcm_dump", "pcm_fnv1a64", "peak_magnitude", "stereo_samples_mixed"}));
    EXPECT_EQ(KeyOrder(section["output_queue"]),
              (std::vector<std::string>{"desired_buffered", "estimated_shortfall_frames", "maximum_buffered_after",
                                        "maximum_buffered_before", "maximum_submit_gap_seconds",
                                        "minimum_buffered_after", "minimum_buffered_before", "observed", "primed",
                                        "requested_frames", "short_growth_submissions", "starvation_events",
                                        "starvation_observations", "submit_calls", "submit_gap_events"}));
    EXPECT_EQ(KeyOrder(section["pcm_dump"]), (std::vector<std::string>{"channel_samples", "enabled", "path"}));
    EXPECT_EQ(section["pcm_continuity"], continuity.ToJson());
}

TEST_F(DspAudioSection, NothingMixedAndNoPlayer) {
    const json section = BuildSummaryDspAudio(inputs);
    // This is the FNV-1a 64-bit offset basis, the hash of no data at all, so an untouched counter
    // must start from it and not from zero.
    EXPECT_EQ(section["pcm_fnv1a64"].get<std::uint64_t>(), 14695981039346656037ull);
    EXPECT_EQ(section["frames_mixed"], 0);
    EXPECT_EQ(section["peak_magnitude"], 0);
    EXPECT_EQ(section["enabled"], true);
    EXPECT_EQ(section["guest_dsp_processing_enabled"], true);
    EXPECT_EQ(section["output_initialized"], false);
    for (const char* key : {"output_sample_rate", "output_frame_samples", "output_underruns"}) {
        EXPECT_EQ(section[key], 0) << key;
    }
    EXPECT_EQ(section["output_queue"]["desired_buffered"], 0);
    EXPECT_EQ(section["output_queue"]["observed"], false);
    EXPECT_EQ(section["output_queue"]["starvation_events"], json::array());
    EXPECT_EQ(section["output_queue"]["submit_gap_events"], json::array());
    EXPECT_EQ(section["pcm_dump"], (json{{"channel_samples", 0}, {"enabled", false}, {"path", ""}}));
}

TEST_F(DspAudioSection, CountersPlayerAndCollectorGoUnderTheirKeys) {
    // The values are positional. The single 11 is expected under both frames_mixed and
    // frames_processed, with 0 frames suppressed.
    counters = {11, 0, 1760, 3000, 0x0123456789abcdefull, 32768};
    // Two channel samples for each of the 1760 stereo samples.
    dump.assign(3520, 1);
    // Setting a path is all it takes here for pcm_dump to report enabled as true; with the empty
    // default it reports false.
    launch.audioPcmDump = "out/dump.wav";
    player = std::make_shared<CountingPlayer>(Vorn::AudioSettings{32728, 512, 2048, Vorn::audioStereo});
    ASSERT_TRUE(player->Init());
    g_audio_now = 0;
    // The arguments are host frame, buffered before, buffered after, requested frames and desired
    // level. The queue is empty before this call, yet it does not count as starvation, because the
    // queue has not been primed until now.
    collector.Observe(3, 0, 2100, 160, 2048);    // primes
    g_audio_now = 80'000'000;
    // The queue grows by 100 of the 160 requested, giving the shortfall of 60, and comes 80 ms
    // after the previous call, giving the gap of 0.08 s.
    collector.Observe(4, 0, 100, 160, 2048);     // starves, grows by 100
    g_audio_now = 90'000'000;
    // Grows by the full 160 after only 10 ms, so it adds no event; it supplies the
    // maximum_buffered_before of 300.
    collector.Observe(5, 300, 460, 160, 2048);

    const json section = BuildSummaryDspAudio(inputs);
    EXPECT_EQ(section["frames_mixed"], 11);
    EXPECT_EQ(section["frames_processed"], 11);
    EXPECT_EQ(section["frames_suppressed"], 0);
    EXPECT_EQ(section["stereo_samples_mixed"], 1760);
    EXPECT_EQ(section["nonzero_channel_samples"], 3000);
    EXPECT_EQ(section["pcm_fnv1a64"].get<std::uint64_t>(), 0x0123456789abcdefull);
    // The magnitude of the lowest 16-bit sample, -32768, does not fit in a signed 16-bit value, so
    // the peak needs a wider type.
    EXPECT_EQ(section["peak_magnitude"], 32768);
    EXPECT_EQ(section["output_initialized"], true);
    EXPECT_EQ(section["output_sample_rate"], 32728);
    EXPECT_EQ(section["output_frame_samples"], 512);
    EXPECT_EQ(section["output_underruns"], 9);
    EXPECT_EQ(section["pcm_dump"], (json{{"channel_samples", 3520}, {"enabled", true}, {"path", "out/dump.wav"}}));
    // Totals cover all three calls, for example 3 * 160 = 480 requested frames, while each event
    // list holds just the second call.
    const json expectedQueue = {
        {"desired_buffered", 2048},
        {"estimated_shortfall_frames", 60},
        {"maximum_buffered_after", 2100},
        {"maximum_buffered_before", 300},
        {"maximum_submit_gap_seconds", 0.08},
        {"minimum_buffered_after", 100},
        {"minimum_buffered_before", 0},
        {"observed", true},
        {"primed", true},
        {"requested_frames", 480},
        {"short_growth_submissions", 1},
        {"starvation_events",
         json::array({{{"buffered_after", 100}, {"buffered_before", 0}, {"host_frame", 4}, {"requested_frames", 160}}})},
        {"starvation_observations", 1},
        {"submit_calls", 3},
        {"submit_gap_events", json::array({{{"buffered_before", 0}, {"gap_seconds", 0.08}, {"host_frame", 4}}})},
    };
    EXPECT_EQ(section["output_queue"], expectedQueue);
    // The event lists were moved into the document.
    EXPECT_TRUE(collector.starvationEvents.empty());
    EXPECT_TRUE(collector.submitGapEvents.empty());
    // The count survives the move, so a second build from the same collector would report one
    // starvation but list no event.
    EXPECT_EQ(collector.starvationObservations, 1u);
}

TEST_F(DspAudioSection, DisabledOutputAndAPlayerThatFailedToOpen) {
    launch.audioDisabled = true;
    counters.framesMixed = 6;
    counters.framesSuppressed = 6;
    auto failing = std::make_shared<CountingPlayer>(Vorn::AudioSettings{44100, 256, 1024, Vorn::audioStereo});
    failing->opens = false;
    EXPECT_FALSE(failing->Init());
    player = failing;
    const json section = BuildSummaryDspAudio(inputs);
    EXPECT_EQ(section["enabled"], false);
    EXPECT_EQ(section["host_output_enabled"], false);
    EXPECT_EQ(section["frames_suppressed"], section["frames_mixed"]);
    EXPECT_EQ(section["output_initialized"], false);
    // A player that failed to open still reports what it was configured with.
    EXPECT_EQ(section["output_sample_rate"], 44100);
    EXPECT_EQ(section["output_frame_samples"], 256);
    // No observation was made in this test, so 1024 can only come from the player's settings, and
    // the minimum below reads 0 for lack of samples.
    EXPECT_EQ(section["output_queue"]["desired_buffered"], 1024);
    EXPECT_EQ(section["output_queue"]["minimum_buffered_before"], 0);
}

}  // namespace
