/*
 * Gathers the light and accessibility reaching one receiver pixel by averaging over several
 * angular sections. GatherPixel sizes the guide records, checks the input and calls GatherPixelIn,
 * which picks the pixel's rotation and jitter, then an angle for each section. GatherSection sets
 * up that section, collects its candidates into the scratch lists and lets Accumulate reduce them
 * to sums. The scratch is overwritten by each section, so two threads must not share one. A pixel
 * that cannot be gathered yields the default record and cleared guide records.
 */
#include <algorithm>
#include <numbers>
#include <type_traits>

#include "fast/tavro/gi/diffuse_gi_validation.h"
#include "fast/tavro/gi/reference/guided_section.h"
#include "fast/tavro/gi/reference/noise_rotation.h"
#include "fast/tavro/gi/reference/pixel_gather_rule.h"
#include "fast/tavro/gi/reference/pixel_sequence.h"
#include "fast/tavro/gi/reference/section_accumulation.h"
#include "fast/tavro/gi/reference/sector_mask.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

template <typename Real>
constexpr bool IsSingle() {
    return std::is_same_v<Real, float>;
}

void ClearRecords(GuideSample* records, std::uint32_t sections) {
    if (records == nullptr) return;
    for (std::uint32_t s = 0; s < sections; ++s) records[s] = GuideSample{};
}

// The section's sums by the chosen rule; the single-precision gather has only the centre rule.
template <typename Real>
SectionSums Accumulate(const WorkingSection<Real>& section, const GatherSettings& settings,
                       GatherScratch<Real>& scratch) {
    // Clearing keeps the list's capacity, so a reused scratch soon stops allocating. Candidates
    // are widened to double for both precisions because the accumulation rules share one candidate
    // type.
    scratch.widened.clear();
    for (const WorkingCandidate<Real>& c : scratch.candidates.candidates) scratch.widened.push_back(WidenCandidate(c));
    SectionSetup setup = ToSectionSetup(section);
    // A geometric normal that is zero or NaN fails this comparison and is replaced by the
    // section's normal, so the rules do not work with a missing direction.
    if (!(Dot(setup.geometricNormal, setup.geometricNormal) > 0.0)) setup.geometricNormal = setup.normal;
    const std::uint32_t sectors = std::clamp(settings.sectors, 1u, kMaxSectors);
    if constexpr (IsSingle<Real>()) {
        return AccumulateCentreF32(setup, scratch.widened.data(), scratch.widened.size(), sectors, nullptr, nullptr);
    } else {
        // The continuous rule works on intervals and takes no sector count; it is reached in
        // double precision only.
        if (settings.maskMode == MaskMode::Continuous) {
            return AccumulateContinuousIntervals(setup, scratch.widened.data(), scratch.widened.size(),
                                                 scratch.intervals);
        }
        return AccumulateCentre(setup, scratch.widened.data(), scratch.widened.size(), sectors, nullptr, nullptr);
    }
}

// Sets up the section at `angle` and gathers it; false when the section is invalid.
template <typename Real>
bool GatherSection(const GatherView& view, std::uint32_t x, std::uint32_t y, Real angle, Real jitter,
                   const GatherSettings& settings, GatherScratch<Real>& scratch, GatherCounters& counters,
                   SectionSums& sums) {
    // `sums` is left untouched when the section is invalid, so callers must test the result before
    // reading it.
    const WorkingSection<Real> section = SetupWorkingSection<Real>(view.input, view.geometry, x, y, angle, settings);
    if (!section.valid) return false;
    BuildCandidates(view, section, settings, jitter, scratch.candidates, counters);
    sums = Accumulate(section, settings, scratch);
    return true;
}

}  // namespace

bool GatherFits(const GatherInput& input, const PreparedGeometry& geometry, const GatherSettings& settings,
                const GatherAcceleration& acceleration) {
    // Widened before multiplying, since width times height can exceed 32 bits.
    const std::uint64_t n = static_cast<std::uint64_t>(input.viewportWidth) * input.viewportHeight;
    if (geometry.extent[0] != input.viewportWidth || geometry.extent[1] != input.viewportHeight) return false;
    if (geometry.depth.size() != n || geometry.classes.size() != n || geometry.normals.size() != n) return false;
    // The validators return an empty message on success, so a first character other than the
    // terminator means a check failed.
    if (*ValidateGatherSettings(settings) != '\0') return false;
    if (*ValidateGatherAcceleration(input, settings, acceleration) != '\0') return false;
    return acceleration.hierarchy == nullptr || HierarchyFits(GatherView{input, geometry, acceleration.hierarchy});
}

