#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "fast/tavro/effects/display/display_effect_plan.h"
#include "fast/tavro/effects/display/effect_transient_allocation_plan.h"
#include "fast/tavro/settings/anti_aliasing_settings.h"

namespace Fast::Renderer3ds {

struct PicaImageExtent {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const PicaImageExtent&) const = default;
};

// The extents one display graph invocation sizes its transient images by.
struct PicaDisplayGraphExtents {
    PicaImageExtent smaa;
    PicaImageExtent workingColor;
    PicaImageExtent upscalerRender;  // what the upscaler stage reads
    PicaImageExtent upscaled;        // what it writes
};

// `target` is the prepared render target's internal extent, none without one.
PicaDisplayGraphExtents ResolvePicaDisplayGraphExtents(const Tavro::DisplayEffectPlan& plan,
                                                       std::optional<PicaImageExtent> target,
                                                       PicaImageExtent display, Tavro::UpscalerQuality quality);

// One request per transient image the enabled passes write, in the graph's request order.
std::vector<Tavro::EffectTransientImageRequirement> BuildPicaDisplayGraphTransientRequests(
    const Tavro::DisplayEffectPlan& plan, std::optional<PicaImageExtent> target,
    const PicaDisplayGraphExtents& extents);

}  // namespace Fast::Renderer3ds
