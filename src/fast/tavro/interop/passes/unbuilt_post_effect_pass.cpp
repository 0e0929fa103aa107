#include "fast/tavro/interop/passes/unbuilt_post_effect_pass.h"

#include "fast/tavro/interop/nri_interop_context.h"

namespace Fast::Tavro {

std::string UnbuiltPassReason(const NriInteropContext& context) {
    if (!context.Available()) return context.UnavailableReason();
    return "not built in this version";
}

bool UnbuiltPostEffectPass::Initialize(VkPhysicalDevice_T*, VkDevice_T*, NriInteropContext& context) {
    reason_ = UnbuiltPassReason(context);
    return false;
}

}  // namespace Fast::Tavro
