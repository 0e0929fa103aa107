#include "fast/tavro/interop/passes/nri_upscaler_pass.h"

namespace Fast::Tavro {

NriUpscalerPass::NriUpscalerPass() : UnbuiltPostEffectPass("NRI upscaler is not initialized") {}

bool NriUpscalerPass::Configure(const NriEffectGraphTransientImageBinding&) { return false; }

bool NriUpscalerPass::Execute(VkCommandBuffer_T*, std::uint32_t, VkImage_T*, std::uint32_t, std::uint32_t,
                              std::uint32_t, UpscalerQuality, float, const EffectPassBarrierPlan&, SceneColorEncoding) {
    return false;
}

bool NriUpscalerPass::ExecuteFsr(VkCommandBuffer_T*, NriTemporalUpscaleDispatchDesc, const EffectPassBarrierPlan&) {
    return false;
}

bool NriUpscalerPass::ExecuteDlss(VkCommandBuffer_T*, NriTemporalUpscaleDispatchDesc, const EffectPassBarrierPlan&,
                                  std::optional<PicaSurfaceCoordinates>) {
    return false;
}

bool NriUpscalerPass::FsrAvailable() const { return false; }

bool NriUpscalerPass::DlssAvailable() const { return false; }

std::uint32_t NriUpscalerPass::OutputWidth() const { return 0; }

std::uint32_t NriUpscalerPass::OutputHeight() const { return 0; }

}  // namespace Fast::Tavro
