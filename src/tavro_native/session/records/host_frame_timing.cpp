/*
 * Splits each host frame's time into phases and gathers statistics over a benchmark window. The
 * phase records are running totals, so AccountHostFrame works on the difference between the copy
 * taken at frame start and the current one. From those differences it builds a budget of the work
 * before the backend, compares it with the measured interval between frames, and feeds the
 * distributions and the slow frame list. The benchmark starts inactive and opens its window from
 * within AccountHostFrame, which therefore has to be called during warm-up as well.
 */
#include "tavro_native/session/records/host_frame_timing.h"

#include <cmath>
#include <cstring>

namespace Fast::Renderer {

// A time of 16.7 ms scales to 133.6 and lands in bucket 133; the last bucket, 8191, ends just
// below 1024 ms. Overflowing times still enter the sample count, sum and maximum, so the buckets
// and overflow together add up to samples.
void FrameTimeDistribution::RecordMilliseconds(double milliseconds) {
    if (!std::isfinite(milliseconds) || milliseconds < 0.0) {
        ++rejected;
        return;
    }
    if (milliseconds >= kOverflowMilliseconds) {
        ++overflow;
    } else {
        // Exact: scaling by a power of two cannot round up to the next bucket.
        ++buckets[static_cast<std::size_t>(std::floor(milliseconds * kBucketsPerMillisecond))];
    }
    ++samples;
    sum += milliseconds;
    if (milliseconds > maximum) maximum = milliseconds;
    // The two counters overlap: a 40 ms frame raises both, a 20 ms frame only the first.
    if (milliseconds > k60HzMilliseconds) ++over60Hz;
    if (milliseconds > k30HzMilliseconds) ++over30Hz;
}

}  // namespace Fast::Renderer

std::string_view HostFramePhaseSummaryName(HostFramePhase phase) {
    switch (phase) {
    case HostFramePhase::Guest: return "guest_seconds";
    case HostFramePhase::NestedGuest: return {};
    case HostFramePhase::GuestClock: return {};
    case HostFramePhase::FrameStart: return "frame_start_seconds";
    case HostFramePhase::HostFrameStart: return "host_frame_start_seconds";
    case HostFramePhase::InputPoll: return "input_poll_seconds";
    case HostFramePhase::RendererFrameStart: return "renderer_frame_start_seconds";
    case HostFramePhase::DspMix: return "dsp_mix_seconds";
    case HostFramePhase::AudioOutput: return "audio_output_seconds";
    case HostFramePhase::PicaSubmit: return "pica_submit_seconds";
    case HostFramePhase::PicaPlan: return "pica_plan_seconds";
    case HostFramePhase::PicaBackend: return "pica_backend_seconds";
    case HostFramePhase::PicaDiagnostics: return "pica_diagnostics_seconds";
    case HostFramePhase::VisualPresentation: return "visual_presentation_seconds";
    case HostFramePhase::VisualReplay: return "visual_replay_seconds";
    case HostFramePhase::Present: return "present_seconds";
    case HostFramePhase::PacingWait: return "pacing_wait_seconds";
    }
    return {};
}

// Adding 2 steps over NestedGuest and GuestClock: slot 1 gives phase 3, FrameStart, and slot 14
// gives phase 16, PacingWait. The result depends on the order of the enum.
HostFramePhase TrackedHostFramePhase(std::size_t slot) {
    return slot == 0 ? HostFramePhase::Guest : static_cast<HostFramePhase>(slot + 2);
}

void AddWorkerSidePhaseTimes(HostFramePhaseTimes& main, const HostFramePhaseTimes& workerSide) {
    // Only these three phases are taken over; other times in the worker's record are left out of
    // the main one.
    for (HostFramePhase phase : {HostFramePhase::PicaBackend, HostFramePhase::VisualReplay, HostFramePhase::PacingWait}) {
        main[phase] += workerSide[phase];
    }
}

