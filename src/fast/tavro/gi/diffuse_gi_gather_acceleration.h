#pragma once

#include <cstdint>
#include <vector>

namespace Fast::Renderer::DiffuseGi {

struct DepthHierarchy;

// Marks a guide record without an angle bin.
inline constexpr std::uint32_t NO_BIN = 0xFFFFFFFFu;

// Learned distribution of the section angle over the half turn [0, pi), per square region.
struct GuideTable {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t regionLog2 = 0;
    std::uint32_t regionsX = 0;
    std::uint32_t regionsY = 0;
    std::uint32_t bins = 0;           // 1 to 32
    std::vector<double> cumulative;   // bins + 1 per region, region-major
    std::vector<double> density;      // bins per region, per radian
};

// Rank r stands for (r + 0.5) / (width * height * depth); index (slice * height + y) * width + x.
struct NoiseMask {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    std::vector<std::uint32_t> ranks;
};

// One section of one pixel, as the guide learns from it.
struct GuideSample {
    double luminance = 0.0;
    double density = 0.0;
    double angle = 0.0;
    std::uint32_t bin = NO_BIN;
};

// Optional acceleration data of a gather; every member refers to caller-owned data or is null.
struct GatherAcceleration {
    const DepthHierarchy* hierarchy = nullptr;
    const GuideTable* guide = nullptr;
    const NoiseMask* noise = nullptr;
    std::vector<GuideSample>* records = nullptr;
};

}  // namespace Fast::Renderer::DiffuseGi
