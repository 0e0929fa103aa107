#pragma once

#include <cstdint>

#include "fast/tavro/effects/graph/effect_resource.h"
#include "fast/tavro/interop/nri_interop_types.h"
#include "fast/tavro/interop/resource_state.h"

namespace Fast::Tavro {

// One effect-graph resource's image as the transient image arena hands it to a pass. The trackers
// belong to the arena's configuration.
struct NriEffectGraphTransientImageBinding {
    EffectResource resource = EffectResource::None;
    NriOwnedTexture2D texture;
    std::uint32_t format = 0;  // VkFormat
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipCount = 0;
    std::uint32_t layerCount = 0;
    std::uint32_t samples = 1;  // VkSampleCountFlagBits
    std::uint32_t usage = 0;    // VkImageUsageFlags
    std::uint8_t slot = 255;    // 255: none
    ResourceStateTracker* tracker = nullptr;      // set for single-mip images
    ResourceStateTracker* mipTrackers = nullptr;  // first per-mip tracker, set for mipped images
    std::uint32_t mipTrackerCount = 0;
};

}  // namespace Fast::Tavro
