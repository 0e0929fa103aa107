#include "fast/spirv/shaderc_compiler.h"

#include <shaderc/shaderc.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace Fast::Renderer {

std::atomic<std::uint64_t> gShadercCalls{0};
std::atomic<std::uint64_t> gShadercNanoseconds{0};

namespace {

struct CompilerDeleter {
    void operator()(shaderc_compiler_t compiler) const { shaderc_compiler_release(compiler); }
};
struct OptionsDeleter {
    void operator()(shaderc_compile_options_t options) const { shaderc_compile_options_release(options); }
};
struct ResultDeleter {
    void operator()(shaderc_compilation_result_t result) const { shaderc_result_release(result); }
};

shaderc_shader_kind KindOf(SpirvStage stage) {
    switch (stage) {
        case SpirvStage::Vertex: return shaderc_glsl_vertex_shader;
        case SpirvStage::Fragment: return shaderc_glsl_fragment_shader;
        case SpirvStage::Compute: return shaderc_glsl_compute_shader;
    }
    return shaderc_glsl_vertex_shader;  // callers check the stage first
}

// Adds the elapsed time to the process counter however the compilation ends.
class CompilationTimer {
public:
    CompilationTimer() : start_(std::chrono::steady_clock::now()) {}
    ~CompilationTimer() {
        const auto elapsed = std::chrono::steady_clock::now() - start_;
        gShadercNanoseconds.fetch_add(
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
    }
    CompilationTimer(const CompilationTimer&) = delete;
    CompilationTimer& operator=(const CompilationTimer&) = delete;

private:
    std::chrono::steady_clock::time_point start_;
};

// Compiles one source (counted by the caller); throws errorPrefix + shaderc's message on failure.
std::vector<std::uint32_t> RunShaderc(std::string_view glsl, SpirvStage stage, const char* name,
                                      shaderc_env_version version, const ShaderDefines& defines,
                                      const std::string& errorPrefix) {
    std::unique_ptr<shaderc_compiler, CompilerDeleter> compiler(shaderc_compiler_initialize());
    std::unique_ptr<shaderc_compile_options, OptionsDeleter> options(shaderc_compile_options_initialize());
    if (!compiler || !options) throw std::runtime_error(errorPrefix + "compiler could not be created");
    shaderc_compile_options_set_target_env(options.get(), shaderc_target_env_vulkan, version);
    shaderc_compile_options_set_optimization_level(options.get(), shaderc_optimization_level_performance);
    for (const auto& [macro, value] : defines) {
        shaderc_compile_options_add_macro_definition(options.get(), macro.data(), macro.size(), value.data(),
                                                     value.size());
    }
    std::unique_ptr<shaderc_compilation_result, ResultDeleter> result(
        shaderc_compile_into_spv(compiler.get(), glsl.data(), glsl.size(), KindOf(stage), name != nullptr ? name : "",
                                 "main", options.get()));
    if (!result || shaderc_result_get_compilation_status(result.get()) != shaderc_compilation_status_success) {
        const char* message = result ? shaderc_result_get_error_message(result.get()) : nullptr;
        throw std::runtime_error(errorPrefix + (message != nullptr ? message : "no result"));
    }
    // The byte buffer carries no alignment promise: copy rather than reinterpret it.
    std::vector<std::uint32_t> words(shaderc_result_get_length(result.get()) / sizeof(std::uint32_t));
    if (!words.empty()) std::memcpy(words.data(), shaderc_result_get_bytes(result.get()), words.size() * 4);
    return words;
}

}  // namespace

ShadercCompilationCounters ShadercCompilationAudit() {
    return {gShadercCalls.load(), gShadercNanoseconds.load()};
}

std::vector<std::uint32_t> CompileShadercSpirv(std::string_view glsl, SpirvStage stage, const char* name) {
    if (!IsValidSpirvStage(stage)) throw std::invalid_argument("unsupported shader stage");
    gShadercCalls.fetch_add(1);
    CompilationTimer timer;
    return RunShaderc(glsl, stage, name, shaderc_env_version_vulkan_1_1, {},
                      std::string("shaderc failed for ") + (name != nullptr ? name : "") + ": ");
}

std::vector<std::uint32_t> CompilePassShaderSpirv(std::string_view glsl, SpirvStage stage, const char* name,
                                                  const ShaderDefines& defines) {
    if (!IsValidSpirvStage(stage)) throw std::invalid_argument("unsupported pass shader stage");
    gShadercCalls.fetch_add(1);
    CompilationTimer timer;
    return RunShaderc(glsl, stage, name, shaderc_env_version_vulkan_1_2, defines,
                      std::string(name != nullptr ? name : "") + ": ");
}

}  // namespace Fast::Renderer
