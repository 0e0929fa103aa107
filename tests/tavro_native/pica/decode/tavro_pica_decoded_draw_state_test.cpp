/*
 * Checks how raw PICA register values become the decoded draw state: which bits feed which field,
 * which values are rejected, and with which message. Most table rows list a few registers by
 * index; a fresh packet is filled from them and decoded, and the row's callback or message is
 * compared with the result. Successful cases go through a helper that also expects decoding to
 * succeed, while failing cases call the decoder directly and check that the output keeps its old
 * values. Separate tests cover never-decoded defaults, the 24-bit float conversion and the highest
 * accepted address.
 */
#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace {

using namespace TavroNativeGame;

struct RegisterValue {
    std::size_t index;
    std::uint32_t value;
};

std::unique_ptr<TavroPicaDrawPacket> Packet(std::initializer_list<RegisterValue> values) {
    auto packet = std::make_unique<TavroPicaDrawPacket>();
    for (const auto& [index, value] : values) {
        packet->registers[index] = value;
    }
    return packet;
}

// A failed decode is reported without stopping the test, and the returned state then still holds
// its defaults, so later field checks may fail as a consequence.
TavroPicaDecodedDrawState Decode(const TavroPicaDrawPacket& packet) {
    TavroPicaDecodedDrawState state;
    std::string error;
    EXPECT_TRUE(DecodeTavroPicaDrawState(packet, state, &error)) << error;
    return state;
}

// Reads a state built without the decoder, so these are the member defaults. An attribute that was
// never set counts as fixed with one component, not as having zero components.
TEST(TavroPicaDecodedDrawStateTest, NeverDecodedDefaults) {
    const TavroPicaDecodedDrawState state;
    EXPECT_EQ(state.logic_operation, 3);
    EXPECT_EQ(state.depth_compare, 1);
    EXPECT_EQ(state.stencil_compare, 1);
    EXPECT_EQ(state.blend_source_color, 1);
    EXPECT_EQ(state.blend_source_alpha, 1);
    EXPECT_EQ(state.blend_destination_color, 0);
    EXPECT_EQ(state.attribute_count, 0);
    for (const auto& attribute : state.attributes) {
        EXPECT_EQ(attribute.format, 0);
        EXPECT_EQ(attribute.component_count, 1);
        EXPECT_TRUE(attribute.fixed);
    }
}

struct FieldCase {
    const char* name;
    std::vector<RegisterValue> registers;
    std::function<void(const TavroPicaDecodedDrawState&)> check;
};

