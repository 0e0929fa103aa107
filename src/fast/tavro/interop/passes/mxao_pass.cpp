#include "fast/tavro/interop/passes/mxao_pass.h"

namespace Fast::Tavro {

MxaoPass::MxaoPass() : UnbuiltPostEffectPass("iMMERSE MXAO is not initialized") {}

bool MxaoPass::Configure(const NriEffectGraphTransientImageBinding&, VkImage_T*, std::uint32_t, VkImage_T*,
                         std::uint32_t, VkImage_T*, const MxaoMotionInput*) {
    return false;
}

bool MxaoPass::Execute(std::uint32_t, std::uint64_t, const Renderer3ds::PicaPerspectiveCameraState&, bool,
                       const EffectsSettings&, const EffectPassBarrierPlan&, PicaSurfaceCoordinates,
                       const MxaoTemporalFrame*) {
    return false;
}

}  // namespace Fast::Tavro
