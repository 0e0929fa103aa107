#pragma once

#include <array>
#include <cstdint>

#include "fast/tavro/gi/diffuse_gi_gather_input.h"
#include "fast/tavro/gi/diffuse_gi_gather_settings.h"
#include "fast/tavro/gi/reference/prepared_geometry.h"
#include "fast/tavro/gi/reference/real_vector.h"
#include "fast/tavro/gi/reference/section_setup.h"

namespace Fast::Renderer::DiffuseGi {

// The working form of one section of one receiver, in either precision: the public SectionSetup plus the
// receiver's texel, view depth and distance.
template <typename Real>
struct WorkingSection {
    bool valid = false;
    std::uint32_t x = 0, y = 0;
    RealVec3<Real> position, view, tangent, lobe, normal;  // normal: the geometric normal
    Real a = 0, b = 0;
    std::array<Real, 2> direction{};
    std::array<Real, 2> extents{};
    Real depth = 0;     // z, the receiver's view depth
    Real distance = 0;  // |P|
    Real diagonal = 0;  // the viewport diagonal, pixels
};

// The section of receiver (x, y) at `angle`, computed in Real throughout.
template <typename Real>
WorkingSection<Real> SetupWorkingSection(const GatherInput& input, const PreparedGeometry& geometry, std::uint32_t x,
                                         std::uint32_t y, Real angle, const GatherSettings& settings);

template <typename Real>
SectionSetup ToSectionSetup(const WorkingSection<Real>& section);

// Screen distance, pixels, from the receiver to the projection of direction r (r.z < 0), capped at the diagonal.
template <typename Real>
Real ProjectedDistance(const GatherInput& input, const PreparedGeometry& geometry, const WorkingSection<Real>& section,
                       RealVec3<Real> r);

}  // namespace Fast::Renderer::DiffuseGi
