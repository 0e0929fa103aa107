#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "tavro_native/pica/pica_native_light_binding.h"
#include "tavro_native/pica/tavro_pica_composition_span.h"
#include "tavro_native/pica/tavro_pica_shared_array.h"

namespace TavroNativeGame {

inline constexpr std::size_t kTavroPicaRegisterCount = 0x300;
inline constexpr std::size_t kTavroPicaShaderWordCount = 4096;
inline constexpr std::size_t kTavroPicaLightingLutWordCount = 24 * 256;

using TavroPicaVec4 = std::array<float, 4>;

struct TavroPicaShaderState {
    TavroPicaSharedArray<unsigned int, kTavroPicaShaderWordCount> program;
    TavroPicaSharedArray<unsigned int, kTavroPicaShaderWordCount> swizzles;
    std::array<TavroPicaVec4, 96> float_uniforms{};
    std::array<std::array<std::uint8_t, 4>, 4> integer_uniforms{};
    std::array<bool, 16> boolean_uniforms{};
    std::uint64_t program_word_count = 0;
    std::uint64_t swizzle_word_count = 0;
};

// 24 tables of 256 entries; table t entry e at t * 256 + e.
struct TavroPicaLightingLutState {
    std::array<std::uint32_t, kTavroPicaLightingLutWordCount> words{};
    std::uint64_t content_hash = 0;
    bool content_hash_valid = false;
};

using TavroPicaLut128 = std::array<std::uint32_t, 128>;
using TavroPicaLut256 = std::array<std::uint32_t, 256>;
using TavroPicaDefaultAttributes = std::array<TavroPicaVec4, 16>;

// The PICA state at one draw trigger. Program and swizzle storage and the lighting tables are shared.
struct TavroPicaDrawPacket {
    TavroPicaDrawPacket() = default;
    // Shares both stages' storage instead of allocating fresh zeroed ones.
    TavroPicaDrawPacket(const TavroPicaShaderState& vertex, const TavroPicaShaderState& geometry)
        : vertex_shader(vertex), geometry_shader(geometry) {}

    std::uint32_t command_list_address = 0;
    std::uint32_t command_list_offset_words = 0;
    TavroPicaCompositionDomain composition_domain = TavroPicaCompositionDomain::Unknown;
    std::uint8_t composition_layer = 0;
    std::uint8_t composition_provenance = 0;
    std::uint32_t composition_source_pc = 0;
    std::uint32_t composition_native_value = 0;
    bool native_projected_shadow = false;
    bool native_actor_geometry = false;
    std::uint64_t native_actor_identity = 0;
    bool isolated_lighting = false;
    std::uint64_t temporal_owner = 0;
    std::uint64_t temporal_instance = 0;
    std::uint64_t temporal_part = 0;
    std::uint64_t temporal_slot = 0;
    std::uint64_t temporal_lifetime = 0;
    std::uint32_t temporal_slot_base_address = 0;
    Fast::Renderer3ds::PicaNativeLightBinding light_binding;
    bool indexed = false;
    std::array<std::uint32_t, kTavroPicaRegisterCount> registers{};
    TavroPicaShaderState vertex_shader;
    TavroPicaShaderState geometry_shader;
    TavroPicaLut128 fog_lut{};
    TavroPicaLut128 noise{};
    TavroPicaLut128 color_map{};
    TavroPicaLut128 alpha_map{};
    TavroPicaLut256 color{};
    TavroPicaLut256 color_difference{};
    std::shared_ptr<const TavroPicaLightingLutState> lighting_luts;
    TavroPicaDefaultAttributes default_attributes{};
};

// A 24-bit PICA float (sign bit 23, exponent bits 16-22 biased by 63, mantissa bits 0-15) as an f32.
float Float24ToFloat(std::uint32_t value);

// Three float24-packed words, in the order written, to (x, y, z, w).
std::array<float, 4> DecodePackedFloat24(const std::array<std::uint32_t, 4>& words);

// FNV-1a over the table words; never 0. Does not read or write the cached hash.
std::uint64_t ComputeTavroPicaLightingLutContentHash(const TavroPicaLightingLutState& state);

}  // namespace TavroNativeGame
