/*
 * Works out from a draw's registers and decoded state which fragment features it uses and which of
 * those cannot be handled. Texture use is gathered from both fragment lighting and the combiner
 * stages, and the result then decides whether a texture's type or the procedural texture setup
 * matters at all. Problems are collected as bits in one mask instead of stopping at the first. A
 * separate matcher recognises combiner setups whose colour is just primary colour times texture 0
 * with scales; its answer is stored beside the mask and does not affect it.
 */
#include "tavro_native/pica/decode/tavro_pica_fragment_features.h"

#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/shader_state/pica_fragment_lighting_state.h"
#include "tavro_native/pica/shader_state/tavro_pica_fragment_lighting.h"
#include "tavro_native/pica/shader_state/tavro_pica_proctex_config.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace {

constexpr std::uint32_t FeatureBits(std::uint32_t value, unsigned first, unsigned count) {
    return (value >> first) & ((1u << count) - 1u);
}

// The colour sources at bits 0, 4 and 8 and the alpha sources at bits 16, 20 and 24.
constexpr std::array<unsigned, 6> kSourceShifts{0, 4, 8, 16, 20, 24};

constexpr std::uint32_t kSourcePrimaryColor = 0;
constexpr std::uint32_t kSourceTexture0 = 3;
constexpr std::uint32_t kSourcePrevious = 15;
constexpr std::uint32_t kOperationReplace = 0;
constexpr std::uint32_t kOperationModulate = 1;

// Of the four-bit codes, 7 to 12 are refused.
bool SourceSupported(std::uint32_t source) {
    return source <= 6 || source >= 13;
}

bool ColorOperandSupported(std::uint32_t operand) {
    switch (operand) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 8: case 9: case 12: case 13:
            return true;
        default:
            return false;
    }
}

// Checks a stage's fields whether or not its operation reads them, so a bad code in an unused
// third source still makes the stage unsupported.
bool StageSupported(const std::array<std::uint32_t, TavroNativeGame::kTavroPicaRegisterCount>& r,
                    std::uint32_t base) {
    for (const unsigned shift : kSourceShifts) {
        if (!SourceSupported(FeatureBits(r[base], shift, 4))) {
            return false;
        }
    }
    for (unsigned operand = 0; operand < 3; ++operand) {
        if (!ColorOperandSupported(FeatureBits(r[base + 1], 4 * operand, 4))) {
            return false;
        }
    }
    const std::uint32_t color_operation = FeatureBits(r[base + 2], 0, 4);
    const std::uint32_t alpha_operation = FeatureBits(r[base + 2], 16, 4);
    if (color_operation >= 10) {
        return false;
    }
    // Alpha operations 6, 7 and 10 to 15 are refused, except under colour operation 7, which lets
    // any alpha operation through.
    return alpha_operation <= 5 || alpha_operation == 8 || alpha_operation == 9 || color_operation == 7;
}

}  // namespace

namespace Fast::Renderer3ds {

// Returns the stages' two-bit scale codes packed with stage n at bit 2n, or nothing when the
// colour path is not the simple product. Code 1 in stages 0 and 2 gives 1 | (1 << 4) = 17. A
// result of 0 is a valid match with scale code 0 throughout, so callers must test for presence,
// not for a nonzero value. Alpha settings are not examined.
std::optional<std::uint32_t> DecodePicaSurfaceColorResponse(std::span<const std::uint32_t> registers) {
    // The last register read is stage 5's scale at 0xFC.
    if (registers.size() < 253) {
        return std::nullopt;
    }
    const auto& r = registers;
    std::uint32_t scales = FeatureBits(r[0xC4], 0, 2);
    // Stage 0 must multiply its first two sources with operand code 0 on both; scale code 3 is
    // refused here and in the later stages.
    if (scales == 3 || FeatureBits(r[0xC1], 0, 8) != 0 || FeatureBits(r[0xC2], 0, 4) != kOperationModulate) {
        return std::nullopt;
    }
    const std::uint32_t source0 = FeatureBits(r[0xC0], 0, 4);
    const std::uint32_t source1 = FeatureBits(r[0xC0], 4, 4);
    // A product does not depend on order, so either arrangement of the two sources matches.
    const bool primary_times_texture = (source0 == kSourcePrimaryColor && source1 == kSourceTexture0) ||
                                       (source0 == kSourceTexture0 && source1 == kSourcePrimaryColor);
    if (!primary_times_texture) {
        return std::nullopt;
    }
    for (unsigned stage = 1; stage < TavroNativeGame::kTevStageBases.size(); ++stage) {
        const std::uint32_t base = TavroNativeGame::kTevStageBases[stage];
        const std::uint32_t scale = FeatureBits(r[base + 4], 0, 2);
        // A later stage may only hand on the previous result, apart from scaling it. Replace reads
        // the first source alone, so the other sources and operands are not compared.
        if (scale == 3 || FeatureBits(r[base + 2], 0, 4) != kOperationReplace || FeatureBits(r[base], 0, 4) != kSourcePrevious ||
            FeatureBits(r[base + 1], 0, 4) != 0) {
            return std::nullopt;
        }
        scales |= scale << (2 * stage);
    }
    return scales;
}

}  // namespace Fast::Renderer3ds

