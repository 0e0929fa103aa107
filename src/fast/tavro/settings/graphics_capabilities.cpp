/*
 * Stores availability and reason per capability id and maps upscaler providers and sample counts
 * to the ids that gate them. Lookups never insert, so an id that was not set reads as unavailable
 * through both Has and Get.
 */
#include "fast/tavro/settings/graphics_capabilities.h"

#include <utility>

namespace Fast::Tavro {

const GraphicsCapabilityState GraphicsCapabilities::kUnavailable{false, "capability not reported"};

GraphicsCapability UpscalerGraphicsCapability(UpscalerProvider provider) {
    // The sum relies on the upscaler capabilities being consecutive and in the same order as
    // UpscalerProvider: provider value 1 gives 25 + 1 = 26, UpscalerFsr.
    const auto value = static_cast<unsigned>(provider);
    return value <= static_cast<unsigned>(UpscalerProvider::DLSS)
               ? static_cast<GraphicsCapability>(
                     static_cast<unsigned>(GraphicsCapability::UpscalerNis) + value)
               : GraphicsCapability::UpscalerNis;
}

GraphicsCapability MsaaGraphicsCapability(std::uint8_t samples) {
    if (samples < 4) {
        return GraphicsCapability::Msaa2x;
    }
    return samples < 8 ? GraphicsCapability::Msaa4x : GraphicsCapability::Msaa8x;
}

GraphicsCapabilities GraphicsCapabilities::AllAvailable() {
    GraphicsCapabilities capabilities;
    // Walks the plain id range, so the unused values 5 to 12 get entries too.
    for (unsigned id = 0; id < kGraphicsCapabilityCount; ++id) {
        capabilities.Set(static_cast<GraphicsCapability>(id), true, {});
    }
    return capabilities;
}

void GraphicsCapabilities::Set(GraphicsCapability id, bool available, std::string reason) {
    GraphicsCapabilityState& state = entries_[id];
    state.available = available;
    state.reason = std::move(reason);
}

bool GraphicsCapabilities::Has(GraphicsCapability id) const {
    const auto entry = entries_.find(id);
    return entry != entries_.end() && entry->second.available;
}

const GraphicsCapabilityState& GraphicsCapabilities::Get(GraphicsCapability id) const {
    const auto entry = entries_.find(id);
    // Both results are references to objects that outlive the call, so no temporary is returned.
    return entry != entries_.end() ? entry->second : kUnavailable;
}

}  // namespace Fast::Tavro
