// Decoding a draw's lighting, depth mapping and fog from its uniform images.

#include "fast/pica/decode/pica_native_draw_environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tavro_native/texturepack/city_hash.h"
#include "uniform_images.h"

namespace {

using Fast::Renderer3ds::PicaFragmentFeatureView;
using Fast::Renderer3ds::PicaNativeDrawEnvironment;
using Fast::Renderer3ds::PicaNativeFogLutEntry;
using Fast::Tavro::DecodePicaNativeDrawEnvironment;
using Fast::Tavro::DecodePicaNativeFogLut;
using pica_decode_test::kFragmentBlockBytes;
using pica_decode_test::kVertexBlockBytes;
using pica_decode_test::UniformImage;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Builds a feature view whose fields agree with each other: the fog mode is nonzero only with fog
// on, and lights are listed only with lighting on, so lights passed with lighting false are
// dropped. Tests of inconsistent features start from this and then change fields. The list must
// fit light_permutation; the tests pass at most two lights.
PicaFragmentFeatureView Features(bool fog, bool lighting, std::vector<std::uint8_t> lights = {}) {
    PicaFragmentFeatureView view;
    view.lighting_layout_kind = 1;
    view.fog = fog;
    // Mode and flag must move together, because a nonzero mode with fog off makes the decoder
    // reject the features.
    view.fog_mode = fog ? 5 : 0;
    view.fog_z_flip = true;
    view.fragment_lighting = lighting;
    if (lighting) {
        view.fragment_lighting_layout.schema_version = 1;
        view.fragment_lighting_layout.active_light_count = static_cast<std::uint8_t>(lights.size());
        for (std::size_t i = 0; i < lights.size(); ++i) view.fragment_lighting_layout.light_permutation[i] = lights[i];
    }
    return view;
}

// Three vertex lights pointing down -x, -y, -z with distinct colours, lighting on.
UniformImage LitVertexImage() {
    UniformImage image(kVertexBlockBytes);
    // Bit 9 of the mask in the image's first word switches vertex lighting on. It sits in the
    // second byte, which ByteThresholds clears.
    image.SetBoolean(9);
    // Light n takes three registers from 80 + 3 * n: position, diffuse, ambient. Light 2 has 86,
    // 87 and 88, and since register r starts at byte 80 + 16 * r, the last one ends at byte 1504.
    for (std::size_t n = 0; n < 3; ++n) {
        std::array<float, 4> position{};
        // Length 2 rather than 1, so the expected unit direction only comes out if the decoder
        // normalises as well as negates: (0, 2, 0) becomes (0, -1, 0).
        position[n] = 2.0f;
        image.PutRegister(80 + 3 * n, position);
        image.PutRegister(81 + 3 * n, {0.1f * (n + 1), 0.2f, 0.3f, 1.0f});
        image.PutRegister(82 + 3 * n, {0.4f, 0.5f * (n + 1), 0.6f, 1.0f});
    }
    return image;
}

// Fills the fragment block by byte offset: depth scale at 116, depth offset at 120, the w-buffer
// word at 124, fog colour at 128, fog table at 144, light arrays at 1184 and global ambient at
// 2080. All values are finite; tests of bad values poison a copy.
UniformImage FragmentImage() {
    UniformImage image(kFragmentBlockBytes);
    image.PutFloat(116, 0.5f);
    image.PutFloat(120, 0.25f);
    image.PutWord(124, 1);
    image.PutVec4(128, {0.1f, 0.2f, 0.3f, 1.0f});
    // Each vec4 holds two table entries as value, difference, value, difference, so 64 of them
    // make 128 entries in 1024 bytes, up to byte 1168. Vec4 k gives entries 2 * k and 2 * k + 1.
    for (std::size_t k = 0; k < 64; ++k) {
        image.PutVec4(144 + 16 * k, {k / 64.0f, -0.01f, (k + 0.5f) / 64.0f, -0.02f});
    }
    // Seven arrays of eight vec4s, one array per property rather than one record per light. Light
    // 5 in array 6 lies at 1184 + 768 + 80 = 2032.
    for (std::size_t light = 0; light < 8; ++light) {
        for (std::size_t array = 0; array < 7; ++array) {
            // The value tells its own place: light 5 in array 5 gives 55, and its third component
            // 55.5. A wrong stride or a swapped array then shows in the number.
            const float base = static_cast<float>(10 * light + array);
            image.PutVec4(1184 + 128 * array + 16 * light, {base, base + 0.25f, base + 0.5f, 1.0f});
        }
    }
    image.PutVec4(2080, {0.05f, 0.06f, 0.07f, 1.0f});
    return image;
}

TEST(PicaNativeDrawEnvironment, DecodesLitFoggedDraws) {
    const UniformImage vertex = LitVertexImage();
    const UniformImage fragment = FragmentImage();
    // Lights 5 and 2 are listed out of order, so a light's place in the list differs from its
    // index.
    const auto environment = DecodePicaNativeDrawEnvironment(vertex.bytes, fragment.bytes, Features(true, true, {5, 2}));

    EXPECT_EQ(environment.lighting.known, 1);
    EXPECT_EQ(environment.lighting.enabled, 1);
    ASSERT_EQ(environment.lighting.count, 3);
    EXPECT_EQ(environment.lighting.lights[1].direction, (Fast::Renderer3ds::PicaVec3{0.0f, -1.0f, 0.0f}));
    // Light 1 has diffuse red 0.1 * 2 and light 2 has ambient green 0.5 * 3, which ties diffuse to
    // a light's second register and ambient to its third.
    EXPECT_FLOAT_EQ(environment.lighting.lights[1].diffuse[0], 0.2f);
    EXPECT_FLOAT_EQ(environment.lighting.lights[2].ambient[1], 1.5f);

    EXPECT_EQ(environment.depth_known, 1);
    EXPECT_EQ(environment.depth_scale, 0.5f);
    EXPECT_EQ(environment.depth_offset, 0.25f);
    EXPECT_EQ(environment.w_buffer, 1);

    EXPECT_EQ(environment.lighting_requested, 1);
    EXPECT_EQ(environment.fragment_lighting, 1);
    EXPECT_EQ(environment.fragment_lights_known, 1);
    EXPECT_EQ(environment.lighting_layout.light_permutation[0], 5);
    EXPECT_FLOAT_EQ(environment.global_ambient[2], 0.07f);
    // Fragment lights sit at their own index, not at their place in the list: light 5 is listed
    // first but found in slot 5, and the unlisted slot 0 stays absent. Vertex lights are packed
    // instead.
    const auto& light = environment.fragment_lights[5];
    EXPECT_EQ(light.present, 1);
    EXPECT_EQ(light.finite, 1);
    EXPECT_EQ(light.specular0[0], 50.0f);
    EXPECT_EQ(light.spot_direction[2], 55.5f);
    // Array 6 carries both attenuation numbers, the bias in x and the scale in y.
    EXPECT_EQ(light.attenuation_bias, 56.0f);
    EXPECT_EQ(light.attenuation_scale, 56.25f);
    EXPECT_EQ(environment.fragment_lights[2].present, 1);
    EXPECT_EQ(environment.fragment_lights[0].present, 0);

    const auto& fog = environment.fog;
    EXPECT_EQ(fog.valid, 1);
    EXPECT_EQ(fog.enabled, 1);
    EXPECT_EQ(fog.mode, 5);
    EXPECT_EQ(fog.aux, 1);
    EXPECT_EQ(fog.lut_entries, 128);
    // The hash covers exactly the 1024 table bytes from 144, without the colour before them.
    EXPECT_EQ(fog.lut_hash, Fast::Renderer::ContentHashDetail::CityHash64(fragment.bytes.data() + 144, 1024));
    EXPECT_FLOAT_EQ(fog.color[1], 0.2f);

    std::array<PicaNativeFogLutEntry, 128> table{};
    ASSERT_TRUE(DecodePicaNativeFogLut(fragment.bytes, fog, table));
    // Entries 6 and 7 are the two halves of vec4 3.
    EXPECT_EQ(table[6].value, 3 / 64.0f);
    EXPECT_EQ(table[7].value, 3.5f / 64.0f);
    EXPECT_EQ(table[7].difference, -0.02f);
    std::array<PicaNativeFogLutEntry, 127> small{};
    // The output needs room for all 128 entries; one fewer is refused.
    EXPECT_FALSE(DecodePicaNativeFogLut(fragment.bytes, fog, small));
}

// Each threshold: one byte short of the read fails it, the exact size passes.
TEST(PicaNativeDrawEnvironment, ByteThresholds) {
    const UniformImage full_vertex = LitVertexImage();
    const UniformImage full_fragment = FragmentImage();
    struct Case {
        const char* name;
        bool vertex;  // else fragment
        std::size_t size;
        // A plain function pointer, so the checks below must be lambdas without captures.
        bool (*decoded)(const PicaNativeDrawEnvironment&);
    };
    const auto lighting_known = [](const PicaNativeDrawEnvironment& e) { return e.lighting.known == 1; };
    const auto lights = [](const PicaNativeDrawEnvironment& e) { return e.lighting.count == 3; };
    // 0.5 and 0.25 differ from the defaults 1 and 0, so equality shows that the value was really
    // read.
    const auto scale = [](const PicaNativeDrawEnvironment& e) { return e.depth_scale == 0.5f; };
    const auto offset = [](const PicaNativeDrawEnvironment& e) { return e.depth_offset == 0.25f; };
    const auto depth = [](const PicaNativeDrawEnvironment& e) { return e.depth_known == 1; };
    const auto fog = [](const PicaNativeDrawEnvironment& e) { return e.fog.valid == 1; };
    const auto fragment_lights = [](const PicaNativeDrawEnvironment& e) { return e.fragment_lights_known == 1; };
    const std::vector<Case> cases = {
        {"vertex mask", true, 3, lighting_known},      {"vertex mask", true, 4, [](const auto& e) { return e.lighting.enabled == 0 && e.lighting.known == 1; }},
        {"vertex lights", true, 1503, lights},         {"vertex lights", true, 1504, lights},
        {"depth scale", false, 119, scale},            {"depth scale", false, 120, scale},
        {"depth offset", false, 123, offset},          {"depth offset", false, 124, offset},
        {"w buffering", false, 127, depth},            {"w buffering", false, 128, depth},
        // The colour alone is not enough: at 144 bytes the table is still missing.
        {"fog colour", false, 143, fog},               {"fog colour and no table", false, 144, fog},
        {"fog table", false, 1167, fog},               {"fog table", false, 1168, fog},
        {"fragment lights", false, 2095, fragment_lights}, {"fragment lights", false, 2096, fragment_lights},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " " << c.size);
        std::vector<std::uint8_t> vertex = full_vertex.bytes;
        std::vector<std::uint8_t> fragment = full_fragment.bytes;
        // Only one image is cut per case; the other keeps its full length, so a failure can only
        // come from the size under test.
        if (c.vertex) {
            vertex.resize(c.size);
            if (c.size == 4) vertex[1] = 0;  // lighting boolean clear: nothing further is read
        } else {
            fragment.resize(c.size);
        }
        // Light 7 is the last one and its final vec4 ends at byte 2080. The global ambient follows
        // and ends at 2096, which is why the fragment lights need that size.
        const auto environment = DecodePicaNativeDrawEnvironment(vertex, fragment, Features(true, true, {7}));
        // In the fragment cases the short sizes are the odd ones, with 144 as the one even size
        // that fails: 119 fails, 120 passes. A new row must fit this rule or the rule must change
        // with it.
        const bool expected = c.vertex ? c.size != 3 && c.size != 1503 : c.size % 2 == 0 && c.size != 144;
        EXPECT_EQ(c.decoded(environment), expected);
        // Reads never leave the spans (the sanitizers check), and a failed part leaves the others.
        if (!c.vertex) {
            EXPECT_EQ(environment.lighting.count, 3);
        }
    }
}

