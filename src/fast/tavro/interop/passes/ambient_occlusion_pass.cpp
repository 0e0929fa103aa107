#include "fast/tavro/interop/passes/ambient_occlusion_pass.h"

namespace Fast::Tavro {

AmbientOcclusionPass::AmbientOcclusionPass() : UnbuiltPostEffectPass("NRI ambient occlusion is not initialized") {}

bool AmbientOcclusionPass::Configure(const NriEffectGraphTransientImageBinding&, VkImage_T*, std::uint32_t, VkImage_T*,
                                     std::uint32_t) {
    return false;
}

bool AmbientOcclusionPass::Execute(std::uint32_t, const Renderer3ds::PicaPerspectiveCameraState&, bool,
                                   const EffectsSettings&, const EffectPassBarrierPlan&, PicaSurfaceCoordinates) {
    return false;
}

}  // namespace Fast::Tavro