namespace TavroNativeGame {

TavroPicaFragmentFeatureSet AnalyzeTavroPicaFragmentFeatures(const TavroPicaDrawPacket& packet,
                                                             const TavroPicaDecodedDrawState& state) {
    const auto& r = packet.registers;
    TavroPicaFragmentFeatureSet features;
    features.surface_color_response = Fast::Renderer3ds::DecodePicaSurfaceColorResponse(r);
    features.fragment_lighting = TavroPicaFragmentLightingEnabled(packet);
    features.fragment_lighting_layout = BuildTavroPicaFragmentLightingLayout(packet);

    features.procedural_texture_enabled = FeatureBits(r[0x80], 10, 1) != 0;
    features.fog_mode = static_cast<std::uint8_t>(FeatureBits(r[0xE0], 0, 3));
    features.fog = features.fog_mode == 5;
    // The flip bit is reported just for mode 5, so draws without fog do not differ by a leftover
    // bit.
    features.fog_z_flip = features.fog && FeatureBits(r[0xE0], 16, 1) != 0;
    features.gas = features.fog_mode == 7;

    const TavroPicaTextureState& texture0 = state.textures[0];
    features.texture0_type = texture0.type;
    for (unsigned unit = 0; unit < state.textures.size(); ++unit) {
        if (state.textures[unit].enabled) {
            features.enabled_texture_mask |= static_cast<std::uint8_t>(1u << unit);
        }
    }

    // Bits 0 to 2 are the texture units and bit 3 the procedural texture. This records what the
    // shader would read, independently of which units are enabled.
    std::uint8_t referenced = 0;
    // Lighting can read a texture for bump or shadow that no combiner stage names, so it has to be
    // counted separately.
    const Fast::Tavro::PicaFragmentLightingState lighting = Fast::Tavro::DecodePicaFragmentLighting(r);
    if (lighting.enabled) {
        // Selectors above 2 are left out: they name none of the three units, and 3 would set the
        // procedural texture's bit.
        if (lighting.bump_mode != 0 && lighting.bump_selector <= 2) {
            referenced |= static_cast<std::uint8_t>(1u << lighting.bump_selector);
        }
        if (lighting.shadow_enable) {
            referenced |= static_cast<std::uint8_t>(1u << lighting.shadow_selector);
        }
    }
    bool combiners_supported = true;
    for (const std::uint32_t base : kTevStageBases) {
        for (const unsigned shift : kSourceShifts) {
            const std::uint32_t source = FeatureBits(r[base], shift, 4);
            // Source codes 3 to 6 map to bits 0 to 3, so code 6 sets 0x08. Sources count even when
            // the stage's operation ignores them, which can mark more textures than are sampled,
            // not fewer.
            if (source >= 3 && source <= 6) {
                referenced |= static_cast<std::uint8_t>(1u << (source - 3));
            }
        }
        // After the first unsupported stage the check is skipped, but the loop goes on so that the
        // reference mask covers every stage.
        combiners_supported = combiners_supported && StageSupported(r, base);
    }
    features.referenced_texture_mask = referenced;
    features.procedural_texture_referenced = (referenced & 0x08) != 0;

    std::uint32_t unsupported = 0;
    if (features.fragment_lighting &&
        !TavroPicaFragmentLightingConfigurationSupported(packet, nullptr, TavroPicaShaderBuildPurpose::LiveDraw)) {
        unsupported |= kTavroPicaUnsupportedFragmentLighting;
    }
    // A bad procedural setup matters only if the texture is both read and switched on; otherwise
    // the draw is not held back by it.
    if (features.procedural_texture_referenced && features.procedural_texture_enabled &&
        !TavroPicaProceduralTextureConfigurationSupported(packet)) {
        unsupported |= kTavroPicaUnsupportedProceduralTexture;
    }
    // Just unit 0's type is examined, and only when that unit is read and enabled. Types 0, 2, 3
    // and 5 pass; 6 and 7, the remaining values of the three-bit field, share the combiner bit.
    if ((referenced & 0x01) != 0 && texture0.enabled) {
        if (texture0.type == 1) {
            unsupported |= kTavroPicaUnsupportedCubeTexture;
        } else if (texture0.type == 4) {
            unsupported |= kTavroPicaUnsupportedShadowCubeTexture;
        } else if (texture0.type > 5) {
            unsupported |= kTavroPicaUnsupportedCombiner;
        }
    }
    // Modes 0 and 5 pass, 7 has its own bit, and 1 to 4 and 6 are reported as an unsupported fog
    // mode.
    if (features.fog_mode == 7) {
        unsupported |= kTavroPicaUnsupportedGas;
    } else if (features.fog_mode != 0 && features.fog_mode != 5) {
        unsupported |= kTavroPicaUnsupportedFogMode;
    }
    if (!combiners_supported) {
        unsupported |= kTavroPicaUnsupportedCombiner;
    }
    features.unsupported_feature_mask = unsupported;
    return features;
}

}  // namespace TavroNativeGame
