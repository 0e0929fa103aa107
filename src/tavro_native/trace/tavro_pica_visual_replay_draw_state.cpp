/*
 * Converts texture state and decoded draw state to and from a flat sequence of fields with no
 * names or tags, so each reader must take the fields in exactly the order and width its writer
 * puts them. Readers fill a local value, check the ranges, and assign to the caller's object only
 * at the end. Writers check nothing; the two readable tests find out beforehand whether a value
 * would be accepted, by writing it and reading it back. A new field therefore needs a change in
 * the writer, the reader and the header's byte sizes together.
 */
#include "tavro_native/trace/tavro_pica_visual_replay_draw_state.h"

namespace TavroNativeGame::VisualReplay {

namespace {

// The register fields these members come from are this wide.
constexpr std::uint16_t kMaxTextureSide = 2047;
// This is the range of a 13-bit two's complement number, so both ends need a test.
constexpr std::int16_t kMinLodBias = -4096;
constexpr std::int16_t kMaxLodBias = 4095;
constexpr std::uint8_t kMaxNibble = 15;
constexpr std::uint8_t kMaxThreeBits = 7;

// The value is stored before it is tested, so a refused code stays in the target and the reader
// has moved past it. That is harmless here because callers pass members of a local state that they
// drop on failure.
bool AtMost(Reader& reader, std::uint8_t& value, std::uint8_t bound) { return reader.U8(value) && value <= bound; }

// Physical addresses and booleans have no limit here; the codes are unsigned, so an upper bound is
// enough for them.
bool TextureCodesReadable(const TavroPicaTextureState& t) {
    return t.width <= kMaxTextureSide && t.height <= kMaxTextureSide && t.format <= kMaxNibble &&
           t.type <= kMaxThreeBits && t.wrap_s <= kMaxThreeBits && t.wrap_t <= kMaxThreeBits &&
           t.lod_bias_raw >= kMinLodBias && t.lod_bias_raw <= kMaxLodBias && t.min_mip_level <= kMaxNibble &&
           t.max_mip_level <= kMaxNibble;
}

}  // namespace

// On false the caller's texture is untouched, but the reader has already advanced, so the rest of
// the input cannot be read from there.
bool ReadTextureState(Reader& reader, TavroPicaTextureState& texture, bool level2) {
    TavroPicaTextureState t;
    if (!reader.Bool(t.enabled) || !reader.U16(t.width) || !reader.U16(t.height) ||
        !reader.U32(t.physical_address) || !reader.U8(t.format) || !reader.U8(t.type) || !reader.U8(t.wrap_s) ||
        !reader.U8(t.wrap_t) || !reader.Bool(t.min_linear) || !reader.Bool(t.mag_linear)) {
        return false;
    }
    // These members add five bytes, from 15 to 20. Skipping them for older input keeps the next
    // field aligned; trying to read them would take bytes of whatever follows.
    if (level2 && (!reader.Bool(t.mip_linear) || !reader.I16(t.lod_bias_raw) || !reader.U8(t.min_mip_level) ||
                   !reader.U8(t.max_mip_level))) {
        return false;
    }
    // Testing after the last read covers both layouts with one check, the defaults of skipped
    // members included.
    if (!TextureCodesReadable(t)) return false;
    texture = t;
    return true;
}

// Writes the longer layout unconditionally, so its output must be read with level2 set.
void WriteTextureState(Writer& writer, const TavroPicaTextureState& t) {
    writer.Bool(t.enabled);
    writer.U16(t.width);
    writer.U16(t.height);
    writer.U32(t.physical_address);
    writer.U8(t.format);
    writer.U8(t.type);
    writer.U8(t.wrap_s);
    writer.U8(t.wrap_t);
    writer.Bool(t.min_linear);
    writer.Bool(t.mag_linear);
    writer.Bool(t.mip_linear);
    writer.I16(t.lod_bias_raw);
    writer.U8(t.min_mip_level);
    writer.U8(t.max_mip_level);
}

// Within this record level2 affects just the nested textures: three of them at five bytes each
// make the difference between 485 and 500 bytes. As in the texture reader, the result is assigned
// only after every field has passed.
bool ReadDrawState(Reader& reader, TavroPicaDecodedDrawState& state, bool level2) {
    TavroPicaDecodedDrawState s;
    if (!reader.U32(s.attribute_base_address) || !AtMost(reader, s.attribute_count, 16)) return false;
    // The whole array is stored whatever attribute_count says, which keeps the record at a fixed
    // size. Entries beyond the count must still hold valid codes.
    for (std::size_t i = 0; i < s.attributes.size(); ++i) {
        auto& attribute = s.attributes[i];
        // A component count of 0 is refused along with those above 4.
        if (!AtMost(reader, attribute.format, 3) || !reader.U8(attribute.component_count) ||
            attribute.component_count < 1 || attribute.component_count > 4 || !reader.Bool(attribute.fixed)) {
            return false;
        }
        // The last four attributes have no array of their own.
        if (i >= 12 && !attribute.fixed) return false;
    }
    for (auto& loader : s.loaders) {
        if (!reader.U32(loader.offset) || !reader.U32(loader.physical_address) || !reader.U8(loader.stride) ||
            !AtMost(reader, loader.component_count, 12)) {
            return false;
        }
        // All component entries are read and checked, also those past component_count, for the
        // same fixed size.
        for (auto& component : loader.components) {
            if (!AtMost(reader, component, kMaxNibble)) return false;
        }
    }
    if (!reader.Bool(s.indexed) || !reader.Bool(s.indices_are_16_bit) || !reader.U32(s.index_physical_address) ||
        !reader.U32(s.vertex_count) || !reader.U32(s.base_vertex)) {
        return false;
    }
    for (auto& texture : s.textures) {
        if (!ReadTextureState(reader, texture, level2)) return false;
    }
    // Each range test stands right after the read of its field; the || chain stops at the first
    // failure, so a test sees a value that was really read. The colour format has no test and
    // takes any byte.
    if (!reader.Bool(s.texture2_uses_texture1_coordinates) || !reader.U32(s.color_physical_address) ||
        !reader.U32(s.depth_physical_address) || !reader.U16(s.width) || !reader.U16(s.height) ||
        !reader.U8(s.color_format) || !reader.U8(s.depth_format) ||
        !IsTavroPicaDepthFormatDecodable(s.depth_format) || !reader.Bool(s.flipped) ||
        !reader.Bool(s.color_write_allowed) || !reader.Bool(s.depth_stencil_write_allowed) ||
        !reader.Float(s.half_width) || !reader.Float(s.half_height) || !reader.Float(s.depth_range) ||
        !reader.Float(s.near_plane) || !reader.I16(s.corner_x) || !reader.I16(s.corner_y) ||
        !reader.Bool(s.z_buffering)) {
        return false;
    }
    if (!reader.U8(s.scissor_mode) || !IsTavroPicaScissorModeDecodable(s.scissor_mode) ||
        !reader.U16(s.scissor_x1) || !reader.U16(s.scissor_y1) || !reader.U16(s.scissor_x2) ||
        !reader.U16(s.scissor_y2) || !reader.U8(s.cull_mode) || !IsTavroPicaCullModeDecodable(s.cull_mode) ||
        !reader.U8(s.fragment_operation_mode) ||
        !AtMost(reader, s.color_write_mask, kMaxNibble) || !AtMost(reader, s.logic_operation, kMaxNibble) ||
        !reader.Bool(s.depth_test_enabled) || !reader.Bool(s.depth_write_enabled) ||
        !AtMost(reader, s.depth_compare, kMaxThreeBits)) {
        return false;
    }
    if (!reader.Bool(s.stencil_enabled) || !AtMost(reader, s.stencil_compare, kMaxThreeBits) ||
        !reader.U8(s.stencil_reference) || !reader.U8(s.stencil_compare_mask) || !reader.U8(s.stencil_write_mask) ||
        !AtMost(reader, s.stencil_fail_operation, kMaxThreeBits) ||
        !AtMost(reader, s.stencil_depth_fail_operation, kMaxThreeBits) ||
        !AtMost(reader, s.stencil_pass_operation, kMaxThreeBits)) {
        return false;
    }
    if (!reader.Bool(s.blend_enabled) || !reader.U8(s.blend_color_equation) ||
        !IsTavroPicaBlendEquationDecodable(s.blend_color_equation) || !reader.U8(s.blend_alpha_equation) ||
        !IsTavroPicaBlendEquationDecodable(s.blend_alpha_equation)) {
        return false;
    }
    // Pointers let one loop fill four members. Their order is part of the format: source colour,
    // destination colour, source alpha, destination alpha, as in the writer.
    for (std::uint8_t* factor : {&s.blend_source_color, &s.blend_destination_color, &s.blend_source_alpha,
                                 &s.blend_destination_alpha}) {
        if (!reader.U8(*factor) || !IsTavroPicaBlendFactorDecodable(*factor)) return false;
    }
    // No range test is made on the constants, as with the viewport floats above.
    for (float& channel : s.blend_constant) {
        if (!reader.Float(channel)) return false;
    }
    if (!reader.Bool(s.uses_geometry_shader) || !reader.U16(s.vertex_shader_entry_point) ||
        !AtMost(reader, s.vertex_shader_max_input_index, kMaxNibble)) {
        return false;
    }
    for (auto& input : s.vertex_shader_input_permutation) {
        if (!AtMost(reader, input, kMaxNibble)) return false;
    }
    if (!reader.U16(s.vertex_shader_output_mask) || !AtMost(reader, s.topology, 3)) return false;
    // Up to here a failure has left the caller's state as it was.
    state = s;
    return true;
}

// Puts out-of-range codes into the output as readily as good ones, so call IsDrawStateReadable
// first when the result has to load again.
void WriteDrawState(Writer& writer, const TavroPicaDecodedDrawState& s) {
    writer.U32(s.attribute_base_address);
    writer.U8(s.attribute_count);
    for (const auto& attribute : s.attributes) {
        writer.U8(attribute.format);
        writer.U8(attribute.component_count);
        writer.Bool(attribute.fixed);
    }
    for (const auto& loader : s.loaders) {
        writer.U32(loader.offset);
        writer.U32(loader.physical_address);
        writer.U8(loader.stride);
        writer.U8(loader.component_count);
        for (const std::uint8_t component : loader.components) writer.U8(component);
    }
    writer.Bool(s.indexed);
    writer.Bool(s.indices_are_16_bit);
    writer.U32(s.index_physical_address);
    writer.U32(s.vertex_count);
    writer.U32(s.base_vertex);
    // Textures go out in the longer layout, which makes this the 500-byte form of the record.
    for (const auto& texture : s.textures) WriteTextureState(writer, texture);
    writer.Bool(s.texture2_uses_texture1_coordinates);
    writer.U32(s.color_physical_address);
    writer.U32(s.depth_physical_address);
    writer.U16(s.width);
    writer.U16(s.height);
    writer.U8(s.color_format);
    writer.U8(s.depth_format);
    writer.Bool(s.flipped);
    writer.Bool(s.color_write_allowed);
    writer.Bool(s.depth_stencil_write_allowed);
    writer.Float(s.half_width);
    writer.Float(s.half_height);
    writer.Float(s.depth_range);
    writer.Float(s.near_plane);
    writer.I16(s.corner_x);
    writer.I16(s.corner_y);
    writer.Bool(s.z_buffering);
    writer.U8(s.scissor_mode);
    writer.U16(s.scissor_x1);
    writer.U16(s.scissor_y1);
    writer.U16(s.scissor_x2);
    writer.U16(s.scissor_y2);
    writer.U8(s.cull_mode);
    writer.U8(s.fragment_operation_mode);
    writer.U8(s.color_write_mask);
    writer.U8(s.logic_operation);
    writer.Bool(s.depth_test_enabled);
    writer.Bool(s.depth_write_enabled);
    writer.U8(s.depth_compare);
    writer.Bool(s.stencil_enabled);
    writer.U8(s.stencil_compare);
    writer.U8(s.stencil_reference);
    writer.U8(s.stencil_compare_mask);
    writer.U8(s.stencil_write_mask);
    writer.U8(s.stencil_fail_operation);
    writer.U8(s.stencil_depth_fail_operation);
    writer.U8(s.stencil_pass_operation);
    writer.Bool(s.blend_enabled);
    writer.U8(s.blend_color_equation);
    writer.U8(s.blend_alpha_equation);
    writer.U8(s.blend_source_color);
    writer.U8(s.blend_destination_color);
    writer.U8(s.blend_source_alpha);
    writer.U8(s.blend_destination_alpha);
    for (const float channel : s.blend_constant) writer.Float(channel);
    writer.Bool(s.uses_geometry_shader);
    writer.U16(s.vertex_shader_entry_point);
    writer.U8(s.vertex_shader_max_input_index);
    for (const std::uint8_t input : s.vertex_shader_input_permutation) writer.U8(input);
    writer.U16(s.vertex_shader_output_mask);
    writer.U8(s.topology);
}

// Runs the real writer and reader instead of repeating their limits, so the answer follows any
// change to them. A width of 2048 is written, read back and refused, as the limit is 2047. AtEnd
// also catches a writer that puts out more than the reader takes.
bool IsTextureStateReadable(const TavroPicaTextureState& texture) {
    Writer writer;
    WriteTextureState(writer, texture);
    Reader reader(writer.Output());
    TavroPicaTextureState back;
    return ReadTextureState(reader, back, true) && reader.AtEnd();
}

// Serialises the complete state on each call, so it costs a full write and read; the copy read
// back is thrown away.
bool IsDrawStateReadable(const TavroPicaDecodedDrawState& state) {
    Writer writer;
    WriteDrawState(writer, state);
    Reader reader(writer.Output());
    TavroPicaDecodedDrawState back;
    return ReadDrawState(reader, back, true) && reader.AtEnd();
}

}  // namespace TavroNativeGame::VisualReplay
