#pragma once

// Small pure matchers over a draw's vertex program: each tests one word (or a short run) against one
// fixed shape and returns what the shape names, or nothing. A word that does not fit never matches.

#include <cstdint>
#include <optional>

namespace TavroNativeGame {
struct TavroPicaDrawPacket;
}

namespace Fast::Renderer3ds {

using TavroNativeGame::TavroPicaDrawPacket;

inline constexpr std::uint8_t kPicaNoTemporary = 255;

struct ArithmeticInstructionView {
    std::uint32_t opcode = 0;  // both compare opcodes read as 0x2E
    std::uint32_t word = 0;
    std::uint32_t descriptor = 0;
    std::uint32_t destination = 0;  // raw 5-bit register
    std::uint32_t source1 = 0;      // raw register numbers
    std::uint32_t source2 = 0;
    bool has_second_source = false;
    std::uint8_t address_register_index = 0;
};

enum class PicaDotOpcode : std::uint32_t { Dp3 = 0x01, Dp4 = 0x02 };

struct DotMatrixChain {
    std::uint64_t start = 0;
    std::uint8_t base = 0;  // float-uniform class index of row 0
    std::uint8_t address_register_index = 0;
    std::uint32_t destination = 0;  // raw
    std::uint32_t source = 0;       // raw; the operand that is not a float uniform
};

struct CoordinateFeed {
    std::uint8_t temporary = 0;
    std::uint8_t component = 0;
};

struct MatrixFeed {
    std::uint8_t uniform = 0;
    std::uint8_t temporary = 0;
};

struct UniformBroadcastMove {
    std::uint8_t temporary = 0;
    std::uint8_t uniform = 0;
    std::uint8_t selector = 0;
};

struct EqualUniformComparison {
    std::uint8_t uniform = 0;
    std::uint8_t selector_x = 0;
    std::uint8_t selector_y = 0;
};

struct CoordinateSourceRoute {
    std::uint8_t input = 0;
    std::uint8_t scale_uniform = 0;
    std::uint8_t scale_selector = 0;
    std::uint8_t boolean_uniform = 0;
    std::uint8_t zw_uniform = 0;
    std::uint8_t zw_selector = 0;
};

struct UniformBranch {
    std::uint64_t offset = 0;
    std::uint64_t then_begin = 0;
    std::uint64_t then_end = 0;
    std::uint64_t else_end = 0;
    std::uint8_t boolean_uniform = 0;
};

struct InputMultiplyFeed {
    std::uint8_t input = 0;
    std::uint8_t selector = 0;
    std::uint8_t components = 0;  // x 1, y 2, z 4, w 8
};

struct ScalarUniform {
    std::uint8_t uniform = 0;
    std::uint8_t selector = 0;
};

// Class index of a raw register: inputs and outputs as they are, temporaries and uniforms from 0.
std::uint8_t RegisterClassIndex(std::uint32_t raw);

std::optional<ArithmeticInstructionView> DecodeArithmeticInstruction(const TavroPicaDrawPacket& packet,
                                                                     std::uint64_t offset);
std::uint8_t SourceComponent(const ArithmeticInstructionView& view, unsigned source, unsigned component);

std::optional<DotMatrixChain> DecodeDotMatrixChain(const TavroPicaDrawPacket& packet, std::uint64_t start,
                                                   PicaDotOpcode opcode, unsigned rows);

// The five chains the transform recogniser looks for, each unique in the program or absent.
std::optional<DotMatrixChain> FindConsistentViewRows(const TavroPicaDrawPacket& packet, const DotMatrixChain& clip);
std::optional<DotMatrixChain> FindConsistentModelRows(const TavroPicaDrawPacket& packet, const DotMatrixChain& view);
std::optional<DotMatrixChain> FindConsistentNormalRows(const TavroPicaDrawPacket& packet, const DotMatrixChain& model);
std::optional<DotMatrixChain> FindConsistentBoneRows(const TavroPicaDrawPacket& packet, const DotMatrixChain& model);
std::optional<DotMatrixChain> FindConsistentBoneNormalRows(const TavroPicaDrawPacket& packet,
                                                           const DotMatrixChain& model);

std::optional<MatrixFeed> DecodeMatrixFeed(const TavroPicaDrawPacket& packet, std::uint64_t offset,
                                           CoordinateFeed feed);
std::optional<UniformBroadcastMove> DecodeUniformBroadcastMove(const TavroPicaDrawPacket& packet, std::uint64_t offset,
                                                               unsigned component_a, unsigned component_b);
std::optional<EqualUniformComparison> DecodeEqualUniformComparison(const TavroPicaDrawPacket& packet,
                                                                   std::uint64_t offset, std::uint8_t temporary);
bool IsConditionalBranch(const TavroPicaDrawPacket& packet, std::uint64_t offset, bool x_reference, bool y_reference);
// The boolean of the innermost "ifu" in [first, position) whose body reaches beyond `position`.
std::optional<std::uint8_t> FindEnclosingBooleanUniform(const TavroPicaDrawPacket& packet, std::uint64_t position,
                                                        std::uint64_t first);
std::optional<CoordinateSourceRoute> DecodeCoordinateSourceRoute(const TavroPicaDrawPacket& packet, std::uint64_t first,
                                                                 std::uint64_t end, std::uint8_t temporary);
std::optional<std::uint8_t> DecodeMovaTemporary(const TavroPicaDrawPacket& packet, std::uint64_t offset);
std::optional<InputMultiplyFeed> DecodeInputMultiplyFeed(const TavroPicaDrawPacket& packet, std::uint64_t offset,
                                                         std::uint8_t temporary);
std::optional<UniformBranch> DecodeUniformBranch(const TavroPicaDrawPacket& packet, std::uint64_t offset);
std::optional<ScalarUniform> DecodeInputScale(const ArithmeticInstructionView& view, std::uint8_t input);
std::optional<ScalarUniform> DecodeScalarUniform(const ArithmeticInstructionView& view, unsigned source);

}  // namespace Fast::Renderer3ds
