#include "tavro_test/glsl_compiler.h"

#include <shaderc/shaderc.hpp>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tavro_test/temp_dir.h"

namespace tavro_test {
namespace {

shaderc_shader_kind Kind(GlslStage stage) {
  switch (stage) {
    case GlslStage::Vertex: return shaderc_vertex_shader;
    case GlslStage::Fragment: return shaderc_fragment_shader;
    case GlslStage::Compute: return shaderc_compute_shader;
  }
  return shaderc_fragment_shader;
}

const char* Extension(GlslStage stage) {
  switch (stage) {
    case GlslStage::Vertex: return ".vert";
    case GlslStage::Fragment: return ".frag";
    case GlslStage::Compute: return ".comp";
  }
  return ".frag";
}

// Single quotes around an argument for /bin/sh.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

std::vector<std::uint32_t> CompileGlsl(std::string_view source, GlslStage stage, std::string_view name) {
  shaderc::Compiler compiler;
  shaderc::CompileOptions options;
  options.SetTargetEnvironment(shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_2);
  options.SetOptimizationLevel(shaderc_optimization_level_zero);
  const std::string file(name);
  const auto result = compiler.CompileGlslToSpv(source.data(), source.size(), Kind(stage), file.c_str(), options);
  if (result.GetCompilationStatus() != shaderc_compilation_status_success) {
    throw std::runtime_error("GLSL compilation of " + file + " failed: " + result.GetErrorMessage());
  }
  return {result.cbegin(), result.cend()};
}

GlslangValidatorResult RunGlslangValidator(std::string_view source, GlslStage stage,
                                           const std::vector<std::string>& arguments) {
  TempDir dir;
  const std::filesystem::path path = dir.Path() / (std::string("shader") + Extension(stage));
  std::ofstream(path, std::ios::binary) << source;
  std::string command = Quote(TAVRO_GLSLANG_VALIDATOR) + " -V --target-env vulkan1.2";
  for (const std::string& argument : arguments) command += " " + Quote(argument);
  command += " -o " + Quote((dir.Path() / "shader.spv").string()) + " " + Quote(path.string()) + " 2>&1";

  GlslangValidatorResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("glslangValidator could not be started");
  std::array<char, 4096> buffer{};
  std::size_t read = 0;
  while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), read);
  const int status = pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace tavro_test
