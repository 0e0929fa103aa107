/*
 * Turns the raw PICA registers of one draw packet into a decoded draw state. Small helpers cut bit
 * fields out of the 32-bit registers, and the decode walks the vertex input, textures,
 * framebuffer, viewport, output merger and vertex shader setup in that order. Some values depend
 * on earlier ones: loader and index addresses need the attribute base, and the write masks need
 * the framebuffer's write permissions. Range checks sit between the steps, so the first one that
 * fails ends the decode and supplies the message. The result is gathered in a local and handed
 * over after the last check.
 */
#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"

#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace TavroNativeGame {

namespace {

// `count` must stay below 32, because a shift by the full width is undefined. Bits(0x12345678, 8,
// 4) shifts to 0x123456 and keeps the low nibble, 6.
constexpr std::uint32_t Bits(std::uint32_t value, unsigned first, unsigned count) {
    return (value >> first) & ((1u << count) - 1u);
}

// Flipping the sign bit and subtracting it again maps the upper half of the range to negatives:
// for 13 bits, 0x1FFF becomes 0x0FFF, and less 0x1000 that is -1. `value` must have nothing set
// above `bits`, so callers cut the field out with Bits first.
constexpr std::int16_t SignExtend(std::uint32_t value, unsigned bits) {
    const std::uint32_t sign = 1u << (bits - 1);
    return static_cast<std::int16_t>(static_cast<std::int32_t>((value ^ sign) - sign));
}

// Where one unit's fields live: `enable_bit` is a bit position inside register 0x80, while the
// other members are register indices.
struct TextureUnitRegisters {
    unsigned enable_bit;
    unsigned dimensions;
    unsigned parameters;
    unsigned level_of_detail;
    unsigned address;
    unsigned format;
};

// Rows are in unit order, since the decode pairs them with the state's textures by index. A table
// is needed because the layout is not uniform: units 1 and 2 keep the format right after the
// address, but unit 0 has it at 0x8E.
constexpr std::array<TextureUnitRegisters, 3> kTextureUnitRegisters{{
    {0, 0x82, 0x83, 0x84, 0x85, 0x8E},
    {1, 0x92, 0x93, 0x94, 0x95, 0x96},
    {2, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E},
}};

TavroPicaTextureState DecodeTextureUnit(const std::array<std::uint32_t, kTavroPicaRegisterCount>& r,
                                        const TextureUnitRegisters& unit) {
    TavroPicaTextureState texture;
    texture.enabled = Bits(r[0x80], unit.enable_bit, 1) != 0;
    const std::uint32_t dimensions = r[unit.dimensions];
    // Width is in the upper half and height in the lower, so 0x00400080 is 64 wide and 128 high.
    texture.width = static_cast<std::uint16_t>(Bits(dimensions, 16, 11));
    texture.height = static_cast<std::uint16_t>(Bits(dimensions, 0, 11));
    // The register counts in units of 8 bytes, so 0x03000000 becomes 0x18000000. The mask also
    // drops the top bit.
    texture.physical_address = (r[unit.address] << 3) & 0x7FFFFFF8u;
    texture.format = static_cast<std::uint8_t>(Bits(r[unit.format], 0, 4));
    const std::uint32_t parameters = r[unit.parameters];
    texture.type = static_cast<std::uint8_t>(Bits(parameters, 28, 3));
    texture.wrap_s = static_cast<std::uint8_t>(Bits(parameters, 12, 3));
    texture.wrap_t = static_cast<std::uint8_t>(Bits(parameters, 8, 3));
    texture.min_linear = Bits(parameters, 2, 1) != 0;
    texture.mag_linear = Bits(parameters, 1, 1) != 0;
    texture.mip_linear = Bits(parameters, 24, 1) != 0;
    const std::uint32_t lod = r[unit.level_of_detail];
    texture.lod_bias_raw = SignExtend(Bits(lod, 0, 13), 13);
    texture.min_mip_level = static_cast<std::uint8_t>(Bits(lod, 24, 4));
    texture.max_mip_level = static_cast<std::uint8_t>(Bits(lod, 16, 4));
    return texture;
}

// Gives back false so that a failed check can report and leave in one return statement.
bool Fail(std::string* error, const char* message) {
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

}  // namespace

bool DecodeTavroPicaDrawState(const TavroPicaDrawPacket& packet, TavroPicaDecodedDrawState& out, std::string* error) {
    const auto& r = packet.registers;
    // Filled in place of `out`, so a check that fails halfway leaves the caller's state untouched.
    TavroPicaDecodedDrawState s;

    // The mask rounds the base down to 16 bytes: a register value of 3 gives 0x18, which becomes
    // 0x10.
    s.attribute_base_address = (r[0x200] << 3) & 0xFFFFFFF0u;
    // Stored as the count less one, so the field's 0 to 15 means 1 to 16 attributes.
    s.attribute_count = static_cast<std::uint8_t>(Bits(r[0x202], 28, 4) + 1);
    for (unsigned i = 0; i < s.attributes.size(); ++i) {
        // One nibble per attribute, eight to a register. The low two bits are the format and the
        // high two the component count less one: 0xB is format 3 with three components.
        const std::uint32_t nibble = Bits(i < 8 ? r[0x201] : r[0x202], 4 * (i % 8), 4);
        auto& attribute = s.attributes[i];
        attribute.format = static_cast<std::uint8_t>(Bits(nibble, 0, 2));
        attribute.component_count = static_cast<std::uint8_t>(Bits(nibble, 2, 2) + 1);
        // Flags for attributes 0 to 11 sit at bits 16 to 27. Bits 28 and up hold the attribute
        // count, so 12 to 15 have no flag and are taken as fixed.
        attribute.fixed = i >= 12 || Bits(r[0x202], 16 + i, 1) != 0;
    }
    // Each loader takes three consecutive registers; the twelfth ends at 0x226, just before the
    // index buffer register.
    for (unsigned k = 0; k < s.loaders.size(); ++k) {
        const std::uint32_t offset_register = r[0x203 + 3 * k];
        const std::uint32_t low_components = r[0x204 + 3 * k];
        const std::uint32_t high_components = r[0x205 + 3 * k];
        auto& loader = s.loaders[k];
        loader.offset = Bits(offset_register, 0, 28);
        loader.stride = static_cast<std::uint8_t>(Bits(high_components, 16, 8));
        loader.component_count = static_cast<std::uint8_t>(Bits(high_components, 28, 4));
        // Twelve component nibbles span two registers: eight in the first, four in the low half of
        // the second, whose upper half holds stride and count.
        for (unsigned c = 0; c < 8; ++c) {
            loader.components[c] = static_cast<std::uint8_t>(Bits(low_components, 4 * c, 4));
        }
        for (unsigned c = 0; c < 4; ++c) {
            loader.components[8 + c] = static_cast<std::uint8_t>(Bits(high_components, 4 * c, 4));
        }
        // Compared by subtraction because the sum itself could wrap: with base 0xFFFFFFF0 an
        // offset of 0x10 exceeds the remaining 0xF and is refused. This runs for loaders with no
        // components too, so an unused one can still reject the draw.
        if (loader.offset > 0xFFFFFFFFu - s.attribute_base_address) {
            return Fail(error, "PICA vertex loader address overflows");
        }
        // The four-bit field can read up to 15, but `components` has 12 entries; a later walk over
        // the count relies on this bound.
        if (loader.component_count > 12) {
            return Fail(error, "PICA vertex loader component count exceeds hardware limit");
        }
        loader.physical_address = s.attribute_base_address + loader.offset;
    }

    s.indexed = packet.indexed;
    s.indices_are_16_bit = Bits(r[0x227], 31, 1) != 0;
    // Relative to the same base as the loaders and checked in the same way, even when the draw is
    // not indexed.
    const std::uint32_t index_offset = Bits(r[0x227], 0, 28);
    if (index_offset > 0xFFFFFFFFu - s.attribute_base_address) {
        return Fail(error, "PICA index buffer address overflows");
    }
    s.index_physical_address = s.attribute_base_address + index_offset;
    s.vertex_count = r[0x228];
    s.base_vertex = r[0x22A];

    for (unsigned unit = 0; unit < s.textures.size(); ++unit) {
        s.textures[unit] = DecodeTextureUnit(r, kTextureUnitRegisters[unit]);
    }
    s.texture2_uses_texture1_coordinates = Bits(r[0x80], 13, 1) != 0;

    s.color_physical_address = (r[0x11D] << 3) & 0x7FFFFFF8u;
    s.depth_physical_address = (r[0x11C] << 3) & 0x7FFFFFF8u;
    s.width = static_cast<std::uint16_t>(Bits(r[0x11E], 0, 11));
    // Height is stored less one, unlike width: a field of 239 means 240 lines.
    s.height = static_cast<std::uint16_t>(Bits(r[0x11E], 12, 10) + 1);
    s.color_format = static_cast<std::uint8_t>(Bits(r[0x117], 16, 3));
    s.depth_format = static_cast<std::uint8_t>(Bits(r[0x116], 0, 2));
    // The raw fields are wider than the valid codes: three bits allow colour formats 5 to 7, and
    // two bits allow depth format 1.
    if (!IsTavroPicaColorFormatDecodable(s.color_format) || !IsTavroPicaDepthFormatDecodable(s.depth_format)) {
        return Fail(error, "PICA framebuffer uses an invalid native format");
    }
    // The sense is inverted: a clear bit means flipped.
    s.flipped = Bits(r[0x11E], 24, 1) == 0;
    // A single set bit among the four is enough; the per-channel choice comes from the mask in
    // register 0x107.
    s.color_write_allowed = Bits(r[0x113], 0, 4) != 0;
    s.depth_stencil_write_allowed = Bits(r[0x115], 0, 2) != 0;

    s.half_width = Float24ToFloat(Bits(r[0x41], 0, 24));
    s.half_height = Float24ToFloat(Bits(r[0x43], 0, 24));
    s.depth_range = Float24ToFloat(Bits(r[0x4D], 0, 24));
    s.near_plane = Float24ToFloat(Bits(r[0x4E], 0, 24));
    // Signed ten-bit values from -512 to 511, so a raw 0x3FF is -1.
    s.corner_x = SignExtend(Bits(r[0x68], 0, 10), 10);
    s.corner_y = SignExtend(Bits(r[0x68], 16, 10), 10);
    s.z_buffering = Bits(r[0x6D], 0, 1) != 0;

    s.cull_mode = static_cast<std::uint8_t>(Bits(r[0x40], 0, 2));
    if (!IsTavroPicaCullModeDecodable(s.cull_mode)) {
        return Fail(error, "PICA rasterizer uses an unknown cull mode");
    }
    s.scissor_mode = static_cast<std::uint8_t>(Bits(r[0x65], 0, 2));
    if (!IsTavroPicaScissorModeDecodable(s.scissor_mode)) {
        return Fail(error, "PICA rasterizer uses an unknown scissor mode");
    }
    s.scissor_x1 = static_cast<std::uint16_t>(Bits(r[0x66], 0, 10));
    s.scissor_y1 = static_cast<std::uint16_t>(Bits(r[0x66], 16, 10));
    s.scissor_x2 = static_cast<std::uint16_t>(Bits(r[0x67], 0, 10));
    s.scissor_y2 = static_cast<std::uint16_t>(Bits(r[0x67], 16, 10));

    s.fragment_operation_mode = static_cast<std::uint8_t>(Bits(r[0x100], 0, 2));
    if (!IsTavroPicaFragmentOperationModeDecodable(s.fragment_operation_mode)) {
        return Fail(error, "PICA output merger uses an unknown fragment mode");
    }
    const std::uint32_t depth_color = r[0x107];
    // Forced to 0 when the framebuffer disallows colour writes, so the mask alone tells which
    // channels change.
    s.color_write_mask = s.color_write_allowed ? static_cast<std::uint8_t>(Bits(depth_color, 8, 4)) : 0;
    s.logic_operation = static_cast<std::uint8_t>(Bits(r[0x102], 0, 4));
    const bool depth_test_bit = Bits(depth_color, 0, 1) != 0;
    const bool depth_write_bit = Bits(depth_color, 12, 1) != 0;
    // A draw that only writes depth still needs the test on for the writes to happen.
    s.depth_test_enabled = depth_test_bit || depth_write_bit;
    s.depth_write_enabled = depth_write_bit && s.depth_stencil_write_allowed;
    // With the test bit clear the register's compare field must not take effect, because the test
    // may be on just for the write. A register value of 0x1000 thus gives an enabled test with
    // compare 1.
    s.depth_compare = depth_test_bit ? static_cast<std::uint8_t>(Bits(depth_color, 4, 3)) : 1;

    const std::uint32_t stencil = r[0x105];
    // Stencil needs a format that stores it, which is D24S8 alone; with the other formats the
    // enable bit is ignored.
    s.stencil_enabled = Bits(stencil, 0, 1) != 0 && s.depth_format == 3;
    s.stencil_compare = static_cast<std::uint8_t>(Bits(stencil, 4, 3));
    s.stencil_reference = static_cast<std::uint8_t>(Bits(stencil, 16, 8));
    s.stencil_compare_mask = static_cast<std::uint8_t>(Bits(stencil, 24, 8));
    s.stencil_write_mask = s.depth_stencil_write_allowed ? static_cast<std::uint8_t>(Bits(stencil, 8, 8)) : 0;
    s.stencil_fail_operation = static_cast<std::uint8_t>(Bits(r[0x106], 0, 3));
    s.stencil_depth_fail_operation = static_cast<std::uint8_t>(Bits(r[0x106], 4, 3));
    s.stencil_pass_operation = static_cast<std::uint8_t>(Bits(r[0x106], 8, 3));

    s.blend_enabled = Bits(r[0x100], 8, 1) != 0;
    const std::uint32_t blend = r[0x101];
    s.blend_color_equation = static_cast<std::uint8_t>(Bits(blend, 0, 3));
    s.blend_alpha_equation = static_cast<std::uint8_t>(Bits(blend, 8, 3));
    s.blend_source_color = static_cast<std::uint8_t>(Bits(blend, 16, 4));
    s.blend_destination_color = static_cast<std::uint8_t>(Bits(blend, 20, 4));
    s.blend_source_alpha = static_cast<std::uint8_t>(Bits(blend, 24, 4));
    s.blend_destination_alpha = static_cast<std::uint8_t>(Bits(blend, 28, 4));
    // Checked even while blending is off, so stale invalid codes reject the draw too. Equations 5
    // to 7 and factor 15 are the values that fail.
    if (!IsTavroPicaBlendEquationDecodable(s.blend_color_equation) ||
        !IsTavroPicaBlendEquationDecodable(s.blend_alpha_equation) ||
        !IsTavroPicaBlendFactorDecodable(s.blend_source_color) ||
        !IsTavroPicaBlendFactorDecodable(s.blend_destination_color) ||
        !IsTavroPicaBlendFactorDecodable(s.blend_source_alpha) ||
        !IsTavroPicaBlendFactorDecodable(s.blend_destination_alpha)) {
        return Fail(error, "PICA output merger uses an invalid blend state");
    }
    for (unsigned channel = 0; channel < 4; ++channel) {
        // One byte per channel from the low end, scaled so that 255 becomes exactly 1.0.
        s.blend_constant[channel] = static_cast<float>(Bits(r[0x103], 8 * channel, 8)) / 255.0f;
    }

    s.uses_geometry_shader = Bits(r[0x229], 0, 2) == 2;
    s.vertex_shader_entry_point = static_cast<std::uint16_t>(Bits(r[0x2BA], 0, 16));
    s.vertex_shader_max_input_index = static_cast<std::uint8_t>(Bits(r[0x2B9], 0, 4));
    // Sixteen nibbles over two registers, with 0x2BB as the low half: input 8 comes from the
    // lowest nibble of 0x2BC.
    const std::uint64_t permutation = (static_cast<std::uint64_t>(r[0x2BC]) << 32) | r[0x2BB];
    for (unsigned i = 0; i < 16; ++i) {
        s.vertex_shader_input_permutation[i] = static_cast<std::uint8_t>((permutation >> (4 * i)) & 0xFu);
    }
    s.vertex_shader_output_mask = static_cast<std::uint16_t>(Bits(r[0x2BD], 0, 16));
    s.topology = static_cast<std::uint8_t>(Bits(r[0x25E], 8, 2));

    out = s;
    return true;
}

}  // namespace TavroNativeGame
