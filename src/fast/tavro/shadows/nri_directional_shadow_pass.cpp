#include "fast/tavro/shadows/nri_directional_shadow_pass.h"

#include "fast/tavro/interop/nri_interop_context.h"

namespace Fast::Tavro {

NriDirectionalShadowPass::NriDirectionalShadowPass() : reason_("NRI directional shadows are not initialized") {}

bool NriDirectionalShadowPass::Initialize(VkPhysicalDevice_T*, VkDevice_T*, NriInteropContext& context) {
    reason_ = context.Available() ? std::string("not built in this version") : context.UnavailableReason();
    return false;
}

NriDirectionalShadowHistorySnapshot NriDirectionalShadowPass::FindLatestHistory(std::uint64_t, std::uint32_t,
                                                                                std::uint64_t) const {
    return {};
}

NriPointShadowHistorySnapshot NriDirectionalShadowPass::FindLatestPointHistory(std::uint64_t, std::uint32_t,
                                                                               std::uint64_t) const {
    return {};
}

}  // namespace Fast::Tavro
