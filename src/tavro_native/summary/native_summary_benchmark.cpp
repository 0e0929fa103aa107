/*
 * Builds the benchmark section of the run summary from timers and frame-time histograms collected
 * during the run. The entry point at the end resolves absent inputs to defaults, then nests three
 * subsections: CPU time by phase, the cost of a frame before the backend executes, and the
 * distribution of frame times. Quantiles come from histogram buckets, so they are upper bounds and
 * not exact values. Figures that would have no meaning without samples are mostly written as null,
 * so a reader can tell them from a measured zero.
 */
#include "tavro_native/summary/native_summary_benchmark.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fast/window/fast3d_window.h"
#include "tavro_native/launcher/harness/native_refresh_pacer.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/session/records/host_frame_timing.h"
#include "tavro_native/session/records/native_cpu_phase_probe.h"
#include "tavro_native/summary/native_a32_window_summary.h"
#include "tavro_native/summary/native_summary_preparation.h"

namespace TavroA32Window {

namespace {

using Json = nlohmann::json;
using Fast::Renderer::FrameTimeDistribution;
namespace CpuPhaseProbe = TavroNativeGame::CpuPhaseProbe;

// Slots of the benchmark's tracked phase sums.
enum Slot : std::size_t {
    // The values index `trackedPhaseSeconds`, so they must match the order in which the benchmark
    // stores its sums. Slots 1 and 4 are not read here.
    kGuest = 0,
    kHostFrameStart = 2,
    kInputPoll = 3,
    kDspMix = 5,
    kAudioOutput = 6,
    kPicaSubmit = 7,
    kPicaPlan = 8,
};

// Without samples the target rank would be 0 and the first bucket would already satisfy it, giving
// a bound for data that does not exist; null is written instead.
Json NullableQuantile(const FrameTimeDistribution& distribution, double quantile) {
    return distribution.samples != 0 ? Json(FrameTimeQuantileUpperBound(distribution, quantile)) : Json(nullptr);
}

// Unlike the quantiles, an empty distribution gives 0.0, so a section can hold a mean of 0 beside
// a null p95.
double Mean(const FrameTimeDistribution& distribution) {
    return distribution.samples != 0 ? distribution.sum / static_cast<double>(distribution.samples) : 0.0;
}

Json ThreadCpuLedger(const NativeA32WindowSummaryInputs& inputs) {
    // Copies the ledger, or takes a default one when there is none, so the section has the same
    // keys either way.
    const NativeThreadCpuLedger ledger = inputs.threadCpuLedger != nullptr ? *inputs.threadCpuLedger : NativeThreadCpuLedger{};
    double cpuSeconds = 0.0;
    Json phases = Json::object();
    for (std::size_t i = 0; i < CpuPhaseProbe::kPhaseCount; ++i) {
        const CpuPhaseProbe::PhaseRecord& record = ledger.phases[i];
        // User and kernel time are reported only as one sum over the phases; the entry for a phase
        // carries wall time, cycles and intervals instead.
        cpuSeconds += record.userSeconds + record.kernelSeconds;
        phases[std::string(CpuPhaseProbe::Names[i])] = {{"wall_seconds", record.wallSeconds},
                                                        {"thread_cycles", record.threadCycles},
                                                        {"intervals", record.intervals}};
    }
    Json section = Json::object();
    section["requested"] = inputs.threadCpuRequested != nullptr && *inputs.threadCpuRequested;
    section["available_in_build"] = false;
    // The document's contract names the clocks of the platform it was first measured on.
    section["clock"] = "GetThreadTimes_and_QueryThreadCycleTime";
    // Comes from the probe itself and not from the ledger copy, so it does not depend on a ledger
    // being passed in.
    section["read_failures"] = CpuPhaseProbe::Thread.readFailures;
    section["window_thread_cpu_seconds"] = cpuSeconds;
    section["scope"] = "exclusive_main_thread_same_post_warmup_window";
    section["warning"] =
        "quantized_CPU_valid_only_for_whole_window; off_CPU_includes_preemption_not_just_waits; "
        "phase_cycles_are_not_seconds";
    section["phases"] = std::move(phases);
    return section;
}

Json PreBackendCpu(const TavroNativeGame::HostFrameBenchmark& benchmark) {
    const auto& sums = benchmark.trackedPhaseSeconds;
    // Guest time that ran inside the submit phase. It is taken off the submit sum so that the
    // total does not count it twice.
    const double nested = benchmark.nestedGuestSeconds;
    Json section = Json::object();
    section["scope"] = "guest_including_gsp_pica_plus_plan_capture_host_audio_before_nri_execute";
    section["samples"] = benchmark.preBackend.samples;
    section["invalid_intervals"] = benchmark.invalidBudgets;
    section["guest_seconds"] = sums[kGuest];
    section["plan_seconds"] = sums[kPicaPlan];
    section["guest_clock_included_seconds"] = benchmark.guestClockSeconds;
    // Planning is also part of the submit sum. With submit 3.0, nested 0.5 and plan 1.0, the
    // capture share is 1.5.
    section["queue_capture_seconds"] = (sums[kPicaSubmit] - nested) - sums[kPicaPlan];
    section["nested_guest_subtracted_seconds"] = nested;
    section["host_seconds"] = sums[kHostFrameStart];
    section["input_seconds"] = sums[kInputPoll];
    section["dsp_seconds"] = sums[kDspMix];
    section["audio_output_seconds"] = sums[kAudioOutput];
    // Plan time is not added separately because the submit sum holds it. With guest 4.0, submit
    // 3.0 and nested 0.5, the first three terms give 6.5. The parentheses fix the order of the
    // floating-point additions, and changing it can alter the last digits of the result.
    section["total_seconds"] =
        (((((sums[kGuest] + sums[kPicaSubmit]) - nested) + sums[kHostFrameStart]) + sums[kInputPoll]) + sums[kDspMix]) +
        sums[kAudioOutput];
    section["mean_ms"] = Mean(benchmark.preBackend);
    section["host_envelope_mean_ms"] = Mean(benchmark.hostEnvelope);
    section["host_envelope_p95_upper_ms"] = NullableQuantile(benchmark.hostEnvelope, 0.95);
    section["unattributed_host_ui_seconds"] = benchmark.unattributedHostSeconds;
    section["p95_upper_ms"] = NullableQuantile(benchmark.preBackend, 0.95);
    section["maximum_ms"] = benchmark.preBackend.maximum;
    return section;
}

Json FrameTimes(const FrameTimeDistribution* distribution) {
    // Returns JSON null for a missing or empty distribution, so the quantile calls below run with
    // at least one sample.
    if (distribution == nullptr || distribution->samples == 0) return nullptr;
    Json section = Json::object();
    section["samples"] = distribution->samples;
    section["invalid_samples"] = distribution->rejected;
    // The width of one bucket, which is how far a quantile bound inside the buckets can lie above
    // the true value.
    section["quantile_resolution_ms"] = 1.0 / FrameTimeDistribution::kBucketsPerMillisecond;
    section["overflow_samples"] = distribution->overflow;
    section["p50_upper_ms"] = FrameTimeQuantileUpperBound(*distribution, 0.5);
    section["p95_upper_ms"] = FrameTimeQuantileUpperBound(*distribution, 0.95);
    section["p99_upper_ms"] = FrameTimeQuantileUpperBound(*distribution, 0.99);
    section["maximum_ms"] = distribution->maximum;
    section["mean_ms"] = Mean(*distribution);
    section["over_60hz_budget"] = distribution->over60Hz;
    section["over_30hz_budget"] = distribution->over30Hz;
    return section;
}

}  // namespace

// Finds the smallest bucket whose cumulative count reaches the rank and returns its upper edge.
// For 10 samples and quantile 0.95 the rank is 9.5 rounded up to 10; with nine samples in bucket 3
// and one in bucket 7, the count reaches 10 at bucket 7 and the edge is 8 divided by the buckets
// per millisecond.
double FrameTimeQuantileUpperBound(const FrameTimeDistribution& distribution, double quantile) {
    const auto target =
        static_cast<std::uint64_t>(std::ceil(static_cast<double>(distribution.samples) * quantile));
    std::uint64_t running = 0;
    for (std::size_t i = 0; i < FrameTimeDistribution::kBucketCount; ++i) {
        running += distribution.buckets[i];
        if (running >= target) {
            const double upperEdge = static_cast<double>(i + 1) / FrameTimeDistribution::kBucketsPerMillisecond;
            // The edge can lie above the largest sample seen, so it is capped there and no
            // quantile exceeds the reported maximum.
            return std::min(upperEdge, distribution.maximum);
        }
    }
    // In the overflow bucket, or no bucket reached the rank.
    return distribution.maximum;
}

Json BuildSummaryBenchmarkWindow(const NativeA32WindowSummaryInputs& inputs, const SummaryPreparation& preparation) {
    const Args args = inputs.args != nullptr ? *inputs.args : Args{};
    const std::uint32_t runFrames = inputs.runFrames != nullptr ? *inputs.runFrames : 0;
    static const TavroNativeGame::HostFrameBenchmark kNoBenchmark{};
    const TavroNativeGame::HostFrameBenchmark& benchmark =
        inputs.benchmarkTimers != nullptr ? *inputs.benchmarkTimers : kNoBenchmark;
    // Either the pointer or the optional behind it may be empty; both cases become a null pacer,
    // reported as pacing disabled.
    const TavroNativeGame::NativeRealtimeRefreshPacer* pacer =
        inputs.refreshPacer != nullptr && inputs.refreshPacer->has_value() ? &**inputs.refreshPacer : nullptr;
    const double windowSeconds = preparation.benchmarkWindowSeconds;
    const bool throughput = args.throughputBenchmark;

    Json section = Json::object();
    section["warmup_frames_requested"] = args.benchmarkWarmupFrames;
    // A run can end during warm-up: with 120 frames requested and 45 run, 45 is written.
    section["warmup_frames_completed"] = std::min(args.benchmarkWarmupFrames, runFrames);
    section["measured_frames"] = benchmark.frames;
    section["thread_cpu_ledger"] = ThreadCpuLedger(inputs);
    section["pre_backend_cpu"] = PreBackendCpu(benchmark);
    section["frame_times"] = FrameTimes(inputs.frameTimeSamples);
    section["host_seconds"] = benchmark.frames != 0 ? Json(windowSeconds) : Json(nullptr);
    // Both conditions are needed, since a zero-length window would divide by zero. 600 frames in
    // 10 seconds give 60.
    section["frames_per_second"] = benchmark.frames != 0 && windowSeconds > 0.0
                                       ? Json(static_cast<double>(benchmark.frames) / windowSeconds)
                                       : Json(nullptr);
    section["fixed_delta_seconds"] = args.fixedDeltaSeconds > 0.0 ? Json(args.fixedDeltaSeconds) : Json(nullptr);
    section["throughput_mode"] = throughput;
    // Throughput mode reports vsync and the frame limiter as off whatever the settings say; the
    // pacer's state below is reported as it is.
    section["vsync"] = !throughput && preparation.graphicsSettings.Presentation.VSync;
    section["sdl_frame_limiter_enabled"] = !throughput && inputs.window != nullptr && inputs.window->GetTargetFps() > 0;
    section["pacing_enabled"] = pacer != nullptr && pacer->Enabled();
    section["parallel_presentation"] = inputs.parallelPresentation != nullptr && *inputs.parallelPresentation;
    return section;
}

}  // namespace TavroA32Window
