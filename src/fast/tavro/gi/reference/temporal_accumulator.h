#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_shader_params.h"
#include "fast/tavro/gi/diffuse_gi_temporal_records.h"
#include "fast/tavro/gi/reference/temporal_frame.h"

namespace Fast::Renderer::DiffuseGi {

// One pixel of an accumulated frame; the defaults stand for a pixel without a usable surface.
struct TemporalPixel {
    bool receiver = false;
    bool written = false;  // the history was written with data
    std::array<double, 3> illumination{};
    double accessibility = 1.0;
    double varianceJ = 0.0;
    double varianceA = 0.0;
    double alpha = 1.0;
    double alphaA = 1.0;
    double historyLength = 0.0;
    double historyLengthA = 0.0;
    double changeScoreJ = 0.0;
    double changeScoreA = 0.0;
    bool historyAccepted = false;
    bool changeDriven = false;  // the change ramp, not the history length, set alpha
    bool moving = false;
    double confidence = 0.0;
    bool currentValid = false;
    std::array<double, 3> currentIllumination{};
    double currentAccessibility = 1.0;
    std::array<double, 2> reprojected{};  // quiet NaN wherever no reprojection was computed
    std::array<std::int32_t, 2> baseTap{};
    std::uint32_t tapMask = 0;  // bit (column + 2 row) per accepted bilinear tap
};

struct TemporalResult {
    std::uint32_t reasons = 0;  // TemporalResetReason bits
    std::vector<TemporalPixel> pixels;  // empty when the frame or settings were rejected
    std::uint64_t receivers = 0;
    std::uint64_t accepted = 0;
    std::uint64_t rejected = 0;
    std::uint64_t moving = 0;
    std::uint64_t changeDriven = 0;
    std::uint64_t currentInvalid = 0;
};

// The CPU reference of the temporal kernel, with its own ping-pong history. Move-only; a moved-from
// accumulator may only be destroyed or assigned to.
class TemporalAccumulator {
public:
    struct Impl;

    explicit TemporalAccumulator(Precision precision);
    TemporalAccumulator(TemporalAccumulator&& other) noexcept;
    TemporalAccumulator& operator=(TemporalAccumulator&& other) noexcept;
    TemporalAccumulator(const TemporalAccumulator&) = delete;
    TemporalAccumulator& operator=(const TemporalAccumulator&) = delete;
    ~TemporalAccumulator();

    // Accumulates one frame; a frame or settings record that fails validation gives an empty result
    // and changes nothing.
    TemporalResult Process(const TemporalFrame& frame, const TemporalSettings& settings);
    // The next accepted frame resets with HistoryInvalidated.
    void Invalidate();
    bool HasHistory() const;
    // The kernel's parameter block for the last processed frame; all zero before the first.
    const TemporalShaderParams& LastShaderParams() const;
    // The history the last processed frame wrote, 16 values per pixel; empty before the first frame.
    std::vector<double> History() const;

private:
    std::unique_ptr<Impl> impl_;
};

struct TemporalAccumulator::Impl {
    Precision precision = Precision::F64;
    bool valid = false;
    bool invalidated = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t viewId = 0;
    std::uint64_t transportKey = 0;
    double preExposure = 1.0;
    std::array<double, 6> uvToRay{};
    std::array<double, 2> jitter{};
    std::array<std::vector<double>, 2> historyF64;
    std::array<std::vector<float>, 2> historyF32;
    std::array<std::vector<std::uint32_t>, 2> surfaceIds;
    std::int32_t current = 0;
    TemporalShaderParams lastShaderParams{};
};

}  // namespace Fast::Renderer::DiffuseGi
