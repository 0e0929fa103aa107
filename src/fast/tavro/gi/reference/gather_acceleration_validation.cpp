/*
 * Checks that the optional acceleration data fits the input and the settings that switch it on.
 * ValidateGatherAcceleration goes through hierarchy, guide table and noise mask in that order and
 * returns the first message, where an empty string means accepted. Data that neither a setting nor
 * a records pointer calls for is not looked at.
 */
#include <cmath>
#include <cstdint>

#include "fast/tavro/gi/reference/depth_hierarchy.h"
#include "fast/tavro/gi/reference/pixel_gather.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

// Regions of `regionLog2` per axis, in 64 bits: a shift of 32 or more leaves one region.
std::uint64_t RegionsCovering(std::uint32_t size, std::uint32_t regionLog2) {
    // A 32-bit size fits in one region of 2^32, so the early return is exact, and it keeps the
    // shift below within the 64-bit width.
    if (regionLog2 >= 32) return size == 0 ? 0 : 1;
    const std::uint64_t edge = std::uint64_t{1} << regionLog2;
    // Rounds up so that a partial region at the border counts: size 100 with regionLog2 4 gives
    // (100 + 15) / 16 = 7.
    return (static_cast<std::uint64_t>(size) + edge - 1) / edge;
}

const char* CheckHierarchy(const GatherInput& input, const GatherSettings& settings, const DepthHierarchy* h) {
    if (h == nullptr) return "hierarchy or cache switched on without a hierarchy";
    if (h->width != input.viewportWidth || h->height != input.viewportHeight) return "hierarchy built for another viewport";
    // Two levels are required even when footprintLevel is 0. Adding one in 64 bits keeps a 32-bit
    // level from wrapping to 0.
    if (h->levels.size() < 2 || h->levels.size() < static_cast<std::uint64_t>(settings.footprintLevel) + 1)
        return "footprint level beyond the hierarchy";
    if (settings.cache == 2) {
        const std::uint64_t wanted = static_cast<std::uint64_t>(h->shCount) * 4 * h->cells.size();
        if (h->shCount == 0 || h->settings.shOrder > 2 || h->sh.size() != wanted)
            return "SH cache switched on without SH data of order <= 2";
    }
    return "";
}

const char* CheckGuide(const GatherInput& input, const GuideTable* g) {
    if (g == nullptr) return "guiding (or its records) switched on without a guide table";
    if (g->width != input.viewportWidth || g->height != input.viewportHeight) return "guide table built for another viewport";
    if (g->bins < 1 || g->bins > 32) return "guide bins outside [1, 32]";
    if (g->regionsX != RegionsCovering(input.viewportWidth, g->regionLog2) ||
        g->regionsY != RegionsCovering(input.viewportHeight, g->regionLog2))
        return "guide regions do not cover the viewport";
    const std::uint64_t regions = static_cast<std::uint64_t>(g->regionsX) * g->regionsY;
    // A region holds one more cumulative value than densities, since the former are bin edges: 8
    // bins need 9 and 8. GuidedSectionAngle indexes with these strides and does no bounds check.
    if (g->cumulative.size() != regions * (g->bins + 1) || g->density.size() != regions * g->bins)
        return "guide table sizes do not match its regions";
    for (double d : g->density) {
        // GuidedSectionAngle divides by the density, so a zero here would give an infinite factor.
        if (!(std::isfinite(d) && d > 0.0)) return "guide densities must be finite and positive";
    }
    return "";
}

}  // namespace

const char* ValidateGatherAcceleration(const GatherInput& input, const GatherSettings& settings,
                                       const GatherAcceleration& acceleration) {
    if (settings.cache != 0 || settings.hierarchyFootprint != 0) {
        const char* message = CheckHierarchy(input, settings, acceleration.hierarchy);
        if (*message != '\0') return message;
    }
    // Records need the table even with guiding off, because UniformSectionAngle finds a bin only
    // when given one.
    if (settings.guiding != 0 || acceleration.records != nullptr) {
        const char* message = CheckGuide(input, acceleration.guide);
        if (*message != '\0') return message;
    }
    if (settings.rotationSequence.mode == 2) {
        const NoiseMask* n = acceleration.noise;
        // A null mask and a mask with a zero dimension both end up as 0 texels, so one test
        // rejects both before ranks is read.
        const std::uint64_t texels = n == nullptr ? 0 : static_cast<std::uint64_t>(n->width) * n->height * n->depth;
        if (texels == 0 || n->ranks.size() != texels) return "blue-noise rotation without a mask";
    }
    return "";
}

}  // namespace Fast::Renderer::DiffuseGi
