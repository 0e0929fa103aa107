/*
 * Turns a section index and a rotation into an angle within the half turn, together with its
 * density, the reciprocal factor and a guide bin. UniformSectionAngle spaces the angles evenly,
 * while GuidedSectionAngle warps them by the distribution of one region, whose index GuideRegion
 * computes.
 */
#include "fast/tavro/gi/reference/guided_section.h"

#include <cmath>
#include <numbers>

namespace Fast::Renderer::DiffuseGi {

template <typename Real>
SectionAngle<Real> UniformSectionAngle(std::uint32_t index, std::uint32_t sections, Real rotation,
                                       const GuideTable* table) {
    constexpr Real pi = std::numbers::pi_v<Real>;
    SectionAngle<Real> out;
    // Section 1 of 4 at rotation 0.5 lands at pi * 1.5 / 4; with 4 bins that is bin 1.
    out.angle = pi * (static_cast<Real>(index) + rotation) / static_cast<Real>(sections);
    out.density = Real(1) / pi;
    out.factor = pi;
    if (table != nullptr && table->bins > 0) {
        const Real bins = static_cast<Real>(table->bins);
        const Real b = std::floor(out.angle * bins / pi);
        // Clamping comes before the integer cast, so an angle that reaches pi stays in the last
        // bin and a negative one falls in bin 0.
        out.bin = b >= bins - Real(1) ? table->bins - 1 : (b > Real(0) ? static_cast<std::uint32_t>(b) : 0u);
    }
    return out;
}

template <typename Real>
SectionAngle<Real> GuidedSectionAngle(std::uint32_t index, std::uint32_t sections, Real rotation,
                                      const GuideTable& table, std::uint64_t region) {
    constexpr Real pi = std::numbers::pi_v<Real>;
    const std::uint32_t bins = table.bins;
    const double* cumulative = table.cumulative.data() + region * (bins + 1);
    const double* density = table.density.data() + region * bins;
    const Real t = (static_cast<Real>(index) + rotation) / static_cast<Real>(sections);
    // Finds the first bin whose upper edge exceeds t; t at or above 1 stops in the last bin. With
    // edges 0, 0.5, 0.75, 1 and t = 0.6, b is 1, fraction is 0.4 and the angle is 1.4 * pi / 3.
    std::uint32_t b = 0;
    while (b + 1 < bins && !(t < static_cast<Real>(cumulative[b + 1]))) ++b;
    const Real c0 = static_cast<Real>(cumulative[b]);
    const Real c1 = static_cast<Real>(cumulative[b + 1]);
    Real fraction = (t - c0) / (c1 - c0);
    // The negated test also turns a NaN from 0 / 0 into 0, as when two edges round to the same
    // float.
    if (!(fraction > Real(0))) fraction = 0;
    if (fraction > Real(1)) fraction = 1;
    SectionAngle<Real> out;
    out.angle = (static_cast<Real>(b) + fraction) * pi / static_cast<Real>(bins);
    out.density = static_cast<Real>(density[b]);
    out.factor = Real(1) / out.density;
    out.bin = b;
    return out;
}

std::uint64_t GuideRegion(const GuideTable& table, std::uint32_t x, std::uint32_t y) {
    const std::uint32_t shift = table.regionLog2;
    // Shifting a 32-bit value by 32 or more is undefined; region 0 agrees with the single region
    // the validator expects.
    const std::uint64_t rx = shift >= 32 ? 0 : (x >> shift);
    const std::uint64_t ry = shift >= 32 ? 0 : (y >> shift);
    return ry * table.regionsX + rx;
}

// The template bodies live in this source file, so other sources can link only against the float
// and double versions instantiated here.
template SectionAngle<double> UniformSectionAngle<double>(std::uint32_t, std::uint32_t, double, const GuideTable*);
template SectionAngle<float> UniformSectionAngle<float>(std::uint32_t, std::uint32_t, float, const GuideTable*);
template SectionAngle<double> GuidedSectionAngle<double>(std::uint32_t, std::uint32_t, double, const GuideTable&,
                                                         std::uint64_t);
template SectionAngle<float> GuidedSectionAngle<float>(std::uint32_t, std::uint32_t, float, const GuideTable&,
                                                       std::uint64_t);

}  // namespace Fast::Renderer::DiffuseGi
