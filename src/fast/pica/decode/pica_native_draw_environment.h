#pragma once

// How the guest lit and fogged one draw, decoded back from the byte images of its vertex and
// fragment uniform blocks. Fixed-size records; the decoders are pure and allocate nothing.

#include <array>
#include <cstdint>
#include <span>

#include "fast/pica/decode/pica_uniform_bytes.h"
#include "fast/records/pica_draw_view.h"
#include "tavro_native/pica/shader_state/pica_fragment_lighting_layout.h"

namespace Fast::Renderer3ds {

using PicaVec3 = std::array<float, 3>;

// One of the title's per-vertex lights (float registers 80, 83 and 86 and the two after each).
struct PicaNativeVertexLight {
    PicaVec3 direction{};  // unit vector toward the light
    PicaVec3 diffuse{};
    PicaVec3 ambient{};
    std::uint8_t present = 0;
};

struct PicaNativeLightingState {
    std::array<PicaNativeVertexLight, 3> lights{};
    std::uint8_t count = 0;    // lights stored, in slot order
    std::uint8_t enabled = 0;  // boolean uniform 9
    std::uint8_t known = 0;
};

// One PICA fragment light, indexed by hardware light index.
struct PicaNativeFragmentLight {
    PicaVec3 specular0{};
    PicaVec3 specular1{};
    PicaVec3 diffuse{};
    PicaVec3 ambient{};
    PicaVec3 position{};
    PicaVec3 spot_direction{};
    float attenuation_bias = 0.0f;
    float attenuation_scale = 0.0f;
    std::uint8_t present = 0;
    std::uint8_t finite = 0;
};

struct PicaNativeFogState {
    PicaVec3 color{};
    std::uint64_t lut_hash = 0;
    std::uint16_t lut_entries = 0;  // 128 when the table is present
    std::uint8_t mode = 0;
    std::uint8_t enabled = 0;
    std::uint8_t aux = 0;
    std::uint8_t valid = 0;
};

struct PicaNativeDrawEnvironment {
    PicaNativeLightingState lighting{};
    PicaFragmentLightingLayout lighting_layout{};
    std::array<PicaNativeFragmentLight, 8> fragment_lights{};
    PicaVec3 global_ambient{};
    std::uint8_t fragment_lighting = 0;
    std::uint8_t fragment_lights_known = 0;
    float depth_scale = 1.0f;
    float depth_offset = 0.0f;
    std::uint8_t w_buffer = 0;
    std::uint8_t depth_known = 0;
    PicaNativeFogState fog{};
    std::uint8_t lighting_requested = 0;
};

// One PICA fog table entry: the value and its difference to the next.
struct PicaNativeFogLutEntry {
    float value = 0.0f;
    float difference = 0.0f;
};

inline constexpr std::size_t kPicaNativeFogLutEntries = 128;

}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

Renderer3ds::PicaNativeDrawEnvironment DecodePicaNativeDrawEnvironment(PicaUniformBytes vertex_uniforms,
                                                                       PicaUniformBytes fragment_uniforms,
                                                                       const Renderer3ds::PicaFragmentFeatureView& features);

// The 128 fog entries of a valid, enabled fog state; false (with `out` untouched) when `out` is too
// small or the bytes do not hold a finite table.
bool DecodePicaNativeFogLut(PicaUniformBytes fragment_uniforms, const Renderer3ds::PicaNativeFogState& fog,
                            std::span<Renderer3ds::PicaNativeFogLutEntry> out);

}  // namespace Fast::Tavro
