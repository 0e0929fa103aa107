/*
 * Builds one JSON object from the accumulated phase timers and the slow-frame samples. Both loops
 * over phases walk the same tracked slots, so a slot stands for the same phase in the totals and
 * in a slow frame. A null timer record is replaced by a default one, and a null benchmark record
 * leaves the slow-frame array empty.
 */
#include "tavro_native/summary/native_summary_phase_timing.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tavro_native/session/records/host_frame_timing.h"
#include "tavro_native/summary/native_a32_window_summary.h"

namespace TavroA32Window {

namespace {

using Json = nlohmann::json;

// A tracked phase's key in a slow frame's "phases_ms": its timer's key without "_seconds".
std::string SlowFramePhaseKey(std::size_t slot) {
    // Only the view shrinks: "draw_seconds" would give "draw", and a name without the suffix is
    // kept whole.
    std::string_view name = HostFramePhaseSummaryName(TrackedHostFramePhase(slot));
    constexpr std::string_view kSuffix = "_seconds";
    if (name.ends_with(kSuffix)) name.remove_suffix(kSuffix.size());
    return std::string(name);
}

}  // namespace

Json BuildSummaryPhaseTiming(const NativeA32WindowSummaryInputs& inputs) {
    const HostFramePhaseTimes times = inputs.phaseTiming != nullptr ? *inputs.phaseTiming : HostFramePhaseTimes{};
    Json section = Json::object();
    for (std::size_t slot = 0; slot < kTrackedHostFramePhaseCount; ++slot) {
        const HostFramePhase phase = TrackedHostFramePhase(slot);
        section[std::string(HostFramePhaseSummaryName(phase))] = times[phase];
    }
    Json slowFrames = Json::array();
    if (inputs.benchmarkTimers != nullptr) {
        const auto& samples = inputs.benchmarkTimers->slowFrames;
        const std::uint64_t count = samples.Count();
        // Bounded by the array's size as well, so a count above the storage cannot index past its
        // end.
        for (std::uint64_t i = 0; i < count && i < samples.entries.size(); ++i) {
            const auto& entry = samples.entries[i];
            Json phases = Json::object();
            for (std::size_t slot = 0; slot < kTrackedHostFramePhaseCount; ++slot) {
                // Samples are indexed by slot, whereas the totals above are indexed by the phase
                // itself.
                phases[SlowFramePhaseKey(slot)] = entry.phaseMilliseconds[slot];
            }
            slowFrames.push_back({{"frame", entry.frame}, {"total_ms", entry.milliseconds}, {"phases_ms", std::move(phases)}});
        }
    }
    section["slow_frames"] = std::move(slowFrames);
    section["slow_frame_note"] = "Nested phases overlap; do not sum parent and child timers. Measured benchmark frames only.";
    return section;
}

}  // namespace TavroA32Window
