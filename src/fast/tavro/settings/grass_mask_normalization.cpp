/*
 * Repairs a mask rule field by field without reporting what it changed. The numbers it limits pass
 * FiniteOr first, so NaN or infinity becomes a fixed fallback before a limit applies, and an enum
 * value past the last enumerator becomes a default. Rectangles are cut in number, then limited and
 * ordered, then filtered.
 */
#include "fast/tavro/settings/grass_mask_normalization.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "fast/tavro/settings/validation_support.h"

namespace Fast::Tavro {
namespace {

using Validation::Clamp;

constexpr std::size_t kMaximumActiveRects = 16;

float FiniteOr(float value, float fallback) {
    return std::isfinite(value) ? value : fallback;
}

// Below the lower bound gives the lower bound; anything else is limited to the upper bound.
float Bounded(float value, float fallback, float low, float high) {
    value = FiniteOr(value, fallback);
    return value < low ? low : std::min(value, high);
}

float Edge(float value) {
    return Clamp(FiniteOr(value, 0.0f), 0.0f, 1.0f);
}

}  // namespace

void NormalizeGrassMaskRule(GrassMaskRule& mask) {
    // Off is the last enumerator, so this catches each byte that names no mode. A mode added after
    // Off would be reset here until the comparison is changed.
    if (mask.Mode > GrassMaskMode::Off) {
        mask.Mode = GrassMaskMode::Automatic;
    }
    mask.Strength = Clamp(FiniteOr(mask.Strength, 1.0f), 0.0f, 1.0f);

    GrassPlacementRule& rule = mask.Rule;
    if (rule.Channel > GrassSampleChannel::Luminance) {
        rule.Channel = GrassSampleChannel::Alpha;
    }
    if (rule.Wrap > GrassWrapOverride::Mirror) {
        rule.Wrap = GrassWrapOverride::Material;
    }
    rule.InputBlack = Clamp(FiniteOr(rule.InputBlack, 0.0f), 0.0f, 0.999f);
    // Black has to be limited first, since white is kept at least 0.001 above it: black 0.35 with
    // white 0.1 gives white 0.351.
    rule.InputWhite = Bounded(rule.InputWhite, 1.0f, rule.InputBlack + 0.001f, 1.0f);
    rule.ResponseExponent = Bounded(rule.ResponseExponent, 1.0f, 0.05f, 8.0f);
    rule.OutputBlack = Bounded(rule.OutputBlack, 0.0f, 0.0f, 1.0f);
    rule.OutputWhite = Bounded(rule.OutputWhite, 1.0f, 0.0f, 1.0f);
    rule.SampleScale = 1.0f;
    rule.SampleOffset = 0.0f;
    rule.InheritedRuleId = 0;

    std::vector<GrassMaskRect>& rects = rule.ActiveRects;
    // Cut before the clean-up, so an empty rectangle among the first 16 still uses up a place and
    // the 17th is dropped regardless.
    if (rects.size() > kMaximumActiveRects) {
        rects.resize(kMaximumActiveRects);
    }
    for (GrassMaskRect& rect : rects) {
        rect.MinU = Edge(rect.MinU);
        rect.MinV = Edge(rect.MinV);
        rect.MaxU = Edge(rect.MaxU);
        rect.MaxV = Edge(rect.MaxV);
        // Edges are swapped after limiting: MinU 1.4 and MaxU 0.2 become 1 and 0.2, then 0.2 and
        // 1.
        if (rect.MinU > rect.MaxU) {
            std::swap(rect.MinU, rect.MaxU);
        }
        if (rect.MinV > rect.MaxV) {
            std::swap(rect.MinV, rect.MaxV);
        }
    }
    // A rectangle wholly outside the texture has collapsed by now, as U 1.2 to 1.5 became 1 to 1.
    std::erase_if(rects, [](const GrassMaskRect& rect) {
        return rect.MinU >= rect.MaxU || rect.MinV >= rect.MaxV;
    });
}

}  // namespace Fast::Tavro
