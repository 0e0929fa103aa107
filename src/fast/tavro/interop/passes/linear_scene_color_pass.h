#pragma once

#include <cstdint>

#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/passes/unbuilt_post_effect_pass.h"

namespace Fast::Tavro {

// The linear working colour of the scene. Not built in this version: never available, and every
// operation that would record work refuses.
class LinearSceneColorPass : public UnbuiltPostEffectPass {
public:
    LinearSceneColorPass();

    bool Configure(const NriEffectGraphTransientImageBinding& output);
    bool Execute(VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot, VkImage_T* source,
                 std::uint32_t sourceFormat, std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                 SceneColorEncoding encoding, const EffectPassBarrierPlan& plan);
};

}  // namespace Fast::Tavro
