#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace Fast::Tavro {

enum class RendererValidationSource : std::uint8_t {
    Vulkan = 0,
    Nri = 1,
};

enum class RendererValidationSeverity : std::uint8_t {
    Info = 0,
    Warning = 1,
    Error = 2,
};

// The telemetry's values at one call; each member is named after the frame record key it fills.
struct RendererValidationSnapshot {
    bool vulkan_validation_enabled = false;
    bool nri_validation_enabled = false;
    std::uint64_t vulkan_validation_info_count = 0;
    std::uint64_t vulkan_validation_warning_count = 0;
    std::uint64_t vulkan_validation_error_count = 0;
    std::uint64_t nri_validation_info_count = 0;
    std::uint64_t nri_validation_warning_count = 0;
    std::uint64_t nri_validation_error_count = 0;
};

// Counts validation messages per source and severity since the last reset; any thread may record.
class RendererValidationTelemetry {
public:
    void SetEnabled(RendererValidationSource source, bool enabled);
    // An unknown source counts as Nri, an unknown severity as Info.
    void Record(RendererValidationSource source, RendererValidationSeverity severity);
    // Clears both flags and the six counters.
    void Reset();
    RendererValidationSnapshot Snapshot() const;

private:
    std::atomic<bool> vulkanEnabled_{false};
    std::atomic<bool> nriEnabled_{false};
    // Per source (Vulkan, Nri), per severity (info, warning, error).
    std::array<std::array<std::atomic<std::uint64_t>, 3>, 2> counters_{};
};

}  // namespace Fast::Tavro