TEST(PicaNativeDrawEnvironment, VertexLightCases) {
    // A zero first register skips the light; the next one takes its slot.
    UniformImage skipped = LitVertexImage();
    // Only x, y and z count as zero here: w is 1 and the light is still skipped.
    skipped.PutRegister(80, {0.0f, 0.0f, 0.0f, 1.0f});
    auto environment = DecodePicaNativeDrawEnvironment(skipped.bytes, {}, Features(false, false));
    EXPECT_EQ(environment.lighting.known, 1);
    ASSERT_EQ(environment.lighting.count, 2);
    EXPECT_EQ(environment.lighting.lights[0].direction, (Fast::Renderer3ds::PicaVec3{0.0f, -1.0f, 0.0f}));
    // The two remaining lights fill slots 0 and 1, so the last slot is empty.
    EXPECT_EQ(environment.lighting.lights[2].present, 0);

    // A NaN anywhere in the 36 floats clears all three and makes the lighting unknown.
    for (const std::size_t r : {80u, 84u, 88u}) {
        UniformImage poisoned = LitVertexImage();
        // The three registers reach a different light and property each time: the position of
        // light 0, the diffuse colour of light 1 and the ambient colour of light 2.
        poisoned.PutRegister(r, {0.0f, kNaN, 0.0f, 0.0f});
        environment = DecodePicaNativeDrawEnvironment(poisoned.bytes, {}, Features(false, false));
        EXPECT_EQ(environment.lighting.known, 0) << r;
        EXPECT_EQ(environment.lighting.count, 0) << r;
        EXPECT_EQ(environment.lighting.lights[0].present, 0) << r;
    }

    // Lighting off: the registers are not read, the state is known and disabled.
    UniformImage off = LitVertexImage();
    off.PutWord(0, 0);
    // These NaNs would make the lighting unknown if they were read, so known 1 below shows that
    // they were not.
    off.PutRegister(80, {kNaN, kNaN, kNaN, kNaN});
    environment = DecodePicaNativeDrawEnvironment(off.bytes, {}, Features(false, false));
    EXPECT_EQ(environment.lighting.known, 1);
    EXPECT_EQ(environment.lighting.enabled, 0);
    EXPECT_EQ(environment.lighting.count, 0);
}

