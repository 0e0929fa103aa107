/*
 * Checks the benchmark part of the run summary: the upper bounds of frame-time quantiles, the
 * phase timers with the slowest frames, and the window section with its CPU figures. The bounds
 * are compared bit for bit with those of an outside Python script, to which the distributions are
 * passed as a text file. The section tests build a benchmark record from a clock that is advanced
 * by hand, so a frame's length and phases are known numbers, and then read the JSON made from it.
 * Values missing for want of measurements are tested apart: some are null, others zero.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/harness/native_refresh_pacer.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/session/records/host_frame_timing.h"
#include "tavro_native/session/records/native_cpu_phase_probe.h"
#include "tavro_native/summary/native_a32_window_summary.h"
#include "tavro_native/summary/native_summary_benchmark.h"
#include "tavro_native/summary/native_summary_phase_timing.h"
#include "tavro_native/summary/native_summary_preparation.h"
#include "vorn_test_support.h"
#include "summary_json_keys.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Fast::Renderer::FrameTimeDistribution;
using TavroA32Window::FrameTimeQuantileUpperBound;
using TavroA32Window::NativeA32WindowSummaryInputs;

using summary_test::KeySet;

// Adds the list form next to the imported function of the same name, which takes a json object.
// Sets compare without regard to order, and a mismatch on either side, a key too many or too few,
// fails the test.
std::set<std::string> KeySet(std::initializer_list<const char*> keys) { return {keys.begin(), keys.end()}; }

// %a writes the exact binary value, so no rounding comes between this program and the script;
// 0.125 becomes 0x1p-3.
std::string HexDouble(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

// The distributions' bounds for 0.5, 0.95 and 0.99 as the outside script computes them.
std::vector<std::vector<double>> ReferenceQuantiles(const std::vector<const FrameTimeDistribution*>& distributions) {
    const fs::path file = fs::temp_directory_path() / "summary_frame_time_quantiles.txt";
    {
        std::ostringstream text;
        for (const FrameTimeDistribution* distribution : distributions) {
            // A line holds the sample count, the maximum and then index:count for the buckets in
            // use. One frame of 2000 ms, beyond the last bucket, gives 1, the maximum and the
            // single entry kBucketCount:1.
            text << distribution->samples << ' ' << HexDouble(distribution->maximum);
            for (std::size_t i = 0; i < FrameTimeDistribution::kBucketCount; ++i) {
                if (distribution->buckets[i] != 0) text << ' ' << i << ':' << distribution->buckets[i];
            }
            if (distribution->overflow != 0) text << ' ' << FrameTimeDistribution::kBucketCount << ':' << distribution->overflow;
            text << '\n';
        }
        vorn_test::WriteFile(file, text.str());
    }
    const vorn_test::ProgramRun run = vorn_test::RunProgram({TAVRO_PYTHON3, TAVRO_SUMMARY_QUANTILES, file.string()}, {}, 120);
    fs::remove(file);
    // EXPECT, since ASSERT_EQ cannot be used in a function that returns a value. After a failed
    // run the callers stop at their check of the row count if rows are missing.
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    std::vector<std::vector<double>> bounds;
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<double> row;
        // Fields are split as text and read with strtod, which accepts hexadecimal floating point
        // as well as decimal.
        std::string field;
        while (fields >> field) row.push_back(std::strtod(field.c_str(), nullptr));
        bounds.push_back(row);
    }
    return bounds;
}

std::unique_ptr<FrameTimeDistribution> Distribution(std::initializer_list<std::pair<double, int>> samples) {
    auto distribution = std::make_unique<FrameTimeDistribution>();
    for (const auto& [milliseconds, count] : samples) {
        for (int i = 0; i < count; ++i) distribution->RecordMilliseconds(milliseconds);
    }
    return distribution;
}

// The bound is the upper edge of the bucket that holds the sample of rank ceil(q * n), in steps of
// 0.125 ms, but not above the largest sample. For 94 of 8 ms and 6 of 20 ms, rank 50 lies in the 8
// ms bucket and gives 8.125; rank 95 lies in the 20 ms bucket, whose edge 20.125 is cut to 20.0.
TEST(SummaryFrameTimeQuantiles, TheBucketEdgeCappedAtTheLargestSampleAgreesWithTheReference) {
    struct Case {
        const char* name;
        std::unique_ptr<FrameTimeDistribution> distribution;
        double p50, p95, p99;
    };
    Case cases[] = {
        {"all 10 ms", Distribution({{10.0, 50}}), 10.0, 10.0, 10.0},
        {"94 of 8 ms and 6 of 20 ms", Distribution({{8.0, 94}, {20.0, 6}}), 8.125, 20.0, 20.0},
        {"one frame of 2000 ms", Distribution({{2000.0, 1}}), 2000.0, 2000.0, 2000.0},
        // Seven samples: the rank of 0.95 is ceil(6.65) = 7, the last sample.
        {"seven frames of 1 to 7 ms", Distribution({{1.0, 1}, {2.0, 1}, {3.0, 1}, {4.0, 1}, {5.0, 1}, {6.0, 1}, {7.0, 1}}),
         4.125, 7.0, 7.0},
        {"overflow above the rank", Distribution({{5.0, 99}, {1500.0, 1}}), 5.125, 5.125, 5.125},
        {"overflow at the rank", Distribution({{5.0, 90}, {1500.0, 10}}), 5.125, 1500.0, 1500.0},
    };
    std::vector<const FrameTimeDistribution*> all;
    // The script answers line by line in this order, so row i belongs to case i.
    for (const Case& c : cases) all.push_back(c.distribution.get());
    const auto reference = ReferenceQuantiles(all);
    ASSERT_EQ(reference.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const double ours[] = {FrameTimeQuantileUpperBound(*c.distribution, 0.5),
                               FrameTimeQuantileUpperBound(*c.distribution, 0.95),
                               FrameTimeQuantileUpperBound(*c.distribution, 0.99)};
        // The literal bounds catch a mistake that both implementations might share; the bit
        // comparison below then also tells apart values that print alike.
        EXPECT_EQ(ours[0], c.p50) << c.name;
        EXPECT_EQ(ours[1], c.p95) << c.name;
        EXPECT_EQ(ours[2], c.p99) << c.name;
        ASSERT_EQ(reference[i].size(), 3u) << c.name;
        for (int q = 0; q < 3; ++q) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(ours[q]), std::bit_cast<std::uint64_t>(reference[i][q])) << c.name;
        }
    }
    // 2000 ms lies past the last bucket, yet the bound above is exact because the overflow answers
    // with the largest sample.
    EXPECT_EQ(cases[2].distribution->overflow, 1u);
}

TEST(SummaryFrameTimeQuantiles, ARandomThousandAgreeWithTheReferenceToTheLastBit) {
    // A fixed seed repeats the same raw numbers from run to run, so a failing distribution can be
    // found again by its index.
    std::mt19937_64 random(0x5EED212);
    std::vector<std::unique_ptr<FrameTimeDistribution>> distributions;
    for (int d = 0; d < 1000; ++d) {
        auto distribution = std::make_unique<FrameTimeDistribution>();
        const int samples = 1 + static_cast<int>(random() % 400);
        const int shape = d % 4;
        for (int s = 0; s < samples; ++s) {
            double milliseconds = 0.0;
            switch (shape) {
            case 0: milliseconds = std::uniform_real_distribution<double>(0.0, 40.0)(random); break;
            case 1: milliseconds = std::exponential_distribution<double>(0.05)(random); break;
            // Multiples of 0.125 from 0 to 24.875 are exact in binary. The largest sample is then
            // the lower edge of its bucket, the farthest the cap can pull a bound down.
            case 2: milliseconds = static_cast<double>(random() % 200) * 0.125; break;  // on bucket edges
            default: milliseconds = std::uniform_real_distribution<double>(0.0, 3000.0)(random); break;  // overflow
            }
            distribution->RecordMilliseconds(milliseconds);
        }
        distributions.push_back(std::move(distribution));
    }
    std::vector<const FrameTimeDistribution*> all;
    for (const auto& distribution : distributions) all.push_back(distribution.get());
    const auto reference = ReferenceQuantiles(all);
    ASSERT_EQ(reference.size(), distributions.size());
    int mismatches = 0;
    for (std::size_t d = 0; d < distributions.size(); ++d) {
        ASSERT_EQ(reference[d].size(), 3u);
        const double quantiles[] = {0.5, 0.95, 0.99};
        for (int q = 0; q < 3; ++q) {
            const double ours = FrameTimeQuantileUpperBound(*distributions[d], quantiles[q]);
            if (std::bit_cast<std::uint64_t>(ours) != std::bit_cast<std::uint64_t>(reference[d][q])) {
                ADD_FAILURE() << "distribution " << d << " quantile " << quantiles[q] << ": " << ours << " vs "
                              << reference[d][q];
                // Returns at the sixth mismatch, so that a general error does not print thousands
                // of failures.
                if (++mismatches > 5) return;
            }
        }
    }
}

// A session's benchmark after `count` measured frames of 10, 11, ... ms whose phases are the frame
// number in every slot.
void MeasureFrames(TavroNativeGame::HostFrameBenchmark& benchmark, int count) {
    const auto start = TavroNativeGame::HostFrameBenchmark::Clock::time_point(std::chrono::seconds(100));
    benchmark = std::move(*TavroNativeGame::CreateHostFrameBenchmark(start, "1", false));
    HostFramePhaseTimes frameStart, now;
    auto end = start;
    // Its end equals the start, so this call for frame 1 has no length; it is not counted among
    // the measured frames, which begin with frame 2.
    TavroNativeGame::AccountHostFrame(benchmark, frameStart, now, 1, 0, true, end);  // opens the window
    for (int frame = 0; frame < count; ++frame) {
        // The phase times add up over the run. The copy taken before the additions lets
        // AccountHostFrame get the frame's own share as now minus frameStart: 4 ms of guest time
        // in the third measured frame, not 12.
        frameStart = now;
        now[HostFramePhase::Guest] += 0.004;
        now[HostFramePhase::PicaSubmit] += 0.002;
        now[HostFramePhase::NestedGuest] += 0.001;
        now[HostFramePhase::PicaPlan] += 0.0005;
        // Present grows by 1 ms a frame and the length by 1 ms from 10, so frame number n lasts n
        // + 8 ms with n - 1 ms of present, and a slow-frame entry can be checked against itself.
        now[HostFramePhase::Present] += 0.001 * (frame + 1);
        end += std::chrono::milliseconds(10 + frame);
        TavroNativeGame::AccountHostFrame(benchmark, frameStart, now, 2 + frame, 0, true, end);
    }
}

TEST(SummaryPhaseTiming, TwentyFramesLeaveTheSixteenSlowestInOrderWithTheirPhases) {
    TavroNativeGame::HostFrameBenchmark benchmark;
    MeasureFrames(benchmark, 20);
    HostFramePhaseTimes times;
    // Slot i holds 1 + i, so a value names the slot it came from: frame_start_seconds of 4.0 is
    // slot 3, pacing_wait_seconds of 17.0 is slot 16.
    for (std::size_t i = 0; i < kHostFramePhaseCount; ++i) times.seconds[i] = 1.0 + static_cast<double>(i);
    NativeA32WindowSummaryInputs inputs;
    inputs.benchmarkTimers = &benchmark;
    inputs.phaseTiming = &times;
    const json section = TavroA32Window::BuildSummaryPhaseTiming(inputs);

    EXPECT_EQ(KeySet(section),
              KeySet({"slow_frames", "slow_frame_note", "guest_seconds", "frame_start_seconds", "host_frame_start_seconds",
                      "input_poll_seconds", "renderer_frame_start_seconds", "dsp_mix_seconds", "audio_output_seconds",
                      "pica_submit_seconds", "pica_plan_seconds", "pica_backend_seconds", "pica_diagnostics_seconds",
                      "visual_presentation_seconds", "visual_replay_seconds", "present_seconds", "pacing_wait_seconds"}));
    // The record's order with the nested guest and guest clock timers (slots 1 and 2) left out.
    EXPECT_EQ(section.at("guest_seconds"), 1.0);
    EXPECT_EQ(section.at("frame_start_seconds"), 4.0);
    EXPECT_EQ(section.at("pacing_wait_seconds"), 17.0);
    EXPECT_EQ(section.at("slow_frame_note"),
              "Nested phases overlap; do not sum parent and child timers. Measured benchmark frames only.");

    const json& slow = section.at("slow_frames");
    ASSERT_EQ(slow.size(), 16u);
    for (std::size_t i = 0; i < slow.size(); ++i) {
        // The twenty frames last 10 to 29 ms. The 16 slowest are 29 down to 14, so entry 0 is 29
        // ms and run frame 21, and the frames of 10 to 13 ms are dropped.
        const int milliseconds = 29 - static_cast<int>(i);
        EXPECT_EQ(slow[i].at("total_ms"), static_cast<double>(milliseconds)) << i;
        EXPECT_EQ(slow[i].at("frame"), milliseconds - 10 + 2) << i;  // run frames after the opening one
        const json& phases = slow[i].at("phases_ms");
        EXPECT_EQ(KeySet(phases), KeySet({"guest", "frame_start", "host_frame_start", "input_poll", "renderer_frame_start",
                                        "dsp_mix", "audio_output", "pica_submit", "pica_plan", "pica_backend",
                                        "pica_diagnostics", "visual_presentation", "visual_replay", "present",
                                        "pacing_wait"}));
        // The phases come from differences of running sums and may be off in the last bits, hence
        // a tolerance here and an exact comparison for the total.
        EXPECT_NEAR(phases.at("present").get<double>(), milliseconds - 9, 1e-9) << i;
        EXPECT_NEAR(phases.at("guest").get<double>(), 4.0, 1e-9) << i;
    }

    // Equal totals keep their arrival order.
    Fast::Renderer::SlowFrameSamples<kTrackedHostFramePhaseCount, 16> equal;
    // Three frames of 12 ms recorded as 1, 2, 3 must come out in that order; a sort that is not
    // stable could mix them.
    for (std::uint64_t frame = 1; frame <= 3; ++frame) equal.Record(frame, 12.0, {});
    benchmark.slowFrames = equal;
    const json ties = TavroA32Window::BuildSummaryPhaseTiming(inputs).at("slow_frames");
    ASSERT_EQ(ties.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(ties[i].at("frame"), i + 1);

    // Nothing measured and no record at all: an empty list and zero timers.
    const json empty = TavroA32Window::BuildSummaryPhaseTiming(NativeA32WindowSummaryInputs{});
    EXPECT_EQ(empty.at("slow_frames"), json::array());
    EXPECT_EQ(empty.at("present_seconds"), 0.0);
    EXPECT_EQ(empty.size(), 17u);
}

// The complete key lists of the section and of its pre_backend_cpu part. They are compared as a
// whole, so a key added to or dropped from the writer has to be changed here too.
const std::set<std::string> kBenchmarkKeys = KeySet(
    {"warmup_frames_requested", "warmup_frames_completed", "measured_frames", "thread_cpu_ledger", "pre_backend_cpu",
     "frame_times", "host_seconds", "frames_per_second", "fixed_delta_seconds", "throughput_mode", "vsync",
     "sdl_frame_limiter_enabled", "pacing_enabled", "parallel_presentation"});
const std::set<std::string> kPreBackendKeys = KeySet(
    {"scope", "samples", "invalid_intervals", "guest_seconds", "plan_seconds", "guest_clock_included_seconds",
     "queue_capture_seconds", "nested_guest_subtracted_seconds", "host_seconds", "input_seconds", "dsp_seconds",
     "audio_output_seconds", "total_seconds", "mean_ms", "host_envelope_mean_ms", "host_envelope_p95_upper_ms",
     "unattributed_host_ui_seconds", "p95_upper_ms", "maximum_ms"});

TEST(SummaryBenchmarkWindow, WithoutMeasuredFramesTheTimesAreNull) {
    TavroNativeGame::HostFrameBenchmark benchmark;
    Args args;
    args.benchmarkWarmupFrames = 500;
    // Fewer frames ran than the 500 asked for as warm-up, so the completed count is the smaller
    // number, 300, and no frame is left to measure.
    const std::uint32_t runFrames = 300;
    NativeA32WindowSummaryInputs inputs;
    inputs.args = &args;
    inputs.runFrames = &runFrames;
    inputs.benchmarkTimers = &benchmark;
    TavroA32Window::SummaryPreparation preparation;
    preparation.graphicsSettings.Presentation.VSync = true;
    const json section = TavroA32Window::BuildSummaryBenchmarkWindow(inputs, preparation);

    EXPECT_EQ(KeySet(section), kBenchmarkKeys);
    EXPECT_EQ(section.at("warmup_frames_requested"), 500);
    EXPECT_EQ(section.at("warmup_frames_completed"), 300);
    EXPECT_EQ(section.at("measured_frames"), 0);
    // Null says that nothing was measured, where a 0 would read as a result.
    EXPECT_TRUE(section.at("host_seconds").is_null());
    EXPECT_TRUE(section.at("frames_per_second").is_null());
    EXPECT_TRUE(section.at("frame_times").is_null());
    EXPECT_TRUE(section.at("fixed_delta_seconds").is_null());
    EXPECT_EQ(section.at("throughput_mode"), false);
    EXPECT_EQ(section.at("vsync"), true);
    EXPECT_EQ(section.at("sdl_frame_limiter_enabled"), false);  // no window
    EXPECT_EQ(section.at("pacing_enabled"), false);
    EXPECT_EQ(section.at("parallel_presentation"), false);
    const json& cpu = section.at("pre_backend_cpu");
    EXPECT_EQ(KeySet(cpu), kPreBackendKeys);
    EXPECT_EQ(cpu.at("samples"), 0);
    // Within this part the quantiles are null without samples, while the means and the maximum
    // stay numbers at 0.0.
    EXPECT_TRUE(cpu.at("p95_upper_ms").is_null());
    EXPECT_TRUE(cpu.at("host_envelope_p95_upper_ms").is_null());
    EXPECT_EQ(cpu.at("mean_ms"), 0.0);
    EXPECT_EQ(cpu.at("host_envelope_mean_ms"), 0.0);
    EXPECT_EQ(cpu.at("maximum_ms"), 0.0);

    // A frame-time record without samples is null too.
    Fast::Renderer::FrameTimeDistribution frameTimes;
    inputs.frameTimeSamples = &frameTimes;
    EXPECT_TRUE(TavroA32Window::BuildSummaryBenchmarkWindow(inputs, preparation).at("frame_times").is_null());
}

TEST(SummaryBenchmarkWindow, MeasuredFramesReportTheRecordAndThroughputModeDropsTheLimits) {
    TavroNativeGame::HostFrameBenchmark benchmark;
    MeasureFrames(benchmark, 20);
    Args args;
    args.throughputBenchmark = true;
    args.fixedDeltaSeconds = 1.0 / 60.0;
    args.benchmarkWarmupFrames = 1;
    const std::uint32_t runFrames = 21;
    const bool parallel = true;
    std::optional<TavroNativeGame::NativeRealtimeRefreshPacer> pacer;
    pacer.emplace(false, 60);  // a throughput run may not pace
    NativeA32WindowSummaryInputs inputs;
    inputs.args = &args;
    inputs.runFrames = &runFrames;
    inputs.benchmarkTimers = &benchmark;
    inputs.frameTimeSamples = benchmark.pacing.get();
    inputs.refreshPacer = &pacer;
    inputs.parallelPresentation = &parallel;
    TavroA32Window::SummaryPreparation preparation;
    preparation.graphicsSettings.Presentation.VSync = true;
    // The 20 frames of 10 to 29 ms add up to 390 ms, hence 0.39 s and a rate of about 51.3 frames
    // a second.
    preparation.benchmarkWindowSeconds = 0.39;
    const json section = TavroA32Window::BuildSummaryBenchmarkWindow(inputs, preparation);

    EXPECT_EQ(section.at("measured_frames"), 20);
    EXPECT_EQ(section.at("warmup_frames_completed"), 1);
    EXPECT_EQ(section.at("host_seconds"), 0.39);
    EXPECT_EQ(section.at("frames_per_second"), 20.0 / 0.39);
    EXPECT_EQ(section.at("fixed_delta_seconds"), 1.0 / 60.0);
    EXPECT_EQ(section.at("throughput_mode"), true);
    // Throughput mode overrides the settings: VSync is on in the preparation and must still be
    // reported as false.
    EXPECT_EQ(section.at("vsync"), false);
    EXPECT_EQ(section.at("sdl_frame_limiter_enabled"), false);
    EXPECT_EQ(section.at("pacing_enabled"), false);
    EXPECT_EQ(section.at("parallel_presentation"), true);

    const json& frameTimes = section.at("frame_times");
    EXPECT_EQ(KeySet(frameTimes), KeySet({"samples", "invalid_samples", "quantile_resolution_ms", "overflow_samples",
                                        "p50_upper_ms", "p95_upper_ms", "p99_upper_ms", "maximum_ms", "mean_ms",
                                        "over_60hz_budget", "over_30hz_budget"}));
    EXPECT_EQ(frameTimes.at("samples"), 20);
    EXPECT_EQ(frameTimes.at("quantile_resolution_ms"), 0.125);
    EXPECT_EQ(frameTimes.at("maximum_ms"), 29.0);
    EXPECT_EQ(frameTimes.at("p50_upper_ms"), 19.125);  // rank 10: the 19 ms frame
    EXPECT_EQ(frameTimes.at("p95_upper_ms"), 28.125);  // rank 19
    EXPECT_EQ(frameTimes.at("p99_upper_ms"), 29.0);    // rank 20, capped at the largest
    EXPECT_EQ(frameTimes.at("mean_ms"), benchmark.pacing->sum / 20.0);
    EXPECT_EQ(frameTimes.at("over_60hz_budget"), 13);  // 17 to 29 ms
    // The longest frame, 29 ms, stays under the 33.3 ms of a 30 Hz frame.
    EXPECT_EQ(frameTimes.at("over_30hz_budget"), 0);

    // The pre-backend sums: guest 4 ms, submission 2 ms with 1 ms nested guest, plan 0.5 ms a frame.
    const json& cpu = section.at("pre_backend_cpu");
    // Indexed by the tracked phases in the order of the section's names: 0 guest, 2 host frame
    // start, 3 input poll, 5 DSP mix, 6 audio output, 7 submission, 8 plan.
    const auto& sums = benchmark.trackedPhaseSeconds;
    EXPECT_EQ(cpu.at("samples"), 20);
    EXPECT_EQ(cpu.at("guest_seconds"), sums[0]);
    EXPECT_EQ(cpu.at("plan_seconds"), sums[8]);
    // Submission contains both the nested guest time and the plan, so both come off: 2 - 1 - 0.5
    // leaves 0.5 ms a frame.
    EXPECT_EQ(cpu.at("queue_capture_seconds"), (sums[7] - benchmark.nestedGuestSeconds) - sums[8]);
    // The plan is not added, since it is already inside the submission; a frame comes to 4 + 2 - 1
    // = 5 ms. The parentheses fix the order of the additions, as another order could round
    // differently and break the exact comparison.
    EXPECT_EQ(cpu.at("total_seconds"),
              (((((sums[0] + sums[7]) - benchmark.nestedGuestSeconds) + sums[2]) + sums[3]) + sums[5]) + sums[6]);
    EXPECT_NEAR(cpu.at("total_seconds").get<double>(), 20 * 0.005, 1e-12);
    EXPECT_EQ(cpu.at("nested_guest_subtracted_seconds"), benchmark.nestedGuestSeconds);
    EXPECT_EQ(cpu.at("mean_ms"), benchmark.preBackend.sum / 20.0);
    EXPECT_EQ(cpu.at("p95_upper_ms"), FrameTimeQuantileUpperBound(benchmark.preBackend, 0.95));
    EXPECT_EQ(cpu.at("host_envelope_p95_upper_ms"), FrameTimeQuantileUpperBound(benchmark.hostEnvelope, 0.95));
    EXPECT_EQ(cpu.at("unattributed_host_ui_seconds"), benchmark.unattributedHostSeconds);
    EXPECT_EQ(cpu.at("scope"), "guest_including_gsp_pica_plus_plan_capture_host_audio_before_nri_execute");

    // A window of no length has no rate.
    preparation.benchmarkWindowSeconds = 0.0;
    EXPECT_TRUE(TavroA32Window::BuildSummaryBenchmarkWindow(inputs, preparation).at("frames_per_second").is_null());
}

TEST(SummaryBenchmarkWindow, TheThreadLedgerListsEveryPhaseWithItsZeros) {
    NativeA32WindowSummaryInputs inputs;
    const bool requested = false;
    // An untouched ledger must still list its 16 phases with zeros, so a reader needs no case for
    // a phase that did not run.
    TavroA32Window::NativeThreadCpuLedger ledger;
    inputs.threadCpuRequested = &requested;
    inputs.threadCpuLedger = &ledger;
    const json section = TavroA32Window::BuildSummaryBenchmarkWindow(inputs, {}).at("thread_cpu_ledger");
    EXPECT_EQ(KeySet(section), KeySet({"requested", "available_in_build", "clock", "read_failures",
                                     "window_thread_cpu_seconds", "scope", "warning", "phases"}));
    EXPECT_EQ(section.at("requested"), false);
    EXPECT_EQ(section.at("available_in_build"), false);
    EXPECT_EQ(section.at("clock"), "GetThreadTimes_and_QueryThreadCycleTime");
    EXPECT_EQ(section.at("read_failures"), 0);
    EXPECT_EQ(section.at("window_thread_cpu_seconds"), 0.0);
    EXPECT_EQ(section.at("scope"), "exclusive_main_thread_same_post_warmup_window");
    EXPECT_EQ(section.at("warning"),
              "quantized_CPU_valid_only_for_whole_window; off_CPU_includes_preemption_not_just_waits; "
              "phase_cycles_are_not_seconds");
    const json& phases = section.at("phases");
    EXPECT_EQ(KeySet(phases), KeySet({"host_other", "guest_scheduler", "aot", "svc_other", "pica_frontend", "pica_queue",
                                    "pica_plan", "vertex_capture", "texture_capture", "queue_lock", "dsp",
                                    "audio_output", "renderer_start_excluded", "visual_presentation_excluded",
                                    "present_excluded", "pacing_excluded"}));
    for (const auto& [name, phase] : phases.items()) {
        EXPECT_EQ(phase, (json{{"wall_seconds", 0.0}, {"thread_cycles", 0}, {"intervals", 0}})) << name;
    }

    // The copy's records are read phase by phase, CPU seconds added user then kernel.
    ledger.phases[2] = {0.5, 0.25, 0.125, 1000, 3};
    ledger.phases[15] = {1.0, 2.0, 4.0, 7, 1};
    const json filled = TavroA32Window::BuildSummaryBenchmarkWindow(inputs, {}).at("thread_cpu_ledger");
    EXPECT_EQ(filled.at("phases").at("aot"), (json{{"wall_seconds", 0.5}, {"thread_cycles", 1000}, {"intervals", 3}}));
    // The sum takes user and kernel seconds from both phases, 6.375, and leaves out the wall
    // seconds 0.5 and 1.0. The values are exact in binary, so the order of adding does not matter.
    EXPECT_EQ(filled.at("window_thread_cpu_seconds"), 0.25 + 0.125 + 2.0 + 4.0);
}

}  // namespace
