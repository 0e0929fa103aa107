#pragma once

#include <cstdint>

#include "fast/tavro/gi/diffuse_gi_gather_acceleration.h"

namespace Fast::Renderer::DiffuseGi {

// The angle of one section, the density it was drawn with and its guide bin.
template <typename Real>
struct SectionAngle {
    Real angle = 0;
    Real density = 0;  // per radian
    Real factor = 0;   // 1 / density
    std::uint32_t bin = NO_BIN;
};

// Section `index` of `sections` at rotation r, uniform over the half turn; its bin in `table` when given.
template <typename Real>
SectionAngle<Real> UniformSectionAngle(std::uint32_t index, std::uint32_t sections, Real rotation,
                                       const GuideTable* table);
// The same section drawn from the guide table's distribution of `region` by inversion of its cumulative
// values. The table must have passed ValidateGatherAcceleration.
template <typename Real>
SectionAngle<Real> GuidedSectionAngle(std::uint32_t index, std::uint32_t sections, Real rotation,
                                      const GuideTable& table, std::uint64_t region);
// The pixel's region of the table: (y >> regionLog2) * regionsX + (x >> regionLog2).
std::uint64_t GuideRegion(const GuideTable& table, std::uint32_t x, std::uint32_t y);

}  // namespace Fast::Renderer::DiffuseGi
