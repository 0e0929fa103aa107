/*
 * Compiles GLSL to SPIR-V through the shaderc module and counts the work for the whole process.
 * Both public compile functions check the stage, raise the call counter, start a timer and hand
 * over to RunShaderc; they differ in Vulkan target, macros and error texts. The counters are
 * atomics, so compilations on several threads can add to them without a lock.
 */
#include "fast/spirv/shaderc_compiler.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "fast/spirv/shaderc_module/shaderc_module.h"

namespace Fast::Renderer {

std::atomic<std::uint64_t> gShadercCalls{0};
std::atomic<std::uint64_t> gShadercNanoseconds{0};

namespace {

// Lets a unique_ptr own the result, so it is released when RunShaderc throws as well as after the
// words are copied. A unique_ptr does not call its deleter for null.
struct ResultDeleter {
    void operator()(shaderc_compilation_result_t result) const { corvane_shaderc_result_release(result); }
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
    // Not copyable, because a copy's destructor would add the same interval a second time.
    CompilationTimer(const CompilationTimer&) = delete;
    CompilationTimer& operator=(const CompilationTimer&) = delete;

private:
    std::chrono::steady_clock::time_point start_;
};

// Compiles one source (counted by the caller); throws errorPrefix + shaderc's message on failure.
std::vector<std::uint32_t> RunShaderc(std::string_view glsl, SpirvStage stage, const char* name,
                                      shaderc_env_version version, const ShaderDefines& defines,
                                      const std::string& errorPrefix) {
    std::vector<corvane_shaderc_macro> macros;
    macros.reserve(defines.size());
    // Each macro holds pointers into defines, so the loop must bind by reference: copies of the
    // strings would be gone before the compile call reads them.
    for (const auto& [macro, value] : defines)
        macros.push_back({macro.data(), macro.size(), value.data(), value.size()});
    const std::unique_ptr<shaderc_compilation_result, ResultDeleter> result(corvane_shaderc_compile(
        glsl.data(), glsl.size(), KindOf(stage), name != nullptr ? name : "", version, macros.data(), macros.size()));
    // A null result has neither status nor message, so it is tested first and reported as "no
    // result".
    if (!result || corvane_shaderc_result_status(result.get()) != shaderc_compilation_status_success) {
        const char* message = result ? corvane_shaderc_result_error_message(result.get()) : nullptr;
        throw std::runtime_error(errorPrefix + (message != nullptr ? message : "no result"));
    }
    // The byte buffer carries no alignment promise: copy rather than reinterpret it.
    std::vector<std::uint32_t> words(corvane_shaderc_result_length(result.get()) / sizeof(std::uint32_t));
    // The copy is sized from the words, not from the reported length: 22 bytes would give 5 words
    // and copy 20.
    if (!words.empty()) std::memcpy(words.data(), corvane_shaderc_result_bytes(result.get()), words.size() * 4);
    return words;
}

}  // namespace

// The two loads are separate, not one snapshot. A compilation still running is already in the
// calls, while its time is added only when it ends.
ShadercCompilationCounters ShadercCompilationAudit() { return {gShadercCalls.load(), gShadercNanoseconds.load()}; }

std::vector<std::uint32_t> CompileShadercSpirv(std::string_view glsl, SpirvStage stage, const char* name) {
    // KindOf relies on this check, since its fallback would compile an unknown stage as a vertex
    // shader.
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
    // A named local, so that it lives until RunShaderc has returned or thrown; an unnamed
    // temporary would stop at once.
    CompilationTimer timer;
    return RunShaderc(glsl, stage, name, shaderc_env_version_vulkan_1_2, defines,
                      std::string(name != nullptr ? name : "") + ": ");
}

}  // namespace Fast::Renderer
