#pragma once

#include <array>
#include <cstdint>

#include "tavro_native/pica/shader_state/pica_lighting_program.h"
#include "tavro_native/pica/shader_state/tavro_pica_fragment_lighting_uniforms.h"
#include "tavro_native/pica/shader_state/tavro_pica_proctex_program.h"
#include "tavro_native/shader/fragment/pica_tev_program.h"

namespace TavroNativeGame {

struct TavroPicaDrawPacket;

// The values a fragment program reads from "PicaFragmentUniforms" that do not change its text. A plain
// value: it travels with the draw plan, is interpolated between frames and stored in savestates.
struct TavroPicaFragmentUniformState {
    using Vec4 = std::array<float, 4>;
    struct FogEntry {
        float value = 0.0f;
        float difference = 0.0f;
        friend bool operator==(const FogEntry&, const FogEntry&) = default;
    };

    std::array<Vec4, 6> tev_constants{};
    Vec4 combiner_buffer_color{};
    std::uint32_t alpha_reference = 0;
    Vec4 fog_color{};
    std::array<FogEntry, 128> fog_table{};
    Vec4 texture_lod_bias{};  // units 0, 1, 2; fourth 0
    TavroPicaFragmentLightingUniformState lighting{};
    std::uint32_t shadow_texture_bias = 0;
    std::uint32_t shadow_orthographic = 0;
    float shadow_bias_constant = 0.0f;
    float shadow_bias_linear = 0.0f;
    Fast::Renderer3ds::PicaTevProgram tev_program{};  // zero when the stages do not decode
    Fast::Renderer3ds::PicaLightingProgram lighting_program{};
    std::array<std::uint32_t, 4> fragment_control{};  // registers 0x0E0, 0x104, 0x080, 0x083
    TavroPicaProcTexProgram proctex_program{};

    friend bool operator==(const TavroPicaFragmentUniformState&, const TavroPicaFragmentUniformState&) = default;
};

TavroPicaFragmentUniformState BuildTavroPicaFragmentUniformState(const TavroPicaDrawPacket& packet);
// The same value written member by member over `state` where it lives (a draw plan's), sparing a
// temporary of over 6 kB and its copy.
void BuildTavroPicaFragmentUniformState(const TavroPicaDrawPacket& packet, TavroPicaFragmentUniformState& state);

}  // namespace TavroNativeGame
