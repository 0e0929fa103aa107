/*
 * Holds the GLSL text that evaluates a six-stage texture combiner. pica_evaluate_tev rounds the
 * primary colour to byte steps and hands over to pica_evaluate_tev_resolved, which a caller may
 * use directly if that colour is already rounded. Each stage fetches three operands through
 * pica_tev_input, applies one colour and one alpha operation, then clamps, rounds and scales; the
 * result becomes "previous" for the next stage. The combiner buffer lags by one step, because
 * combiner_buffer takes next_buffer before the current stage updates it: stage 0 reads zero, stage
 * 1 reads buffer_color, and stage 2 is the first to see what stage 0 stored.
 */
#include "tavro_native/shader/fragment/pica_tev_program.h"

namespace Fast::Renderer3ds {
namespace {

// The operations and the rounding are precise: contracted or reordered arithmetic would settle the ties
// of add-signed differently from the CPU evaluator. The operand slots are filled by three calls with
// fixed indices: a dynamically indexed local array would be spilled to scratch memory by many drivers.
constexpr std::string_view kPicaTevProgramGlsl =
    R"(struct PicaTevProgram {
    uvec4 stages[6];
    uvec4 control;
};

struct PicaTevInputs {
    vec4 primary;
    vec4 primary_fragment;
    vec4 secondary_fragment;
    vec4 textures[4];
    vec4 constants[6];
    vec4 buffer_color;
};

float pica_tev_round(float v) {
    precise float scaled = v * 255.0 + 0.5;
    return floor(scaled) / 255.0;
}

vec3 pica_tev_round(vec3 v) {
    precise vec3 scaled = v * 255.0 + 0.5;
    return floor(scaled) / 255.0;
}

vec4 pica_tev_round(vec4 v) {
    precise vec4 scaled = v * 255.0 + 0.5;
    return floor(scaled) / 255.0;
}

vec4 pica_tev_source(PicaTevInputs inputs, uint source, uint stage, vec4 combiner_buffer, vec4 previous) {
    switch (source) {
    case 0u: return inputs.primary;
    case 1u: return inputs.primary_fragment;
    case 2u: return inputs.secondary_fragment;
    case 3u: return inputs.textures[0];
    case 4u: return inputs.textures[1];
    case 5u: return inputs.textures[2];
    case 6u: return inputs.textures[3];
    case 13u: return combiner_buffer;
    case 14u: return inputs.constants[stage];
    case 15u: return previous;
    default: return vec4(0.0);
    }
}

vec3 pica_tev_color_operand(vec4 value, uint modifier) {
    vec3 channel;
    switch (modifier & 14u) {
    case 2u: channel = value.aaa; break;
    case 4u: channel = value.rrr; break;
    case 8u: channel = value.ggg; break;
    case 12u: channel = value.bbb; break;
    default: channel = value.rgb; break;
    }
    return (modifier & 1u) != 0u ? vec3(1.0) - channel : channel;
}

float pica_tev_alpha_operand(vec4 value, uint modifier) {
    float channel;
    switch ((modifier >> 1u) & 3u) {
    case 0u: channel = value.a; break;
    case 1u: channel = value.r; break;
    case 2u: channel = value.g; break;
    default: channel = value.b; break;
    }
    return (modifier & 1u) != 0u ? 1.0 - channel : channel;
}

vec3 pica_tev_operation(uint operation, vec3 a, vec3 b, vec3 c) {
    precise vec3 result;
    switch (operation) {
    case 0u: result = a; break;
    case 1u: result = a * b; break;
    case 2u: result = a + b; break;
    case 3u: result = a + b - vec3(0.5); break;
    case 4u: result = mix(b, a, c); break;
    case 5u: result = a - b; break;
    case 6u:
    case 7u: result = vec3(dot(a - vec3(0.5), b - vec3(0.5)) * 4.0); break;
    case 8u: result = fma(a, b, c); break;
    case 9u: result = min(a + b, vec3(1.0)) * c; break;
    default: result = vec3(0.0); break;
    }
    return result;
}

void pica_tev_input(PicaTevInputs inputs, uint sources, uint operands, uint stage, uint slot, vec4 combiner_buffer,
                    vec4 previous, out vec3 color, out float alpha) {
    uint color_source = (sources >> (4u * slot)) & 15u;
    uint alpha_source = (sources >> (16u + 4u * slot)) & 15u;
    if (stage == 0u && slot < 2u) {
        if (color_source == 15u) color_source = (sources >> 8u) & 15u;
        if (alpha_source == 15u) alpha_source = (sources >> 24u) & 15u;
    }
    color = pica_tev_color_operand(pica_tev_source(inputs, color_source, stage, combiner_buffer, previous),
                                   (operands >> (4u * slot)) & 15u);
    alpha = pica_tev_alpha_operand(pica_tev_source(inputs, alpha_source, stage, combiner_buffer, previous),
                                   (operands >> (12u + 4u * slot)) & 7u);
}

float pica_tev_scale(uint field) {
    return field == 3u ? 1.0 : float(1u << field);
}

vec4 pica_evaluate_tev_resolved(PicaTevProgram program, PicaTevInputs inputs) {
    vec4 previous = vec4(0.0);
    vec4 combiner_buffer = vec4(0.0);
    vec4 next_buffer = inputs.buffer_color;
    for (uint stage = 0u; stage < 6u; ++stage) {
        uvec4 words = program.stages[stage];
        vec3 color_a, color_b, color_c;
        float alpha_a, alpha_b, alpha_c;
        pica_tev_input(inputs, words.x, words.y, stage, 0u, combiner_buffer, previous, color_a, alpha_a);
        pica_tev_input(inputs, words.x, words.y, stage, 1u, combiner_buffer, previous, color_b, alpha_b);
        pica_tev_input(inputs, words.x, words.y, stage, 2u, combiner_buffer, previous, color_c, alpha_c);
        uint color_operation = words.z & 15u;
        uint alpha_operation = (words.z >> 16u) & 15u;
        vec3 color = pica_tev_round(clamp(pica_tev_operation(color_operation, color_a, color_b, color_c), 0.0, 1.0));
        float alpha = color.r;
        if (color_operation != 7u) {
            alpha = alpha_operation == 6u || alpha_operation == 7u ? 0.0
                  : pica_tev_round(clamp(pica_tev_operation(alpha_operation, vec3(alpha_a), vec3(alpha_b),
                                                            vec3(alpha_c)).x, 0.0, 1.0));
        }
        previous = clamp(vec4(color * pica_tev_scale(words.w & 3u), alpha * pica_tev_scale((words.w >> 16u) & 3u)),
                         0.0, 1.0);
        combiner_buffer = next_buffer;
        if (stage < 4u) {
            if ((program.control.x & (256u << stage)) != 0u) next_buffer.rgb = previous.rgb;
            if ((program.control.x & (4096u << stage)) != 0u) next_buffer.a = previous.a;
        }
    }
    return previous;
}

vec4 pica_evaluate_tev(PicaTevProgram program, PicaTevInputs inputs) {
    inputs.primary = pica_tev_round(inputs.primary);
    return pica_evaluate_tev_resolved(program, inputs);
}
)";

}  // namespace

// The stage words are unpacked by shifts that the packing side has to match. In words.x, colour
// sources take four bits each from bit 0 and alpha sources from bit 16; in words.y, colour
// modifiers take four bits from bit 0 and alpha modifiers three bits at 12, 16 and 20. Stage 0 has
// no predecessor, so source 15 in slots 0 and 1 is replaced by the source of slot 2; if that is 15
// too, the operand reads the zero "previous". Colour operation 7 copies red into alpha and ignores
// the alpha operation, while alpha operations 6 and 7 alone give 0.
std::string_view PicaTevProgramGlsl() {
    // The view points at a string literal, so it stays valid for the whole run. Scaling follows
    // rounding and is not rounded again: the factors are 1, 2 and 4 (field 3 means 1, not 8), so a
    // result remains a multiple of 1/255. For example 0.5 rounds to 128/255, and a factor of 2
    // gives 256/255, which the clamp brings to 1.0. Stages 4 and 5 cannot write the buffer, since
    // no later stage could read it.
    return kPicaTevProgramGlsl;
}

}  // namespace Fast::Renderer3ds