// A contradiction in the features rejects fog and fragment lighting together, even when only one
// of them is wrong: lighting path 3 also loses a fog that would otherwise decode. Depth mapping
// and vertex lighting do not depend on the features and stay.
TEST(PicaNativeDrawEnvironment, InconsistentFeaturesLeaveTheFragmentPartUndecoded) {
    const UniformImage vertex = LitVertexImage();
    const UniformImage fragment = FragmentImage();
    std::vector<std::pair<const char*, PicaFragmentFeatureView>> cases;
    auto fog_mode_without_flag = Features(true, true, {1});
    fog_mode_without_flag.fog = false;
    cases.emplace_back("fog mode 5 with fog off", fog_mode_without_flag);
    auto path = Features(true, true, {1});
    path.lighting_layout_kind = 3;
    cases.emplace_back("lighting path 3", path);
    auto lights_without_lighting = Features(false, true, {1});
    // Clears only the flag; the layout still counts one active light, and that is the
    // contradiction.
    lights_without_lighting.fragment_lighting = false;
    cases.emplace_back("listed lights with lighting off", lights_without_lighting);
    auto path2_without_layout = Features(false, true, {1});
    path2_without_layout.lighting_layout_kind = 2;
    // Version 0 means that there is no layout, which lighting on path 2 cannot do without.
    path2_without_layout.fragment_lighting_layout.schema_version = 0;
    cases.emplace_back("path 2 lighting without a layout", path2_without_layout);
    // The block holds lights 0 to 7, so 8 is the first index out of range.
    auto bad_index = Features(false, true, {8});
    cases.emplace_back("light index 8", bad_index);
    for (const auto& [name, features] : cases) {
        SCOPED_TRACE(name);
        const auto environment = DecodePicaNativeDrawEnvironment(vertex.bytes, fragment.bytes, features);
        // This differs from fog being off, which is a valid state with no table.
        EXPECT_EQ(environment.fog.valid, 0);
        EXPECT_EQ(environment.fragment_lights_known, 0);
        EXPECT_EQ(environment.lighting_requested, 0);
        EXPECT_EQ(environment.lighting_layout.schema_version, 0u);
        EXPECT_EQ(environment.depth_known, 1);  // decoded before the features are looked at
        EXPECT_EQ(environment.lighting.count, 3);
    }
}

