/*
 * Covers the layer that answers lighting questions directly from a draw packet: whether a
 * configuration can be drawn, whether it needs lookup tables, and what layout and uniform values
 * it produces. Support checks depend on the build purpose, since a live draw also needs usable
 * table contents while an offline build works from registers alone. Layout and uniforms are
 * derived from the same registers, and switching lighting off must reset both.
 */
#include "tavro_native/pica/shader_state/tavro_pica_fragment_lighting.h"

#include <gtest/gtest.h>

#include "lighting_test_packets.h"
#include "tavro_native/pica/shader_state/pica_fragment_lighting_key.h"
#include "tavro_native/pica/shader_state/tavro_pica_fragment_lighting_uniforms.h"

namespace {

using namespace lighting_test;
using namespace TavroNativeGame;

constexpr auto kLive = TavroPicaShaderBuildPurpose::LiveDraw;
constexpr auto kOffline = TavroPicaShaderBuildPurpose::OfflineRegisterOnly;

// Returns an empty string for a supported packet and the error text otherwise, so a table can
// expect "" where the packet is to be accepted.
std::string Refusal(const TavroPicaDrawPacket& packet, TavroPicaShaderBuildPurpose purpose) {
    std::string error;
    return TavroPicaFragmentLightingConfigurationSupported(packet, &error, purpose) ? "" : error;
}

TEST(TavroPicaFragmentLightingTest, ConfigurationChecksInOrder) {
    struct Case {
        const char* name;
        std::uint32_t config0;
        const char* refusal;
    };
    // Environments 0 to 8 except 7 are valid. The bump texture unit matters only when a bump mode
    // is selected, so selector 3 passes with mode 0 and fails with mode 1. The row with two errors
    // fixes the order: bump mode is reported before environment.
    const Case cases[] = {
        {"environment 0", Environment(0), ""},
        {"environment 8", Environment(8), ""},
        {"environment 7", Environment(7), "PICA fragment-lighting environment configuration is invalid"},
        {"environment 9", Environment(9), "PICA fragment-lighting environment configuration is invalid"},
        {"bump mode 3", 3u << 28, "PICA fragment-lighting bump mode is invalid"},
        {"bump mode 3 before environment 7", (3u << 28) | Environment(7), "PICA fragment-lighting bump mode is invalid"},
        {"bump selector 3 with bump mode 0", 3u << 22, ""},
        {"bump selector 3 with a normal map", (3u << 22) | (1u << 28),
         "PICA fragment-lighting bump texture unit is invalid"},
        {"bump selector 2 with a tangent map", (2u << 22) | (2u << 28), ""},
    };
    for (const Case& c : cases) {
        const auto packet = LitPacket(c.config0);
        EXPECT_EQ(Refusal(*packet, kLive), c.refusal) << c.name;
        EXPECT_EQ(Refusal(*packet, kOffline), c.refusal) << c.name;
    }
    // Both fields are invalid here, yet the packet is accepted because lighting is off and its
    // configuration is not examined.
    auto unlit = LitPacket(Environment(7) | (3u << 28));
    unlit->registers[kDisable] = 1;
    EXPECT_TRUE(TavroPicaFragmentLightingConfigurationSupported(*unlit, nullptr, kLive));
    // A null error pointer is allowed for a refusal as well as for an acceptance.
    EXPECT_FALSE(TavroPicaFragmentLightingConfigurationSupported(*LitPacket(Environment(7)), nullptr, kLive));
}

TEST(TavroPicaFragmentLightingTest, LiveDrawsThatSampleTablesNeedAHashedLutState) {
    auto packet = LitPacket(Environment(0), kNoTables & ~(1u << 16));  // D0 on
    ASSERT_TRUE(TavroPicaFragmentLightingUsesLuts(*packet));
    const std::string unavailable = "PICA fragment-lighting LUT state is unavailable";
    EXPECT_EQ(Refusal(*packet, kLive), unavailable);
    // An offline build accepts the same packet without any table state.
    EXPECT_EQ(Refusal(*packet, kOffline), "");

    auto luts = std::make_shared<TavroPicaLightingLutState>();
    luts->content_hash = 0;
    luts->content_hash_valid = true;
    // The packet shares this object, so the later writes through luts change what the checks see
    // without assigning it again.
    packet->lighting_luts = luts;
    EXPECT_EQ(Refusal(*packet, kLive), unavailable);  // hash 0
    // A nonzero hash is not enough while the flag says it was not computed. Both conditions must
    // hold, as the last live check shows.
    luts->content_hash = 0x1234;
    luts->content_hash_valid = false;
    EXPECT_EQ(Refusal(*packet, kLive), unavailable);  // not computed
    luts->content_hash_valid = true;
    EXPECT_EQ(Refusal(*packet, kLive), "");

    // Without table use the state is not needed.
    packet->lighting_luts.reset();
    packet->registers[kConfig1] = kNoTables;
    EXPECT_FALSE(TavroPicaFragmentLightingUsesLuts(*packet));
    EXPECT_EQ(Refusal(*packet, kLive), "");
}

TEST(TavroPicaFragmentLightingTest, PacketQueriesForwardToTheDecode) {
    auto packet = LitPacket(Environment(5) | (1u << 30), kNoTables);
    auto& r = packet->registers;
    r[kLightCount] = 2;
    // Read from the low nibble, slots 0, 1 and 2 hold lights 1, 2 and 5. The count register of 2
    // makes exactly these three active, and light 5 gets the flags set below.
    r[kPermutation] = 0x00000521;
    r[LightRegister(5, 0x9)] = 0b0101;
    EXPECT_TRUE(TavroPicaFragmentLightingEnabled(*packet));
    EXPECT_EQ(ComputeTavroPicaFragmentLightingStructuralKey(*packet),
              Fast::Tavro::ComputePicaFragmentLightingStructuralKey(r));

    const auto layout = BuildTavroPicaFragmentLightingLayout(*packet);
    EXPECT_EQ(layout.schema_version, 1u);
    EXPECT_EQ(layout.active_light_count, 3);
    EXPECT_EQ(layout.light_permutation[2], 5);
    // Flag bits 0 and 2 are set, so light 5 is directional and uses geometric factor 0 but is not
    // two-sided.
    EXPECT_TRUE(layout.lights[5].directional);
    EXPECT_FALSE(layout.lights[5].two_sided_diffuse);
    EXPECT_TRUE(layout.lights[5].geometric_factor_0);
    EXPECT_FALSE(layout.lights[5].spot_attenuation);
    EXPECT_EQ(layout.environment_configuration, 5);
    EXPECT_FALSE(layout.recalculate_bump_vectors);
    EXPECT_TRUE(layout.Valid());

    r[kEnable] = 0;
    EXPECT_FALSE(TavroPicaFragmentLightingEnabled(*packet));
    Fast::Renderer3ds::PicaFragmentLightingLayout unlit;
    // Even with lighting off the schema version is filled in; everything else keeps its default,
    // and the layout still counts as valid.
    unlit.schema_version = 1;
    EXPECT_EQ(BuildTavroPicaFragmentLightingLayout(*packet), unlit);
    EXPECT_TRUE(unlit.Valid());
}

TEST(TavroPicaFragmentLightingTest, UniformValuesByHardwareLight) {
    auto packet = LitPacket();
    auto& r = packet->registers;
    // Colours hold red from bit 20, green from bit 10 and blue from bit 0. A single full channel
    // in each register shows at once if channels or registers are swapped.
    r[LightRegister(4, 0x0)] = 0xFFu << 20;
    r[LightRegister(4, 0x1)] = 0xFFu << 10;
    r[LightRegister(4, 0x2)] = 0xFFu;
    r[LightRegister(4, 0x3)] = (0xFFu << 20) | 0xFFu;
    r[LightRegister(4, 0x4)] = 0x3C00u;
    r[LightRegister(4, 0x5)] = 0xBC00u;
    r[LightRegister(4, 0x7)] = 0x07FFu;
    r[LightRegister(4, 0xA)] = 63u << 12;
    r[LightRegister(4, 0xB)] = 62u << 12;
    r[0x1C0] = 0xFFu << 10;
    const TavroPicaFragmentLightingUniformState uniforms = BuildTavroPicaFragmentLightingUniformState(*packet);
    using V = TavroPicaFragmentLightingUniformState::Vec4;
    EXPECT_EQ(uniforms.specular0[4], (V{1, 0, 0, 0}));
    EXPECT_EQ(uniforms.specular1[4], (V{0, 1, 0, 0}));
    EXPECT_EQ(uniforms.diffuse[4], (V{0, 0, 1, 0}));
    EXPECT_EQ(uniforms.ambient[4], (V{1, 0, 1, 0}));
    EXPECT_EQ(uniforms.position[4], (V{1, 0, -1, 0}));
    EXPECT_EQ(uniforms.spot_direction[4], (V{0, 0, 1, 0}));
    // Bias comes first, then scale. Exponent 63 gives 1 and exponent 62 gives 0.5; the other two
    // components are zero.
    EXPECT_EQ(uniforms.attenuation[4], (V{1, 0.5f, 0, 0}));
    EXPECT_EQ(uniforms.global_ambient, (V{0, 1, 0, 0}));
    // The values are stored at the hardware light number, so a neighbouring light that was not
    // written stays zero.
    EXPECT_EQ(uniforms.diffuse[3], (V{0, 0, 0, 0}));

    r[kDisable] = 1;
    EXPECT_EQ(BuildTavroPicaFragmentLightingUniformState(*packet), TavroPicaFragmentLightingUniformState{});
}

}  // namespace
