#pragma once

#include <vulkan/vulkan_core.h>

#include <array>
#include <cstdint>

#include "fast/tavro/effects/display/display_effect_resource_table.h"
#include "fast/tavro/effects/graph/compiled_effect_graph.h"

// The barriers that move the guide images the guest's lighting draws wrote between their attachment
// layouts and shader reads around the display passes that sample them. Fixed-size, no allocation.
namespace Fast::Tavro {

inline constexpr std::size_t kPicaGuideBarrierCapacity = 8;

struct PicaGuideBarrierSet {
    std::array<VkImageMemoryBarrier, kPicaGuideBarrierCapacity> barriers{};  // the first barrier_count
    std::uint32_t barrier_count = 0;
    std::uint32_t requested_count = 0;
    std::uint32_t unresolved_count = 0;  // requested guides without an image binding
    std::uint64_t resource_mask = 0;     // bit v for each resource that got a barrier
    std::uint32_t src_stage_mask = 0;
    std::uint32_t dst_stage_mask = 0;
};

// To shader reads: the guides the pass reads that readable_mask does not hold yet.
PicaGuideBarrierSet BuildPicaGuideSamplingBarriers(const CompiledEffectPass& pass,
                                                   const DisplayEffectResourceTable& table,
                                                   std::uint64_t readable_mask);
// Back to attachments: every guide of readable_mask.
PicaGuideBarrierSet BuildPicaGuideAttachmentBarriers(const DisplayEffectResourceTable& table,
                                                     std::uint64_t readable_mask);

}  // namespace Fast::Tavro
