/*
 * Lets graph tests declare passes in one expression and compile them in one call. The use helpers
 * feed Pass or Composer, the modifiers Disabled and WithFallback wrap the result, and Compile
 * loads the finished passes into a fresh graph, so nothing is shared between calls.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "fast/tavro/effects/graph/effect_graph.h"

// Short spellings for declaring test passes.
namespace effects_test {

using Fast::Renderer::ExtensionContractKind;
using Fast::Renderer::ExtensionStage;
using Fast::Tavro::CompiledEffectGraph;
using Fast::Tavro::EffectGraph;
using Fast::Tavro::EffectPass;
using Fast::Tavro::EffectResource;
using Fast::Tavro::EffectResourceAccess;
using Fast::Tavro::EffectResourceUse;
using Kind = ExtensionContractKind;
using Stage = ExtensionStage;
using R = EffectResource;

inline EffectResourceUse Read(EffectResource resource) { return {resource, EffectResourceAccess::Read}; }
inline EffectResourceUse Write(EffectResource resource) { return {resource, EffectResourceAccess::Write}; }
inline EffectResourceUse ReadWrite(EffectResource resource) { return {resource, EffectResourceAccess::ReadWrite}; }

// Sets neither the enabled flag nor the fallback stage, so both keep the defaults of EffectPass
// unless a modifier changes them.
inline EffectPass Pass(std::string name, Stage stage, Kind kind, std::vector<EffectResourceUse> uses,
                       std::vector<std::string> dependencies = {}) {
    EffectPass pass;
    pass.name = std::move(name);
    pass.dependencies = std::move(dependencies);
    pass.stage = stage;
    pass.kind = kind;
    pass.uses = std::move(uses);
    return pass;
}

// Takes the pass by value and returns the changed copy, which lets modifiers be nested, as in
// Disabled(WithFallback(...)).
inline EffectPass Disabled(EffectPass pass) {
    pass.enabled = false;
    return pass;
}

inline EffectPass WithFallback(EffectPass pass, Stage fallback) {
    pass.fallback_stage = fallback;
    return pass;
}

// A composer at PostLighting: the kind with the fewest rules of its own.
inline EffectPass Composer(std::string name, std::vector<EffectResourceUse> uses,
                           std::vector<std::string> dependencies = {}, Stage stage = Stage::PostLighting) {
    return Pass(std::move(name), stage, Kind::Composer, std::move(uses), std::move(dependencies));
}

// Passes are added in the order given, which matters to tests whose message names one of several
// passes. A dependency may name a pass that comes later in the list.
inline CompiledEffectGraph Compile(std::vector<EffectPass> passes, std::vector<EffectResource> exports = {}) {
    EffectGraph graph;
    for (auto& pass : passes) {
        graph.Add(std::move(pass));
    }
    for (const auto resource : exports) {
        graph.Export(resource);
    }
    return graph.Compile();
}

}  // namespace effects_test
