#pragma once

#include <cstdint>
#include <vector>

#include "fast/tavro/gi/reference/candidate_stage.h"
#include "fast/tavro/gi/reference/pixel_gather.h"

namespace Fast::Renderer::DiffuseGi {

// One worker's reusable lists.
template <typename Real>
struct GatherScratch {
    CandidateScratch<Real> candidates;
    std::vector<Candidate> widened;
    std::vector<std::pair<double, double>> intervals;
};

// The per-pixel gather in either precision on validated data; `records`, when not null, points at the
// pixel's `sections` guide records.
template <typename Real>
PixelGather GatherPixelIn(const GatherView& view, std::uint32_t x, std::uint32_t y, const GatherSettings& settings,
                          const GatherAcceleration& acceleration, GuideSample* records, GatherScratch<Real>& scratch);

// Whether the input, settings and acceleration are fit for a gather over `geometry`.
bool GatherFits(const GatherInput& input, const PreparedGeometry& geometry, const GatherSettings& settings,
                const GatherAcceleration& acceleration);

}  // namespace Fast::Renderer::DiffuseGi
