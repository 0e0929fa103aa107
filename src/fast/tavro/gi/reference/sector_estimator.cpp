/*
 * Estimates a receiver's diffuse radiance and openness by sampling an angular field over sections
 * through the view axis. EvaluateSection splits one section into sectors, samples each at its
 * middle and sums by weight; SectionAccumulator divides by the section measure and averages.
 * EstimateSectors runs the two over evenly spaced angles. EstimateSectorsF32 repeats the same
 * steps inline in float, so a change to one path has to be made in the other as well.
 */
#include "fast/tavro/gi/reference/sector_estimator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fast/tavro/gi/reference/sector_weight.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

constexpr double kEstimatorPi = std::numbers::pi;
constexpr double kInversePi = 0.3183098861837907;

struct Vec3F {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

Vec3F Narrow(const Vec3& v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }
float DotF(Vec3F a, Vec3F b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Weighted sum of two vectors; it stands in for the Tangent and Direction formulas of the section
// frame in float.
Vec3F Combine(Vec3F u, float su, Vec3F v, float sv) {
    return {u.x * su + v.x * sv, u.y * su + v.y * sv, u.z * su + v.z * sv};
}

}  // namespace

void SectionAccumulator::Add(const SectionContribution& c) {
    // Dividing by the measure of 1/pi multiplies the section's sums by pi. The measure must not be
    // zero.
    radiance.r += c.radiance.r / c.measure;
    radiance.g += c.radiance.g / c.measure;
    radiance.b += c.radiance.b / c.measure;
    openWeight += c.openWeight / c.measure;
    // Counted even when the section sampled no sector, so an empty section still lowers the
    // average.
    sections += 1;
    sectors += c.sectors;
    availableSectors += c.availableSectors;
}

SectorEstimate SectionAccumulator::Result() const {
    SectorEstimate e;
    e.sections = sections;
    e.sectors = sectors;
    e.availableSectors = availableSectors;
    // With no sections the averages stay at their zero defaults, which avoids dividing by zero.
    if (sections == 0) return e;
    const double n = static_cast<double>(sections);
    e.radiance = {radiance.r / n, radiance.g / n, radiance.b / n};
    e.openWeight = openWeight / n;
    // The clamp applies to accessibility alone; openWeight keeps the raw average, which sampling
    // may push slightly past 1.
    e.accessibility = std::clamp(e.openWeight, 0.0, 1.0);
    // A share of sampled sectors, not of weight: 48 available out of 64 gives 0.75 however the
    // weights are spread.
    e.availability = sectors == 0 ? 0.0 : static_cast<double>(availableSectors) / static_cast<double>(sectors);
    return e;
}

SectionContribution EvaluateSection(const AngularField& field, const SectionFrame& frame, const Vec3& normal,
                                    double phi, std::uint32_t sectorCount, const Rgb& fallback) {
    SectionContribution c;
    c.measure = kInversePi;
    if (sectorCount == 0) return c;
    const Vec3 s = frame.Tangent(phi);
    // These two cosines are all that the sector weight needs to know about the normal, and they
    // hold for the whole section.
    const double a = Dot(normal, frame.view);
    const double b = Dot(normal, s);
    const double step = 2.0 * kEstimatorPi / sectorCount;
    for (std::uint32_t k = 0; k < sectorCount; ++k) {
        const double lo = k * step - kEstimatorPi;
        // The last sector ends at pi itself, so rounding leaves no sliver at the seam. With 4
        // sectors, k = 1 spans -pi/2 to 0 and is sampled at -pi/4.
        const double hi = k + 1 == sectorCount ? kEstimatorPi : (k + 1) * step - kEstimatorPi;
        const double w = SectorWeightAnalytic(a, b, lo, hi);
        // Sectors without positive weight, or with a NaN one, are skipped before sampling, so they
        // cost no field lookup and stay out of the sector counts.
        if (!(w > 0.0)) continue;
        const double t = (lo + hi) / 2.0;
        const FieldSample sample = field.Sample(Add(Scale(frame.view, std::cos(t)), Scale(s, std::sin(t))));
        c.sectors += 1;
        // Counts surface hits and open directions alike; just the samples marked unavailable are
        // left out.
        if (sample.kind != kFieldUnavailable) c.availableSectors += 1;
        if (sample.kind == kFieldSurface) {
            c.radiance.r += w * sample.radiance.r;
            c.radiance.g += w * sample.radiance.g;
            c.radiance.b += w * sample.radiance.b;
        } else {
            // Anything that is not a surface takes the fallback radiance and counts as open. That
            // includes unavailable samples, so missing data raises openWeight while lowering
            // availability.
            c.radiance.r += w * fallback.r;
            c.radiance.g += w * fallback.g;
            c.radiance.b += w * fallback.b;
            c.openWeight += w;
        }
    }
    return c;
}

SectorEstimate EstimateSectors(const AngularField& field, const SectionFrame& frame, const Vec3& normal,
                               const SectorEstimatorSettings& settings) {
    SectionAccumulator accumulator;
    if (settings.sections == 0) return accumulator.Result();
    for (std::uint32_t i = 0; i < settings.sections; ++i) {
        // The angles span half a turn because each section already runs from -pi to pi, covering
        // both sides of the view axis. With 8 sections and phase 0.5, the first is at pi/16 and
        // the step is pi/8.
        const double phi = (i + settings.phase) * kEstimatorPi / settings.sections;
        accumulator.Add(EvaluateSection(field, frame, normal, phi, settings.sectorCount, settings.fallbackRadiance));
    }
    return accumulator.Result();
}

SectorEstimate EstimateSectorsF32(const AngularField& field, const SectionFrame& frame, const Vec3& normal,
                                  const SectorEstimatorSettings& settings) {
    constexpr float pi = 3.1415927f;
    constexpr float twoPi = 6.2831855f;
    SectorEstimate e;
    if (settings.sections == 0) return e;
    const Vec3F view = Narrow(frame.view);
    const Vec3F tangent = Narrow(frame.tangent);
    const Vec3F bitangent = Narrow(frame.bitangent);
    const Vec3F n = Narrow(normal);
    const float fallback[3] = {static_cast<float>(settings.fallbackRadiance.r),
                               static_cast<float>(settings.fallbackRadiance.g),
                               static_cast<float>(settings.fallbackRadiance.b)};
    const std::uint32_t count = settings.sectorCount;
    float sumRadiance[3] = {0.0f, 0.0f, 0.0f};
    float sumOpen = 0.0f;
    for (std::uint32_t i = 0; i < settings.sections; ++i) {
        // Phase and index are added in float before scaling, so the angles can differ in the last
        // bits from the double path.
        const float phi = (static_cast<float>(settings.phase) + static_cast<float>(i)) * pi /
                          static_cast<float>(settings.sections);
        const Vec3F s = Combine(tangent, std::cos(phi), bitangent, std::sin(phi));
        const float a = DotF(n, view);
        const float b = DotF(n, s);
        float radiance[3] = {0.0f, 0.0f, 0.0f};
        float open = 0.0f;
        // The zero case avoids a division by zero; the sector loop then does not run and the
        // section adds nothing.
        const float step = count == 0 ? 0.0f : twoPi / static_cast<float>(count);
        for (std::uint32_t k = 0; k < count; ++k) {
            const float lo = static_cast<float>(k) * step - pi;
            const float hi = k + 1 == count ? pi : static_cast<float>(k + 1) * step - pi;
            const float w = SectorWeightAnalyticF32(a, b, lo, hi);
            if (!(w > 0.0f)) continue;
            const float t = (lo + hi) / 2.0f;
            const Vec3F d = Combine(view, std::cos(t), s, std::sin(t));
            // The field takes a double direction, so the float vector is widened here and the
            // sampled radiance is narrowed again below.
            const FieldSample sample = field.Sample({d.x, d.y, d.z});
            e.sectors += 1;
            if (sample.kind != kFieldUnavailable) e.availableSectors += 1;
            if (sample.kind == kFieldSurface) {
                radiance[0] += w * static_cast<float>(sample.radiance.r);
                radiance[1] += w * static_cast<float>(sample.radiance.g);
                radiance[2] += w * static_cast<float>(sample.radiance.b);
            } else {
                for (int c = 0; c < 3; ++c) radiance[c] += w * fallback[c];
                open += w;
            }
        }
        // Multiplying by pi plays the part of the division by the 1/pi measure in
        // SectionAccumulator::Add.
        for (int c = 0; c < 3; ++c) sumRadiance[c] += radiance[c] * pi;
        sumOpen += open * pi;
    }
    const float sections = static_cast<float>(settings.sections);
    e.sections = settings.sections;
    e.radiance = {static_cast<double>(sumRadiance[0] / sections), static_cast<double>(sumRadiance[1] / sections),
                  static_cast<double>(sumRadiance[2] / sections)};
    // Widened after the float division, so accessibility is clamped from the value already rounded
    // to float.
    e.openWeight = static_cast<double>(sumOpen / sections);
    e.accessibility = std::clamp(e.openWeight, 0.0, 1.0);
    e.availability =
        e.sectors == 0 ? 0.0 : static_cast<double>(e.availableSectors) / static_cast<double>(e.sectors);
    return e;
}

}  // namespace Fast::Renderer::DiffuseGi
