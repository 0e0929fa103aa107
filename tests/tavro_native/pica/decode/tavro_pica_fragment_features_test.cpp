/*
 * Builds PICA draw packets by poking raw register words, decodes them and checks which fragment
 * features the analysis reports. Tests start from a neutral packet that references no texture,
 * change a few registers and pass the packet through the Analyze helper, which decodes the draw
 * state first because the analysis takes both packet and state. Most expectations concern bit
 * masks: textures referenced, textures enabled and features that cannot be translated. The last
 * test calls the surface colour decoder directly on plain register arrays, then confirms that the
 * analysis returns the same kind of packed value.
 */
#include "tavro_native/pica/decode/tavro_pica_fragment_features.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace {

using namespace TavroNativeGame;

// Register indices, used directly as subscripts into the packet's register array.
constexpr std::size_t kLightingEnable = 0x08F;
constexpr std::size_t kLightingConfig0 = 0x1C3;
constexpr std::size_t kLightingConfig1 = 0x1C4;
// Every lookup table, spot and distance attenuation off: lighting needs no table payloads.
constexpr std::uint32_t kLightingNoTables = 0xFF7BFF00u;

// Combiner stages that pass the previous colour through (source 15, replace) and pass the
// primary colour in stage 0: referencing no texture and fully supported.
std::unique_ptr<TavroPicaDrawPacket> NeutralPacket() {
    auto packet = std::make_unique<TavroPicaDrawPacket>();
    // 0x00F000F puts 15 in the first colour source (bits 0 to 3) and the first alpha source (bits
    // 16 to 19). Stage 0 gets 0 in both instead, as it has no earlier stage to pass on.
    for (const std::uint32_t base : kTevStageBases) {
        packet->registers[base] = base == 0xC0 ? 0 : 0x00F000Fu;
    }
    return packet;
}

// Decodes and analyses in one step. EXPECT_TRUE does not stop the test, so after a failed decode
// the analysis still runs on whatever the state holds, and the decoder's error text is printed
// with the failure.
TavroPicaFragmentFeatureSet Analyze(const TavroPicaDrawPacket& packet) {
    TavroPicaDecodedDrawState state;
    std::string error;
    EXPECT_TRUE(DecodeTavroPicaDrawState(packet, state, &error)) << error;
    return AnalyzeTavroPicaFragmentFeatures(packet, state);
}

TEST(TavroPicaFragmentFeaturesTest, NeutralDrawUsesNothing) {
    const auto features = Analyze(*NeutralPacket());
    EXPECT_EQ(features.unsupported_feature_mask, 0u);
    EXPECT_EQ(features.referenced_texture_mask, 0);
    EXPECT_EQ(features.enabled_texture_mask, 0);
    EXPECT_FALSE(features.fragment_lighting);
    // Stage 0 here replaces rather than modulating by texture 0, so there is no response at all,
    // which differs from a response of 0.
    EXPECT_FALSE(features.surface_color_response.has_value());
}

