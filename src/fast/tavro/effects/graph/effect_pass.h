#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fast/tavro/effects/graph/effect_resource.h"
#include "fast/tavro/effects/portable/extension_stage.h"

namespace Fast::Tavro {

// One enhancement pass as its builder declares it.
struct EffectPass {
    std::string name;                       // unique: the key in the graph
    std::vector<std::string> dependencies;  // passes that must run before this one
    bool enabled = true;                    // a disabled pass is kept but neither checked nor compiled
    Renderer::ExtensionStage stage = Renderer::ExtensionStage::TargetBegin;
    Renderer::ExtensionContractKind kind = Renderer::ExtensionContractKind::Observer;
    std::vector<EffectResourceUse> uses;                     // in declaration order
    std::optional<Renderer::ExtensionStage> fallback_stage;  // a later stage the pass may be deferred to
};

}  // namespace Fast::Tavro
