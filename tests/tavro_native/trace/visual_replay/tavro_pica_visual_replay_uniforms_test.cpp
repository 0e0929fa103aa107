/*
 * Checks the byte codecs that save and restore fragment uniforms, vertex uniforms and the fragment
 * lighting layout. The tests follow one pattern: fill a state with telling values, write it
 * through a Writer, read the bytes back through a Reader and compare. They also feed input that is
 * cut short or out of range, where the read must return false; the fragment and layout tests
 * further require that the caller's object stays as it was. States holding NaN are compared by
 * bytes, because NaN is not equal to itself.
 */
#include "tavro_native/trace/tavro_pica_visual_replay_uniforms.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace TavroNativeGame {
namespace {

using VisualReplay::Reader;
using VisualReplay::Writer;

// Every word a distinct non-zero value, so a group read into the wrong place shows.
TavroPicaFragmentUniformState BusyFragmentUniforms() {
    TavroPicaFragmentUniformState u;
    auto* words = reinterpret_cast<std::uint32_t*>(&u);
    // The patterns start at 0x3F000000, which is 0.5f, and rise by one unit in the last place, so
    // float words stay finite and plain equality works on them. Word 4, for example, is
    // 0x3F000004.
    for (std::size_t i = 0; i < sizeof(u) / 4; ++i) words[i] = 0x3F000000u + static_cast<std::uint32_t>(i);
    return u;
}

std::vector<std::uint8_t> WrittenFragment(const TavroPicaFragmentUniformState& u) {
    Writer writer;
    FragmentUniformCodec::WriteFragmentUniforms(writer, u);
    return writer.TakeOutput();
}

// Later groups are appended after earlier ones, so the stream of a lower version is a prefix of
// the full one. The flags state which groups a version carries, and the word count is where its
// prefix ends: level 2 adds 4 words (289 to 293), level 5 adds 228, level 7 adds 4, and the
// letters add 28, 68 and 904.
TEST(VisualReplayFragmentUniforms, EachVersionReadsItsGroupsAndLeavesTheRestZero) {
    struct Case {
        const char* version;
        bool level2, level5, level7, letter_a, letter_b, letter_c;
        std::size_t words;
    };
    const Case cases[] = {
        {"1", false, false, false, false, false, false, 289}, {"2", true, false, false, false, false, false, 293},
        {"5", true, true, false, false, false, false, 521},   {"7", true, true, true, false, false, false, 525},
        {"A", true, true, true, true, false, false, 553},     {"B", true, true, true, true, true, false, 621},
        {"K", true, true, true, true, true, true, 1525},
    };
    const TavroPicaFragmentUniformState busy = BusyFragmentUniforms();
    const auto full = WrittenFragment(busy);
    ASSERT_EQ(full.size(), 1525u * 4);
    for (const Case& c : cases) {
        // Starts from the defaults and copies only the groups this version has, so a group that is
        // read when its flag is off makes the comparison fail.
        TavroPicaFragmentUniformState expected;
        expected.tev_constants = busy.tev_constants;
        expected.combiner_buffer_color = busy.combiner_buffer_color;
        expected.alpha_reference = busy.alpha_reference;
        expected.fog_color = busy.fog_color;
        expected.fog_table = busy.fog_table;
        if (c.level2) expected.texture_lod_bias = busy.texture_lod_bias;
        if (c.level5) expected.lighting = busy.lighting;
        if (c.level7) {
            expected.shadow_texture_bias = busy.shadow_texture_bias;
            expected.shadow_orthographic = busy.shadow_orthographic;
            expected.shadow_bias_constant = busy.shadow_bias_constant;
            expected.shadow_bias_linear = busy.shadow_bias_linear;
        }
        if (c.letter_a) expected.tev_program = busy.tev_program;
        if (c.letter_b) {
            expected.lighting_program = busy.lighting_program;
            expected.fragment_control = busy.fragment_control;
        }
        if (c.letter_c) expected.proctex_program = busy.proctex_program;
        // Cuts the full stream to this version's length; version 7 keeps 525 * 4 = 2100 bytes.
        const auto bytes = std::vector<std::uint8_t>(full.begin(), full.begin() + static_cast<long>(c.words * 4));
        Reader reader(bytes);
        TavroPicaFragmentUniformState back;
        ASSERT_TRUE(FragmentUniformCodec::ReadFragmentUniforms(reader, back, c.level2, c.level5, c.level7, c.letter_a,
                                                               c.letter_b, c.letter_c))
            << c.version;
        // Reaching the end proves that the flags consumed the whole prefix, not merely that there
        // was enough data.
        EXPECT_TRUE(reader.AtEnd()) << c.version;
        EXPECT_EQ(back, expected) << c.version;
        // One missing byte must fail the whole read. The target starts out busy, so a reader that
        // reset it before failing would be caught.
        Reader short_reader(std::span<const std::uint8_t>(bytes).first(bytes.size() - 1));
        TavroPicaFragmentUniformState kept = busy;
        EXPECT_FALSE(FragmentUniformCodec::ReadFragmentUniforms(short_reader, kept, c.level2, c.level5, c.level7,
                                                                c.letter_a, c.letter_b, c.letter_c))
            << c.version;
        EXPECT_EQ(kept, busy) << c.version;
    }
}

TEST(VisualReplayFragmentUniforms, NonFiniteWordsPassUnchanged) {
    TavroPicaFragmentUniformState u;
    u.fog_color[0] = std::numeric_limits<float>::infinity();
    // A quiet NaN with payload 0x1234. The payload shows whether the bits survive, which a test
    // for NaN alone would not.
    u.tev_constants[5][3] = std::bit_cast<float>(0x7FC01234u);
    u.lighting_program.luts[6][2] = -std::numeric_limits<float>::infinity();
    const auto bytes = WrittenFragment(u);
    Reader reader(bytes);
    TavroPicaFragmentUniformState back;
    // All groups are switched on because the stream was written in full, and the infinity in
    // lighting_program belongs to a lettered group.
    ASSERT_TRUE(FragmentUniformCodec::ReadFragmentUniforms(reader, back, true, true, true, true, true, true));
    EXPECT_EQ(WrittenFragment(back), bytes);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back.tev_constants[5][3]), 0x7FC01234u);
}

