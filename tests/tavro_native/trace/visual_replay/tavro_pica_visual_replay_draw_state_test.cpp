/*
 * Checks the fixed-size binary records that hold a texture state and a decoded draw state for
 * visual replay. Busy states with non-default values are written, read back and compared, in the
 * present form and in an older one without the mip members. The refusal tests change one value or
 * byte at a time: writing accepts any value, while reading must return false. Where the target was
 * filled beforehand, they also check that a refused read leaves it as it was. Draw states are
 * compared through their written bytes.
 */
#include "tavro_native/trace/tavro_pica_visual_replay_draw_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace TavroNativeGame::VisualReplay {
namespace {

// Compares member by member. A member added to the texture state has to be added here as well, or
// the round trip would not notice its loss.
bool SameTexture(const TavroPicaTextureState& a, const TavroPicaTextureState& b) {
    return a.enabled == b.enabled && a.width == b.width && a.height == b.height &&
           a.physical_address == b.physical_address && a.format == b.format && a.type == b.type &&
           a.wrap_s == b.wrap_s && a.wrap_t == b.wrap_t && a.min_linear == b.min_linear &&
           a.mag_linear == b.mag_linear && a.mip_linear == b.mip_linear && a.lod_bias_raw == b.lod_bias_raw &&
           a.min_mip_level == b.min_mip_level && a.max_mip_level == b.max_mip_level;
}

// The record holds no padding, so equal states write equal bytes.
std::vector<std::uint8_t> Written(const TavroPicaDecodedDrawState& state) {
    Writer writer;
    WriteDrawState(writer, state);
    return writer.TakeOutput();
}

TavroPicaTextureState BusyTexture(std::uint32_t seed) {
    TavroPicaTextureState t;
    t.enabled = true;
    // The seed changes only width and address, so units can be told apart: seed 2 gives width 258
    // and address 0x18002000.
    t.width = static_cast<std::uint16_t>(256 + seed);
    t.height = 128;
    t.physical_address = 0x18000000u + seed * 0x1000u;
    t.format = 13;
    t.type = 7;
    t.wrap_s = 3;
    t.wrap_t = 2;
    t.min_linear = true;
    t.mag_linear = true;
    t.mip_linear = true;
    // The lowest bias a reader accepts; the refusal cases below show that -4097 and 4096 fall just
    // outside.
    t.lod_bias_raw = -4096;
    t.min_mip_level = 1;
    t.max_mip_level = 15;
    return t;
}

// Builds a state that must pass the reader's checks while many codes sit at their upper limit,
// such as compare 7, topology 3 and cull mode 2. The refusal test relies on this: starting from a
// valid state, its one change is the only cause of a refusal.
TavroPicaDecodedDrawState BusyDrawState() {
    TavroPicaDecodedDrawState s;
    s.attribute_base_address = 0x20000010u;
    s.attribute_count = 16;
    for (unsigned i = 0; i < 16; ++i) {
        // Attributes from 12 up must be fixed, since the reader refuses one of them coming from an
        // array. Below 12 the odd ones are fixed, so both kinds occur. Attribute 6 gets format 2,
        // three components and no fixed value.
        s.attributes[i] = {static_cast<std::uint8_t>(i % 4), static_cast<std::uint8_t>(1 + i % 4), i >= 12 || i % 2};
    }
    for (unsigned k = 0; k < 12; ++k) {
        auto& loader = s.loaders[k];
        loader.offset = 0x40u * k;
        // Keeps the address in step with base and offset: loader 2 has offset 0x80 and so address
        // 0x20000090.
        loader.physical_address = s.attribute_base_address + loader.offset;
        loader.stride = static_cast<std::uint8_t>(12 + k);
        loader.component_count = 12;
        // The modulo keeps each code within 0 to 15: loader 11, component 11 gives 22 % 16 = 6.
        for (unsigned c = 0; c < 12; ++c) loader.components[c] = static_cast<std::uint8_t>((k + c) % 16);
    }
    s.indexed = true;
    s.indices_are_16_bit = true;
    s.index_physical_address = 0x20100000u;
    s.vertex_count = 3000;
    s.base_vertex = 7;
    for (unsigned unit = 0; unit < 3; ++unit) s.textures[unit] = BusyTexture(unit);
    s.texture2_uses_texture1_coordinates = true;
    s.color_physical_address = 0x18400000u;
    s.depth_physical_address = 0x18600000u;
    s.width = 240;
    s.height = 400;
    s.color_format = 4;
    s.depth_format = 3;
    s.flipped = true;
    s.color_write_allowed = true;
    s.depth_stencil_write_allowed = true;
    // These fractions are exact in binary and include negative values, so sign and bits can be
    // compared without rounding.
    s.half_width = 120.0f;
    s.half_height = -200.5f;
    s.depth_range = -1.0f;
    s.near_plane = 0.25f;
    s.corner_x = -512;
    s.corner_y = 511;
    s.z_buffering = true;
    s.scissor_mode = 3;
    s.scissor_x1 = 1;
    s.scissor_y1 = 2;
    s.scissor_x2 = 1023;
    s.scissor_y2 = 1000;
    s.cull_mode = 2;
    s.fragment_operation_mode = 3;
    s.color_write_mask = 15;
    s.logic_operation = 15;
    s.depth_test_enabled = true;
    s.depth_write_enabled = true;
    s.depth_compare = 7;
    s.stencil_enabled = true;
    s.stencil_compare = 7;
    s.stencil_reference = 0xAA;
    s.stencil_compare_mask = 0xF0;
    s.stencil_write_mask = 0x0F;
    s.stencil_fail_operation = 7;
    s.stencil_depth_fail_operation = 6;
    s.stencil_pass_operation = 5;
    s.blend_enabled = true;
    s.blend_color_equation = 4;
    s.blend_alpha_equation = 3;
    s.blend_source_color = 14;
    s.blend_destination_color = 13;
    s.blend_source_alpha = 12;
    s.blend_destination_alpha = 11;
    s.blend_constant = {0.0f, 0.25f, 0.5f, 1.0f};
    s.uses_geometry_shader = true;
    s.vertex_shader_entry_point = 0x1234;
    s.vertex_shader_max_input_index = 15;
    // The reversed order differs from the identity order in each place, so a reader that ignored
    // the stored bytes would be caught.
    for (unsigned i = 0; i < 16; ++i) s.vertex_shader_input_permutation[i] = static_cast<std::uint8_t>(15 - i);
    s.vertex_shader_output_mask = 0xBEEF;
    s.topology = 3;
    return s;
}

TEST(VisualReplayTextureState, RoundTripsAllMembers) {
    const TavroPicaTextureState texture = BusyTexture(9);
    Writer writer;
    WriteTextureState(writer, texture);
    ASSERT_EQ(writer.Output().size(), kTextureStateBytes);
    Reader reader(writer.Output());
    TavroPicaTextureState back;
    // The last argument tells whether the record includes the mip members; the record itself is
    // not asked, so the caller has to know its form.
    ASSERT_TRUE(ReadTextureState(reader, back, true));
    EXPECT_TRUE(SameTexture(back, texture));
    EXPECT_TRUE(reader.AtEnd());
}

TEST(VisualReplayTextureState, OldRecordsLackTheMipMembers) {
    Writer writer;
    WriteTextureState(writer, BusyTexture(0));
    const auto& bytes = writer.Output();
    Reader reader(std::span<const std::uint8_t>(bytes).first(kTextureStateBytesBeforeLevel2));
    // Starts from a texture whose mip members are set, so the zeros below prove that the reader
    // clears them instead of leaving old values in place.
    TavroPicaTextureState back = BusyTexture(5);
    ASSERT_TRUE(ReadTextureState(reader, back, false));
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(back.width, BusyTexture(0).width);
    EXPECT_FALSE(back.mip_linear);
    EXPECT_EQ(back.lod_bias_raw, 0);
    EXPECT_EQ(back.min_mip_level, 0);
    EXPECT_EQ(back.max_mip_level, 0);
}

TEST(VisualReplayTextureState, RefusesValuesNoTextureRegisterCanHold) {
    const std::vector<std::pair<const char*, std::function<void(TavroPicaTextureState&)>>> cases{
        {"width 2048", [](auto& t) { t.width = 2048; }},
        {"height 2048", [](auto& t) { t.height = 2048; }},
        {"format 16", [](auto& t) { t.format = 16; }},
        {"type 8", [](auto& t) { t.type = 8; }},
        {"wrap_s 8", [](auto& t) { t.wrap_s = 8; }},
        {"wrap_t 8", [](auto& t) { t.wrap_t = 8; }},
        {"bias 4096", [](auto& t) { t.lod_bias_raw = 4096; }},
        {"bias -4097", [](auto& t) { t.lod_bias_raw = -4097; }},
        {"min level 16", [](auto& t) { t.min_mip_level = 16; }},
        {"max level 16", [](auto& t) { t.max_mip_level = 16; }},
    };
    for (const auto& [name, mutate] : cases) {
        TavroPicaTextureState texture = BusyTexture(1);
        mutate(texture);
        // The predicate and the reader must agree: a value refused here is refused in the bytes as
        // well.
        EXPECT_FALSE(IsTextureStateReadable(texture)) << name;
        Writer writer;
        WriteTextureState(writer, texture);
        Reader reader(writer.Output());
        TavroPicaTextureState back = BusyTexture(2);
        EXPECT_FALSE(ReadTextureState(reader, back, true)) << name;
        // The target began as a different valid texture, so a reader that filled members before
        // finding the bad one would fail here.
        EXPECT_TRUE(SameTexture(back, BusyTexture(2))) << name;
    }
    // Flag bytes above 1: enabled, min_linear, mag_linear, mip_linear.
    for (const std::size_t offset : {0u, 13u, 14u, 15u}) {
        Writer writer;
        WriteTextureState(writer, BusyTexture(1));
        auto bytes = writer.TakeOutput();
        bytes[offset] = 2;
        Reader reader(bytes);
        TavroPicaTextureState back;
        EXPECT_FALSE(ReadTextureState(reader, back, true)) << offset;
    }
}

TEST(VisualReplayDrawState, RoundTripsEveryMemberAtItsFixedSize) {
    const TavroPicaDecodedDrawState state = BusyDrawState();
    const auto bytes = Written(state);
    ASSERT_EQ(bytes.size(), kDrawStateBytes);
    // A few members pinned at their places in the record.
    EXPECT_EQ(bytes[4], 16);        // attribute_count
    EXPECT_EQ(bytes[404], 4);       // color_format
    EXPECT_EQ(bytes[440], 3);       // fragment_operation_mode
    EXPECT_EQ(bytes[499], 3);       // topology
    Reader reader(bytes);
    TavroPicaDecodedDrawState back;
    ASSERT_TRUE(ReadDrawState(reader, back, true));
    EXPECT_TRUE(reader.AtEnd());
    // Writing the state again and comparing bytes covers each member that the writer stores; a new
    // member must be written before this can notice it.
    EXPECT_EQ(Written(back), bytes);
    EXPECT_TRUE(IsDrawStateReadable(state));
    // A default state must pass too, so an untouched draw state can be saved and loaded again.
    EXPECT_TRUE(IsDrawStateReadable(TavroPicaDecodedDrawState{}));
}

TEST(VisualReplayDrawState, OldRecordsCarryShortTextureStates) {
    const TavroPicaDecodedDrawState state = BusyDrawState();
    auto bytes = Written(state);
    // Drop the mip tail of each of the three texture states (they start at 331).
    constexpr std::size_t kTail = kTextureStateBytes - kTextureStateBytesBeforeLevel2;
    // Works from the last unit to the first, because erasing a tail moves the bytes behind it.
    // Going upwards, unit 1 would already have shifted by kTail and the offset computed from the
    // full size would miss it.
    for (int unit = 2; unit >= 0; --unit) {
        const auto tail = bytes.begin() + 331 + static_cast<std::ptrdiff_t>(kTextureStateBytes * unit +
                                                                           kTextureStateBytesBeforeLevel2);
        bytes.erase(tail, tail + kTail);
    }
    ASSERT_EQ(bytes.size(), kDrawStateBytesBeforeLevel2);
    Reader reader(bytes);
    TavroPicaDecodedDrawState back;
    ASSERT_TRUE(ReadDrawState(reader, back, false));
    EXPECT_TRUE(reader.AtEnd());
    for (const auto& texture : back.textures) {
        EXPECT_FALSE(texture.mip_linear);
        EXPECT_EQ(texture.lod_bias_raw, 0);
        EXPECT_EQ(texture.max_mip_level, 0);
    }
    // Unit 1 and the topology lie behind at least one removed tail, so correct values show that
    // the reader stepped by the short size.
    EXPECT_EQ(back.textures[1].physical_address, state.textures[1].physical_address);
    EXPECT_EQ(back.topology, state.topology);
}

TEST(VisualReplayDrawState, RefusesCodesTheLiveDecodeNeverGives) {
    using S = TavroPicaDecodedDrawState;
    // Most limits are probed just past the last accepted code. Depth format and scissor mode have
    // gaps as well: 3 is valid in the busy state for both, yet depth format 1 and scissor mode 2
    // are refused, so a plain upper bound would not do.
    const std::vector<std::pair<const char*, std::function<void(S&)>>> cases{
        {"attribute_count 17", [](S& s) { s.attribute_count = 17; }},
        {"attribute format 4", [](S& s) { s.attributes[3].format = 4; }},
        {"attribute components 0", [](S& s) { s.attributes[0].component_count = 0; }},
        {"attribute components 5", [](S& s) { s.attributes[0].component_count = 5; }},
        {"attribute 12 from an array", [](S& s) { s.attributes[12].fixed = false; }},
        {"loader components 13", [](S& s) { s.loaders[11].component_count = 13; }},
        {"loader component 16", [](S& s) { s.loaders[0].components[11] = 16; }},
        {"texture type 8", [](S& s) { s.textures[2].type = 8; }},
        {"depth_format 1", [](S& s) { s.depth_format = 1; }},
        {"depth_format 4", [](S& s) { s.depth_format = 4; }},
        {"scissor mode 2", [](S& s) { s.scissor_mode = 2; }},
        {"scissor mode 4", [](S& s) { s.scissor_mode = 4; }},
        {"cull_mode 3", [](S& s) { s.cull_mode = 3; }},
        {"color mask 16", [](S& s) { s.color_write_mask = 16; }},
        {"logic_operation 16", [](S& s) { s.logic_operation = 16; }},
        {"depth_compare 8", [](S& s) { s.depth_compare = 8; }},
        {"stencil compare 8", [](S& s) { s.stencil_compare = 8; }},
        {"stencil fail 8", [](S& s) { s.stencil_fail_operation = 8; }},
        {"stencil depth fail 8", [](S& s) { s.stencil_depth_fail_operation = 8; }},
        {"stencil pass 8", [](S& s) { s.stencil_pass_operation = 8; }},
        {"colour equation 5", [](S& s) { s.blend_color_equation = 5; }},
        {"alpha equation 5", [](S& s) { s.blend_alpha_equation = 5; }},
        {"source colour 15", [](S& s) { s.blend_source_color = 15; }},
        {"destination colour 15", [](S& s) { s.blend_destination_color = 15; }},
        {"source alpha 15", [](S& s) { s.blend_source_alpha = 15; }},
        {"destination alpha 15", [](S& s) { s.blend_destination_alpha = 15; }},
        {"max input 16", [](S& s) { s.vertex_shader_max_input_index = 16; }},
        {"permutation 16", [](S& s) { s.vertex_shader_input_permutation[15] = 16; }},
        {"topology 4", [](S& s) { s.topology = 4; }},
    };
    // A draw state has no comparison of its own here, so the unchanged target is recognised by its
    // bytes.
    const auto untouched = Written(BusyDrawState());
    for (const auto& [name, mutate] : cases) {
        S state = BusyDrawState();
        mutate(state);
        EXPECT_FALSE(IsDrawStateReadable(state)) << name;
        const auto bytes = Written(state);
        Reader reader(bytes);
        S back = BusyDrawState();
        EXPECT_FALSE(ReadDrawState(reader, back, true)) << name;
        EXPECT_EQ(Written(back), untouched) << name;
    }
}

// Colour format and fragment mode are kept as saved: the target and fill steps take any code.
TEST(VisualReplayDrawState, KeepsColourFormatAndFragmentModeAsStored) {
    struct Case {
        std::uint8_t color_format;
        std::uint8_t fragment_mode;
    };
    // The value 255 appears once in each field, which shows that the whole byte range is accepted,
    // unlike depth_format, where 4 is already refused.
    for (const Case c : {Case{7, 2}, Case{5, 0}, Case{255, 4}, Case{0, 255}}) {
        TavroPicaDecodedDrawState state = BusyDrawState();
        state.color_format = c.color_format;
        state.fragment_operation_mode = c.fragment_mode;
        const auto bytes = Written(state);
        Reader reader(bytes);
        TavroPicaDecodedDrawState back;
        ASSERT_TRUE(ReadDrawState(reader, back, true)) << int{c.color_format} << "/" << int{c.fragment_mode};
        EXPECT_TRUE(reader.AtEnd());
        EXPECT_EQ(back.color_format, c.color_format);
        EXPECT_EQ(back.fragment_operation_mode, c.fragment_mode);
        EXPECT_EQ(Written(back), bytes);
    }
}

TEST(VisualReplayDrawState, RefusesFlagBytesAboveOneAndShortRecords) {
    const auto good = Written(BusyDrawState());
    // uses_default of attribute 0, indexed, flipped, z_buffering, blend_enabled, geometry shader.
    for (const std::size_t offset : {7u, 317u, 406u, 429u, 454u, 477u}) {
        auto bytes = good;
        bytes[offset] = 2;
        Reader reader(bytes);
        TavroPicaDecodedDrawState back;
        EXPECT_FALSE(ReadDrawState(reader, back, true)) << offset;
    }
    // One byte short is enough for a refusal, although only the end of the last member is missing.
    Reader short_reader(std::span<const std::uint8_t>(good).first(good.size() - 1));
    TavroPicaDecodedDrawState back;
    EXPECT_FALSE(ReadDrawState(short_reader, back, true));
}

}  // namespace
}  // namespace TavroNativeGame::VisualReplay
