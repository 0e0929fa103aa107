/*
 * Compiles GLSL to SPIR-V, validates SPIR-V and extracts its output locations with libraries
 * inside the test process. The word vector from the compile step is what the other two functions
 * take, though each can be called alone. Compile and validation failures come back as text. Both
 * steps target Vulkan 1.2, and those two settings need to change together.
 */
#include "tavro_test/spirv_in_process.h"

#include <shaderc/shaderc.h>
#include <spirv-tools/libspirv.hpp>

#include <algorithm>
#include <memory>
#include <set>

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

// Instruction opcodes, decoration and storage class numbers of the SPIR-V grammar.
constexpr std::uint32_t kOpVariable = 59;
constexpr std::uint32_t kOpDecorate = 71;
constexpr std::uint32_t kDecorationLocation = 30;
constexpr std::uint32_t kStorageClassOutput = 3;
// Instructions start after the module header of magic number, version, generator, id bound and
// schema.
constexpr std::size_t kHeaderWords = 5;

}  // namespace

// An empty vector signals failure, with the reason in problems. On success problems is left as it
// was, so callers should test the vector and not the string.
std::vector<std::uint32_t> CompileGlslInProcess(std::string_view source, GlslStage stage, std::string& problems) {
  const std::unique_ptr<shaderc_compiler, decltype(&shaderc_compiler_release)> compiler(
      shaderc_compiler_initialize(), shaderc_compiler_release);
  const std::unique_ptr<shaderc_compile_options, decltype(&shaderc_compile_options_release)> options(
      shaderc_compile_options_initialize(), shaderc_compile_options_release);
  if (compiler == nullptr || options == nullptr) {
    problems = "the compiler could not be created";
    return {};
  }
  shaderc_compile_options_set_target_env(options.get(), shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_2);
  shaderc_compile_options_set_target_spirv(options.get(), shaderc_spirv_version_1_5);
  shaderc_compile_options_set_optimization_level(options.get(), shaderc_optimization_level_zero);
  const std::unique_ptr<shaderc_compilation_result, decltype(&shaderc_result_release)> result(
      shaderc_compile_into_spv(compiler.get(), source.data(), source.size(), Kind(stage), "shader", "main",
                               options.get()),
      shaderc_result_release);
  if (result == nullptr) {
    problems = "the compiler gave no result";
    return {};
  }
  if (shaderc_result_get_compilation_status(result.get()) != shaderc_compilation_status_success) {
    problems = shaderc_result_get_error_message(result.get());
    if (problems.empty()) problems = "compilation failed";
    return {};
  }
  const std::size_t length = shaderc_result_get_length(result.get());
  // A partial word is rejected: 22 bytes would make 5 words and leave 2 bytes over.
  if (length == 0 || length % sizeof(std::uint32_t) != 0) {
    problems = "the compiler wrote no SPIR-V";
    return {};
  }
  std::vector<std::uint32_t> words(length / sizeof(std::uint32_t));
  const char* bytes = shaderc_result_get_bytes(result.get());
  // The bytes are copied out because the result object frees its buffer when this function
  // returns.
  std::copy(bytes, bytes + length, reinterpret_cast<char*>(words.data()));
  return words;
}

// An empty string means the module is valid. Messages are gathered whatever their level, one line
// each with the word position.
std::string ValidateSpirvInProcess(const std::vector<std::uint32_t>& words) {
  spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_2);
  std::string messages;
  tools.SetMessageConsumer([&messages](spv_message_level_t, const char*, const spv_position_t& position,
                                       const char* message) {
    messages += "word " + std::to_string(position.index) + ": " + message + "\n";
  });
  if (!tools.Validate(words) && messages.empty()) messages = "the module is not valid";
  return messages;
}

// Maps the id of each output variable to its location. Decorations precede variables in a module,
// so both are collected in one pass and joined afterwards.
std::map<std::uint32_t, std::uint32_t> SpirvOutputLocations(const std::vector<std::uint32_t>& words) {
  std::set<std::uint32_t> outputs;
  std::map<std::uint32_t, std::uint32_t> locations;  // every Location decoration, by target
  for (std::size_t at = kHeaderWords; at < words.size();) {
    // The first word of an instruction packs its length in words above its opcode: 0x0004003B is a
    // 4-word instruction with opcode 59, a variable. A length of zero would never advance the
    // loop.
    const std::uint32_t count = words[at] >> 16;
    const std::uint32_t opcode = words[at] & 0xFFFFu;
    if (count == 0 || at + count > words.size()) break;  // a malformed stream ends the reading
    // Words 1 to 3 are the result type, result id and storage class; an optional initializer may
    // follow, hence at least 4.
    if (opcode == kOpVariable && count >= 4 && words[at + 3] == kStorageClassOutput) outputs.insert(words[at + 2]);
    if (opcode == kOpDecorate && count == 4 && words[at + 2] == kDecorationLocation) {
      locations[words[at + 1]] = words[at + 3];
    }
    at += count;
  }
  std::map<std::uint32_t, std::uint32_t> result;
  // Locations on inputs are dropped here, and outputs without a Location decoration, such as
  // built-ins, do not appear.
  for (const auto& [id, location] : locations)
    if (outputs.count(id) != 0) result.emplace(id, location);
  return result;
}

}  // namespace tavro_test