TEST(VisualReplayVertexUniforms, RoundTripsFourHundredOneWords) {
    TavroPicaVertexUniformState u;
    u.boolean_mask = 0xA5A5;
    u.integer_uniforms[3][2] = 0xDEADBEEF;
    u.float_uniforms[95][3] = std::numeric_limits<float>::quiet_NaN();
    u.float_uniforms[0][0] = -2.5f;
    Writer writer;
    VisualReplay::WriteVertexUniforms(writer, u);
    ASSERT_EQ(writer.Output().size(), VisualReplay::kVertexUniformWords * 4);
    Reader reader(writer.Output());
    TavroPicaVertexUniformState back;
    ASSERT_TRUE(VisualReplay::ReadVertexUniforms(reader, back));
    // The NaN in float_uniforms rules out comparing by value, so the raw memory is compared.
    EXPECT_EQ(std::memcmp(&back, &u, sizeof(u)), 0);
    // 401 words take 1604 bytes, so 1603 leaves the last word one byte short.
    Reader short_reader(std::span<const std::uint8_t>(writer.Output()).first(1603));
    EXPECT_FALSE(VisualReplay::ReadVertexUniforms(short_reader, back));
}

Fast::Renderer3ds::PicaFragmentLightingLayout BusyLayout() {
    Fast::Renderer3ds::PicaFragmentLightingLayout l;
    // Schema version 1 makes the writer emit a full layout; the absent-layout test changes just
    // this field to 2 and gets a single byte.
    l.schema_version = 1;
    l.active_light_count = 3;
    l.light_permutation = {7, 1, 2, 0, 0, 0, 0, 0};
    l.lights[1].spot_attenuation = true;
    l.lights[7].distance_attenuation = true;
    l.lut_samplers[6] = {5, -0.5f, false};
    l.lut_samplers[0] = {2, 0.0f, true};
    l.environment_configuration = 8;
    l.fresnel_selector = 3;
    l.bump_texture_unit = 2;
    l.shadow_texture_unit = 1;
    l.bump_mode = 2;
    // The default is true, so false is the value that shows whether the field is really carried.
    l.recalculate_bump_vectors = false;
    l.invert_shadow = true;
    return l;
}

