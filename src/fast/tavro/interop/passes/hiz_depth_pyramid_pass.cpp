#include "fast/tavro/interop/passes/hiz_depth_pyramid_pass.h"

namespace Fast::Tavro {

HiZDepthPyramidPass::HiZDepthPyramidPass() : UnbuiltPostEffectPass("Hi-Z pass is not initialized") {}

bool HiZDepthPyramidPass::Configure(const NriEffectGraphTransientImageBinding&, VkImage_T*, std::uint32_t) {
    return false;
}

bool HiZDepthPyramidPass::Execute(VkCommandBuffer_T*, std::uint32_t, float, float, DepthConvention,
                                  const EffectPassBarrierPlan&) {
    return false;
}

}  // namespace Fast::Tavro
