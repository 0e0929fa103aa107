#pragma once

// The shader compiler as a shared module of its own. Debian ships shaderc's shared library without
// glslang and links correctly only statically, so the project builds shaderc with its glslang and
// SPIRV-Tools into this module: the compiler's bytes then change only when the compiler build does,
// not with every build of the program (the compiler contract hashes them).

#include <shaderc/shaderc.h>

#include <cstddef>
#include <cstdint>

extern "C" {

struct corvane_shaderc_macro {
    const char* name;
    std::size_t name_length;
    const char* value;
    std::size_t value_length;
};

// One compilation with a compiler and options of its own: GLSL for the Vulkan target environment
// version, optimised for performance, entry point "main", with the macros in order. Null only when no compiler
// could be created.
shaderc_compilation_result_t corvane_shaderc_compile(const char* source, std::size_t source_length,
                                                     shaderc_shader_kind kind, const char* input_name,
                                                     std::uint32_t vulkan_env_version,
                                                     const corvane_shaderc_macro* macros, std::size_t macro_count);

shaderc_compilation_status corvane_shaderc_result_status(shaderc_compilation_result_t result);
const char* corvane_shaderc_result_error_message(shaderc_compilation_result_t result);
std::size_t corvane_shaderc_result_length(shaderc_compilation_result_t result);
const char* corvane_shaderc_result_bytes(shaderc_compilation_result_t result);
void corvane_shaderc_result_release(shaderc_compilation_result_t result);
}