std::vector<std::uint8_t> WrittenLayout(const Fast::Renderer3ds::PicaFragmentLightingLayout& l) {
    Writer writer;
    VisualReplay::WriteFragmentLightingLayout(writer, l);
    return writer.TakeOutput();
}

TEST(VisualReplayLightingLayout, PresentLayoutRoundTripsInOneHundredTwentyBytes) {
    const auto layout = BusyLayout();
    const auto bytes = WrittenLayout(layout);
    ASSERT_EQ(bytes.size(), 120u);
    Reader reader(bytes);
    Fast::Renderer3ds::PicaFragmentLightingLayout back;
    ASSERT_TRUE(VisualReplay::ReadFragmentLightingLayout(reader, back));
    EXPECT_EQ(back, layout);
    EXPECT_TRUE(reader.AtEnd());
}

TEST(VisualReplayLightingLayout, AbsentLayoutIsOneByteAndReadsAsDefaults) {
    // Both a default layout and one with another schema version are written as absent, even if the
    // remaining fields are filled in.
    auto other_schema = BusyLayout();
    other_schema.schema_version = 2;
    for (const auto& layout : {Fast::Renderer3ds::PicaFragmentLightingLayout{}, other_schema}) {
        const auto bytes = WrittenLayout(layout);
        ASSERT_EQ(bytes, std::vector<std::uint8_t>{0});
        Reader reader(bytes);
        // Starts busy so that the read has to reset every compared field to its default, not just
        // leave the target alone.
        Fast::Renderer3ds::PicaFragmentLightingLayout back = BusyLayout();
        ASSERT_TRUE(VisualReplay::ReadFragmentLightingLayout(reader, back));
        EXPECT_EQ(back, Fast::Renderer3ds::PicaFragmentLightingLayout{});
        EXPECT_TRUE(back.recalculate_bump_vectors);
        EXPECT_EQ(back.lut_samplers[3].scale, 1.0f);
    }
}

TEST(VisualReplayLightingLayout, RefusesBadValuesAndLeavesTheLayout) {
    using L = Fast::Renderer3ds::PicaFragmentLightingLayout;
    // Each case spoils one field of an otherwise accepted layout. Several sit just past a value
    // BusyLayout uses with success: input 5, bump mode 2, slot 7 and fresnel 3 are read, while 6,
    // 3, 8 and 4 are refused. The environment is not a plain upper limit, since 8 is accepted and
    // 7 is not.
    const std::vector<std::pair<const char*, std::function<void(L&)>>> cases{
        {"lut input 6", [](L& l) { l.lut_samplers[2].input = 6; }},
        {"scale infinite", [](L& l) { l.lut_samplers[2].scale = std::numeric_limits<float>::infinity(); }},
        {"scale NaN", [](L& l) { l.lut_samplers[4].scale = std::numeric_limits<float>::quiet_NaN(); }},
        {"bump mode 3", [](L& l) { l.bump_mode = 3; }},
        {"environment 7", [](L& l) { l.environment_configuration = 7; }},
        {"nine lights", [](L& l) { l.active_light_count = 9; }},
        {"slot 8", [](L& l) { l.light_permutation[2] = 8; }},
        {"fresnel 4", [](L& l) { l.fresnel_selector = 4; }},
    };
    for (const auto& [name, mutate] : cases) {
        L layout = BusyLayout();
        mutate(layout);
        const auto bytes = WrittenLayout(layout);
        Reader reader(bytes);
        L back;
        // A marker that differs from the 3 or 9 lights in the stream, so a partly stored result
        // would show.
        back.active_light_count = 5;
        EXPECT_FALSE(VisualReplay::ReadFragmentLightingLayout(reader, back)) << name;
        EXPECT_EQ(back.active_light_count, 5) << name;
    }
    // A lone byte 2 is refused, unlike the lone 0 that reads as an absent layout.
    const std::vector<std::uint8_t> present_two{2};
    Reader reader(present_two);
    L back;
    EXPECT_FALSE(VisualReplay::ReadFragmentLightingLayout(reader, back));
}

}  // namespace
}  // namespace TavroNativeGame