template <typename Real>
PixelGather GatherPixelIn(const GatherView& view, std::uint32_t x, std::uint32_t y, const GatherSettings& settings,
                          const GatherAcceleration& acceleration, GuideSample* records, GatherScratch<Real>& scratch) {
    constexpr Real pi = std::numbers::pi_v<Real>;
    const std::uint32_t sections = settings.sections;
    // Clearing before the first return means a skipped pixel never shows records left from an
    // earlier gather.
    ClearRecords(records, sections);
    const std::uint64_t i = static_cast<std::uint64_t>(y) * view.input.viewportWidth + x;
    const std::uint8_t cls = view.geometry.classes[i];
    // Receivers are the classes 1 and 2 with a usable normal. The negated comparison also turns
    // away a NaN normal.
    if ((cls != 1 && cls != 2) || !(Dot(view.geometry.normals[i], view.geometry.normals[i]) > 0.0)) return {};

    Real rotation, jitter;
    if constexpr (IsSingle<Real>()) {
        rotation = PixelRotationF32(settings, x, y);
        jitter = PixelRadialJitterF32(settings, x, y);
    } else {
        rotation = PixelRotation(settings, x, y);
        jitter = PixelRadialJitter(settings, x, y);
    }
    // In mode 2 the mask replaces both values chosen above; without a mask those values stand.
    if (settings.rotationSequence.mode == 2 && acceleration.noise != nullptr) {
        const NoiseMask& mask = *acceleration.noise;
        const std::uint64_t frame = settings.rotationSequence.frameIndex;
        // Jitter is read half a mask away from the rotation so that one pixel does not use the
        // same texel for both. With a 64 x 64 mask, pixel (10, 50) takes its rotation at (10, 50)
        // and its jitter at (42, 82), which wraps to (42, 18). The 64-bit sums cannot overflow.
        const std::uint64_t sx = std::uint64_t{x} + mask.width / 2, sy = std::uint64_t{y} + mask.height / 2;
        if constexpr (IsSingle<Real>()) {
            rotation = NoiseValueF32(mask, frame, x, y);
            jitter = NoiseValueF32(mask, frame, sx, sy);
        } else {
            rotation = NoiseValue(mask, frame, x, y);
            jitter = NoiseValue(mask, frame, sx, sy);
        }
    }

    const GuideTable* table = acceleration.guide;
    const bool guided = settings.guiding != 0 && table != nullptr;
    // Guided angles favour some directions. With guideAccessibility at 0, accessibility is
    // therefore measured by a second gather at the uniform angle, and radiance alone follows the
    // guide.
    const bool independentAccessibility = guided && settings.guideAccessibility == 0;
    const std::uint64_t region = table != nullptr ? GuideRegion(*table, x, y) : 0;
    // Records are filled whenever a table is given, even with guiding off, when they describe the
    // uniform angles. Without a table they stay cleared.
    GuideSample* written = table != nullptr ? records : nullptr;

    PixelGather out;
    Real sumJ[3] = {}, sumA = 0;
    for (std::uint32_t s = 0; s < sections; ++s) {
        const SectionAngle<Real> uniform = UniformSectionAngle<Real>(s, sections, rotation, table);
        const SectionAngle<Real> chosen = guided ? GuidedSectionAngle<Real>(s, sections, rotation, *table, region) : uniform;
        SectionSums sums;
        // One invalid section discards the whole pixel, including sums and counters gathered so
        // far. The records of earlier sections are cleared too, so they cannot be taken for a
        // finished pixel.
        if (!GatherSection(view, x, y, chosen.angle, jitter, settings, scratch, out.counters, sums)) {
            ClearRecords(records, sections);
            return {};
        }
        const Real radiance[3] = {static_cast<Real>(sums.radiance.r), static_cast<Real>(sums.radiance.g),
                                  static_cast<Real>(sums.radiance.b)};
        const std::uint32_t occupied = sums.occupied;
        if (independentAccessibility) {
            SectionSums open;
            if (!GatherSection(view, x, y, uniform.angle, jitter, settings, scratch, out.counters, open)) {
                ClearRecords(records, sections);
                return {};
            }
            // The uniform angle has density 1 / pi, so pi is its inverse density, in place of the
            // chosen angle's factor.
            sumA += static_cast<Real>(open.openWeight) * pi;
        } else {
            sumA += static_cast<Real>(sums.openWeight) * chosen.factor;
        }
        // Counts the sectors of the chosen section, not those of the extra accessibility gather.
        out.occupiedSectors += occupied;
        if (written != nullptr) {
            // Rec. 709 luma of the section's radiance before the factor is applied; the density is
            // stored next to it, so a reader can do its own weighting.
            const Real luma = Real(0.2126) * radiance[0] + Real(0.7152) * radiance[1] + Real(0.0722) * radiance[2];
            written[s] = {static_cast<double>(luma), static_cast<double>(chosen.density),
                          static_cast<double>(chosen.angle), chosen.bin};
        }
        for (int c = 0; c < 3; ++c) sumJ[c] += radiance[c] * chosen.factor;
    }
    // Each sum already carries its inverse density, so a plain mean finishes the estimate. Two
    // sections of radiance 0.2 and 0.4, both with factor pi, give 0.6 * pi / 2, about 0.942.
    const Real count = static_cast<Real>(sections);
    out.valid = 1;
    out.irradiance = {static_cast<double>(sumJ[0] / count), static_cast<double>(sumJ[1] / count),
                      static_cast<double>(sumJ[2] / count)};
    out.accessibility = static_cast<double>(sumA / count);
    out.clampedAccessibility = std::clamp(out.accessibility, 0.0, 1.0);
    if (out.counters.scheduled > 0) {
        // Divided in the working precision and widened afterwards, so the single-precision gather
        // keeps its own rounding. 30 valid of 40 scheduled give 0.75.
        out.confidence = static_cast<double>(static_cast<Real>(out.counters.valid) /
                                             static_cast<Real>(out.counters.scheduled));
    }
    return out;
}

