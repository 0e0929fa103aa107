#pragma once

#include <cstdint>

#include "fast/tavro/gi/reference/angular_field.h"
#include "fast/tavro/gi/reference/diffuse_gi_vector.h"
#include "fast/tavro/gi/reference/section_frame.h"

namespace Fast::Renderer::DiffuseGi {

// One section's sums, to be divided by `measure`.
struct SectionContribution {
    Rgb radiance;
    double openWeight = 0.0;
    double measure = 0.3183098861837907;  // 1/pi
    std::uint64_t sectors = 0;            // sampled sectors of positive weight
    std::uint64_t availableSectors = 0;   // of those, the ones not unavailable
};

struct SectorEstimate {
    Rgb radiance;             // cosine-weighted radiance / pi
    double openWeight = 0.0;  // unclamped
    double accessibility = 0.0;
    double availability = 0.0;
    std::uint64_t sections = 0;
    std::uint64_t sectors = 0;
    std::uint64_t availableSectors = 0;
};

struct SectionAccumulator {
    Rgb radiance;
    double openWeight = 0.0;
    std::uint64_t sections = 0;
    std::uint64_t sectors = 0;
    std::uint64_t availableSectors = 0;

    void Reset() { *this = SectionAccumulator{}; }
    void Add(const SectionContribution& contribution);
    SectorEstimate Result() const;
};

struct SectorEstimatorSettings {
    std::uint32_t sections = 8;
    std::uint32_t sectorCount = 64;
    double phase = 0.5;  // section offset in units of the section step
    Rgb fallbackRadiance;
};

// Sectors of one section, each weighted by the closed form and sampled once at its middle.
SectionContribution EvaluateSection(const AngularField& field, const SectionFrame& frame, const Vec3& normal,
                                    double phi, std::uint32_t sectorCount, const Rgb& fallbackRadiance);
SectorEstimate EstimateSectors(const AngularField& field, const SectionFrame& frame, const Vec3& normal,
                               const SectorEstimatorSettings& settings);
SectorEstimate EstimateSectorsF32(const AngularField& field, const SectionFrame& frame, const Vec3& normal,
                                  const SectorEstimatorSettings& settings);

}  // namespace Fast::Renderer::DiffuseGi
