#include "fast/tavro/settings/graphics_capabilities.h"

#include <utility>

namespace Fast::Tavro {

const GraphicsCapabilityState GraphicsCapabilities::kUnavailable{false, "capability not reported"};

GraphicsCapabilities GraphicsCapabilities::AllAvailable() {
    GraphicsCapabilities capabilities;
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
    return entry != entries_.end() ? entry->second : kUnavailable;
}

}  // namespace Fast::Tavro
