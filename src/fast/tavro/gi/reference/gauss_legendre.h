#pragma once

#include <cstdint>
#include <vector>

namespace Fast::Renderer::DiffuseGi {

struct GaussLegendreRule {
    std::vector<double> nodes;  // ascending in [-1, 1]
    std::vector<double> weights;
};

// Largest rule GaussLegendre builds.
inline constexpr std::uint32_t kMaxGaussLegendrePoints = 4096;

// The cached rule with max(points, 1) nodes on [-1, 1]; the reference stays valid for the process.
// Each rule is computed once, under one process-wide lock. More than kMaxGaussLegendrePoints points
// throw std::length_error and leave the cache as it was.
const GaussLegendreRule& GaussLegendre(std::uint32_t points);

}  // namespace Fast::Renderer::DiffuseGi
