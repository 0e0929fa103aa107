#include "fast/tavro/interop/passes/upscaler_guide_pass.h"

namespace Fast::Tavro {

UpscalerGuidePass::UpscalerGuidePass() : UnbuiltPostEffectPass("upscaler guide resampling is not initialized") {}

bool UpscalerGuidePass::Execute(std::uint32_t, const Guides&, std::uint32_t, std::uint32_t,
                                const std::array<float, 2>&) {
    return false;
}

VkImage_T* UpscalerGuidePass::DepthImage() const { return nullptr; }

VkImage_T* UpscalerGuidePass::MotionImage() const { return nullptr; }

VkImage_T* UpscalerGuidePass::ReactiveImage() const { return nullptr; }

}  // namespace Fast::Tavro
