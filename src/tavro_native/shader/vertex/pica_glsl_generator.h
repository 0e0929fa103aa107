#pragma once

// GLSL text of an analysed PICA200 vertex program, and the decompiler's entry point.

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "tavro_native/shader/vertex/pica_control_flow.h"
#include "tavro_native/shader/vertex/pica_shader_words.h"

namespace Pica::Shader::Generator::GLSL {

// Names the GLSL variable of input or output register 0..15.
using RegisterNamer = std::function<std::string(std::uint32_t)>;

// GLSL text of the program, or "" when it cannot be translated. The text declares the utility
// functions, the emulated registers, one function per subroutine and `exec_shader`; the caller
// declares the uniform block instance `uniforms` (f, i, b) and every name the two namers return.
std::string DecompileProgram(ProgramWords program_words, ProgramWords swizzle_words, std::uint32_t entry_point,
                             const RegisterNamer& input_namer, const RegisterNamer& output_namer,
                             bool sanitize_multiplication);

class ShaderWriter {
public:
    // Formats straight into `source`; an empty line gets no indentation.
    template <typename... Args>
    void AddLine(fmt::format_string<Args...> text, Args&&... args) {
        const std::size_t line_start = source.size();
        source.append(static_cast<std::size_t>(indent_level) * 4, ' ');
        const std::size_t text_start = source.size();
        fmt::format_to(std::back_inserter(source), text, std::forward<Args>(args)...);
        if (source.size() == text_start) source.resize(line_start);
        source += '\n';
    }

    int indent_level = 0;
    std::string source;
};

class GLSLGenerator {
public:
    GLSLGenerator(SubroutineSet subroutines, ProgramWords program_words, ProgramWords swizzle_words,
                  std::uint32_t entry_point, RegisterNamer input_namer, RegisterNamer output_namer, bool sanitize_multiplication);

    // Appends the whole text to the writer; throws DecompileFail on an instruction it cannot translate.
    void Generate();

    std::string MoveShaderSource() { return std::move(shader.source); }

private:
    std::string GetSourceRegister(nihstro::SourceRegister source_reg, std::uint32_t address_register_index) const;
    std::string GetSource(nihstro::SourceRegister source_reg, std::uint32_t address_register_index, bool negate,
                          nihstro::SwizzlePattern swizzle, unsigned source_number) const;
    std::string GetDestRegister(nihstro::DestRegister dest_reg) const;
    void SetDest(nihstro::SwizzlePattern swizzle, std::string_view reg, std::string_view value,
                 unsigned dest_num_components, unsigned value_num_components);
    std::string EvaluateCondition(nihstro::Instruction::FlowControl flow_control) const;
    std::string BooleanUniformTest(nihstro::Instruction::FlowControl flow_control, std::string_view op) const;
    void CallSubroutine(const Subroutine& subroutine);
    void CallSubroutine(std::uint32_t entry, std::uint32_t ret);
    std::uint32_t CompileInstr(std::uint32_t offset);
    void CompileArithmetic(nihstro::Instruction instr, const nihstro::OpCode::Info& info);
    void CompileMultiplyAdd(nihstro::Instruction instr, const nihstro::OpCode::Info& info);
    std::uint32_t CompileFlowControl(std::uint32_t offset, nihstro::Instruction instr);
    std::uint32_t Stop();
    std::uint32_t CompileRange(std::uint32_t begin, std::uint32_t end);
    void Generate(const Subroutine& subroutine);

    SubroutineSet subroutines;
    ProgramWords program_code;
    ProgramWords swizzle_data;
    std::uint32_t main_offset;
    RegisterNamer inputreg_getter;
    RegisterNamer outputreg_getter;
    bool sanitize_mul;
    ShaderWriter shader;
    bool range_stopped = false;  // the last compiled range left through "end" on every path
};

}  // namespace Pica::Shader::Generator::GLSL
