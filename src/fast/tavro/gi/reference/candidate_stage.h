#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_gather_acceleration.h"
#include "fast/tavro/gi/diffuse_gi_gather_counters.h"
#include "fast/tavro/gi/diffuse_gi_gather_input.h"
#include "fast/tavro/gi/diffuse_gi_gather_settings.h"
#include "fast/tavro/gi/reference/candidate.h"
#include "fast/tavro/gi/reference/prepared_geometry.h"
#include "fast/tavro/gi/reference/section_candidates.h"
#include "fast/tavro/gi/reference/working_section.h"

namespace Fast::Renderer::DiffuseGi {

// The candidate stage in either precision: positions, evaluation and the worker's scratch lists.

template <typename Real>
struct WorkingPosition {
    Real distance = 0;
    std::int32_t side = 1;
    std::int32_t offsetX = 0, offsetY = 0;
    std::uint32_t level = 0, requestedLevel = 0;
    Real spacing = 0;
    std::int32_t cellX = 0, cellY = 0;  // footprint cell; the offset at level 0
};

template <typename Real>
struct WorkingCandidate {
    Real distance = 0;
    std::int32_t side = 1;
    std::int32_t offsetX = 0, offsetY = 0;
    std::uint32_t pieceCount = 0;
    std::array<Real, 2> pieceLow{}, pieceHigh{};
    std::array<Real, 3> radiance{};
    RealVec3<Real> front, back;
    std::uint32_t level = 0;
    std::int32_t cellX = 0, cellY = 0;
};

// What the candidates of one image read; all caller-owned and read-only.
struct GatherView {
    const GatherInput& input;
    const PreparedGeometry& geometry;
    const DepthHierarchy* hierarchy = nullptr;
};

// Whether the view's hierarchy, if any, covers its geometry level by level; a hierarchy that does not
// (it fails the acceleration's validation) makes the section's result empty.
bool HierarchyFits(const GatherView& view);

// One worker's lists, cleared per section and kept at their capacity.
template <typename Real>
struct CandidateScratch {
    std::array<std::vector<WorkingPosition<Real>>, 2> sides;  // side +1, side -1
    std::vector<WorkingPosition<Real>> merged;
    std::vector<WorkingCandidate<Real>> candidates;
    std::vector<std::pair<double, double>> intervals;
};

// The texel walk and the Power schedule without levels, for side +1 or -1.
template <typename Real>
void EnumerateSide(const GatherView& view, const WorkingSection<Real>& section, const GatherSettings& settings,
                   int side, Real jitter, std::vector<WorkingPosition<Real>>& out, GatherCounters& counters);
// The radial enumerator with levels over a table of at most 256 distances (Power or M4 schedule).
template <typename Real>
void EnumerateRadialM4(const GatherView& view, const WorkingSection<Real>& section, const GatherSettings& settings,
                       int side, Real jitter, std::vector<WorkingPosition<Real>>& out, GatherCounters& counters);
// Side +1 in order with side -1 interleaved by distance (ties to +1), or all of +1 first.
template <typename Real>
void MergeSides(const std::vector<WorkingPosition<Real>>& plus, const std::vector<WorkingPosition<Real>>& minus,
                bool interleave, std::vector<WorkingPosition<Real>>& merged);
// Both sides enumerated and merged into scratch.merged.
template <typename Real>
void SchedulePositions(const GatherView& view, const WorkingSection<Real>& section, const GatherSettings& settings,
                       Real jitter, CandidateScratch<Real>& scratch, GatherCounters& counters);

// The shading-normal hidden test of point e for a candidate of normal nq and shading normal sq.
template <typename Real>
bool HiddenM8T(const WorkingSection<Real>& section, const GatherSettings& settings, RealVec3<Real> e,
               RealVec3<Real> nq, RealVec3<Real> sq);
// Whether a candidate at displacement d (length len) lies on the receiver's own smooth surface.
template <typename Real>
bool OwnSmoothSurfaceT(const WorkingSection<Real>& section, const GatherSettings& settings, RealVec3<Real> d, Real len,
                       RealVec3<Real> nq, RealVec3<Real> sq);

// Schedules and evaluates the section's positions into scratch.candidates, adding to `counters`.
template <typename Real>
void BuildCandidates(const GatherView& view, const WorkingSection<Real>& section, const GatherSettings& settings,
                     Real jitter, CandidateScratch<Real>& scratch, GatherCounters& counters);

template <typename Real>
Candidate WidenCandidate(const WorkingCandidate<Real>& c);

// BuildSection on an already prepared geometry, in either precision, with the worker's scratch.
template <typename Real>
SectionCandidates BuildSectionIn(const GatherView& view, std::uint32_t x, std::uint32_t y, Real angle,
                                 const GatherSettings& settings, CandidateScratch<Real>& scratch);

}  // namespace Fast::Renderer::DiffuseGi