TEST(PicaNativeDrawEnvironment, NonFiniteFragmentValues) {
    const UniformImage vertex = LitVertexImage();
    // An infinite fog table value invalidates the fog, and the table decoder refuses.
    UniformImage fog_table = FragmentImage();
    // The fourth float of vec4 40 is the difference of entry 81, so differences are checked as
    // well as values.
    fog_table.PutFloat(144 + 16 * 40 + 12, kInf);
    auto environment = DecodePicaNativeDrawEnvironment(vertex.bytes, fog_table.bytes, Features(true, false));
    EXPECT_EQ(environment.fog.valid, 0);
    std::array<PicaNativeFogLutEntry, 128> table{};
    EXPECT_FALSE(DecodePicaNativeFogLut(fog_table.bytes, environment.fog, table));
    // With the fog state of a clean image the decoder still refuses the poisoned bytes.
    const auto clean = DecodePicaNativeDrawEnvironment(vertex.bytes, FragmentImage().bytes, Features(true, false));
    EXPECT_FALSE(DecodePicaNativeFogLut(fog_table.bytes, clean.fog, table));
    // Fog off: valid, no table.
    environment = DecodePicaNativeDrawEnvironment(vertex.bytes, fog_table.bytes, Features(false, false));
    EXPECT_EQ(environment.fog.valid, 1);
    // With fog off the infinity in the table does not matter, and zero entries leave the table
    // decoder nothing to give.
    EXPECT_EQ(environment.fog.lut_entries, 0);
    EXPECT_FALSE(DecodePicaNativeFogLut(fog_table.bytes, environment.fog, table));

    // A NaN in a listed light clears every light and the global ambient; the fog still decodes.
    UniformImage light = FragmentImage();
    light.PutFloat(1696 + 16 * 2 + 12, kNaN);  // position of light 2, w
    environment = DecodePicaNativeDrawEnvironment(vertex.bytes, light.bytes, Features(true, true, {5, 2}));
    EXPECT_EQ(environment.fragment_lights_known, 0);
    // Light 5 is finite itself, but the listed lights are all or nothing, so the NaN in light 2
    // removes it too.
    EXPECT_EQ(environment.fragment_lights[5].present, 0);
    EXPECT_EQ(environment.global_ambient, (Fast::Renderer3ds::PicaVec3{}));
    EXPECT_EQ(environment.fog.valid, 1);
    // An unlisted light is never read.
    environment = DecodePicaNativeDrawEnvironment(vertex.bytes, light.bytes, Features(true, true, {5}));
    EXPECT_EQ(environment.fragment_lights_known, 1);

    // Non-finite depth mapping: read but not known.
    UniformImage depth = FragmentImage();
    depth.PutFloat(120, kNaN);
    environment = DecodePicaNativeDrawEnvironment(vertex.bytes, depth.bytes, Features(false, false));
    EXPECT_EQ(environment.depth_known, 0);
    // The image's w-buffer word is 1, yet the flag stays 0 when the depth offset is not finite.
    EXPECT_EQ(environment.w_buffer, 0);
}

