#pragma once

// Generated shader texts go through the reference compiler and the SPIR-V validator, independently of
// the shader compiler the renderer uses. Both run inside the test process.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tavro_test/spirv_in_process.h"

namespace effects_test {

// Empty when `glsl` compiles and its SPIR-V validates under the Vulkan 1.2 rules; else the messages.
inline std::string ShaderProblems(std::string_view glsl, tavro_test::GlslStage stage = tavro_test::GlslStage::Compute) {
    std::string problems;
    const std::vector<std::uint32_t> words = tavro_test::CompileGlslInProcess(glsl, stage, problems);
    if (!problems.empty()) return "GLSL compilation failed: " + problems;
    if (words.empty()) return "GLSL compilation wrote no SPIR-V";
    return tavro_test::ValidateSpirvInProcess(words);
}

}  // namespace effects_test
