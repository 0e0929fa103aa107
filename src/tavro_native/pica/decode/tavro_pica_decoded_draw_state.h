#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace TavroNativeGame {

struct TavroPicaDrawPacket;

struct TavroPicaDecodedVertexAttribute {
    std::uint8_t format = 0;  // 0 signed byte, 1 unsigned byte, 2 signed short, 3 float
    std::uint8_t component_count = 1;
    bool fixed = true;
};

struct TavroPicaDecodedVertexLoader {
    std::uint32_t offset = 0;
    std::uint32_t physical_address = 0;
    std::uint8_t stride = 0;  // bytes per vertex
    std::uint8_t component_count = 0;
    std::array<std::uint8_t, 12> components{};
};

// One texture unit as its registers describe it; formats and modes are raw register values.
struct TavroPicaTextureState {
    bool enabled = false;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t physical_address = 0;
    std::uint8_t format = 0;
    std::uint8_t type = 0;  // 2 = shadow 2D
    std::uint8_t wrap_s = 0;
    std::uint8_t wrap_t = 0;
    bool min_linear = false;
    bool mag_linear = false;
    bool mip_linear = false;
    std::int16_t lod_bias_raw = 0;
    std::uint8_t min_mip_level = 0;
    std::uint8_t max_mip_level = 0;
};

// The fixed-function state of one draw, validated.
struct TavroPicaDecodedDrawState {
    std::uint32_t attribute_base_address = 0;
    std::uint8_t attribute_count = 0;
    std::array<TavroPicaDecodedVertexAttribute, 16> attributes{};
    std::array<TavroPicaDecodedVertexLoader, 12> loaders{};
    bool indexed = false;
    bool indices_are_16_bit = false;
    std::uint32_t index_physical_address = 0;
    std::uint32_t vertex_count = 0;
    std::uint32_t base_vertex = 0;
    std::array<TavroPicaTextureState, 3> textures{};
    bool texture2_uses_texture1_coordinates = false;
    std::uint32_t color_physical_address = 0;
    std::uint32_t depth_physical_address = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t color_format = 0;  // 0 RGBA8, 1 RGB8, 2 RGB5A1, 3 RGB565, 4 RGBA4
    std::uint8_t depth_format = 0;  // 0 D16, 2 D24, 3 D24S8
    bool flipped = false;
    bool color_write_allowed = false;
    bool depth_stencil_write_allowed = false;
    float half_width = 0.0f;
    float half_height = 0.0f;
    float depth_range = 0.0f;
    float near_plane = 0.0f;
    std::int16_t corner_x = 0;
    std::int16_t corner_y = 0;
    bool z_buffering = false;
    std::uint8_t scissor_mode = 0;
    std::uint16_t scissor_x1 = 0;
    std::uint16_t scissor_y1 = 0;
    std::uint16_t scissor_x2 = 0;
    std::uint16_t scissor_y2 = 0;
    std::uint8_t cull_mode = 0;
    std::uint8_t fragment_operation_mode = 0;
    std::uint8_t color_write_mask = 0;
    std::uint8_t logic_operation = 3;
    bool depth_test_enabled = false;
    bool depth_write_enabled = false;
    std::uint8_t depth_compare = 1;
    bool stencil_enabled = false;
    std::uint8_t stencil_compare = 1;
    std::uint8_t stencil_reference = 0;
    std::uint8_t stencil_compare_mask = 0;
    std::uint8_t stencil_write_mask = 0;
    std::uint8_t stencil_fail_operation = 0;
    std::uint8_t stencil_depth_fail_operation = 0;
    std::uint8_t stencil_pass_operation = 0;
    bool blend_enabled = false;
    std::uint8_t blend_color_equation = 0;
    std::uint8_t blend_alpha_equation = 0;
    std::uint8_t blend_source_color = 1;
    std::uint8_t blend_destination_color = 0;
    std::uint8_t blend_source_alpha = 1;
    std::uint8_t blend_destination_alpha = 0;
    std::array<float, 4> blend_constant{};
    bool uses_geometry_shader = false;
    std::uint16_t vertex_shader_entry_point = 0;
    std::uint8_t vertex_shader_max_input_index = 0;
    std::array<std::uint8_t, 16> vertex_shader_input_permutation{};
    std::uint16_t vertex_shader_output_mask = 0;
    std::uint8_t topology = 0;  // 0 list, 1 strip, 2 fan, 3 geometry-shader primitive
};

// The codes the decode below accepts; restored states are held to the same ranges so the
// renderer's tables never see a code live decoding could not give.
inline constexpr bool IsTavroPicaColorFormatDecodable(std::uint8_t format) { return format < 5; }
inline constexpr bool IsTavroPicaDepthFormatDecodable(std::uint8_t format) { return format <= 3 && format != 1; }
inline constexpr bool IsTavroPicaCullModeDecodable(std::uint8_t mode) { return mode <= 2; }
inline constexpr bool IsTavroPicaScissorModeDecodable(std::uint8_t mode) { return mode <= 3 && mode != 2; }
inline constexpr bool IsTavroPicaFragmentOperationModeDecodable(std::uint8_t mode) { return mode <= 3 && mode != 2; }
inline constexpr bool IsTavroPicaBlendEquationDecodable(std::uint8_t equation) { return equation < 5; }
inline constexpr bool IsTavroPicaBlendFactorDecodable(std::uint8_t factor) { return factor < 15; }

// Decodes and validates the packet's fixed-function registers. Writes `out` only on success; on
// failure stores the first failed check's message in `error` when it is not null.
bool DecodeTavroPicaDrawState(const TavroPicaDrawPacket& packet, TavroPicaDecodedDrawState& out, std::string* error);

}  // namespace TavroNativeGame
