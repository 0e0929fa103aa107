#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace Fast::Tavro {

// Counts validation messages per source and severity; any thread may record. Callers pass sources and
// severities as below; other values are ignored.
class RendererValidationTelemetry {
public:
    static constexpr std::uint32_t kVulkanSource = 0;
    static constexpr std::uint32_t kNriSource = 1;
    static constexpr std::uint32_t kInfo = 0;
    static constexpr std::uint32_t kWarning = 1;
    static constexpr std::uint32_t kError = 2;

    struct Counts {
        std::uint64_t info = 0;
        std::uint64_t warning = 0;
        std::uint64_t error = 0;
    };
    struct Counters {
        bool vulkanEnabled = false;
        bool nriEnabled = false;
        Counts vulkan;
        Counts nri;
    };

    void SetEnabled(std::uint32_t source, bool enabled);
    void Record(std::uint32_t source, std::uint32_t severity);
    // Zeroes the six counters; the enabled flags stay.
    void Reset();
    Counters Snapshot() const;

private:
    std::array<std::atomic<bool>, 2> enabled_{};
    std::array<std::array<std::atomic<std::uint64_t>, 3>, 2> counters_{};
};

}  // namespace Fast::Tavro
