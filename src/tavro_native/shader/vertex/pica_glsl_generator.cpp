#include "tavro_native/shader/vertex/pica_glsl_generator.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <set>

namespace Pica::Shader::Generator::GLSL {

namespace {

using nihstro::DestRegister;
using nihstro::Instruction;
using nihstro::OpCode;
using nihstro::SourceRegister;
using nihstro::SwizzlePattern;

constexpr std::string_view kComponents = "xyzw";

struct CompareOperator {
    std::string_view op;
    std::string_view function;
};

constexpr std::array<CompareOperator, 6> kCompareOperators = {{
    {"==", "equal"},
    {"!=", "notEqual"},
    {"<", "lessThan"},
    {"<=", "lessThanEqual"},
    {">", "greaterThan"},
    {">=", "greaterThanEqual"},
}};

// The four selector letters of source 1, 2 or 3 for result components x, y, z, w.
std::string GetSelectorSrc(SwizzlePattern swizzle, unsigned source_number) {
    std::string letters;
    for (unsigned component = 0; component < 4; ++component) {
        letters += kComponents[static_cast<std::uint32_t>(swizzle.GetSelector(source_number, component))];
    }
    return letters;
}

std::string DestMask(SwizzlePattern swizzle, unsigned dest_num_components) {
    std::string mask = ".";
    for (unsigned component = 0; component < dest_num_components; ++component) {
        if (swizzle.DestComponentEnabled(component)) mask += kComponents[component];
    }
    return mask;
}

}  // namespace

GLSLGenerator::GLSLGenerator(SubroutineSet subroutines, ProgramWords program_words, ProgramWords swizzle_words,
                             std::uint32_t entry_point, RegisterNamer input_namer, RegisterNamer output_namer,
                             bool sanitize_multiplication)
    : subroutines(std::move(subroutines)),
      program_code(program_words),
      swizzle_data(swizzle_words),
      main_offset(entry_point),
      inputreg_getter(std::move(input_namer)),
      outputreg_getter(std::move(output_namer)),
      sanitize_mul(sanitize_multiplication) {}

std::string GLSLGenerator::GetSourceRegister(SourceRegister source_reg, std::uint32_t address_register_index) const {
    const std::uint32_t index = source_reg.GetIndex();
    switch (source_reg.GetRegisterType()) {
    case SourceRegister::RegisterType::Input:
        return inputreg_getter(index);
    case SourceRegister::RegisterType::Temporary:
        return fmt::format("reg_tmp{}", index);
    case SourceRegister::RegisterType::FloatUniform:
        if (address_register_index == 0) return fmt::format("uniforms.f[{}]", index);
        return fmt::format("get_offset_register({}, address_registers.{})", index,
                           kComponents[address_register_index - 1]);
    }
    return {};
}

std::string GLSLGenerator::GetSource(SourceRegister source_reg, std::uint32_t address_register_index, bool negate,
                                     SwizzlePattern swizzle, unsigned source_number) const {
    return fmt::format("{}{}.{}", negate ? "-" : "", GetSourceRegister(source_reg, address_register_index),
                       GetSelectorSrc(swizzle, source_number));
}

std::string GLSLGenerator::GetDestRegister(DestRegister dest_reg) const {
    if (dest_reg.GetRegisterType() == DestRegister::RegisterType::Output) return outputreg_getter(dest_reg.GetIndex());
    return fmt::format("reg_tmp{}", dest_reg.GetIndex());
}

void GLSLGenerator::SetDest(SwizzlePattern swizzle, std::string_view reg, std::string_view value,
                            unsigned dest_num_components, unsigned value_num_components) {
    const std::string dest_mask = DestMask(swizzle, dest_num_components);
    const std::size_t mask_components = dest_mask.size() - 1;
    if (reg.empty() || mask_components == 0) return;

    const std::string dest = dest_num_components == 1 ? std::string(reg) : fmt::format("{}{}", reg, dest_mask);
    std::string src;
    if (value_num_components == 1 && mask_components != 1) {
        src = fmt::format("vec{}({})", mask_components, value);
    } else if (value_num_components != 1 && value_num_components != mask_components) {
        src = fmt::format("({}){}", value, dest_mask);
    } else {
        src = value;
    }
    shader.AddLine("{} = {};", dest, src);
}

std::string GLSLGenerator::EvaluateCondition(Instruction::FlowControl flow_control) const {
    const std::string_view result_x = flow_control.refx() ? "conditional_code.x" : "!conditional_code.x";
    const std::string_view result_y = flow_control.refy() ? "conditional_code.y" : "!conditional_code.y";
    switch (flow_control.op()) {
    case Instruction::FlowControlType::JustX:
        return std::string(result_x);
    case Instruction::FlowControlType::JustY:
        return std::string(result_y);
    case Instruction::FlowControlType::Or:
    case Instruction::FlowControlType::And: {
        const std::string_view function = flow_control.op() == Instruction::FlowControlType::Or ? "any" : "all";
        std::string vector;
        if (flow_control.refx() && flow_control.refy()) {
            vector = "conditional_code";
        } else if (!flow_control.refx() && !flow_control.refy()) {
            vector = "not(conditional_code)";
        } else {
            vector = fmt::format("bvec2({}, {})", result_x, result_y);
        }
        return fmt::format("{}({})", function, vector);
    }
    }
    return {};
}

std::string GLSLGenerator::BooleanUniformTest(Instruction::FlowControl flow_control, std::string_view op) const {
    return fmt::format("(uniforms.b & {}u) {} 0u", 1u << flow_control.bool_uniform_id(), op);
}

void GLSLGenerator::CallSubroutine(const Subroutine& subroutine) {
    switch (subroutine.exit_kind) {
    case ExitMethod::Ends:
        shader.AddLine("{}();", subroutine.GetName());
        shader.AddLine("return true;");
        break;
    case ExitMethod::ReturnsOrEnds:
        shader.AddLine("if ({}()) {{ return true; }}", subroutine.GetName());
        break;
    default:
        shader.AddLine("{}();", subroutine.GetName());
        break;
    }
}

void GLSLGenerator::CallSubroutine(std::uint32_t entry, std::uint32_t ret) {
    CallSubroutine(FindSubroutine(subroutines, entry, ret));
}

std::uint32_t GLSLGenerator::CompileInstr(std::uint32_t offset) {
    const Instruction instr{program_code[offset]};
    const OpCode::Info& info = OpCode::GetInfo(instr.opcode());
    shader.AddLine("// {}: {}", offset, info.name);

    switch (info.type) {
    case OpCode::Type::Arithmetic:
    case OpCode::Type::ArithmeticInverted:
        CompileArithmetic(instr, info);
        return offset + 1;
    case OpCode::Type::MultiplyAdd:
    case OpCode::Type::MultiplyAddInverted:
        CompileMultiplyAdd(instr, info);
        return offset + 1;
    case OpCode::Type::FlowControl:
        return CompileFlowControl(offset, instr);
    case OpCode::Type::Undefined:
        break;
    }
    throw DecompileFail("Unhandled instruction");
}

void GLSLGenerator::CompileArithmetic(Instruction instr, const OpCode::Info& info) {
    const Instruction::Common common = instr.common();
    const SwizzlePattern swizzle{swizzle_data[common.operand_desc_id()]};
    const bool inverted = info.type == OpCode::Type::ArithmeticInverted;
    const std::uint32_t address = common.address_register_index();
    const std::string src1 = GetSource(inverted ? common.src1i() : common.src1(), inverted ? 0 : address,
                                       swizzle.negate_src1(), swizzle, 1);
    const std::string src2 = GetSource(inverted ? common.src2i() : common.src2(), inverted ? address : 0,
                                       swizzle.negate_src2(), swizzle, 2);
    const std::string dest_reg = GetDestRegister(common.dest());
    const auto dot = [&](std::string_view lhs) {
        return sanitize_mul ? fmt::format("dot(sanitize_mul({}, {}), vec4(1.0))", lhs, src2)
                            : fmt::format("dot({}, {})", lhs, src2);
    };
    // The guard of "rcp" and "rsq" belongs to the assignment: both go, or neither.
    const auto guarded = [&](std::string_view guard, std::string_view value) {
        if (!sanitize_mul && !dest_reg.empty() && DestMask(swizzle, 4).size() > 1) shader.AddLine("{}", guard);
        SetDest(swizzle, dest_reg, value, 4, 1);
    };

    switch (static_cast<OpCode::Id>(instr.opcode())) {
    case OpCode::Id::ADD:
        SetDest(swizzle, dest_reg, fmt::format("{} + {}", src1, src2), 4, 4);
        break;
    case OpCode::Id::DP3:
        SetDest(swizzle, dest_reg,
                sanitize_mul ? fmt::format("dot(vec3(sanitize_mul({}, {})), vec3(1.0))", src1, src2)
                             : fmt::format("dot(vec3({}), vec3({}))", src1, src2),
                4, 1);
        break;
    case OpCode::Id::DP4:
        SetDest(swizzle, dest_reg, dot(src1), 4, 1);
        break;
    case OpCode::Id::DPH:
    case OpCode::Id::DPHI:
        SetDest(swizzle, dest_reg, dot(fmt::format("vec4({}.xyz, 1.0)", src1)), 4, 1);
        break;
    case OpCode::Id::EX2:
        SetDest(swizzle, dest_reg, fmt::format("exp2({}.x)", src1), 4, 1);
        break;
    case OpCode::Id::LG2:
        SetDest(swizzle, dest_reg, fmt::format("log2({}.x)", src1), 4, 1);
        break;
    case OpCode::Id::MUL:
        SetDest(swizzle, dest_reg,
                sanitize_mul ? fmt::format("sanitize_mul({}, {})", src1, src2) : fmt::format("{} * {}", src1, src2),
                4, 4);
        break;
    case OpCode::Id::SGE:
    case OpCode::Id::SGEI:
        SetDest(swizzle, dest_reg, fmt::format("vec4(greaterThanEqual({}, {}))", src1, src2), 4, 4);
        break;
    case OpCode::Id::SLT:
    case OpCode::Id::SLTI:
        SetDest(swizzle, dest_reg, fmt::format("vec4(lessThan({}, {}))", src1, src2), 4, 4);
        break;
    case OpCode::Id::FLR:
        SetDest(swizzle, dest_reg, fmt::format("floor({})", src1), 4, 4);
        break;
    case OpCode::Id::MAX:
        SetDest(swizzle, dest_reg,
                sanitize_mul ? fmt::format("mix({1}, {0}, greaterThan({0}, {1}))", src1, src2)
                             : fmt::format("max({}, {})", src1, src2),
                4, 4);
        break;
    case OpCode::Id::MIN:
        SetDest(swizzle, dest_reg,
                sanitize_mul ? fmt::format("mix({1}, {0}, lessThan({0}, {1}))", src1, src2)
                             : fmt::format("min({}, {})", src1, src2),
                4, 4);
        break;
    case OpCode::Id::RCP:
        guarded(fmt::format("if ({}.x != 0.0)", src1), fmt::format("(1.0 / {}.x)", src1));
        break;
    case OpCode::Id::RSQ:
        guarded(fmt::format("if ({}.x > 0.0)", src1), fmt::format("inversesqrt({}.x)", src1));
        break;
    case OpCode::Id::MOVA:
        SetDest(swizzle, "address_registers", fmt::format("ivec2({})", src1), 2, 2);
        break;
    case OpCode::Id::MOV:
        SetDest(swizzle, dest_reg, src1, 4, 4);
        break;
    case OpCode::Id::CMP:
    case OpCode::Id::CMP2: {
        const std::uint32_t op_x = common.compare_op_x();
        const std::uint32_t op_y = common.compare_op_y();
        if (op_x >= kCompareOperators.size() || op_y >= kCompareOperators.size()) break;
        if (op_x == op_y) {
            shader.AddLine("conditional_code = {}(vec2({}), vec2({}));", kCompareOperators[op_x].function, src1,
                           src2);
        } else {
            shader.AddLine("conditional_code.x = {}.x {} {}.x;", src1, kCompareOperators[op_x].op, src2);
            shader.AddLine("conditional_code.y = {}.y {} {}.y;", src1, kCompareOperators[op_y].op, src2);
        }
        break;
    }
    default:
        throw DecompileFail("Unhandled instruction");
    }
}

void GLSLGenerator::CompileMultiplyAdd(Instruction instr, const OpCode::Info& info) {
    const Instruction::MultiplyAdd mad = instr.mad();
    const SwizzlePattern swizzle{swizzle_data[mad.operand_desc_id()]};
    const bool inverted = info.type == OpCode::Type::MultiplyAddInverted;
    const std::uint32_t address = mad.address_register_index();
    const std::string src1 = GetSource(mad.src1(), 0, swizzle.negate_src1(), swizzle, 1);
    const std::string src2 =
        GetSource(inverted ? mad.src2i() : mad.src2(), inverted ? 0 : address, swizzle.negate_src2(), swizzle, 2);
    const std::string src3 =
        GetSource(inverted ? mad.src3i() : mad.src3(), inverted ? address : 0, swizzle.negate_src3(), swizzle, 3);
    const std::string dest_reg = GetDestRegister(mad.dest());
    SetDest(swizzle, dest_reg,
            sanitize_mul ? fmt::format("sanitize_mul({}, {}) + {}", src1, src2, src3)
                         : fmt::format("{} * {} + {}", src1, src2, src3),
            4, 4);
}

std::uint32_t GLSLGenerator::CompileFlowControl(std::uint32_t offset, Instruction instr) {
    const Instruction::FlowControl flow_control = instr.flow_control();
    const std::uint32_t dest = flow_control.dest_offset();
    const std::uint32_t count = flow_control.num_instructions();
    switch (static_cast<OpCode::Id>(instr.opcode())) {
    case OpCode::Id::NOP:
    case OpCode::Id::EMIT:
    case OpCode::Id::SETEMIT:
        return offset + 1;
    case OpCode::Id::END:
        shader.AddLine("return true;");
        return Stop();
    case OpCode::Id::CALL:
    case OpCode::Id::CALLC:
    case OpCode::Id::CALLU: {
        const auto id = static_cast<OpCode::Id>(instr.opcode());
        if (id == OpCode::Id::CALL) {
            shader.AddLine("{{");
        } else {
            shader.AddLine("if ({}) {{", id == OpCode::Id::CALLC ? EvaluateCondition(flow_control)
                                                                 : BooleanUniformTest(flow_control, "!="));
        }
        ++shader.indent_level;
        const Subroutine& callee = FindSubroutine(subroutines, dest, dest + count);
        CallSubroutine(callee);
        --shader.indent_level;
        shader.AddLine("}}");
        return id == OpCode::Id::CALL && callee.exit_kind == ExitMethod::Ends ? Stop() : offset + 1;
    }
    case OpCode::Id::IFU:
    case OpCode::Id::IFC: {
        shader.AddLine("if ({}) {{", static_cast<OpCode::Id>(instr.opcode()) == OpCode::Id::IFC
                                         ? EvaluateCondition(flow_control)
                                         : BooleanUniformTest(flow_control, "!="));
        ++shader.indent_level;
        const Subroutine& then_branch = FindSubroutine(subroutines, offset + 1, dest);
        CallSubroutine(then_branch);
        if (count == 0) {
            --shader.indent_level;
            shader.AddLine("}}");
            return dest;
        }
        --shader.indent_level;
        shader.AddLine("}} else {{");
        ++shader.indent_level;
        const Subroutine& else_branch = FindSubroutine(subroutines, dest, dest + count);
        CallSubroutine(else_branch);
        --shader.indent_level;
        shader.AddLine("}}");
        if (then_branch.exit_kind == ExitMethod::Ends && else_branch.exit_kind == ExitMethod::Ends) return Stop();
        return dest + count;
    }
    case OpCode::Id::LOOP: {
        const std::string int_uniform = fmt::format("uniforms.i[{}]", flow_control.int_uniform_id());
        shader.AddLine("address_registers.z = int({}.y);", int_uniform);
        const std::string loop_var = fmt::format("loop{}", offset);
        shader.AddLine("for (uint {} = 0u; {} <= {}.x; address_registers.z += int({}.z), ++{}) {{", loop_var,
                       loop_var, int_uniform, int_uniform, loop_var);
        ++shader.indent_level;
        const Subroutine& body = FindSubroutine(subroutines, offset + 1, dest + 1);
        CallSubroutine(body);
        --shader.indent_level;
        shader.AddLine("}}");
        return body.exit_kind == ExitMethod::Ends ? Stop() : dest + 1;
    }
    case OpCode::Id::JMPC:
    case OpCode::Id::JMPU: {
        shader.AddLine("if ({}) {{", static_cast<OpCode::Id>(instr.opcode()) == OpCode::Id::JMPC
                                         ? EvaluateCondition(flow_control)
                                         : BooleanUniformTest(flow_control, (count & 1) != 0 ? "==" : "!="));
        ++shader.indent_level;
        shader.AddLine("{{ jmp_to = {}u; break; }}", dest);
        --shader.indent_level;
        shader.AddLine("}}");
        return offset + 1;
    }
    default:
        throw DecompileFail("Unhandled instruction");
    }
}

std::uint32_t GLSLGenerator::Stop() {
    range_stopped = true;
    return kProgramWordCount;
}

// Compiles [begin, end); a range whose end lies before its beginning runs to the end of the program.
// `range_stopped` tells a range that every path left through "end" from one that ran past the
// program's last word, which returns like any other.
std::uint32_t GLSLGenerator::CompileRange(std::uint32_t begin, std::uint32_t end) {
    const std::uint32_t limit = end < begin ? kProgramWordCount : std::min(end, kProgramWordCount);
    range_stopped = false;
    std::uint32_t offset = begin;
    while (offset < limit) offset = CompileInstr(offset);
    return offset;
}

void GLSLGenerator::Generate(const Subroutine& subroutine) {
    shader.AddLine("bool {}() {{", subroutine.GetName());
    ++shader.indent_level;
    if (subroutine.jump_labels.empty()) {
        CompileRange(subroutine.entry_offset, subroutine.return_offset);
        if (!range_stopped) shader.AddLine("return false;");
    } else {
        std::set<std::uint32_t> labels = subroutine.jump_labels;
        labels.insert(subroutine.entry_offset);
        shader.AddLine("uint jmp_to = {}u;", subroutine.entry_offset);
        shader.AddLine("while (true) {{");
        ++shader.indent_level;
        shader.AddLine("switch (jmp_to) {{");
        // Labels added on the way lie beyond the current one, so the walk still reaches them.
        for (auto label = labels.begin(); label != labels.end(); ++label) {
            shader.AddLine("case {}u: {{", *label);
            ++shader.indent_level;
            const auto next = std::next(label);
            const std::uint32_t next_label = next == labels.end() ? subroutine.return_offset : *next;
            const std::uint32_t stop = CompileRange(*label, next_label);
            if (!range_stopped && stop > next_label) {
                // An if or loop carried the code past the next label: continue where it stopped.
                shader.AddLine("{{ jmp_to = {}u; break; }}", stop);
                labels.insert(stop);
            }
            --shader.indent_level;
            shader.AddLine("}}");
        }
        shader.AddLine("default: return false;");
        shader.AddLine("}}");
        --shader.indent_level;
        shader.AddLine("}}");
        shader.AddLine("return false;");
    }
    --shader.indent_level;
    shader.AddLine("}}\n");
}

void GLSLGenerator::Generate() {
    if (sanitize_mul) {
        shader.AddLine("vec4 sanitize_mul(vec4 lhs, vec4 rhs) {{");
        ++shader.indent_level;
        shader.AddLine("vec4 product = lhs * rhs;");
        shader.AddLine("return mix(product, mix(mix(vec4(0.0), product, isnan(rhs)), product, isnan(lhs)), "
                       "isnan(product));");
        --shader.indent_level;
        shader.AddLine("}}\n");
    }

    shader.AddLine("vec4 get_offset_register(int base_index, int offset) {{");
    ++shader.indent_level;
    shader.AddLine("int fixed_offset = offset >= -128 && offset <= 127 ? offset : 0;");
    shader.AddLine("uint index = uint((base_index + fixed_offset) & 0x7F);");
    shader.AddLine("return index < 96u ? uniforms.f[index] : vec4(1.0);");
    --shader.indent_level;
    shader.AddLine("}}\n");

    // x and y are the address registers, z the loop counter.
    shader.AddLine("bvec2 conditional_code = bvec2(false);");
    shader.AddLine("ivec3 address_registers = ivec3(0);");
    for (int i = 0; i < 16; ++i) shader.AddLine("vec4 reg_tmp{} = vec4(0.0, 0.0, 0.0, 1.0);", i);
    shader.AddLine("");

    for (const Subroutine& subroutine : subroutines) shader.AddLine("bool {}();", subroutine.GetName());
    shader.AddLine("");

    shader.AddLine("bool exec_shader() {{");
    ++shader.indent_level;
    CallSubroutine(main_offset, kProgramWordCount);
    --shader.indent_level;
    shader.AddLine("}}\n");

    for (const Subroutine& subroutine : subroutines) Generate(subroutine);
}

std::string DecompileProgram(ProgramWords program_words, ProgramWords swizzle_words, std::uint32_t entry_point,
                             const RegisterNamer& input_namer, const RegisterNamer& output_namer,
                             bool sanitize_multiplication) {
    try {
        ControlFlowAnalyzer analyzer(program_words, entry_point);
        GLSLGenerator generator(analyzer.MoveSubroutines(), program_words, swizzle_words, entry_point, input_namer,
                                output_namer, sanitize_multiplication);
        generator.Generate();
        return generator.MoveShaderSource();
    } catch (const DecompileFail&) {
        return {};
    }
}

}  // namespace Pica::Shader::Generator::GLSL
