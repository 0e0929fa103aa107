#pragma once

#include <array>
#include <cstdint>

#include "fast/tavro/gi/diffuse_gi_temporal_records.h"

namespace Fast::Renderer::DiffuseGi {

// Reasons for a history reset, bits of TemporalHistoryState::Plan::resetFlags.
enum TemporalResetReason : std::uint32_t {
    NoHistory = 1,
    ResetRequested = 2,
    ViewChanged = 4,
    ExtentChanged = 8,
    HistoryInvalidated = 16,
    TransportChanged = 32,
    ExposureChanged = 64,
    TemporalDisabled = 128,
};

// What the pass remembers of the last executed frame; a new state holds no history.
struct TemporalHistoryState {
    struct Plan {
        std::uint32_t resetFlags = 0;
        std::uint8_t reset = 0;
        double exposureRatio = 1.0;
        std::array<double, 6> previousUvToRay{};
        std::array<double, 2> previousJitter{};
    };

    std::uint8_t valid = 0;
    std::uint8_t invalidated = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t viewId = 0;
    std::uint64_t transportKey = 0;
    double preExposure = 0.0;
    std::array<double, 6> uvToRay{};
    std::array<double, 2> jitter{};

    // Whether this frame may use the history, and why not.
    Plan Prepare(const TemporalFrameState& frame, const TemporalSettings& settings) const;
    void Commit(const TemporalFrameState& frame);
    // Marks the next plan with HistoryInvalidated.
    void Invalidate() { invalidated = 1; }
};

}  // namespace Fast::Renderer::DiffuseGi
