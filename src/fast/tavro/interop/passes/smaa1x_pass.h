#pragma once

#include <cstdint>

#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/passes/unbuilt_post_effect_pass.h"

namespace Fast::Tavro {

// SMAA 1x anti-aliasing. Not built in this version: never available, and every
// operation that would record work refuses.
class Smaa1xPass : public UnbuiltPostEffectPass {
public:
    Smaa1xPass();

    bool Configure(const NriEffectGraphTransientImageBinding& output);
    bool Execute(VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial, VkImage_T* input,
                 std::uint32_t inputFormat, SceneColorEncoding encoding, const EffectPassBarrierPlan& plan);
};

}  // namespace Fast::Tavro
