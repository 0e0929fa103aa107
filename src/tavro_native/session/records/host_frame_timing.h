#pragma once

// Where the time of each host frame goes, and the frame-time statistics of the benchmark window that
// opens once preparation and the warm-up frames are over.

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace Fast::Renderer {

// Frame times in milliseconds: 1/8 ms buckets up to 1024 ms, then one overflow counter. Plain data.
struct FrameTimeDistribution {
    static constexpr std::size_t kBucketCount = 8192;
    static constexpr double kBucketsPerMillisecond = 8.0;
    static constexpr double kOverflowMilliseconds = 1024.0;
    static constexpr double k60HzMilliseconds = 16.666666666666668;
    static constexpr double k30HzMilliseconds = 33.333333333333336;

    std::array<std::uint64_t, kBucketCount> buckets{};
    std::uint64_t overflow = 0;
    std::uint64_t samples = 0;
    std::uint64_t rejected = 0;
    std::uint64_t over60Hz = 0;
    std::uint64_t over30Hz = 0;
    double sum = 0.0;
    double maximum = 0.0;

    // Negative (but not negative zero), infinite and NaN times only count as rejected.
    void RecordMilliseconds(double milliseconds);
};

// The slowest frames, slowest first. The count and the last word of each entry written are stored
// with release so that a reader after the run sees whole entries.
template <std::size_t PhaseCount, std::size_t Capacity>
struct SlowFrameSamples {
    struct Entry {
        std::uint64_t frame = 0;
        double milliseconds = 0.0;
        std::array<double, PhaseCount> phaseMilliseconds{};
    };

    std::array<Entry, Capacity> entries{};
    std::uint64_t count = 0;

    // Equal times keep their earlier order; a full list drops a sample that is not strictly slower
    // than its fastest entry. Times other than zero or positive finite are ignored.
    void Record(std::uint64_t frame, double milliseconds, const std::array<double, PhaseCount>& phases) {
        if (!(milliseconds >= 0.0) || !std::isfinite(milliseconds)) return;
        const std::size_t stored = static_cast<std::size_t>(count);
        std::size_t position = 0;
        while (position < stored && !(entries[position].milliseconds < milliseconds)) ++position;
        if (position == Capacity) return;
        const std::size_t grown = stored < Capacity ? stored + 1 : Capacity;
        for (std::size_t i = grown - 1; i > position; --i) entries[i] = entries[i - 1];
        Entry& entry = entries[position];
        entry.frame = frame;
        entry.milliseconds = milliseconds;
        for (std::size_t i = 0; i + 1 < PhaseCount; ++i) entry.phaseMilliseconds[i] = phases[i];
        if constexpr (PhaseCount > 0) {
            std::atomic_ref<double>(entry.phaseMilliseconds[PhaseCount - 1])
                .store(phases[PhaseCount - 1], std::memory_order_release);
        }
        std::atomic_ref<std::uint64_t>(count).store(grown, std::memory_order_release);
    }

    std::uint64_t Count() const {
        return std::atomic_ref<const std::uint64_t>(count).load(std::memory_order_acquire);
    }
};

}  // namespace Fast::Renderer

// The host-frame phases, in the order of the accumulators of HostFramePhaseTimes.
enum class HostFramePhase : std::size_t {
    Guest = 0,
    NestedGuest,  // guest time inside PICA submission
    GuestClock,   // guest time of the guest-clock steps, also counted in Guest
    FrameStart,
    HostFrameStart,
    InputPoll,
    RendererFrameStart,
    DspMix,
    AudioOutput,
    PicaSubmit,
    PicaPlan,
    PicaBackend,
    PicaDiagnostics,
    VisualPresentation,
    VisualReplay,
    Present,
    PacingWait,
};

inline constexpr std::size_t kHostFramePhaseCount = 17;
// The phases the benchmark tracks per frame: Guest, then FrameStart to PacingWait.
inline constexpr std::size_t kTrackedHostFramePhaseCount = 15;

// The run summary's key of a phase; empty for the two guest parts it does not report.
std::string_view HostFramePhaseSummaryName(HostFramePhase phase);
// The phase of each tracked slot, in order.
HostFramePhase TrackedHostFramePhase(std::size_t slot);

// Seconds per phase, accumulated with the steady clock from set-up to the end of the run.
struct HostFramePhaseTimes {
    std::array<double, kHostFramePhaseCount> seconds{};

    double& operator[](HostFramePhase phase) { return seconds[static_cast<std::size_t>(phase)]; }
    double operator[](HostFramePhase phase) const { return seconds[static_cast<std::size_t>(phase)]; }
};

// Adds what render commands timed on the worker into the main record, once the worker is joined.
void AddWorkerSidePhaseTimes(HostFramePhaseTimes& main, const HostFramePhaseTimes& workerSide);

namespace TavroNativeGame {

// The parts of one frame, in seconds, that come before the backend work.
struct PreBackendBudget {
    double guest = 0.0;
    double submission = 0.0;
    double nested = 0.0;  // guest time inside submission
    double planning = 0.0;
    double guiStart = 0.0;
    double input = 0.0;
    double dsp = 0.0;
    double audio = 0.0;

    // Finite, non-negative parts, nested guest inside both guest and submission time.
    bool Valid() const;
    // Meaningful only for a valid budget.
    double Total() const;
};

// The session's benchmark window.
struct HostFrameBenchmark {
    using Clock = std::chrono::steady_clock;

    Clock::time_point startTime;
    Clock::time_point lastFrameTime;
    std::uint64_t frames = 0;
    std::array<double, kTrackedHostFramePhaseCount> trackedPhaseSeconds{};
    double nestedGuestSeconds = 0.0;
    double guestClockSeconds = 0.0;
    double unattributedHostSeconds = 0.0;
    Fast::Renderer::FrameTimeDistribution preBackend;
    Fast::Renderer::FrameTimeDistribution hostEnvelope;
    std::uint64_t invalidBudgets = 0;
    Fast::Renderer::SlowFrameSamples<kTrackedHostFramePhaseCount, 16> slowFrames;
    bool active = false;
    // Frame intervals, kept only when pacing is traced.
    std::unique_ptr<Fast::Renderer::FrameTimeDistribution> pacing;
};

// The inactive benchmark of a run set up at `now`. Pacing is traced when `pacingTrace` (the
// environment's "CORVANE_PACING_TRACE", null when unset) is exactly "1" or for a throughput benchmark.
std::unique_ptr<HostFrameBenchmark> CreateHostFrameBenchmark(HostFrameBenchmark::Clock::time_point now,
                                                             const char* pacingTrace, bool throughputBenchmark);

// The end-of-frame accounting. `frameStart` is the copy of the main record taken when the frame
// began, `current` the record now; `framesPresented` already counts this frame.
void AccountHostFrame(HostFrameBenchmark& benchmark, const HostFramePhaseTimes& frameStart,
                      const HostFramePhaseTimes& current, std::uint64_t framesPresented,
                      std::uint64_t warmupFrames, bool preparationDone, HostFrameBenchmark::Clock::time_point now);

}  // namespace TavroNativeGame