namespace TavroNativeGame {

bool PreBackendBudget::Valid() const {
    // Planning is not part of Total, but a NaN or infinite value there still fails the
    // comparisons. The small negative tolerance absorbs rounding when planning and nested guest
    // time fill the whole submission.
    return std::isfinite(Total()) && guest >= 0.0 && guiStart >= 0.0 && input >= 0.0 && dsp >= 0.0 &&
           audio >= 0.0 && planning >= 0.0 && nested >= 0.0 && guest >= nested &&
           submission - nested - planning >= -1e-9;
}

// Nested guest time lies in both guest and submission, so it is taken off once: guest 5 ms,
// submission 4 ms and nested 1 ms give 8 ms. Planning is already inside submission and is not
// added.
double PreBackendBudget::Total() const { return guest + submission - nested + guiStart + input + dsp + audio; }

std::unique_ptr<HostFrameBenchmark> CreateHostFrameBenchmark(HostFrameBenchmark::Clock::time_point now,
                                                             const char* pacingTrace, bool throughputBenchmark) {
    auto benchmark = std::make_unique<HostFrameBenchmark>();
    benchmark->startTime = now;
    benchmark->lastFrameTime = now;
    // The pointer itself is the switch: AccountHostFrame records intervals and slow frames only
    // when it is set.
    if (throughputBenchmark || (pacingTrace != nullptr && std::strcmp(pacingTrace, "1") == 0)) {
        benchmark->pacing = std::make_unique<Fast::Renderer::FrameTimeDistribution>();
    }
    return benchmark;
}

void AccountHostFrame(HostFrameBenchmark& benchmark, const HostFramePhaseTimes& frameStart,
                      const HostFramePhaseTimes& current, std::uint64_t framesPresented,
                      std::uint64_t warmupFrames, bool preparationDone, HostFrameBenchmark::Clock::time_point now) {
    // With 60 warm-up frames and preparation done, the call for frame 60 only opens the window,
    // and frame 61 is the first one recorded. If preparation ends later, the window opens later
    // too.
    if (!benchmark.active) {
        if (preparationDone && framesPresented >= warmupFrames) {
            // Recording begins with the next frame.
            benchmark.startTime = now;
            benchmark.lastFrameTime = now;
            benchmark.active = true;
        }
        return;
    }
    if (framesPresented <= warmupFrames) return;

    const auto delta = [&](HostFramePhase phase) { return current[phase] - frameStart[phase]; };
    std::array<double, kTrackedHostFramePhaseCount> tracked{};
    for (std::size_t slot = 0; slot < kTrackedHostFramePhaseCount; ++slot) {
        tracked[slot] = delta(TrackedHostFramePhase(slot));
        benchmark.trackedPhaseSeconds[slot] += tracked[slot];
    }
    // Kept outside the tracked slots, whose Guest entry already contains the guest-clock time.
    benchmark.nestedGuestSeconds += delta(HostFramePhase::NestedGuest);
    benchmark.guestClockSeconds += delta(HostFramePhase::GuestClock);

    const PreBackendBudget budget{
        .guest = delta(HostFramePhase::Guest),
        .submission = delta(HostFramePhase::PicaSubmit),
        .nested = delta(HostFramePhase::NestedGuest),
        .planning = delta(HostFramePhase::PicaPlan),
        .guiStart = delta(HostFramePhase::HostFrameStart),
        .input = delta(HostFramePhase::InputPoll),
        .dsp = delta(HostFramePhase::DspMix),
        .audio = delta(HostFramePhase::AudioOutput),
    };
    const bool valid = budget.Valid();
    if (valid) {
        // An inconsistent budget is counted instead of recorded, so it cannot distort the
        // distribution.
        benchmark.preBackend.RecordMilliseconds(budget.Total() * 1000.0);
    } else {
        ++benchmark.invalidBudgets;
    }

    const double interval = std::chrono::duration<double>(now - benchmark.lastFrameTime).count();
    // An interval of 20 ms with 1 ms of renderer start, 3 ms of visual presentation and 4 ms of
    // present leaves an envelope of 12 ms; a budget of 10 ms then leaves 2 ms unattributed.
    const double envelope = interval - delta(HostFramePhase::RendererFrameStart) -
                            delta(HostFramePhase::VisualPresentation) - delta(HostFramePhase::Present);
    benchmark.hostEnvelope.RecordMilliseconds(envelope * 1000.0);
    // Inconsistent parts still leave a total to attribute against; only one that is not finite would
    // spoil the run's sum for good.
    if (std::isfinite(budget.Total())) benchmark.unattributedHostSeconds += envelope - budget.Total();

    if (benchmark.pacing) {
        std::array<double, kTrackedHostFramePhaseCount> trackedMilliseconds{};
        for (std::size_t slot = 0; slot < kTrackedHostFramePhaseCount; ++slot) {
            trackedMilliseconds[slot] = tracked[slot] * 1000.0;
        }
        // From the nanosecond count directly: seconds times 1000 can differ in the last bit.
        const double frameMilliseconds =
            static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - benchmark.lastFrameTime).count()) /
            1e6;
        // The phases are passed in milliseconds and in tracked slot order, matching the frame time
        // beside them.
        benchmark.slowFrames.Record(framesPresented, frameMilliseconds, trackedMilliseconds);
        benchmark.pacing->RecordMilliseconds(frameMilliseconds);
    }
    // Moved only after both intervals above have been taken from the old value; earlier, the
    // pacing interval would come out as zero.
    benchmark.lastFrameTime = now;
    ++benchmark.frames;
}

}  // namespace TavroNativeGame
