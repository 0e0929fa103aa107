#include "fast/tavro/interop/passes/motion_vector_pass.h"

namespace Fast::Tavro {

MotionVectorPass::MotionVectorPass() : UnbuiltPostEffectPass("motion vector pass is not initialized") {}

bool MotionVectorPass::Configure(const NriEffectGraphTransientImageBinding&, const NriEffectGraphTransientImageBinding&,
                                 VkImage_T*, std::uint32_t, VkImage_T*, std::uint32_t, VkImage_T*, std::uint32_t) {
    return false;
}

bool MotionVectorPass::Execute(VkCommandBuffer_T*, std::uint32_t, const TemporalViewState&,
                               const Renderer3ds::PicaPerspectiveCameraState&, DepthConvention,
                               const EffectPassBarrierPlan&, std::optional<PicaSurfaceCoordinates>) {
    return false;
}

}  // namespace Fast::Tavro
