/*
 * Decodes the six texture combiner stages from register words and evaluates them on the CPU.
 * Decoding checks the fields, keeps the packed words and records which textures are read;
 * evaluation and the material mask unpack those words again through the same small helpers, so a
 * change to a field's layout reaches all three. Evaluation carries two values from stage to stage,
 * the previous result and the combiner buffer, and the material mask follows the same flow with
 * texture bits in place of colours. Decode first: the other two functions return no error and do
 * not check the program.
 */
#include "tavro_native/shader/fragment/pica_tev_program.h"

#include <algorithm>
#include <cmath>

namespace Fast::Renderer3ds {
namespace {

constexpr std::uint32_t kCombinerBufferRegister = 0x0E0;

using Color = PicaTevInputs::Color;
using Rgb = std::array<float, 3>;

std::uint32_t Nibble(std::uint32_t word, unsigned shift) {
    return (word >> shift) & 15u;
}

// The sources word holds colour inputs A, B, C at bits 0, 4, 8 and alpha inputs at bits 16, 20,
// 24. With 0x0321 in the low half, A is 1, B is 2 and C is 3.
std::uint32_t ColorSource(std::uint32_t sources, unsigned input) {
    return Nibble(sources, 4 * input);
}

std::uint32_t AlphaSource(std::uint32_t sources, unsigned input) {
    return Nibble(sources, 16 + 4 * input);
}

// Stage 0 has no previous result: inputs A and B naming it read input C's source instead.
std::uint32_t Aliased(std::uint32_t source, std::uint32_t c_source, std::size_t stage, unsigned input) {
    // With A = 15, B = 15 and C = 3 in stage 0, all three read texture 0. If C is itself 15, the
    // source stays 15 and reads the zero-initialised previous colour.
    return stage == 0 && input < 2 && source == 15 ? c_source : source;
}

std::uint32_t ResolvedColorSource(std::uint32_t sources, std::size_t stage, unsigned input) {
    return Aliased(ColorSource(sources, input), ColorSource(sources, 2), stage, input);
}

std::uint32_t ResolvedAlphaSource(std::uint32_t sources, std::size_t stage, unsigned input) {
    return Aliased(AlphaSource(sources, input), AlphaSource(sources, 2), stage, input);
}

std::uint32_t ColorModifier(std::uint32_t operands, unsigned input) {
    return Nibble(operands, 4 * input);
}

std::uint32_t AlphaModifier(std::uint32_t operands, unsigned input) {
    return (operands >> (12 + 4 * input)) & 7u;
}

std::uint32_t ColorOperation(std::uint32_t operations) {
    return operations & 15u;
}

std::uint32_t AlphaOperation(std::uint32_t operations) {
    return (operations >> 16) & 15u;
}

bool IsUnsupportedSource(std::uint32_t source) {
    return source >= 7 && source <= 12;
}

bool IsUnsupportedColorModifier(std::uint32_t modifier) {
    return modifier == 6 || modifier == 7 || modifier == 10 || modifier == 11 || modifier == 14 || modifier == 15;
}

bool IsUnsupportedAlphaOperation(std::uint32_t operation) {
    return operation == 6 || operation == 7 || operation > 9;
}

// Which of inputs A, B, C an operation reads.
bool ReadsB(std::uint32_t operation) {
    return operation != 0;
}

bool ReadsC(std::uint32_t operation) {
    return operation == 4 || operation == 8 || operation == 9;
}

std::uint32_t TextureBit(std::uint32_t source) {
    return source >= 3 && source <= 6 ? 1u << (source - 3) : 0u;
}

// Clamps, then rounds to the nearest of 256 levels: 0.5 gives floor(128.0) / 255, which is
// 128/255. A negative difference therefore becomes 0 before any scale is applied.
float Round8(float value) {
    return std::floor(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f) / 255.0f;
}

float ScaleFactor(std::uint32_t field) {
    return field == 1 ? 2.0f : field == 2 ? 4.0f : 1.0f;
}

struct StageState {
    Color previous{};
    Color combiner_buffer{};
};

Color Source(const PicaTevInputs& inputs, std::uint32_t source, std::size_t stage, const StageState& state) {
    switch (source) {
        case 0: return inputs.primary;
        case 1: return inputs.primary_fragment;
        case 2: return inputs.secondary_fragment;
        case 3:
        case 4:
        case 5:
        case 6: return inputs.textures[source - 3];
        case 13: return state.combiner_buffer;
        case 14: return inputs.constants[stage];
        case 15: return state.previous;
        default: return {};
    }
}

Rgb ColorOperand(const Color& value, std::uint32_t modifier) {
    Rgb channel;
    // Bits 1 to 3 select the channel and bit 0 inverts it, so modifier 5 selects red (5 & 14 = 4)
    // and yields 1 - red in all three channels. The default covers plain RGB.
    switch (modifier & 14u) {
        case 2: channel = {value[3], value[3], value[3]}; break;
        case 4: channel = {value[0], value[0], value[0]}; break;
        case 8: channel = {value[1], value[1], value[1]}; break;
        case 12: channel = {value[2], value[2], value[2]}; break;
        default: channel = {value[0], value[1], value[2]}; break;
    }
    if ((modifier & 1u) != 0) {
        for (float& c : channel) c = 1.0f - c;
    }
    return channel;
}

float AlphaOperand(const Color& value, std::uint32_t modifier) {
    // Indexed by modifier bits 1 and 2: alpha, red, green, blue. Modifier 5 gives index 2, so 1 -
    // green. All eight values are defined, which is why decoding has no check for alpha modifiers.
    static constexpr std::array<std::size_t, 4> kChannel = {3, 0, 1, 2};
    const float channel = value[kChannel[(modifier >> 1) & 3u]];
    return (modifier & 1u) != 0 ? 1.0f - channel : channel;
}

float Operation(std::uint32_t operation, float a, float b, float c) {
    switch (operation) {
        case 0: return a;
        case 1: return a * b;
        case 2: return a + b;
        case 3: return a + b - 0.5f;
        case 4: return a * c + b * (1.0f - c);
        case 5: return a - b;
        // The GLSL form uses fma too, so both round the same way.
        case 8: return std::fma(a, b, c);
        // The sum is capped before the multiply: 0.75, 0.75 and 0.5 give 0.5, not 0.75.
        case 9: return std::min(a + b, 1.0f) * c;
        default: return 0.0f;
    }
}

Rgb ColorResult(std::uint32_t operation, const Rgb& a, const Rgb& b, const Rgb& c) {
    Rgb result;
    // Inputs are centred on 0.5, so a colour of 0.5 throughout gives 0, while two white inputs
    // give 4 * 0.75 = 3, clamped to 1. All three channels get the same value, so the evaluator can
    // take the alpha of operation 7 from channel 0.
    if (operation == 6 || operation == 7) {
        const float dot = (a[0] - 0.5f) * (b[0] - 0.5f) + (a[1] - 0.5f) * (b[1] - 0.5f) + (a[2] - 0.5f) * (b[2] - 0.5f);
        result.fill(Round8(4.0f * dot));
        return result;
    }
    for (std::size_t k = 0; k < 3; ++k) result[k] = Round8(Operation(operation, a[k], b[k], c[k]));
    return result;
}

}  // namespace

int DecodePicaTevProgram(std::span<const std::uint32_t> registers, PicaTevProgram& program) {
    program = {};
    // The highest word read is 0x0F8 + 4 = 252, so 253 words are enough for all the indexing
    // below.
    if (registers.size() < kPicaTevRegisterWordsNeeded) return 1;
    PicaTevProgram decoded;
    std::uint32_t texture_mask = 0;
    for (std::size_t stage = 0; stage < kPicaTevStageBases.size(); ++stage) {
        const std::uint32_t base = kPicaTevStageBases[stage];
        const std::uint32_t sources = registers[base];
        const std::uint32_t operands = registers[base + 1];
        const std::uint32_t operations = registers[base + 2];
        // The word at base + 3 is not kept; source 14 reads the stage's colour from
        // PicaTevInputs::constants instead.
        decoded.stages[stage] = {sources, operands, operations, registers[base + 4]};
        // All three inputs are checked, even those the operation ignores. Stages are checked in
        // order, so a bad operation in stage 0 is reported before a bad source in stage 1.
        for (unsigned input = 0; input < 3; ++input) {
            if (IsUnsupportedSource(ColorSource(sources, input)) || IsUnsupportedSource(AlphaSource(sources, input))) {
                return 2;
            }
            if (IsUnsupportedColorModifier(ColorModifier(operands, input))) return 3;
        }
        const std::uint32_t color_operation = ColorOperation(operations);
        const std::uint32_t alpha_operation = AlphaOperation(operations);
        if (color_operation > 9) return 4;
        // Colour operation 7 also supplies alpha, so the alpha operation is neither checked nor
        // counted towards the texture mask.
        if (color_operation != 7 && IsUnsupportedAlphaOperation(alpha_operation)) return 5;

        // Uses the resolved source, so a stage 0 input that takes over C's texture marks that
        // texture even when the operation does not read C.
        texture_mask |= TextureBit(ResolvedColorSource(sources, stage, 0));
        if (ReadsB(color_operation)) texture_mask |= TextureBit(ResolvedColorSource(sources, stage, 1));
        if (ReadsC(color_operation)) texture_mask |= TextureBit(ResolvedColorSource(sources, stage, 2));
        if (color_operation != 7) {
            texture_mask |= TextureBit(ResolvedAlphaSource(sources, stage, 0));
            if (ReadsB(alpha_operation)) texture_mask |= TextureBit(ResolvedAlphaSource(sources, stage, 1));
            if (ReadsC(alpha_operation)) texture_mask |= TextureBit(ResolvedAlphaSource(sources, stage, 2));
        }
    }
    decoded.control = {registers[kCombinerBufferRegister] & 0xFF00u, texture_mask, 0u, 0u};
    // Assigned only after every stage has passed, so an early return leaves the caller's program
    // zeroed and never half filled.
    program = decoded;
    return 0;
}

std::array<float, 4> EvaluatePicaTevProgram(const PicaTevProgram& program, const PicaTevInputs& inputs) {
    StageState state;
    // Stage 0 reads the zeroed buffer in the state, stage 1 reads this initial colour, and a write
    // by stage 0 is first read by stage 2.
    Color next_buffer = inputs.buffer_color;
    for (std::size_t stage = 0; stage < program.stages.size(); ++stage) {
        const auto& [sources, operands, operations, scales] = program.stages[stage];
        std::array<Rgb, 3> color_inputs;
        std::array<float, 3> alpha_inputs;
        for (unsigned input = 0; input < 3; ++input) {
            // Colour and alpha operands are both fetched before the previous result is overwritten
            // below, so source 15 means the preceding stage for either.
            color_inputs[input] = ColorOperand(Source(inputs, ResolvedColorSource(sources, stage, input), stage, state),
                                               ColorModifier(operands, input));
            alpha_inputs[input] = AlphaOperand(Source(inputs, ResolvedAlphaSource(sources, stage, input), stage, state),
                                               AlphaModifier(operands, input));
        }
        const std::uint32_t color_operation = ColorOperation(operations);
        const std::uint32_t alpha_operation = AlphaOperation(operations);
        const Rgb color = ColorResult(color_operation, color_inputs[0], color_inputs[1], color_inputs[2]);
        // The dot products have no alpha form; they leave 0 as the unsupported operations do.
        const float alpha = color_operation == 7 ? color[0]
                            : alpha_operation == 6 || alpha_operation == 7
                                ? 0.0f
                                : Round8(Operation(alpha_operation, alpha_inputs[0], alpha_inputs[1], alpha_inputs[2]));

        // Scaling follows the 8-bit rounding and is clamped again: 128/255 doubled is 256/255,
        // which becomes 1. Field value 3 scales by 1.
        const float color_scale = ScaleFactor(scales & 3u);
        const float alpha_scale = ScaleFactor((scales >> 16) & 3u);
        for (std::size_t k = 0; k < 3; ++k) state.previous[k] = std::clamp(color[k] * color_scale, 0.0f, 1.0f);
        state.previous[3] = std::clamp(alpha * alpha_scale, 0.0f, 1.0f);

        // A buffer write becomes visible two stages later.
        state.combiner_buffer = next_buffer;
        // Only stages 0 to 3 have write bits, colour in bits 8 to 11 and alpha in bits 12 to 15.
        // Without the limit, stage 4's colour test would hit 0x1000, the alpha bit of stage 0.
        if (stage < 4) {
            if ((program.control[0] & (0x100u << stage)) != 0) {
                std::copy_n(state.previous.begin(), 3, next_buffer.begin());
            }
            if ((program.control[0] & (0x1000u << stage)) != 0) next_buffer[3] = state.previous[3];
        }
    }
    return state.previous;
}

std::uint8_t PicaTevMaterialTextureMask(const PicaTevProgram& program) {
    // Inputs read by each colour operation; it must agree with ReadsB and ReadsC, so operation 0
    // has one and operations 4, 8 and 9 have three.
    static constexpr std::array<unsigned, 10> kColorInputCount = {1, 2, 2, 2, 3, 2, 2, 2, 3, 3};
    std::uint32_t result_bits = 0;
    std::uint32_t buffer_bits = 0;
    std::uint32_t pending_bits = 0;
    for (std::size_t stage = 0; stage < program.stages.size(); ++stage) {
        const auto& [sources, operands, operations, scales] = program.stages[stage];
        const std::uint32_t color_operation = ColorOperation(operations);
        const unsigned count = color_operation < kColorInputCount.size() ? kColorInputCount[color_operation] : 2;
        std::uint32_t stage_bits = 0;
        for (unsigned input = 0; input < count; ++input) {
            // Replicated channels carry no texture colour.
            if ((ColorModifier(operands, input) & 14u) != 0) continue;
            const std::uint32_t source = ResolvedColorSource(sources, stage, input);
            if (source == 15) {
                stage_bits |= result_bits;
            } else if (source == 13) {
                stage_bits |= buffer_bits;
            } else {
                stage_bits |= TextureBit(source);
            }
        }
        // Taken before this stage's write is noted, which repeats the evaluator's delay. If stage
        // 0 reads texture 1 and writes the buffer, stage 2 is the first whose source 13 carries
        // bit 1. Alpha writes are left out because only colour is followed.
        buffer_bits = pending_bits;
        if (stage < 4 && (program.control[0] & (0x100u << stage)) != 0) pending_bits = stage_bits;
        result_bits = stage_bits;
    }
    // Only stage 5's bits count: a texture read earlier drops out unless the previous result or
    // the buffer carries it this far.
    return static_cast<std::uint8_t>(result_bits);
}

}  // namespace Fast::Renderer3ds
