#include "fast/tavro/interop/passes/effect_transient_image_arena.h"

#include "fast/tavro/interop/passes/unbuilt_post_effect_pass.h"

namespace Fast::Tavro {

NriEffectGraphTransientImageArena::NriEffectGraphTransientImageArena()
    : reason_("effect-graph transient image arena is not initialized") {}

bool NriEffectGraphTransientImageArena::Initialize(VkDevice_T*, NriInteropContext& context) {
    reason_ = UnbuiltPassReason(context);
    return false;
}

bool NriEffectGraphTransientImageArena::Configure(const EffectTransientAllocationPlan&) { return false; }

bool NriEffectGraphTransientImageArena::ConfiguredFor(const EffectTransientAllocationPlan&) const { return false; }

bool NriEffectGraphTransientImageArena::ReplacesConfigurationFor(const EffectTransientAllocationPlan&) const {
    return false;
}

const NriEffectGraphTransientImageBinding* NriEffectGraphTransientImageArena::Find(EffectResource) const {
    return nullptr;
}

}  // namespace Fast::Tavro
