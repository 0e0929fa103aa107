#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fast/tavro/effects/graph/effect_resource.h"
#include "fast/tavro/effects/portable/extension_resource_graph.h"
#include "fast/tavro/effects/portable/extension_stage.h"

namespace Fast::Tavro {

// A pass of the execution order, as declared (its dependencies are not kept).
struct CompiledEffectPass {
    std::string name;
    Renderer::ExtensionStage stage = Renderer::ExtensionStage::TargetBegin;
    Renderer::ExtensionContractKind kind = Renderer::ExtensionContractKind::Observer;
    std::vector<EffectResourceUse> uses;
    std::optional<Renderer::ExtensionStage> fallback_stage;

    bool ReadsResource(EffectResource resource) const;
};

// Pass numbers are positions in the compiled pass list; an export's last_pass is one past the last pass.
struct EffectResourceLifetime {
    EffectResource resource = EffectResource::None;
    std::uint64_t first_pass = 0;
    std::uint64_t last_pass = 0;
    std::uint32_t read_count = 0;
    std::uint32_t write_count = 0;

    bool operator==(const EffectResourceLifetime&) const = default;
};

struct EffectResourceBarrier {
    EffectResource resource = EffectResource::None;
    std::optional<std::uint64_t> previous_pass;  // empty for an imported resource's initial barrier
    std::uint64_t pass = 0;
    EffectResourceAccess previous_access = EffectResourceAccess::Read;
    EffectResourceAccess access = EffectResourceAccess::Read;

    bool operator==(const EffectResourceBarrier&) const = default;
};

// A plain value; default-constructed it is the empty graph. Test error before anything else: after a
// failed compilation the other members are incomplete.
struct CompiledEffectGraph {
    std::vector<std::string> order;
    std::vector<CompiledEffectPass> passes;
    std::vector<EffectResourceLifetime> lifetimes;  // in order of first use
    std::vector<EffectResourceBarrier> barriers;    // in order of the uses that need them
    std::vector<EffectResource> exports;            // in export order
    Renderer::CompiledExtensionResourceGraph portable;
    std::uint8_t guide_mask = 0;  // the bits of every guide a compiled pass reads or writes
    std::string error;

    const CompiledEffectPass* FindPass(std::string_view name) const;
    std::optional<EffectResourceLifetime> FindLifetime(EffectResource resource) const;
    bool ExportsResource(EffectResource resource) const;
    // Uses summed over the compiled passes.
    std::uint64_t DeclaredBindingCount() const;
};

}  // namespace Fast::Tavro
