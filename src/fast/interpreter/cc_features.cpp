/*
 * Unpacks a colour combiner word and an option word into the feature record that describes a
 * shader, and derives the vertex size from that record. Decoding runs in dependent steps: codes
 * and option bits first, then the textures and inputs those codes use, then the masks and blends
 * that need a used texture. The vertex float count must therefore be asked for after decoding. A
 * separate lookup gets a shader's path from the live interpreter.
 */
#include "fast/interpreter/cc_features.h"

#include <memory>

#include "fast/interpreter/gfx_functions.h"
#include "fast/interpreter/interpreter.h"

namespace {

// The colour and alpha codes of a texture count alike, and any other code leaves the record
// unchanged.
void MarkTexturesUsed(std::int32_t code, bool twoCycle, CCFeatures& out) {
    const bool texture0 = code == SHADER_TEXEL0 || code == SHADER_TEXEL0A;
    const bool texture1 = code == SHADER_TEXEL1 || code == SHADER_TEXEL1A;
    if (!texture0 && !texture1) return;
    // In two cycles either cycle may read either texture as its TEXEL0.
    if (twoCycle) {
        out.used_textures[0] = out.used_textures[1] = true;
    } else {
        out.used_textures[texture0 ? 0 : 1] = true;
    }
}

}  // namespace

void DecodeCompatibilityCombiner(std::uint64_t combinerWord, std::uint64_t optionWord, CCFeatures* out) {
    using namespace Fast::CombinerOption;

    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int channel = 0; channel < 2; ++channel) {
            for (int k = 0; k < 4; ++k) {
                // Each code takes 4 bits, each channel 16 and each cycle 32. Cycle 1, channel 0, k
                // = 2 gives 16 * 2 + 8 = 40, so bits 40 to 43.
                const int shift = 16 * (2 * cycle + channel) + 4 * k;
                out->c[cycle][channel][k] = static_cast<std::int32_t>((combinerWord >> shift) & 0xF);
            }
        }
    }

    out->opt_alpha = (optionWord & kAlpha) != 0;
    out->opt_fog = (optionWord & kFog) != 0;
    out->opt_texture_edge = (optionWord & kTextureEdge) != 0;
    out->opt_noise = (optionWord & kNoise) != 0;
    out->opt_2cyc = (optionWord & kTwoCycle) != 0;
    out->opt_alpha_threshold = (optionWord & kAlphaThreshold) != 0;
    out->opt_invisible = (optionWord & kInvisible) != 0;
    out->opt_grayscale = (optionWord & kGrayscale) != 0;
    out->opt_prim_depth = (optionWord & kPrimitiveDepth) != 0;
    out->clamp[0][0] = (optionWord & kTexture0ClampS) != 0;
    out->clamp[0][1] = (optionWord & kTexture0ClampT) != 0;
    out->clamp[1][0] = (optionWord & kTexture1ClampS) != 0;
    out->clamp[1][1] = (optionWord & kTexture1ClampT) != 0;

    // The loop below only raises or sets these, so values left from an earlier decode must be
    // cleared first. num_inputs ends as the highest input code, not as a count of distinct inputs.
    out->num_inputs = 0;
    out->used_textures[0] = out->used_textures[1] = false;
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int channel = 0; channel < 2; ++channel) {
            for (int k = 0; k < 4; ++k) {
                const std::int32_t code = out->c[cycle][channel][k];
                if (code >= SHADER_INPUT_1 && code <= SHADER_INPUT_7 && code > out->num_inputs) out->num_inputs = code;
                MarkTexturesUsed(code, out->opt_2cyc, *out);
            }
        }
    }

    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int channel = 0; channel < 2; ++channel) {
            const std::int32_t* code = out->c[cycle][channel];
            // With the codes read as (a - b) * c + d, a zero c leaves d, zero b and d leave a * c,
            // and equal b and d make a mix from b to a. The flags can overlap: zero b and d set
            // both do_multiply and do_mix.
            out->do_single[cycle][channel] = code[2] == SHADER_0;
            out->do_multiply[cycle][channel] = code[1] == SHADER_0 && code[3] == SHADER_0;
            out->do_mix[cycle][channel] = code[1] == code[3];
        }
    }
    // Compares the 16 bits of channel 0 with those of channel 1, for cycle 0 in the low half of
    // the word and cycle 1 in the high half.
    out->color_alpha_same[0] = (combinerWord & 0xFFFF) == ((combinerWord >> 16) & 0xFFFF);
    out->color_alpha_same[1] = ((combinerWord >> 32) & 0xFFFF) == ((combinerWord >> 48) & 0xFFFF);

    // A mask or blend bit counts only when the combiner reads that texture, so this must follow
    // the marking loop.
    out->used_masks[0] = (optionWord & kTexture0Mask) != 0 && out->used_textures[0];
    out->used_masks[1] = (optionWord & kTexture1Mask) != 0 && out->used_textures[1];
    out->used_blend[0] = (optionWord & kTexture0Blend) != 0 && out->used_textures[0];
    out->used_blend[1] = (optionWord & kTexture1Blend) != 0 && out->used_textures[1];

    // Going through 16 unsigned bits keeps the sign: 0xFFFF becomes -1.
    out->shader_id = static_cast<std::int16_t>(static_cast<std::uint16_t>((optionWord >> kShaderIdShift) & 0xFFFF));
    // Comes after the masks and blends, so a texture switched on here gains neither flag.
    if (out->shader_id == Fast::ShaderId::kTexture2MultAdd) out->used_textures[0] = out->used_textures[1] = true;
}

void gfx_cc_get_features(std::uint64_t combinerWord, std::uint64_t optionWord, CCFeatures* out) {
    DecodeCompatibilityCombiner(combinerWord, optionWord, out);
}

namespace Fast {

// Starts from 4 floats and adds what each feature needs. One texture clamped in S, fog, and
// num_inputs of 2 with alpha give 4 + 2 + 1 + 4 + 2 * 4 = 19.
std::uint32_t CCFeaturesVertexFloatCount(const CCFeatures& features) {
    std::uint32_t count = 4;
    for (int texture = 0; texture < 2; ++texture) {
        if (!features.used_textures[texture]) continue;
        count += 2;
        count += features.clamp[texture][0] ? 1 : 0;
        count += features.clamp[texture][1] ? 1 : 0;
    }
    if (features.shader_id == ShaderId::kTexture2MultAdd) count += 2;
    if (features.opt_fog) count += 4;
    if (features.opt_grayscale) count += 4;
    count += static_cast<std::uint32_t>(features.num_inputs) * (features.opt_alpha ? 4 : 3);
    if (features.shader_id == ShaderId::kShadow2d) count += 3;
    return count;
}

const char* gfx_get_shader(std::int16_t shaderId) {
    // Locking keeps the interpreter alive during the lookup; once it is gone, the result is null.
    const std::shared_ptr<Interpreter> interpreter = mInstance.lock();
    if (interpreter == nullptr) return nullptr;
    return interpreter->GetShaderPath(shaderId);
}

}  // namespace Fast
