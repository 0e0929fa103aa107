/*
 * Moves each scope's pair of flags from idle through open to written, and Reset returns them all
 * to idle for the next frame. Begin refuses a scope that is already open or written, and End
 * refuses one that is not open.
 */
#include "fast/tavro/diagnostics/gpu_profile_frame_plan.h"

namespace Fast::Tavro {

bool GpuProfileFramePlan::Begin(GpuProfileScope scope) {
    const std::size_t index = Index(scope);
    // The range test comes first because the array index is unchecked.
    if (index >= kGpuProfileScopeCount || open[index] || written[index]) return false;
    open[index] = true;
    return true;
}

bool GpuProfileFramePlan::End(GpuProfileScope scope) {
    const std::size_t index = Index(scope);
    if (index >= kGpuProfileScopeCount || !open[index]) return false;
    open[index] = false;
    written[index] = true;
    return true;
}

void GpuProfileFramePlan::Reset() {
    open.fill(false);
    written.fill(false);
}

bool GpuProfileFramePlan::Open(GpuProfileScope scope) const {
    const std::size_t index = Index(scope);
    return index < kGpuProfileScopeCount && open[index];
}

bool GpuProfileFramePlan::Written(GpuProfileScope scope) const {
    const std::size_t index = Index(scope);
    return index < kGpuProfileScopeCount && written[index];
}

}  // namespace Fast::Tavro
