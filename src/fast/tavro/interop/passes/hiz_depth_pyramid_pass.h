#pragma once

#include <cstdint>

#include "fast/tavro/effects/depth/depth_convention.h"
#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/passes/unbuilt_post_effect_pass.h"

namespace Fast::Tavro {

// The Hi-Z depth pyramid of the scene depth. Not built in this version: never available, and every
// operation that would record work refuses.
class HiZDepthPyramidPass : public UnbuiltPostEffectPass {
public:
    HiZDepthPyramidPass();

    bool Configure(const NriEffectGraphTransientImageBinding& output, VkImage_T* depth, std::uint32_t depthFormat);
    bool Execute(VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot, float nearPlane, float farPlane,
                 DepthConvention convention, const EffectPassBarrierPlan& plan);
};

}  // namespace Fast::Tavro
