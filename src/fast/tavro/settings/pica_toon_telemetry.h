#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Fast::Tavro {

// How one draw was classified for the toon effect; the names follow the classifier's log line.
enum class PicaToonEligibility : std::uint8_t {
    Applied = 0,
    ToonOff = 1,
    OutsideScene = 2,
    NoDepth = 3,
    Blended = 4,
    NoRgb = 5,
    Unsupported = 6,
    // The shader variant builders' names for the values they produce.
    Eligible = Applied,
    NoColorTarget = OutsideScene,
    NoColorWrites = NoRgb,
    MissingHooks = Unsupported,
};

inline constexpr std::size_t kPicaToonEligibilityCount = 7;

// The per-eligibility counters, indexed by eligibility.
struct PicaToonTelemetrySnapshot {
    std::array<std::uint64_t, kPicaToonEligibilityCount> Counters{};

    std::uint64_t Total() const;
};

// Counts the toon eligibility of submitted draws; counters start at zero and are never reset.
// Record is called from the render thread, Snapshot from the settings page.
class PicaToonTelemetry {
public:
    static PicaToonTelemetry& Instance();

    PicaToonTelemetry() = default;
    PicaToonTelemetry(const PicaToonTelemetry&) = delete;
    PicaToonTelemetry& operator=(const PicaToonTelemetry&) = delete;

    // Counts one draw and returns the total after it. A value outside the enumeration counts as
    // Unsupported.
    std::uint64_t Record(PicaToonEligibility eligibility);
    // Each counter is a value it really held; the seven need not come from one instant.
    PicaToonTelemetrySnapshot Snapshot() const;

private:
    std::array<std::atomic<std::uint64_t>, kPicaToonEligibilityCount> counters_{};
    std::atomic<std::uint64_t> total_{0};
};

}  // namespace Fast::Tavro