// Mode 5 is the one reported as fog and mode 7 as gas. Gas is recognised yet still sets
// unsupported bit 0x20, while modes 1 to 4 and 6 set 0x40.
TEST(TavroPicaFragmentFeaturesTest, FogModes) {
    struct Case {
        std::uint32_t mode;
        bool fog, gas;
        std::uint32_t unsupported;
    };
    const Case cases[] = {
        {0, false, false, 0}, {1, false, false, 0x40}, {2, false, false, 0x40}, {3, false, false, 0x40},
        {4, false, false, 0x40}, {5, true, false, 0}, {6, false, false, 0x40}, {7, false, true, 0x20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        auto packet = NeutralPacket();
        // Bit 16 is the depth flip and is set for every mode, so comparing fog_z_flip with c.fog
        // proves that the flip is reported only together with fog. Mode 5 gives 0x10005.
        packet->registers[0xE0] = c.mode | (1u << 16);
        const auto features = Analyze(*packet);
        EXPECT_EQ(features.fog_mode, c.mode);
        EXPECT_EQ(features.fog, c.fog);
        EXPECT_EQ(features.fog_z_flip, c.fog);
        EXPECT_EQ(features.gas, c.gas);
        EXPECT_EQ(features.unsupported_feature_mask, c.unsupported);
    }
    auto packet = NeutralPacket();
    // The same fog mode without bit 16 must leave the flip off.
    packet->registers[0xE0] = 5;
    EXPECT_FALSE(Analyze(*packet).fog_z_flip);
}

TEST(TavroPicaFragmentFeaturesTest, TextureZeroTypes) {
    struct Case {
        std::uint32_t type;
        std::uint32_t unsupported;
    };
    // Types 1 and 4 have unsupported bits of their own, 0x04 and 0x10, whereas 6 and 7 share 0x80,
    // the bit that CombinerSupport also expects.
    const Case cases[] = {{0, 0}, {1, 0x04}, {2, 0}, {3, 0}, {4, 0x10}, {5, 0}, {6, 0x80}, {7, 0x80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto packet = NeutralPacket();
        packet->registers[0x80] = 1;
        // The type sits in the bits from 28 up, so type 4 is written as 0x40000000.
        packet->registers[0x83] = c.type << 28;
        packet->registers[0xC0] = 3;  // stage 0 reads texture 0
        auto features = Analyze(*packet);
        EXPECT_EQ(features.texture0_type, c.type);
        EXPECT_EQ(features.unsupported_feature_mask, c.unsupported);
        // Without a reference, or with the unit disabled, the type does not matter.
        packet->registers[0xC0] = 0;
        EXPECT_EQ(Analyze(*packet).unsupported_feature_mask, 0u);
        packet->registers[0xC0] = 3;
        // The reference is restored before the unit is switched off, so this check isolates the
        // enable bit from the missing reference tested just above.
        packet->registers[0x80] = 0;
        EXPECT_EQ(Analyze(*packet).unsupported_feature_mask, 0u);
    }
}

TEST(TavroPicaFragmentFeaturesTest, ReferencedTexturesFromEverySourceSelector) {
    // Bit positions of the three colour selectors (0, 4, 8) and the three alpha selectors (16, 20,
    // 24) in a stage's source word. The neutral stages use replace, so selectors the operation
    // does not need must count as references too.
    const unsigned shifts[] = {0, 4, 8, 16, 20, 24};
    for (std::size_t stage = 0; stage < kTevStageBases.size(); ++stage) {
        for (const unsigned shift : shifts) {
            for (std::uint32_t source = 3; source <= 6; ++source) {
                SCOPED_TRACE(::testing::Message() << "stage " << stage << " shift " << shift << " source " << source);
                auto packet = NeutralPacket();
                auto& reg = packet->registers[kTevStageBases[stage]];
                // Clears one 4-bit selector and leaves the other five neutral, so exactly one
                // reference exists. Source 5 at shift 20 clears 0x00F00000, then sets 0x00500000.
                reg = (reg & ~(0xFu << shift)) | (source << shift);
                const auto features = Analyze(*packet);
                // Sources 3 to 6 map to mask bits 0 to 3: source 5 gives 1 << 2 = 0x4, and source
                // 6, the procedural texture, gives 0x8.
                EXPECT_EQ(features.referenced_texture_mask, 1u << (source - 3));
                EXPECT_EQ(features.procedural_texture_referenced, source == 6);
                // No unit is enabled here, so even a reference to the procedural texture raises no
                // unsupported bit.
                EXPECT_EQ(features.unsupported_feature_mask, 0u);
            }
        }
    }
}

TEST(TavroPicaFragmentFeaturesTest, EnabledTexturesAndProceduralTextureFlag) {
    auto packet = NeutralPacket();
    // 0x406 sets bits 1, 2 and 10. The first two become the enabled mask 0x6, while bit 10 is the
    // procedural texture and is reported in its own flag, outside the mask.
    packet->registers[0x80] = 0x406;
    const auto features = Analyze(*packet);
    EXPECT_EQ(features.enabled_texture_mask, 0x6);
    EXPECT_TRUE(features.procedural_texture_enabled);
    EXPECT_FALSE(features.procedural_texture_referenced);
}

// Lighting can read a texture without any combiner naming it. In the first configuration word the
// bump mode starts at bit 28, the bump unit at bit 22 and the shadow unit at bit 24, with bit 0
// turning shadow on. "bump 0 and shadow 2" therefore references units 0 and 2: 0x1 | 0x4 = 0x5.
TEST(TavroPicaFragmentFeaturesTest, LightingReferencesBumpAndShadowUnits) {
    struct Case {
        const char* name;
        std::uint32_t config0;
        bool enabled;
        std::uint8_t referenced;
    };
    const Case cases[] = {
        {"bump unit 2", (1u << 28) | (2u << 22), true, 0x4},
        {"bump mode 0 references nothing", 2u << 22, true, 0},
        {"shadow unit 1", 1u | (1u << 24), true, 0x2},
        {"bump 0 and shadow 2", (2u << 28) | 1u | (2u << 24), true, 0x5},
        {"lighting off ignores both", (1u << 28) | (2u << 22) | 1u | (1u << 24), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto packet = NeutralPacket();
        packet->registers[kLightingEnable] = c.enabled ? 1 : 0;
        packet->registers[kLightingConfig0] = c.config0;
        // Without this word the lighting could ask for lookup tables that the packet does not
        // carry.
        packet->registers[kLightingConfig1] = kLightingNoTables;
        const auto features = Analyze(*packet);
        EXPECT_EQ(features.fragment_lighting, c.enabled);
        EXPECT_EQ(features.referenced_texture_mask, c.referenced);
        EXPECT_EQ(features.unsupported_feature_mask, 0u);
    }
}

TEST(TavroPicaFragmentFeaturesTest, UnsupportedLightingAndProceduralTexture) {
    auto packet = NeutralPacket();
    packet->registers[kLightingEnable] = 1;
    packet->registers[kLightingConfig0] = 3u << 28;  // bump mode 3 cannot be translated
    packet->registers[kLightingConfig1] = kLightingNoTables;
    EXPECT_EQ(Analyze(*packet).unsupported_feature_mask, 0x01u);
    // The layout is filled in with its schema version even though the lighting was refused.
    EXPECT_EQ(Analyze(*packet).fragment_lighting_layout.schema_version, 1u);

    // Enabled with a zero table width: not translatable, but only a problem when referenced.
    auto proctex = NeutralPacket();
    proctex->registers[0x80] = 1u << 10;
    EXPECT_EQ(Analyze(*proctex).unsupported_feature_mask, 0u);
    // Source 6 in stage 0 adds the missing reference, which turns the zero width into unsupported
    // bit 0x02.
    proctex->registers[0xC0] = 6;
    const auto features = Analyze(*proctex);
    EXPECT_TRUE(features.procedural_texture_referenced);
    EXPECT_TRUE(features.procedural_texture_enabled);
    EXPECT_EQ(features.unsupported_feature_mask, 0x02u);
    proctex->registers[0xAC] = 1u << 11;  // a table width of 1
    EXPECT_EQ(Analyze(*proctex).unsupported_feature_mask, 0u);
    proctex->registers[0xAC] = 0;
    // Width 0 again and still referenced, but the unit is now disabled, so the configuration must
    // not be judged.
    proctex->registers[0x80] = 0;
    EXPECT_EQ(Analyze(*proctex).unsupported_feature_mask, 0u);
}

// Each case overwrites one whole word of one stage: offset 0 holds sources, 1 operands and 2
// operations. Colour fields fill the low bits, while alpha sources and the alpha operation start
// at bit 16. 0x0C0000F therefore puts 12 in the second alpha source, at bit 20. Alpha operation 6
// is refused on its own but accepted beside colour operation 7, so the two halves cannot be judged
// separately.
TEST(TavroPicaFragmentFeaturesTest, CombinerSupport) {
    struct Case {
        const char* name;
        std::uint32_t offset;  // from the stage base
        std::uint32_t value;
        bool supported;
    };
    const Case cases[] = {
        {"colour source 7", 0, 0x00F0007u, false},
        {"alpha source 12", 0, 0x0C0000Fu, false},
        {"alpha source 13", 0, 0x0D0000Fu, true},
        {"colour operand 6", 1, 0x6u, false},
        {"third colour operand 7", 1, 0x700u, false},
        {"colour operand 13", 1, 0xD0u, true},
        {"alpha operand 15 is not examined", 1, 0xF000u, true},
        {"colour operation 10", 2, 10u, false},
        {"colour operation 9", 2, 9u, true},
        {"alpha operation 6", 2, 6u << 16, false},
        {"alpha operation 9", 2, 9u << 16, true},
        {"alpha operation 6 with colour operation 7", 2, (6u << 16) | 7u, true},
    };
    for (const auto& c : cases) {
        // First and last stage, so that a check covering just part of the chain would be noticed.
        for (const std::uint32_t base : {0xC0u, 0xF8u}) {
            SCOPED_TRACE(::testing::Message() << c.name << " at stage base " << std::hex << base);
            auto packet = NeutralPacket();
            packet->registers[base + c.offset] = c.value;
            EXPECT_EQ(Analyze(*packet).unsupported_feature_mask, c.supported ? 0u : 0x80u);
        }
    }
}

// Stage 0 modulates primary colour by texture 0; stages 1 to 5 pass it on.
std::vector<std::uint32_t> SurfaceChain(std::array<std::uint32_t, 6> scales) {
    std::vector<std::uint32_t> r(0x300, 0);
    // 0x30 selects source 0, the primary colour, in the first slot and source 3, texture 0, in the
    // second. Operation 1 below multiplies them.
    r[0xC0] = 0x30;
    r[0xC2] = 1;
    for (std::size_t stage = 0; stage < kTevStageBases.size(); ++stage) {
        const std::uint32_t base = kTevStageBases[stage];
        if (stage != 0) r[base] = 0xF;
        // The stage's scale word, which the decoder packs into its result.
        r[base + 4] = scales[stage];
    }
    return r;
}

TEST(TavroPicaFragmentFeaturesTest, SurfaceColorResponse) {
    // The result holds two bits per stage, stage 0 lowest: 1 + (2 << 2) + (0 << 4) + (1 << 6) + (2
    // << 8) + (1 << 10) = 1609 = 0x649.
    EXPECT_EQ(Fast::Renderer3ds::DecodePicaSurfaceColorResponse(SurfaceChain({1, 2, 0, 1, 2, 1})), 0x649u);
    auto swapped = SurfaceChain({0, 0, 0, 0, 0, 0});
    // Texture first and primary second is accepted as well, since the product is the same. Scales
    // of 0 give a valid response of 0, not an empty one.
    swapped[0xC0] = 0x03;
    EXPECT_EQ(Fast::Renderer3ds::DecodePicaSurfaceColorResponse(swapped), 0u);

    auto chain = SurfaceChain({0, 0, 0, 0, 0, 2});
    // The highest register needed is the scale of stage 5, 0xF8 + 4 = 252. A span of 253 words
    // just includes it and yields 2 << 10 = 0x800; with 252 words the decoder must refuse instead
    // of reading past the end.
    EXPECT_EQ(Fast::Renderer3ds::DecodePicaSurfaceColorResponse(std::span(chain).first(253)), 0x800u);
    EXPECT_EQ(Fast::Renderer3ds::DecodePicaSurfaceColorResponse(std::span(chain).first(252)), std::nullopt);

    struct Mutation {
        const char* name;
        std::size_t index;
        std::uint32_t value;
    };
    // Each entry breaks the accepted pattern in one word. Indices are stage base plus offset: 0xDC
    // is the scale of stage 3 (0xD8 + 4) and 0xCA the operation of stage 1 (0xC8 + 2).
    const Mutation mutations[] = {
        {"stage 0 scale 3", 0xC4, 3},           {"stage 0 operand", 0xC1, 0x10},
        {"stage 0 operation add", 0xC2, 2},     {"stage 0 sources both texture", 0xC0, 0x33},
        {"stage 0 texture 1", 0xC0, 0x40},      {"stage 3 scale 3", 0xDC, 3},
        {"stage 5 replaces primary", 0xF8, 0},  {"stage 1 operation modulate", 0xCA, 1},
        {"stage 4 operand 0", 0xF1, 1},
    };
    for (const auto& m : mutations) {
        SCOPED_TRACE(m.name);
        // A fresh chain for each mutation keeps an earlier change from causing the refusal.
        auto r = SurfaceChain({0, 0, 0, 0, 0, 0});
        r[m.index] = m.value;
        EXPECT_EQ(Fast::Renderer3ds::DecodePicaSurfaceColorResponse(r), std::nullopt);
    }

    auto packet = NeutralPacket();
    const auto r = SurfaceChain({2, 0, 0, 0, 0, 0});
    // Replaces the neutral stages with the chain, so the response must travel through decoding and
    // analysis. Only stage 0 has a scale, hence 2.
    std::copy(r.begin(), r.end(), packet->registers.begin());
    EXPECT_EQ(Analyze(*packet).surface_color_response, 2u);
}

}  // namespace
