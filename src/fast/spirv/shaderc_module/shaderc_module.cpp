/*
 * Wraps shaderc's C API in a few extern "C" functions: one runs a whole compilation, the others
 * read or free its result. Each compilation creates and drops its own compiler and options, so
 * calls share no state here. The caller owns a non-null result and must hand it to
 * corvane_shaderc_result_release.
 */
#include "fast/spirv/shaderc_module/shaderc_module.h"

extern "C" {

shaderc_compilation_result_t corvane_shaderc_compile(const char* source, std::size_t source_length,
                                                     shaderc_shader_kind kind, const char* input_name,
                                                     std::uint32_t vulkan_env_version,
                                                     const corvane_shaderc_macro* macros, std::size_t macro_count) {
    shaderc_compiler_t compiler = shaderc_compiler_initialize();
    shaderc_compile_options_t options = shaderc_compile_options_initialize();
    // Either creation can fail alone, so both are released; shaderc's release functions accept
    // null.
    if (compiler == nullptr || options == nullptr) {
        shaderc_compile_options_release(options);
        shaderc_compiler_release(compiler);
        return nullptr;
    }
    shaderc_compile_options_set_target_env(options, shaderc_target_env_vulkan, vulkan_env_version);
    shaderc_compile_options_set_optimization_level(options, shaderc_optimization_level_performance);
    for (std::size_t i = 0; i < macro_count; ++i) {
        shaderc_compile_options_add_macro_definition(options, macros[i].name, macros[i].name_length, macros[i].value,
                                                     macros[i].value_length);
    }
    // Source that does not compile still yields a result, carrying a status and a message, so
    // callers must check the status before they use the bytes.
    shaderc_compilation_result_t result =
        shaderc_compile_into_spv(compiler, source, source_length, kind, input_name, "main", options);
    // The result holds its own output, so options and compiler can go before it.
    shaderc_compile_options_release(options);
    shaderc_compiler_release(compiler);
    return result;
}

shaderc_compilation_status corvane_shaderc_result_status(shaderc_compilation_result_t result) {
    return shaderc_result_get_compilation_status(result);
}

// The text belongs to the result and ends with its release; the same holds for the pointer from
// corvane_shaderc_result_bytes.
const char* corvane_shaderc_result_error_message(shaderc_compilation_result_t result) {
    return shaderc_result_get_error_message(result);
}

std::size_t corvane_shaderc_result_length(shaderc_compilation_result_t result) {
    return shaderc_result_get_length(result);
}

const char* corvane_shaderc_result_bytes(shaderc_compilation_result_t result) {
    return shaderc_result_get_bytes(result);
}

void corvane_shaderc_result_release(shaderc_compilation_result_t result) { shaderc_result_release(result); }
}
