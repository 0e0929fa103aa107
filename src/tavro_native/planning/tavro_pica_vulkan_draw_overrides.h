#pragma once

// Values that replace a draw plan's own when it is replayed (an interpolated sample supplies them).

#include <array>
#include <cstdint>
#include <vector>

#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/pica_native_light_binding.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_uniform_state.h"
#include "tavro_native/shader/vertex/tavro_pica_vertex_shader.h"

namespace TavroNativeGame {

// The viewport group of a decoded draw state as one value.
struct TavroPicaViewportState {
    float half_width = 0.0f;
    float half_height = 0.0f;
    float depth_range = 0.0f;
    float near_plane = 0.0f;
    std::int16_t corner_x = 0;
    std::int16_t corner_y = 0;
    bool z_buffering = false;
};

inline TavroPicaViewportState TavroPicaViewportOf(const TavroPicaDecodedDrawState& state) {
    return {state.half_width, state.half_height, state.depth_range, state.near_plane,
            state.corner_x,   state.corner_y,    state.z_buffering};
}

// Each pointer is null when the plan's own value stands. Non-owning.
struct TavroPicaVulkanDrawOverrides {
    const TavroPicaVertexUniformState* vertex_uniforms = nullptr;
    const TavroPicaFragmentUniformState* fragment_uniforms = nullptr;
    const Fast::Renderer3ds::PicaNativeLightBinding* light_binding = nullptr;
    const TavroPicaViewportState* viewport = nullptr;
    const std::array<float, 4>* blend_constant = nullptr;
    const std::vector<TavroPicaVulkanVertexBinding>* vertex_bindings = nullptr;
};

}  // namespace TavroNativeGame
