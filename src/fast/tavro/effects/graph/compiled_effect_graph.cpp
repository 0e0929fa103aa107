/*
 * Answers questions about a compiled graph by linear scans over its pass, lifetime and export
 * lists, changing nothing. An absent name or resource gives null, empty or false.
 */
#include "fast/tavro/effects/graph/compiled_effect_graph.h"

#include <algorithm>

namespace Fast::Tavro {

bool CompiledEffectPass::ReadsResource(EffectResource resource) const {
    return std::any_of(uses.begin(), uses.end(), [&](const EffectResourceUse& use) {
        return use.resource == resource && EffectAccessReads(use.access);
    });
}

const CompiledEffectPass* CompiledEffectGraph::FindPass(std::string_view name) const {
    const auto found =
        std::find_if(passes.begin(), passes.end(), [&](const CompiledEffectPass& pass) { return pass.name == name; });
    // The pointer aims into this graph's own pass list, so it is valid only while the graph lives
    // and that list is unchanged.
    return found == passes.end() ? nullptr : &*found;
}

std::optional<EffectResourceLifetime> CompiledEffectGraph::FindLifetime(EffectResource resource) const {
    const auto found = std::find_if(lifetimes.begin(), lifetimes.end(), [&](const EffectResourceLifetime& lifetime) {
        return lifetime.resource == resource;
    });
    if (found == lifetimes.end()) {
        return std::nullopt;
    }
    return *found;
}

bool CompiledEffectGraph::ExportsResource(EffectResource resource) const {
    return std::find(exports.begin(), exports.end(), resource) != exports.end();
}

std::uint64_t CompiledEffectGraph::DeclaredBindingCount() const {
    std::uint64_t count = 0;
    for (const auto& pass : passes) {
        // Counts uses, not distinct resources: one resource used by three passes adds three.
        count += pass.uses.size();
    }
    return count;
}

}  // namespace Fast::Tavro
