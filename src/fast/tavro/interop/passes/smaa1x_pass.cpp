#include "fast/tavro/interop/passes/smaa1x_pass.h"

namespace Fast::Tavro {

Smaa1xPass::Smaa1xPass() : UnbuiltPostEffectPass("SMAA 1x pass is not initialized") {}

bool Smaa1xPass::Configure(const NriEffectGraphTransientImageBinding&) { return false; }

bool Smaa1xPass::Execute(VkCommandBuffer_T*, std::uint32_t, std::uint64_t, VkImage_T*, std::uint32_t,
                         SceneColorEncoding, const EffectPassBarrierPlan&) {
    return false;
}

}  // namespace Fast::Tavro
