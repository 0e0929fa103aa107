#pragma once

#include <string>

namespace Fast::Renderer {

// Identity of the shaderc build this process runs: "shaderc/vulkan1.1/performance/main/v1" followed by
// "/<fnv>:<mix>:<size>" for each compiler module file. It salts every on-disk SPIR-V cache, so cached
// SPIR-V is never reused across compiler builds. Computed once (thread-safe); empty when the build
// cannot be identified.
const std::string& ShadercCompilerContract();

// The same computed afresh, hashing every module file again; the process keeps the first result.
std::string ComputeShadercCompilerContract();

}  // namespace Fast::Renderer
