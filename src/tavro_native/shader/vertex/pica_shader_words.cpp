/*
 * Serves opcode lookups from a 64-entry table built at compile time, with one slot for each value
 * of the 6-bit opcode field, so a lookup has no failure path.
 */
#include "tavro_native/shader/vertex/pica_shader_words.h"

#include <array>

namespace nihstro {

namespace {

constexpr std::array<OpCode::Info, 64> MakeOpCodeTable() {
    using T = OpCode::Type;
    std::array<OpCode::Info, 64> table{};
    // The fill comes first because the lines below overwrite just the slots they name; gaps such
    // as 0x10 and 0x14 keep this entry.
    table.fill({T::Undefined, "UNK"});
    constexpr std::array<std::string_view, 16> kArithmetic = {
        "add", "dp3", "dp4", "dph", "dst", "exp", "log", "lit",
        "mul", "sge", "slt", "flr", "max", "min", "rcp", "rsq"};
    for (std::size_t i = 0; i < kArithmetic.size(); ++i) table[i] = {T::Arithmetic, kArithmetic[i]};
    table[0x12] = {T::Arithmetic, "mova"};
    table[0x13] = {T::Arithmetic, "mov"};
    table[0x18] = {T::ArithmeticInverted, "dphi"};
    table[0x19] = {T::ArithmeticInverted, "dsti"};
    table[0x1A] = {T::ArithmeticInverted, "sgei"};
    table[0x1B] = {T::ArithmeticInverted, "slti"};
    constexpr std::array<std::string_view, 14> kFlow = {
        "break", "nop", "end", "breakc", "call", "callc", "callu",
        "ifu", "ifc", "loop", "emit", "setemit", "jmpc", "jmpu"};
    for (std::size_t i = 0; i < kFlow.size(); ++i) table[0x20 + i] = {T::FlowControl, kFlow[i]};
    table[0x2E] = {T::Arithmetic, "cmp"};
    table[0x2F] = {T::Arithmetic, "cmp"};
    // The 5-bit destination of these forms starts at bit 24 and covers the low three opcode bits,
    // so eight slots share one entry.
    for (std::size_t i = 0x30; i < 0x38; ++i) table[i] = {T::MultiplyAddInverted, "madi"};
    for (std::size_t i = 0x38; i < 0x40; ++i) table[i] = {T::MultiplyAdd, "mad"};
    return table;
}

constexpr std::array<OpCode::Info, 64> kOpCodeTable = MakeOpCodeTable();

}  // namespace

// The mask bounds the index: 0x40 reads slot 0.
const OpCode::Info& OpCode::GetInfo(std::uint32_t opcode) { return kOpCodeTable[opcode & 0x3F]; }

}  // namespace nihstro
