/*
 * Tallies validation messages in a source by severity table of atomics, with one enabled flag per
 * source. Record picks a cell, Snapshot copies the table into named fields, and the indices in
 * both must agree.
 */
#include "fast/renderer_validation_telemetry.h"

namespace Fast::Tavro {

void RendererValidationTelemetry::SetEnabled(RendererValidationSource source, bool enabled) {
    (source == RendererValidationSource::Vulkan ? vulkanEnabled_ : nriEnabled_).store(enabled);
}

// Does not consult the enabled flags, so a message counts whether or not its source was marked
// enabled.
void RendererValidationTelemetry::Record(RendererValidationSource source, RendererValidationSeverity severity) {
    const std::size_t row = source == RendererValidationSource::Vulkan ? 0 : 1;
    const std::size_t column = severity == RendererValidationSeverity::Warning ? 1
                               : severity == RendererValidationSeverity::Error ? 2
                                                                               : 0;
    // An Nri error lands in row 1, column 2, which Snapshot reports as nri_validation_error_count.
    counters_[row][column].fetch_add(1);
}

// Drops the enabled flags too, so SetEnabled has to follow a reset, not precede it.
void RendererValidationTelemetry::Reset() {
    vulkanEnabled_.store(false);
    nriEnabled_.store(false);
    for (auto& source : counters_) {
        for (auto& counter : source) counter.store(0);
    }
}

// Each load is atomic but the set is not, so a concurrent Record may show in one field and miss
// another.
RendererValidationSnapshot RendererValidationTelemetry::Snapshot() const {
    RendererValidationSnapshot snapshot;
    snapshot.vulkan_validation_enabled = vulkanEnabled_.load();
    snapshot.nri_validation_enabled = nriEnabled_.load();
    snapshot.vulkan_validation_info_count = counters_[0][0].load();
    snapshot.vulkan_validation_warning_count = counters_[0][1].load();
    snapshot.vulkan_validation_error_count = counters_[0][2].load();
    snapshot.nri_validation_info_count = counters_[1][0].load();
    snapshot.nri_validation_warning_count = counters_[1][1].load();
    snapshot.nri_validation_error_count = counters_[1][2].load();
    return snapshot;
}

}  // namespace Fast::Tavro
