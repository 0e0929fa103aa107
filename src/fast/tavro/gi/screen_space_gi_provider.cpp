#include "fast/tavro/gi/screen_space_gi_provider.h"

namespace Fast::Tavro {

bool ScreenSpaceGiProvider::Initialize(VkPhysicalDevice_T*, VkDevice_T*, NriInteropContext&, std::uint32_t) {
    return false;
}

bool ScreenSpaceGiProvider::Prepare() { return false; }

bool ScreenSpaceGiProvider::Execute(VkCommandBuffer_T*, const ScreenSpaceGiFrame&, const GlobalIlluminationSettings&,
                                    const NriEffectGraphTransientImageBinding&, const EffectPassBarrierPlan&) {
    return false;
}

bool ScreenSpaceGiProvider::ClearOutput(VkCommandBuffer_T*, const ScreenSpaceGiFrame&,
                                        const GlobalIlluminationSettings&, const NriEffectGraphTransientImageBinding&,
                                        const EffectPassBarrierPlan&) {
    return false;
}

VkImageView_T* ScreenSpaceGiProvider::SampledDepthView(VkImage_T*, std::uint32_t, std::uint32_t, std::uint32_t) {
    return nullptr;
}

}  // namespace Fast::Tavro
