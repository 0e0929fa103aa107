#pragma once

#include <filesystem>
#include <optional>
#include <set>

namespace Fast::Renderer {

// The files of the loaded modules that make up the shader compiler: the one holding
// the compile function and every module named like shaderc, glslang or SPIRV-Tools. Nothing when
// the compiler's module cannot be found. Internal to the compiler contract, in its own unit so tests
// can bind other files.
std::optional<std::set<std::filesystem::path>> ShadercModulePaths();

}  // namespace Fast::Renderer
