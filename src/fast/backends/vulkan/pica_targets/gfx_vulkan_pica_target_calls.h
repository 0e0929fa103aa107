#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <map>

#include "fast/backends/vulkan_pica/native_pica_render_target.h"

namespace Fast {

namespace Tavro {
class NriPicaTextureImageOwner;
}  // namespace Tavro

class VulkanPicaTargetState;

// What the files outside pica_targets/ ask of the targets, so that they need not see the targets' layout.
struct VulkanPicaTargetCalls {
    using TargetMap = std::map<Renderer3ds::NativePicaRenderTargetKey, Renderer3ds::NativePicaRenderTarget>;

    static TargetMap& Targets(VulkanPicaTargetState& targets);
    // Of the targets made from now on.
    static VkSampleCountFlagBits SampleCount(const VulkanPicaTargetState& targets);
    static VkRenderPass RenderPass(const VulkanPicaTargetState& targets, std::uint32_t index);
    static bool DynamicRenderingAvailable(const VulkanPicaTargetState& targets);
    static bool ActiveScopeOwnedByNri(const VulkanPicaTargetState& targets);
    static std::uint64_t& ContentCounter(VulkanPicaTargetState& targets);
    static Tavro::NriPicaTextureImageOwner& TextureImageOwner(VulkanPicaTargetState& targets);
};

}  // namespace Fast
