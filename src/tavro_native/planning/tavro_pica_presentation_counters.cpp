/*
 * Picks the counter for an execution kind and clears the timing totals.
 */
#include "tavro_native/planning/tavro_pica_presentation_counters.h"

namespace TavroNativeGame {

// Returns a reference so that the caller can increment in place. Native shares the final return
// with values outside the enum.
std::uint64_t& TavroPicaPresentationSchedulerStats::ExecutionLists(TavroPicaPresentationExecutionKind kind) {
    switch (kind) {
        case TavroPicaPresentationExecutionKind::Current: return current_frame_lists;
        case TavroPicaPresentationExecutionKind::Interpolated: return interpolated_frame_lists;
        case TavroPicaPresentationExecutionKind::Repeated: return repeated_frame_lists;
        case TavroPicaPresentationExecutionKind::DependencyFlush: return dependency_flushes;
        case TavroPicaPresentationExecutionKind::Native: break;
    }
    return native_frame_lists;
}

// The old switch initialises the first member and the rest take their defaults, so timing_enabled
// must stay first.
void TavroPicaPresentationSchedulerTimings::ZeroTotals() {
    *this = TavroPicaPresentationSchedulerTimings{timing_enabled};
}

}  // namespace TavroNativeGame
