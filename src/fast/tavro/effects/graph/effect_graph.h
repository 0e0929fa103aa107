#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "fast/tavro/effects/graph/compiled_effect_graph.h"
#include "fast/tavro/effects/graph/effect_pass.h"

namespace Fast::Tavro {

// The declared passes of one frame and its exports; built, compiled and dropped on one thread.
class EffectGraph {
public:
    // Refuses an empty name and a name already present (the first pass of a name is kept).
    bool Add(EffectPass pass);
    // Refuses None and a resource already exported.
    bool Export(EffectResource resource);
    void Clear();

    // Checks every enabled declaration, orders the enabled passes and derives lifetimes, barriers and
    // exports; never throws on a broken rule, which is reported through the result's error.
    CompiledEffectGraph Compile() const;

private:
    std::unordered_map<std::string, EffectPass> passes_;
    std::vector<std::string> order_;  // insertion order
    std::vector<EffectResource> exports_;
};

}  // namespace Fast::Tavro
