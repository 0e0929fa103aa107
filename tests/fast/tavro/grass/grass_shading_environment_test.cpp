// The shading environment of a grass surface: lights, depth and fog decoded from a draw's uniform
// snapshots, and what the three evaluations make of them.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fast/records/pica_draw_view.h"
#include "fast/tavro/grass/grass_shading_environment.h"

namespace {

using namespace Fast::Tavro;

// Builds raw vertex and fragment uniform bytes, decodes them into a shading environment and checks
// lights, fog and depth against values worked out by hand. Uniforms starts with zeroed bytes and
// the lighting bit set; its writers fill in lights, depth or fog at fixed byte offsets, and Decode
// passes both snapshots and an inverse camera matrix on. A light slot left at zero has no
// direction and is dropped. The last two tests skip decoding and give the lighting and depth
// functions states built directly.
constexpr std::array<float, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct Uniforms {
    // The sizes hold what the writers touch: light slot k ends at byte 80 + 16 x (83 + 3k), so
    // slots 0 to 4 fit in 1616, and the fog table ends at 144 + 8 x 128 = 1168 in the fragment
    // bytes.
    std::vector<std::uint8_t> vertex = std::vector<std::uint8_t>(1616);
    std::vector<std::uint8_t> fragment = std::vector<std::uint8_t>(6112);
    Fast::Renderer3ds::PicaFragmentFeatureView features;

    Uniforms() {
        features.lighting_layout_kind = 1;
        const std::uint32_t lighting = 1u << 9;
        std::memcpy(vertex.data(), &lighting, 4);
    }
    // Light slot k (registers 80 + 3k..): the row toward the light is the negated direction.
    void Light(std::size_t k, std::array<float, 3> toward, std::array<float, 3> diffuse, std::array<float, 3> ambient) {
        const std::array<float, 12> rows{-toward[0], -toward[1], -toward[2], 0,          diffuse[0], diffuse[1],
                                         diffuse[2], 0,          ambient[0], ambient[1], ambient[2], 0};
        // Registers are 16 bytes wide after an 80-byte head, and a light fills three of them: slot
        // 1 starts at 80 + 16 x 83 = 1408.
        std::memcpy(vertex.data() + 80 + 16 * (80 + 3 * k), rows.data(), sizeof rows);
    }
    void Depth(float scale, float offset, std::int32_t wBuffer) {
        std::memcpy(fragment.data() + 116, &scale, 4);
        std::memcpy(fragment.data() + 120, &offset, 4);
        std::memcpy(fragment.data() + 124, &wBuffer, 4);
    }
    // Entry k of the fog table holds (k / 128, 1 / 256).
    void Fog(std::array<float, 3> color, bool flip) {
        features.fog = true;
        features.fog_mode = 5;
        features.fog_z_flip = flip;
        const std::array<float, 4> c{color[0], color[1], color[2], 1.0f};
        std::memcpy(fragment.data() + 128, c.data(), sizeof c);
        for (std::size_t k = 0; k < 128; ++k) {
            const std::array<float, 2> entry{static_cast<float>(k) / 128.0f, 1.0f / 256.0f};
            std::memcpy(fragment.data() + 144 + 8 * k, entry.data(), sizeof entry);
        }
    }
    GrassShadingEnvironment Decode(const std::array<float, 16>& inverseCamera = kIdentity) const {
        return DecodeGrassShadingEnvironment(vertex, fragment, features, inverseCamera);
    }
};

TEST(GrassShadingEnvironment, DecodesLightsClampedAndDropsZeroDirections) {
    Uniforms u;
    // Light 0 has values above 1 and below 0, so both ends of the clamp are reached; light 1 must
    // pass through unchanged.
    u.Light(0, {0, 0, 1}, {1.5f, 0.5f, -0.2f}, {0.25f, 2.0f, -1.0f});
    u.Light(1, {1, 0, 0}, {0.2f, 0.3f, 0.4f}, {0.1f, 0.1f, 0.1f});
    u.Depth(0.5f, 0.25f, 1);

    const GrassShadingEnvironment all = u.Decode();
    ASSERT_EQ(all.lightCount, 2);
    EXPECT_EQ(all.lights[0].diffuse, (std::array<float, 3>{1.0f, 0.5f, 0.0f}));
    EXPECT_EQ(all.lights[0].ambient, (std::array<float, 3>{0.25f, 1.0f, 0.0f}));
    EXPECT_EQ(all.lights[0].enabled, 1);
    EXPECT_NEAR(all.lights[0].direction[2], 1.0f, 1e-6f);
    EXPECT_EQ(all.depth.scale, 0.5f);
    EXPECT_EQ(all.depth.offset, 0.25f);
    EXPECT_EQ(all.depth.wBuffer, 1);
    EXPECT_EQ(all.depth.enabled, 1);
    EXPECT_EQ(all.fog.enabled, 0);

    // A camera that flattens z carries the first light to (0, 0, 0): it is dropped and does not count.
    std::array<float, 16> flatten = kIdentity;
    // Element 10 is the z scale of the identity. Light 1 points along x and survives, but moves
    // down to index 0: the kept lights are packed, and index 1 ends up disabled.
    flatten[10] = 0.0f;
    const GrassShadingEnvironment flattened = u.Decode(flatten);
    ASSERT_EQ(flattened.lightCount, 1);
    EXPECT_NEAR(flattened.lights[0].direction[0], 1.0f, 1e-6f);
    EXPECT_EQ(flattened.lights[0].diffuse, (std::array<float, 3>{0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(flattened.lights[1].enabled, 0);

    // Lighting off (b9 clear) or a snapshot too short for the lights gives none.
    Uniforms off = u;
    std::memset(off.vertex.data(), 0, 4);
    EXPECT_EQ(off.Decode().lightCount, 0);
    Uniforms shortened = u;
    // 100 bytes still contain the lighting bit but end before the first light at 1360, so the
    // length must decide and not the bit alone.
    shortened.vertex.resize(100);
    EXPECT_EQ(shortened.Decode().lightCount, 0);
    shortened.vertex.clear();
    shortened.fragment.clear();
    const GrassShadingEnvironment empty = shortened.Decode();
    EXPECT_EQ(empty.lightCount, 0);
    EXPECT_EQ(empty.depth.enabled, 0);
}

TEST(GrassShadingEnvironment, DecodesFogAndSamplesIt) {
    Uniforms u;
    u.Fog({1.5f, 0.5f, -0.2f}, false);
    const GrassShadingEnvironment environment = u.Decode();
    ASSERT_EQ(environment.fog.enabled, 1);
    EXPECT_EQ(environment.fog.color, (std::array<float, 3>{1.0f, 0.5f, 0.0f}));
    EXPECT_EQ(environment.fog.flipDepth, 0);
    EXPECT_EQ(environment.fog.table[127].value, 127.0f / 128.0f);

    struct Case {
        float depth;
        bool flip;
        float expected;
    };
    // Depth times 128 gives the table position: 0.5 gives 64 and the value 64 / 128. Flipping uses
    // 1 - depth, so 1 flipped reads entry 0. Depth 1 gives 255 / 256 while depth 2 must give 1, so
    // the depth is not limited to 1 beforehand. NaN and infinity give 1, the same as disabled fog.
    const Case cases[] = {
        // Depth 1 reads entry 127 at t = 128: value + 1 x difference.
        {1.0f, false, 127.0f / 128.0f + 1.0f / 256.0f},
        {1.0f, true, 0.0f},
        {0.5f, false, 0.5f},
        {0.0f, true, 127.0f / 128.0f + 1.0f / 256.0f},
        {2.0f, false, 1.0f},
        {-1.0f, false, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), false, 1.0f},
        {std::numeric_limits<float>::infinity(), false, 1.0f},
    };
    for (const Case& c : cases) {
        GrassPicaFogState fog = environment.fog;
        fog.flipDepth = c.flip ? 1 : 0;
        EXPECT_FLOAT_EQ(SampleGrassPicaFog(fog, c.depth), c.expected) << c.depth << " flip " << c.flip;
    }
    GrassPicaFogState disabled = environment.fog;
    disabled.enabled = 0;
    EXPECT_EQ(SampleGrassPicaFog(disabled, 0.5f), 1.0f);

    // A table that is not finite leaves fog disabled.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One bad value at entry 40 is enough to turn the whole fog off, so the check has to cover the
    // table and not only its ends.
    std::memcpy(u.fragment.data() + 144 + 8 * 40, &nan, 4);
    EXPECT_EQ(u.Decode().fog.enabled, 0);
}

TEST(GrassShadingEnvironment, LightingIsTwoSidedAndNormalisesTheNormal) {
    GrassShadingEnvironment environment;
    environment.lightCount = 1;
    environment.lights[0] = {{0, 1, 0}, {0.5f, 0.25f, 1.0f}, {0.25f, 0.0f, 0.5f}, 1};

    const GrassLightingSample unit = EvaluateGrassLighting(environment, {0, 1, 0});
    EXPECT_EQ(unit.evaluated, 1);
    // Facing the light, each channel is diffuse plus ambient: 0.5 + 0.25 = 0.75, and blue, 1 + 0.5
    // = 1.5, is clamped to 1.
    EXPECT_EQ(unit.intensity, (std::array<float, 3>{0.75f, 0.25f, 1.0f}));
    EXPECT_FLOAT_EQ(unit.ambientShare[0], 0.25f / 0.75f);
    EXPECT_EQ(unit.ambientShare[1], 0.0f);
    // The share is taken before the clamp: 0.5 / 1.5 and not 0.5 / 1.
    EXPECT_FLOAT_EQ(unit.ambientShare[2], 0.5f / 1.5f);

    struct Case {
        const char* name;
        std::array<float, 3> normal;
    };
    // Length and sign of the normal must not matter, so (0, -1, 0) gets the same light as (0, 1,
    // 0).
    for (const Case& c :
         {Case{"length 2", {0, 2, 0}}, Case{"facing away", {0, -1, 0}}, Case{"tiny off unit", {0, 1.000001f, 0}}}) {
        const GrassLightingSample sample = EvaluateGrassLighting(environment, c.normal);
        EXPECT_EQ(sample.intensity, unit.intensity) << c.name;
        EXPECT_EQ(sample.ambientShare, unit.ambientShare) << c.name;
    }
    // Sideways to the light: ambient alone.
    const GrassLightingSample side = EvaluateGrassLighting(environment, {3, 0, 0});
    EXPECT_EQ(side.intensity, (std::array<float, 3>{0.25f, 0.0f, 0.5f}));
    // Green has no diffuse at this angle and no ambient either; a share of 1 takes the place of 0
    // / 0.
    EXPECT_EQ(side.ambientShare, (std::array<float, 3>{1.0f, 1.0f, 1.0f}));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A normal that cannot be normalised, being zero, NaN or only 1e-7 long, gives full white with
    // evaluated at 0, so multiplying by the result does not darken the surface.
    for (const std::array<float, 3>& degenerate : {std::array<float, 3>{0, 0, 0}, {nan, 1, 0}, {1e-7f, 0, 0}}) {
        const GrassLightingSample sample = EvaluateGrassLighting(environment, degenerate);
        EXPECT_EQ(sample.evaluated, 0);
        EXPECT_EQ(sample.intensity, (std::array<float, 3>{1, 1, 1}));
        EXPECT_EQ(sample.ambientShare, (std::array<float, 3>{1, 1, 1}));
    }
    GrassShadingEnvironment dark;
    EXPECT_EQ(EvaluateGrassLighting(dark, {0, 1, 0}).evaluated, 0);
}

TEST(GrassShadingEnvironment, DepthMapsClipZAndClamps) {
    const GrassPicaDepthState plain{0.5f, 0.5f, 0, 1};
    const GrassPicaDepthState wBuffered{0.5f, 0.5f, 1, 1};
    struct Case {
        const char* name;
        GrassPicaDepthState state;
        std::array<float, 4> clip;
        float expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Depth is z / w x scale + offset, clamped to 0 to 1: -1 / 2 x 0.5 + 0.5 = 0.25. With the w
    // buffer it is multiplied by w again: (0.5 x 0.5 + 0.5) x 0.4 = 0.3. A w near zero of either
    // sign, an infinite z and a disabled state give 0.
    const Case cases[] = {
        {"plain", plain, {0, 0, 0.5f, 1}, 0.75f},
        {"divided by w", plain, {0, 0, -1, 2}, 0.25f},
        {"w buffer", wBuffered, {0, 0, 0.2f, 0.4f}, 0.3f},
        {"clamped high", plain, {0, 0, 3, 1}, 1.0f},
        {"clamped low", plain, {0, 0, -3, 1}, 0.0f},
        {"w = 1e-8", plain, {0, 0, 0.5f, 1e-8f}, 0.0f},
        {"w = -1e-8", plain, {0, 0, 0.5f, -1e-8f}, 0.0f},
        {"z infinite", plain, {0, 0, inf, 1}, 0.0f},
        {"disabled", GrassPicaDepthState{0.5f, 0.5f, 0, 0}, {0, 0, 0.5f, 1}, 0.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(EvaluateGrassPicaDepth(c.state, c.clip), c.expected) << c.name;
}

}  // namespace
