#pragma once

// GLSL compilation and SPIR-V validation inside the test process (shaderc and SPIRV-Tools), for checks
// of many generated texts where starting glslangValidator and spirv-val for each costs minutes. Safe
// to call from several threads at once.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tavro_test/glsl_compiler.h"

namespace tavro_test {

// GLSL 450 to unoptimised SPIR-V 1.5 for Vulkan 1.2, as glslangValidator -V --target-env vulkan1.2
// gives; empty with the compiler's messages in `problems` when it fails.
std::vector<std::uint32_t> CompileGlslInProcess(std::string_view source, GlslStage stage, std::string& problems);

// The validator's messages for the module under the Vulkan 1.2 rules; empty when it is valid.
std::string ValidateSpirvInProcess(const std::vector<std::uint32_t>& words);

// Variable id -> Location decoration of every Output variable of the module, read from its words.
std::map<std::uint32_t, std::uint32_t> SpirvOutputLocations(const std::vector<std::uint32_t>& words);

}  // namespace tavro_test