PixelGather GatherPixel(const GatherInput& input, const PreparedGeometry& geometry, std::uint32_t x, std::uint32_t y,
                        const GatherSettings& settings) {
    return GatherPixel(input, geometry, x, y, settings, GatherAcceleration{});
}

PixelGather GatherPixel(const GatherInput& input, const PreparedGeometry& geometry, std::uint32_t x, std::uint32_t y,
                        const GatherSettings& settings, const GatherAcceleration& acceleration) {
    GuideSample* records = nullptr;
    if (acceleration.records != nullptr) {
        // Done before the checks below, so a rejected pixel still leaves a list of `sections`
        // cleared records. The pointer is taken after the resize, which may move the storage.
        acceleration.records->assign(settings.sections, GuideSample{});
        records = acceleration.records->data();
    }
    // The coordinates must be tested here because GatherPixelIn indexes the geometry with them
    // unchecked.
    if (x >= input.viewportWidth || y >= input.viewportHeight || !GatherFits(input, geometry, settings, acceleration))
        return {};
    GatherScratch<double> scratch;
    return GatherPixelIn<double>(GatherView{input, geometry, acceleration.hierarchy}, x, y, settings, acceleration,
                                 records, scratch);
}

// The template's body is in this source file while the header only declares it, so both precisions
// must be instantiated here for other callers to link.
template PixelGather GatherPixelIn<double>(const GatherView&, std::uint32_t, std::uint32_t, const GatherSettings&,
                                           const GatherAcceleration&, GuideSample*, GatherScratch<double>&);
template PixelGather GatherPixelIn<float>(const GatherView&, std::uint32_t, std::uint32_t, const GatherSettings&,
                                          const GatherAcceleration&, GuideSample*, GatherScratch<float>&);

}  // namespace Fast::Renderer::DiffuseGi
