#pragma once

#include <string>
#include <utility>
#include <vector>

#include "effect_graph_test_support.h"

namespace effects_test {

struct Step {
    const char* name;
    std::vector<EffectResourceUse> uses;
};

// Step k becomes pass k of the compiled graph: each depends on every step before it.
inline CompiledEffectGraph Chain(std::vector<Step> steps) {
    std::vector<EffectPass> passes;
    std::vector<std::string> earlier;
    for (auto& step : steps) {
        passes.push_back(Composer(step.name, std::move(step.uses), earlier));
        earlier.push_back(step.name);
    }
    return Compile(std::move(passes));
}

}  // namespace effects_test
