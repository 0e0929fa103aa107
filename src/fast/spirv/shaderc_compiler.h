#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fast/spirv/spirv_stage.h"

namespace Fast::Renderer {

// Preprocessor definitions (name, value) of a pass shader, applied and compared in order.
using ShaderDefines = std::vector<std::pair<std::string, std::string>>;

// Process-wide, never reset: shaderc compilations started and their summed wall time (steady clock),
// failed compilations included.
extern std::atomic<std::uint64_t> gShadercCalls;
extern std::atomic<std::uint64_t> gShadercNanoseconds;

struct ShadercCompilationCounters {
    std::uint64_t calls = 0;
    std::uint64_t nanoseconds = 0;
};

ShadercCompilationCounters ShadercCompilationAudit();

// GLSL to SPIR-V for Vulkan 1.1, optimised for performance, entry point "main", name as the input
// file name; no macros, no includes. Throws std::invalid_argument "unsupported shader stage" (before
// counting) and std::runtime_error "shaderc failed for <name>: <message>".
std::vector<std::uint32_t> CompileShadercSpirv(std::string_view glsl, SpirvStage stage, const char* name);

// A render-pass shader for Vulkan 1.2 with its defines as macros, counted like the above. Throws
// std::invalid_argument "unsupported pass shader stage" and std::runtime_error "<name>: <message>".
std::vector<std::uint32_t> CompilePassShaderSpirv(std::string_view glsl, SpirvStage stage, const char* name,
                                                  const ShaderDefines& defines);

}  // namespace Fast::Renderer
