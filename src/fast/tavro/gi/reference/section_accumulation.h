#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_gather_settings.h"
#include "fast/tavro/gi/reference/candidate.h"
#include "fast/tavro/gi/reference/section_setup.h"
#include "fast/tavro/gi/reference/sector_mask.h"

namespace Fast::Renderer::DiffuseGi {

// The working sums of one section.
struct SectionSums {
    Rgb radiance;  // sum of weight x candidate radiance
    double openWeight = 0.0;
    std::uint32_t occupied = 0;  // occupied sectors; 0 in the continuous form
};

struct SectionResult {
    Rgb radiance;
    double openWeight = 0.0;
    SectorMask mask;                  // centre-rule form only
    std::vector<std::int32_t> owners;  // per sector the candidate that lit it, -1 for none; centre rule only
    std::vector<std::pair<double, double>> intervals;  // merged covered intervals; continuous form only
};

// Candidates nearest first: each sector is lit by the first candidate whose pieces hold its centre.
// `mask` and `owners` (sized to the sector count) are optional outputs.
SectionSums AccumulateCentre(const SectionSetup& section, const Candidate* candidates, std::size_t count,
                             std::uint32_t sectors, SectorMask* mask, std::vector<std::int32_t>* owners);
// The same in single precision, as the kernels accumulate: the candidates' values are narrowed to float.
SectionSums AccumulateCentreF32(const SectionSetup& section, const Candidate* candidates, std::size_t count,
                                std::uint32_t sectors, SectorMask* mask, std::vector<std::int32_t>* owners);
// Exact angular intervals: each part of the circle is lit by the first candidate covering it.
SectionSums AccumulateContinuousIntervals(const SectionSetup& section, const Candidate* candidates, std::size_t count,
                                          std::vector<std::pair<double, double>>& intervals);
SectionResult AccumulateSection(const SectionSetup& setup, const std::vector<Candidate>& candidates,
                                std::uint32_t sectors, MaskMode mode);

}  // namespace Fast::Renderer::DiffuseGi
