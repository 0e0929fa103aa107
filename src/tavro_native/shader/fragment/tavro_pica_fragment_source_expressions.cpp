/*
 * Turns combiner selectors, texture units and alpha-test functions into the GLSL the fragment
 * generator inserts, and finds words for what can't be turned. The expression functions return
 * usable text even on failure and report the problem by clearing a flag, so one flag can collect
 * the outcome of many calls. The support checks restate the same limits for
 * DescribeUnsupportedTev, which scans the registers again once a caller has failed.
 */
#include "tavro_native/shader/fragment/tavro_pica_fragment_source_expressions.h"

#include <fmt/format.h>

#include <array>

#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"
#include "tavro_native/shader/fragment/pica_tev_program.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kTexture0Source = 3;

// The unit and the coordinate set are separate because unit 2 may read set 1. The vertical
// coordinate is mirrored, so 0.25 samples at 0.75.
std::string FlippedSample(std::uint32_t unit, std::uint32_t coordinate_set) {
    return fmt::format("pica_sample_texture{0}(vec2(pica_texcoord{1}.x, 1.0 - pica_texcoord{1}.y))", unit,
                       coordinate_set);
}

// Has to accept exactly what SourceExpression and TextureSampleExpression accept; otherwise the
// scan would blame a valid input or miss the bad one. A disabled texture 0 passes whatever its
// type, because it reads as zero.
bool SourceSupported(std::uint32_t source, const TavroPicaDecodedDrawState& decoded_state) {
    switch (source) {
    case 0: case 1: case 2: case 4: case 5: case 6: case 13: case 14: case 15:
        return true;
    case kTexture0Source: {
        const auto& unit = decoded_state.textures[0];
        return !unit.enabled || unit.type == 0 || unit.type == 2 || unit.type == 3 || unit.type == 5;
    }
    default:
        return false;
    }
}

bool ColorModifierSupported(std::uint32_t modifier) {
    return modifier <= 5 || modifier == 8 || modifier == 9 || modifier == 12 || modifier == 13;
}

// Narrower than the colour check: 6 and 7 are valid colour operations but not alpha ones.
bool AlphaOperationSupported(std::uint32_t operation) { return operation <= 5 || operation == 8 || operation == 9; }

}  // namespace

// Never sets the flag back to true, so the caller starts it as true and may share it across
// inputs.
std::string SourceExpression(std::uint32_t selector, std::uint32_t stage, const TavroPicaDecodedDrawState& decoded_state,
                             bool proctex_enabled, bool& ok) {
    switch (selector) {
    case 0: return "rounded_primary_color";
    case 1: return "primary_fragment_color";
    case 2: return "secondary_fragment_color";
    case 3: case 4: case 5: return TextureSampleExpression(selector - 3, decoded_state, ok);
    case 6: return proctex_enabled ? "pica_sample_proctex()" : "vec4(0.0)";
    // This and combiner_output are variables that the stage text reassigns, so the same expression
    // gives a different value in each stage.
    case 13: return "combiner_buffer";
    case 14: return fmt::format("fragment_uniforms.tev_constants[{}]", stage);
    case 15: return "combiner_output";
    default:
        ok = false;
        return "vec4(0.0)";
    }
}

std::string TextureSampleExpression(std::uint32_t unit, const TavroPicaDecodedDrawState& decoded_state, bool& ok) {
    // Checked before the unit is used as an index into the textures.
    if (unit > 2) {
        ok = false;
        return "vec4(0.0)";
    }
    const auto& texture = decoded_state.textures[unit];
    // Tested before the type, so a disabled unit with an unsupported type is no error.
    if (!texture.enabled) return "vec4(0.0)";
    if (unit == 1) return FlippedSample(1, 1);
    if (unit == 2) return FlippedSample(2, decoded_state.texture2_uses_texture1_coordinates ? 1 : 2);
    switch (texture.type) {
    case 0: return FlippedSample(0, 0);
    case 2: return "pica_sample_shadow2d(pica_texcoord0, pica_texcoord0_w)";
    // The division by the third component gives (w - y) / w, which is 1 - y / w, the same
    // mirroring as FlippedSample: y 1 and w 4 sample at 0.75. It reads the sampler directly,
    // without the LOD bias of the sampling function.
    case 3: return "textureProj(pica_texture0, vec3(pica_texcoord0.x, pica_texcoord0_w - pica_texcoord0.y, pica_texcoord0_w))";
    case 5: return "vec4(0.0)";
    default:
        ok = false;
        return "vec4(0.0)";
    }
}

// Each entry is the negation of a pass rule: function 0 drops every fragment, 1 drops none, and 4
// keeps alpha below the reference. The mask keeps the index inside the table.
const char* AlphaDiscardCondition(std::uint32_t function) {
    static constexpr std::array<const char*, 8> kConditions = {
        "true",
        "false",
        "alpha_byte != fragment_uniforms.alpha_reference",
        "alpha_byte == fragment_uniforms.alpha_reference",
        "alpha_byte >= fragment_uniforms.alpha_reference",
        "alpha_byte > fragment_uniforms.alpha_reference",
        "alpha_byte <= fragment_uniforms.alpha_reference",
        "alpha_byte < fragment_uniforms.alpha_reference",
    };
    return kConditions[function & 7u];
}

std::string DescribeUnsupportedTev(const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& decoded_state) {
    const auto& r = packet.registers;
    for (std::uint32_t stage = 0; stage < Fast::Renderer3ds::kPicaTevStageBases.size(); ++stage) {
        const std::uint32_t base = Fast::Renderer3ds::kPicaTevStageBases[stage];
        const std::uint32_t sources = r[base];
        const std::uint32_t operands = r[base + 1];
        const std::uint32_t operations = r[base + 2];
        for (std::uint32_t input = 0; input < 3; ++input) {
            // Colour comes before alpha for each input, and both before that input's colour
            // modifier. A stage word of 7 reports "PICA TEV stage 0 color input 0 source 0x7" when
            // found in the first stage.
            for (const bool alpha : {false, true}) {
                const std::uint32_t source = (sources >> ((alpha ? 16 : 0) + 4 * input)) & 0xFu;
                if (SourceSupported(source, decoded_state)) continue;
                std::string message = fmt::format("PICA TEV stage {} {} input {} source 0x{:X}", stage,
                                                  alpha ? "alpha" : "color", input, source);
                if (source == kTexture0Source) {
                    message += fmt::format(" uses unsupported texture0 type {}", decoded_state.textures[0].type);
                }
                return message;
            }
            const std::uint32_t modifier = (operands >> (4 * input)) & 0xFu;
            if (!ColorModifierSupported(modifier)) {
                return fmt::format("PICA TEV stage {} color input {} modifier 0x{:X}", stage, input, modifier);
            }
        }
        const std::uint32_t color_operation = operations & 0xFu;
        if (color_operation > 9) return fmt::format("PICA TEV stage {} color operation 0x{:X}", stage, color_operation);
        const std::uint32_t alpha_operation = (operations >> 16) & 0xFu;
        // Colour operation 7 also provides alpha, so its alpha operation field is ignored, as it
        // is when the text is built.
        if (color_operation != 7 && !AlphaOperationSupported(alpha_operation)) {
            return fmt::format("PICA TEV stage {} alpha operation 0x{:X}", stage, alpha_operation);
        }
    }
    // Reached when the scan finds nothing to name although the caller failed.
    return "PICA TEV stage uses an unsupported source or operation";
}

}  // namespace TavroNativeGame
