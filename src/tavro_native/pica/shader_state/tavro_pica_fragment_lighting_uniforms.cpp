/*
 * Fills the lighting part of the fragment uniform block from a packet's decoded registers, padding
 * each three-component value to four floats so that the arrays have a vec4 stride.
 */
#include "tavro_native/pica/shader_state/tavro_pica_fragment_lighting_uniforms.h"

#include "tavro_native/pica/shader_state/pica_fragment_lighting_state.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace TavroNativeGame {
namespace {

TavroPicaFragmentLightingUniformState::Vec4 Extend(const std::array<float, 3>& v) {
    return {v[0], v[1], v[2], 0.0f};
}

}  // namespace

TavroPicaFragmentLightingUniformState BuildTavroPicaFragmentLightingUniformState(const TavroPicaDrawPacket& packet) {
    const Fast::Tavro::PicaFragmentLightingState state = Fast::Tavro::DecodePicaFragmentLighting(packet.registers);
    TavroPicaFragmentLightingUniformState uniforms;
    // All hardware lights are written, active or not, and index i is the hardware light number.
    // The uniform arrays hold eight entries, so state.lights must not have more.
    for (std::size_t i = 0; i < state.lights.size(); ++i) {
        const Fast::Tavro::PicaFragmentLight& light = state.lights[i];
        uniforms.specular0[i] = Extend(light.specular0);
        uniforms.specular1[i] = Extend(light.specular1);
        uniforms.diffuse[i] = Extend(light.diffuse);
        uniforms.ambient[i] = Extend(light.ambient);
        uniforms.position[i] = Extend(light.position);
        uniforms.spot_direction[i] = Extend(light.spot_direction);
        // Bias goes in x and scale in y; the shader side has to read them in that order.
        uniforms.attenuation[i] = {light.attenuation_bias, light.attenuation_scale, 0.0f, 0.0f};
    }
    uniforms.global_ambient = Extend(state.global_ambient);
    return uniforms;
}

}  // namespace TavroNativeGame
