#pragma once

#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>

#include "fast/prism/prism_value.h"

namespace prism {

using IncludeLoader = std::optional<std::string> (*)(const std::string& path);

// One template's variables, source and output; used by one thread for one shader build.
class Processor {
public:
    // Replaces every variable with `values`; a reserved key is refused and nothing changes.
    void populate(const std::unordered_map<std::string, Value>& values);

    std::unordered_map<std::string, Value> variables;
    std::stringstream output;
    std::string source;
    IncludeLoader include_loader = nullptr;
};

}  // namespace prism
