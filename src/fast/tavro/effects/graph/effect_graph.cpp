/*
 * Keeps three containers in step: names in insertion order, passes by name, and exports without
 * duplicates.
 */
#include "fast/tavro/effects/graph/effect_graph.h"

#include <algorithm>
#include <utility>

namespace Fast::Tavro {

bool EffectGraph::Add(EffectPass pass) {
    if (pass.name.empty() || passes_.contains(pass.name)) {
        return false;
    }
    order_.push_back(pass.name);
    // The key needs its own copy, because the stored pass must keep its name for the compilation
    // to read.
    std::string name = pass.name;
    passes_.emplace(std::move(name), std::move(pass));
    return true;
}

bool EffectGraph::Export(EffectResource resource) {
    if (resource == EffectResource::None || std::find(exports_.begin(), exports_.end(), resource) != exports_.end()) {
        return false;
    }
    exports_.push_back(resource);
    return true;
}

void EffectGraph::Clear() {
    passes_.clear();
    order_.clear();
    exports_.clear();
}

}  // namespace Fast::Tavro
