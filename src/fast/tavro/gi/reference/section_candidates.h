#pragma once

#include <cstdint>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_gather_acceleration.h"
#include "fast/tavro/gi/diffuse_gi_gather_counters.h"
#include "fast/tavro/gi/diffuse_gi_gather_input.h"
#include "fast/tavro/gi/diffuse_gi_gather_settings.h"
#include "fast/tavro/gi/reference/candidate.h"
#include "fast/tavro/gi/reference/prepared_geometry.h"
#include "fast/tavro/gi/reference/section_setup.h"

namespace Fast::Renderer::DiffuseGi {

// One candidate position of a section, in visiting order.
struct ScheduledPosition {
    double distance = 0.0;  // screen distance from the receiver's texel centre along the side, pixels
    std::int32_t side = 1;
    std::int32_t offsetX = 0;
    std::int32_t offsetY = 0;
    std::uint32_t level = 0;           // footprint level, 0 for a single texel
    std::uint32_t requestedLevel = 0;  // the level the candidate spacing asked for
    double spacing = 0.0;              // to the neighbouring radial candidate; 0 for the texel walk
};

struct SectionCandidates {
    SectionSetup setup;
    std::vector<Candidate> candidates;
    GatherCounters counters;
};

// The merged positions of the section of receiver (x, y) at `angle`; empty when the section is invalid.
std::vector<ScheduledPosition> ScheduleSection(const GatherInput& input, const PreparedGeometry& geometry,
                                               std::uint32_t x, std::uint32_t y, double angle,
                                               const GatherSettings& settings, const GatherAcceleration& acceleration);

// The section's setup and, when it is valid, its candidates and the counters of this section alone.
SectionCandidates BuildSection(const GatherInput& input, const PreparedGeometry& geometry, std::uint32_t x,
                               std::uint32_t y, double angle, const GatherSettings& settings);
SectionCandidates BuildSection(const GatherInput& input, const PreparedGeometry& geometry, std::uint32_t x,
                               std::uint32_t y, double angle, const GatherSettings& settings,
                               const GatherAcceleration& acceleration);
// Prepares the whole input's geometry, sets up the section and builds its candidates in single precision,
// then widens the records; no acceleration.
SectionCandidates BuildSectionF32(const GatherInput& input, std::uint32_t x, std::uint32_t y, float angle,
                                  const GatherSettings& settings);

}  // namespace Fast::Renderer::DiffuseGi
