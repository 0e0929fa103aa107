#pragma once

// GLSL for GPU tests, through the reference compiler glslangValidator: SPIR-V for a run, or the
// compiler's verdict and reflection for checks of generated text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavro_test {

enum class GlslStage { Vertex, Fragment, Compute };

// GLSL 450 to SPIR-V for Vulkan 1.2; throws std::runtime_error with the compiler's messages.
std::vector<std::uint32_t> CompileGlsl(std::string_view source, GlslStage stage, std::string_view name = "test");

struct GlslangValidatorResult {
  int exit_code = -1;
  std::string output;  // standard output and error
};

// Runs glslangValidator -V on `source` (written to a temporary file) with `arguments` added, for
// example "-q" for the reflection of the uniform blocks.
GlslangValidatorResult RunGlslangValidator(std::string_view source, GlslStage stage,
                                           const std::vector<std::string>& arguments = {});

// Runs glslangValidator on `source` as desktop OpenGL GLSL (no SPIR-V), for texts meant for an
// OpenGL context.
GlslangValidatorResult RunGlslangValidatorForOpenGl(std::string_view source, GlslStage stage);

}  // namespace tavro_test
