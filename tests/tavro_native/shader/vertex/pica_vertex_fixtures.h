#pragma once

// Shared pieces of the decompiler tests: register namers, the decompiler call on an assembled
// program, and cutting one function out of a text.

#include <string>

#include <fmt/format.h>

#include "tavro_native/shader/vertex/pica_glsl_generator.h"
#include "tavro_test/pica_shader_assembler.h"

namespace pica_vertex_test {

inline std::string InputName(std::uint32_t n) { return fmt::format("pica_input{}", n); }
inline std::string OutputName(std::uint32_t n) { return fmt::format("pica_output{}", n); }

inline std::string Decompile(const tavro_test::pica::ProgramBuilder& builder, std::uint32_t entry_point = 0,
                             bool sanitize = false) {
    using namespace Pica::Shader::Generator::GLSL;
    return DecompileProgram(ProgramWords(builder.program), ProgramWords(builder.swizzles), entry_point, InputName,
                            OutputName, sanitize);
}

// The definition of function `name` ("bool name() {" up to its closing line), or "" when absent.
inline std::string FunctionText(const std::string& text, const std::string& name) {
    const std::string head = "bool " + name + "() {\n";
    const std::size_t begin = text.find(head);
    if (begin == std::string::npos) return {};
    const std::size_t end = text.find("\n}\n", begin);
    return end == std::string::npos ? std::string() : text.substr(begin, end + 3 - begin);
}

}  // namespace pica_vertex_test
