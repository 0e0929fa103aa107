#include "fast/tavro/interop/passes/scene_composite_pass.h"

namespace Fast::Tavro {

SceneCompositePass::SceneCompositePass() : UnbuiltPostEffectPass("scene composite pass is not initialized") {}

bool SceneCompositePass::Configure(const NriEffectGraphTransientImageBinding&) { return false; }

bool SceneCompositePass::Execute(VkCommandBuffer_T*, std::uint32_t, std::uint64_t, VkImage_T*, std::uint32_t,
                                 VkImage_T*, std::uint32_t, VkImage_T*, std::uint32_t, VkImage_T*, std::uint32_t,
                                 VkImage_T*, std::uint32_t, VkImage_T*, std::uint32_t, VkImage_T*, std::uint32_t,
                                 VkImage_T*, std::uint32_t, VkImage_T*, std::uint32_t, VkImage_T*, std::uint32_t,
                                 VkImage_T*, std::uint32_t, VkImage_T*, std::uint32_t, bool, float, bool, std::uint32_t,
                                 bool, float, std::uint32_t, bool, const ToonStyleSettings&, SceneColorEncoding,
                                 const EffectPassBarrierPlan&) {
    return false;
}

}  // namespace Fast::Tavro