TEST(PicaNativeDrawEnvironment, EmptySpansGiveTheDefaults) {
    const auto environment = DecodePicaNativeDrawEnvironment({}, {}, Features(false, false));
    EXPECT_EQ(environment.lighting.known, 0);
    // Scale 1 and offset 0 leave a depth unchanged; depth_known 0 is what tells them apart from
    // values that were read.
    EXPECT_EQ(environment.depth_scale, 1.0f);
    EXPECT_EQ(environment.depth_offset, 0.0f);
    EXPECT_EQ(environment.depth_known, 0);
    EXPECT_EQ(environment.fog.valid, 1);  // fog off needs no bytes
    EXPECT_EQ(environment.lighting_layout, Fast::Renderer3ds::PicaFragmentLightingLayout{});
}

TEST(HashPicaUniformBytes, ZeroOnlyForAnEmptySpan) {
    EXPECT_EQ(Fast::Tavro::HashPicaUniformBytes({}), 0u);
    // 1616 bytes are the 80 bytes before the registers and 96 registers of 16 bytes.
    const std::vector<std::uint8_t> bytes(1616, 0);
    for (std::size_t size : {1u, 4u, 80u, 1616u}) {
        const std::span<const std::uint8_t> span(bytes.data(), size);
        const std::uint64_t city = Fast::Renderer::ContentHashDetail::CityHash64(bytes.data(), size);
        // 0 is kept to mean no bytes, so a CityHash64 result of 0 is moved to 1 and other results
        // pass unchanged.
        EXPECT_EQ(Fast::Tavro::HashPicaUniformBytes(span), city == 0 ? 1 : city);
        EXPECT_NE(Fast::Tavro::HashPicaUniformBytes(span), 0u);
    }
}

}  // namespace
