#include "fast/renderer_validation_telemetry.h"

namespace Fast::Tavro {

void RendererValidationTelemetry::SetEnabled(std::uint32_t source, bool enabled) {
    if (source < enabled_.size()) enabled_[source].store(enabled, std::memory_order_relaxed);
}

void RendererValidationTelemetry::Record(std::uint32_t source, std::uint32_t severity) {
    if (source < counters_.size() && severity < counters_[source].size()) {
        counters_[source][severity].fetch_add(1, std::memory_order_relaxed);
    }
}

void RendererValidationTelemetry::Reset() {
    for (auto& source : counters_) {
        for (auto& counter : source) counter.store(0, std::memory_order_relaxed);
    }
}

RendererValidationTelemetry::Counters RendererValidationTelemetry::Snapshot() const {
    auto counts = [this](std::uint32_t source) {
        return Counts{counters_[source][kInfo].load(std::memory_order_relaxed),
                      counters_[source][kWarning].load(std::memory_order_relaxed),
                      counters_[source][kError].load(std::memory_order_relaxed)};
    };
    Counters snapshot;
    snapshot.vulkanEnabled = enabled_[kVulkanSource].load(std::memory_order_relaxed);
    snapshot.nriEnabled = enabled_[kNriSource].load(std::memory_order_relaxed);
    snapshot.vulkan = counts(kVulkanSource);
    snapshot.nri = counts(kNriSource);
    return snapshot;
}

}  // namespace Fast::Tavro
