#include "fast/tavro/interop/passes/hiz_reflection_pass.h"

namespace Fast::Tavro {

HiZReflectionPass::HiZReflectionPass() : UnbuiltPostEffectPass("SSR pass is not initialized") {}

bool HiZReflectionPass::Configure(const NriEffectGraphTransientImageBinding&, VkImage_T*, std::uint32_t, VkImage_T*,
                                  std::uint32_t, VkImage_T*, std::uint32_t, VkImage_T*, std::uint32_t) {
    return false;
}

bool HiZReflectionPass::Execute(VkCommandBuffer_T*, std::uint32_t, std::uint32_t,
                                const Renderer3ds::PicaPerspectiveCameraState&, const EffectsSettings&,
                                const EffectPassBarrierPlan&, std::optional<PicaSurfaceCoordinates>,
                                const HiZWaterUniforms&, const Renderer3ds::PicaWaterMap*, std::uint64_t) {
    return false;
}

}  // namespace Fast::Tavro
