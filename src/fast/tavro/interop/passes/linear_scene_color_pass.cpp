#include "fast/tavro/interop/passes/linear_scene_color_pass.h"

namespace Fast::Tavro {

LinearSceneColorPass::LinearSceneColorPass() : UnbuiltPostEffectPass("linear scene color pass is not initialized") {}

bool LinearSceneColorPass::Configure(const NriEffectGraphTransientImageBinding&) { return false; }

bool LinearSceneColorPass::Execute(VkCommandBuffer_T*, std::uint32_t, VkImage_T*, std::uint32_t, std::uint32_t,
                                   std::uint32_t, SceneColorEncoding, const EffectPassBarrierPlan&) {
    return false;
}

}  // namespace Fast::Tavro