TEST(TavroPicaDecodedDrawStateTest, DecodesEachField) {
    // The base address register counts units of 8 bytes. For 0x3FFFFFFF the result keeps neither
    // bit 0 nor bit 29, and 0x1FFFFFFE * 8 is 0xFFFFFFF0.
    const std::vector<FieldCase> cases = {
        {"attribute base is shifted and masked in 32 bits",
         {{0x200, 0x3FFFFFFF}},
         [](const auto& s) { EXPECT_EQ(s.attribute_base_address, 0xFFFFFFF0u); }},
        {"attribute count and formats",
         {{0x201, 0x0000000Eu | (0x7u << 28)}, {0x202, (0xFu << 28) | (0xBu << 12) | (1u << 16) | (1u << 27)}},
         [](const auto& s) {
             // The count field holds one less than the count, so 0xF gives 16. Each attribute has
             // four bits, format in the low two and components minus one in the high two: 0xE
             // gives format 2 with 4 components, 0x7 gives format 3 with 2, and 0xB gives format 3
             // with 3.
             EXPECT_EQ(s.attribute_count, 16);
             EXPECT_EQ(s.attributes[0].format, 2);
             EXPECT_EQ(s.attributes[0].component_count, 4);
             EXPECT_TRUE(s.attributes[0].fixed);
             EXPECT_FALSE(s.attributes[1].fixed);
             EXPECT_EQ(s.attributes[7].format, 3);
             EXPECT_EQ(s.attributes[7].component_count, 2);
             EXPECT_EQ(s.attributes[11].format, 3);
             EXPECT_EQ(s.attributes[11].component_count, 3);
             EXPECT_TRUE(s.attributes[11].fixed);
             EXPECT_TRUE(s.attributes[12].fixed);
         }},
        {"loader 2 offset, stride, components",
         {{0x200, 0x100}, {0x203 + 6, 0xF0000040}, {0x204 + 6, 0x76543210}, {0x205 + 6, (12u << 28) | (0x24u << 16) | 0xBA98}},
         [](const auto& s) {
             // Each loader takes three registers, so loader 2 starts at 0x203 + 6. The base 0x100
             // * 8 = 0x800 plus offset 0x40 gives 0x840, and the top four bits of the offset
             // register are ignored.
             const auto& loader = s.loaders[2];
             EXPECT_EQ(loader.offset, 0x40u);
             EXPECT_EQ(loader.physical_address, 0x840u);
             EXPECT_EQ(loader.stride, 0x24);
             EXPECT_EQ(loader.component_count, 12);
             for (unsigned c = 0; c < 12; ++c) EXPECT_EQ(loader.components[c], c) << c;
         }},
        {"index buffer",
         {{0x200, 0x100}, {0x227, 0x80000010u}, {0x228, 36}, {0x22A, 7}},
         [](const auto& s) {
             EXPECT_TRUE(s.indices_are_16_bit);
             EXPECT_EQ(s.index_physical_address, 0x810u);
             EXPECT_EQ(s.vertex_count, 36u);
             EXPECT_EQ(s.base_vertex, 7u);
         }},
        {"texture unit 1",
         {{0x80, 0x2002}, {0x92, (100u << 16) | 50u}, {0x93, (5u << 28) | (3u << 12) | (2u << 8) | (1u << 24) | 4u},
          {0x94, (7u << 24) | (5u << 16) | 0x1FFFu}, {0x95, 0xF0000010u}, {0x96, 0xC}},
         [](const auto& s) {
             // In register 0x80, 0x2002 sets bit 1, which enables this unit, and bit 13, which
             // makes unit 2 use the coordinates of unit 1.
             const auto& t = s.textures[1];
             EXPECT_FALSE(s.textures[0].enabled);
             EXPECT_TRUE(t.enabled);
             EXPECT_EQ(t.width, 100);
             EXPECT_EQ(t.height, 50);
             EXPECT_EQ(t.physical_address, 0x00000080u);
             EXPECT_EQ(t.format, 12);
             EXPECT_EQ(t.type, 5);
             EXPECT_EQ(t.wrap_s, 3);
             EXPECT_EQ(t.wrap_t, 2);
             EXPECT_TRUE(t.min_linear);
             EXPECT_FALSE(t.mag_linear);
             EXPECT_TRUE(t.mip_linear);
             // The bias is a signed 13-bit field, so 0x1FFF with all bits set is -1.
             EXPECT_EQ(t.lod_bias_raw, -1);
             EXPECT_EQ(t.min_mip_level, 7);
             EXPECT_EQ(t.max_mip_level, 5);
             EXPECT_TRUE(s.texture2_uses_texture1_coordinates);
         }},
        {"texture units 0 and 2 use their own registers",
         {{0x80, 0x5}, {0x82, 8u << 16}, {0x8E, 3}, {0x9A, 16u}, {0x9E, 7}},
         [](const auto& s) {
             // The units are not evenly spaced: their size registers are 0x82, 0x92 and 0x9A, and
             // their format registers 0x8E, 0x96 and 0x9E, so a fixed step from unit 0 would read
             // the wrong ones.
             EXPECT_TRUE(s.textures[0].enabled);
             EXPECT_EQ(s.textures[0].width, 8);
             EXPECT_EQ(s.textures[0].format, 3);
             EXPECT_TRUE(s.textures[2].enabled);
             EXPECT_EQ(s.textures[2].height, 16);
             EXPECT_EQ(s.textures[2].format, 7);
         }},
        {"render targets; zero height field gives 1",
         {{0x11D, 0xFFFFFFFF}, {0x11C, 0x00300000}, {0x11E, 0x01000000u | 240u}, {0x117, 3u << 16}, {0x116, 3}},
         [](const auto& s) {
             EXPECT_EQ(s.color_physical_address, 0x7FFFFFF8u);
             EXPECT_EQ(s.depth_physical_address, 0x01800000u);
             EXPECT_EQ(s.width, 240);
             // The height field stores one less than the height while the width is stored as it
             // is, so an empty field means one line.
             EXPECT_EQ(s.height, 1);
             EXPECT_FALSE(s.flipped);
             EXPECT_EQ(s.color_format, 3);
             EXPECT_EQ(s.depth_format, 3);
         }},
        {"height field and flip",
         {{0x11E, (399u << 12) | 400u}},
         [](const auto& s) {
             EXPECT_EQ(s.height, 400);
             EXPECT_EQ(s.width, 400);
             EXPECT_TRUE(s.flipped);
         }},
        {"viewport corner is sign-extended",
         {{0x68, (0x200u << 16) | 0x3FFu}},
         [](const auto& s) {
             // The corners are signed 10-bit values: 0x3FF is -1 and 0x200 is -512. The scissor
             // corner in the next case uses the same 0x3FF but is unsigned and stays 1023.
             EXPECT_EQ(s.corner_x, -1);
             EXPECT_EQ(s.corner_y, -512);
         }},
        {"scissor, cull, z-buffering",
         {{0x65, 3}, {0x66, (20u << 16) | 10u}, {0x67, (0x3FFu << 16) | 300u}, {0x40, 2}, {0x6D, 1}},
         [](const auto& s) {
             EXPECT_EQ(s.scissor_mode, 3);
             EXPECT_EQ(s.scissor_x1, 10);
             EXPECT_EQ(s.scissor_y1, 20);
             EXPECT_EQ(s.scissor_x2, 300);
             EXPECT_EQ(s.scissor_y2, 0x3FF);
             EXPECT_EQ(s.cull_mode, 2);
             EXPECT_TRUE(s.z_buffering);
         }},
        {"colour writes need the allow register",
         {{0x107, 0xF00}, {0x102, 5}, {0x100, 3}},
         [](const auto& s) {
             // All four write bits are set in 0x107, but register 0x113 is not set, so the decoded
             // mask is 0. The depth case below sets 0x113 and gets its 0xA through.
             EXPECT_FALSE(s.color_write_allowed);
             EXPECT_EQ(s.color_write_mask, 0);
             EXPECT_EQ(s.logic_operation, 5);
             EXPECT_EQ(s.fragment_operation_mode, 3);
         }},
        {"depth test with its compare function",
         {{0x107, 0xA51}, {0x113, 1}},
         [](const auto& s) {
             EXPECT_EQ(s.color_write_mask, 0xA);
             EXPECT_TRUE(s.depth_test_enabled);
             EXPECT_FALSE(s.depth_write_enabled);
             EXPECT_EQ(s.depth_compare, 5);
         }},
        {"depth write only keeps the test on with compare always",
         {{0x107, 0x1000}, {0x115, 2}},
         [](const auto& s) {
             // Bit 12 asks for depth writes while the test bit is off. The state then reports the
             // test as enabled with compare 1, which lets the write happen without rejecting
             // fragments.
             EXPECT_TRUE(s.depth_test_enabled);
             EXPECT_EQ(s.depth_compare, 1);
             EXPECT_TRUE(s.depth_write_enabled);
         }},
        {"depth write only without the write allowance",
         {{0x107, 0x1000}},
         [](const auto& s) {
             EXPECT_TRUE(s.depth_test_enabled);
             EXPECT_FALSE(s.depth_write_enabled);
         }},
        {"stencil with D24S8",
         {{0x116, 3}, {0x115, 1}, {0x105, 0xC3A5F051u}, {0x106, 0x543}},
         [](const auto& s) {
             // 0xC3A5F051 reads from the top as compare mask 0xC3, reference 0xA5, write mask
             // 0xF0, compare function 5 and the enable bit; 0x543 holds the three operations, fail
             // in the lowest digit.
             EXPECT_TRUE(s.stencil_enabled);
             EXPECT_EQ(s.stencil_compare, 5);
             EXPECT_EQ(s.stencil_write_mask, 0xF0);
             EXPECT_EQ(s.stencil_reference, 0xA5);
             EXPECT_EQ(s.stencil_compare_mask, 0xC3);
             EXPECT_EQ(s.stencil_fail_operation, 3);
             EXPECT_EQ(s.stencil_depth_fail_operation, 4);
             EXPECT_EQ(s.stencil_pass_operation, 5);
         }},
        {"no stencil with D24",
         {{0x116, 2}, {0x105, 0xC3A5F051u}},
         [](const auto& s) {
             // The enable bit is set in 0x105, but this depth format has no stencil bits, so the
             // decoder ignores it and also clears the write mask.
             EXPECT_FALSE(s.stencil_enabled);
             EXPECT_EQ(s.stencil_write_mask, 0);
         }},
        {"no stencil with D16",
         {{0x116, 0}, {0x105, 1}},
         [](const auto& s) { EXPECT_FALSE(s.stencil_enabled); }},
        {"blend state and constant",
         {{0x100, 0x100}, {0x101, 0x76540304u}, {0x103, 0xFF00337Fu}},
         [](const auto& s) {
             EXPECT_TRUE(s.blend_enabled);
             EXPECT_EQ(s.blend_color_equation, 4);
             EXPECT_EQ(s.blend_alpha_equation, 3);
             EXPECT_EQ(s.blend_source_color, 4);
             EXPECT_EQ(s.blend_destination_color, 5);
             EXPECT_EQ(s.blend_source_alpha, 6);
             EXPECT_EQ(s.blend_destination_alpha, 7);
             // The constant is packed with red in the lowest byte: 0x7F is 127, so red is 127 /
             // 255, and the top byte 0xFF gives alpha 1.
             EXPECT_FLOAT_EQ(s.blend_constant[0], 127.0f / 255.0f);
             EXPECT_FLOAT_EQ(s.blend_constant[1], 0x33 / 255.0f);
             EXPECT_EQ(s.blend_constant[2], 0.0f);
             EXPECT_EQ(s.blend_constant[3], 1.0f);
         }},
        {"vertex shader setup and topology",
         {{0x229, 2}, {0x2BA, 0x7FFF0123u}, {0x2B9, 0xA0000000u | 0xB}, {0x2BB, 0x76543210u}, {0x2BC, 0xFEDCBA98u},
          {0x2BD, 0xFFFF8001u}, {0x25E, 0x300}},
         [](const auto& s) {
             EXPECT_TRUE(s.uses_geometry_shader);
             EXPECT_EQ(s.vertex_shader_entry_point, 0x0123);
             EXPECT_EQ(s.vertex_shader_max_input_index, 0xB);
             for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(s.vertex_shader_input_permutation[i], i) << i;
             EXPECT_EQ(s.vertex_shader_output_mask, 0x8001);
             EXPECT_EQ(s.topology, 3);
         }},
        {"geometry shader needs mode 2 exactly",
         {{0x229, 3}},
         [](const auto& s) { EXPECT_FALSE(s.uses_geometry_shader); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto packet = std::make_unique<TavroPicaDrawPacket>();
        for (const auto& [index, value] : c.registers) packet->registers[index] = value;
        c.check(Decode(*packet));
    }
}

TEST(TavroPicaDecodedDrawStateTest, IndexedComesFromThePacket) {
    auto packet = Packet({});
    packet->indexed = true;
    EXPECT_TRUE(Decode(*packet).indexed);
}

TEST(TavroPicaDecodedDrawStateTest, ViewportFloatsUseTheFloat24Rule) {
    struct Case {
        std::uint32_t bits;
        float expected;
    };
    // The format has a sign bit, 7 exponent bits with bias 63 and 16 mantissa bits. 0x3F0000 has
    // exponent 63, so it is 1.0; 0x3F8000 adds the top mantissa bit for 1.5; 0xC00000 has the sign
    // and exponent 64 for -2.0. Exponent 127 with no mantissa is infinity.
    const Case cases[] = {
        {0x3F0000, 1.0f},
        {0x3E0000, 0.5f},
        {0xC00000, -2.0f},
        {0x3F8000, 1.5f},
        {0x7F0000, std::numeric_limits<float>::infinity()},
        {0xFF0000, -std::numeric_limits<float>::infinity()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        // Bits above 23 in the register are not part of the value.
        const auto state = Decode(*Packet({{0x41, c.bits | 0xFF000000u}, {0x43, c.bits}, {0x4D, c.bits}, {0x4E, c.bits}}));
        EXPECT_EQ(state.half_width, c.expected);
        EXPECT_EQ(state.half_height, c.expected);
        EXPECT_EQ(state.depth_range, c.expected);
        EXPECT_EQ(state.near_plane, c.expected);
    }
    EXPECT_TRUE(std::isnan(Float24ToFloat(0x7F0001)));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(Float24ToFloat(0x800000)), 0x80000000u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(Float24ToFloat(0x000000)), 0u);
    // Exponent 0 with a mantissa is an ordinary (tiny) number, not zero.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(Float24ToFloat(0x000001)), (64u << 23) | (1u << 7));
}

struct FailureCase {
    const char* name;
    std::vector<RegisterValue> registers;
    const char* message;
};

TEST(TavroPicaDecodedDrawStateTest, RejectsWithTheFirstFailedCheckAndLeavesOutputUntouched) {
    // The combined rows fix the order of the checks: loaders, index buffer, framebuffer, cull,
    // scissor, fragment mode, blend. The order matters since only the first failure is reported.
    // In the first row 0xFFFFFFF0 + 0x10 no longer fits in 32 bits; 0x203 + 33 belongs to loader
    // 11.
    const std::vector<FailureCase> cases = {
        {"loader offset above 0xF past a maximal base", {{0x200, 0x3FFFFFFF}, {0x203 + 33, 0x10}},
         "PICA vertex loader address overflows"},
        {"loader component count 13 with one attribute", {{0x205 + 9, 13u << 28}},
         "PICA vertex loader component count exceeds hardware limit"},
        {"index offset wraps", {{0x200, 0x3FFFFFFF}, {0x227, 0x10}}, "PICA index buffer address overflows"},
        {"colour format 5", {{0x117, 5u << 16}}, "PICA framebuffer uses an invalid native format"},
        {"colour format 6", {{0x117, 6u << 16}}, "PICA framebuffer uses an invalid native format"},
        {"colour format 7", {{0x117, 7u << 16}}, "PICA framebuffer uses an invalid native format"},
        {"depth format 1", {{0x116, 1}}, "PICA framebuffer uses an invalid native format"},
        {"cull mode 3", {{0x40, 3}}, "PICA rasterizer uses an unknown cull mode"},
        {"scissor mode 2", {{0x65, 2}}, "PICA rasterizer uses an unknown scissor mode"},
        {"fragment mode 2", {{0x100, 2}}, "PICA output merger uses an unknown fragment mode"},
        {"colour equation 5", {{0x101, 5}}, "PICA output merger uses an invalid blend state"},
        {"alpha equation 5", {{0x101, 5u << 8}}, "PICA output merger uses an invalid blend state"},
        {"source colour factor 15", {{0x101, 15u << 16}}, "PICA output merger uses an invalid blend state"},
        {"destination colour factor 15", {{0x101, 15u << 20}}, "PICA output merger uses an invalid blend state"},
        {"source alpha factor 15", {{0x101, 15u << 24}}, "PICA output merger uses an invalid blend state"},
        {"destination alpha factor 15", {{0x101, 15u << 28}}, "PICA output merger uses an invalid blend state"},
        // Two failures: the earlier check in order wins.
        {"blend and loader", {{0x101, 7}, {0x205, 15u << 28}},
         "PICA vertex loader component count exceeds hardware limit"},
        {"loader 11 before the index buffer", {{0x200, 0x3FFFFFFF}, {0x203 + 33, 0x10}, {0x227, 0x10}},
         "PICA vertex loader address overflows"},
        {"framebuffer before cull", {{0x40, 3}, {0x116, 1}}, "PICA framebuffer uses an invalid native format"},
        {"cull before scissor", {{0x65, 2}, {0x40, 3}}, "PICA rasterizer uses an unknown cull mode"},
        {"scissor before fragment mode", {{0x100, 2}, {0x65, 2}}, "PICA rasterizer uses an unknown scissor mode"},
        {"fragment mode before blend", {{0x100, 2}, {0x101, 15u << 16}},
         "PICA output merger uses an unknown fragment mode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto packet = std::make_unique<TavroPicaDrawPacket>();
        for (const auto& [index, value] : c.registers) packet->registers[index] = value;
        TavroPicaDecodedDrawState out;
        // Markers that must survive: a decoder that wrote fields before finishing its checks would
        // overwrite them.
        out.vertex_count = 1234;
        out.width = 77;
        std::string error;
        EXPECT_FALSE(DecodeTavroPicaDrawState(*packet, out, &error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(out.vertex_count, 1234u);
        EXPECT_EQ(out.width, 77);
        // The message is optional; a null pointer must not change the result.
        EXPECT_FALSE(DecodeTavroPicaDrawState(*packet, out, nullptr));
    }
}

TEST(TavroPicaDecodedDrawStateTest, LoaderAtTheTopOfTheAddressSpaceIsAccepted) {
    // 0xFFFFFFF0 + 0xF is exactly 0xFFFFFFFF, the last address that fits, one below the overflow
    // rejected in the table above.
    const auto state = Decode(*Packet({{0x200, 0x3FFFFFFF}, {0x203, 0xF}, {0x227, 0xF}}));
    EXPECT_EQ(state.loaders[0].physical_address, 0xFFFFFFFFu);
    EXPECT_EQ(state.index_physical_address, 0xFFFFFFFFu);
}

}  // namespace
