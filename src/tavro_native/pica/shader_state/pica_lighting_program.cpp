/*
 * Packs a decoded lighting state into the fixed 256-byte block that shaders read. Environment
 * support and the disable bits are resolved here, so the block carries final on or off values for
 * spot lights and samplers. Bit positions and element order must match the GLSL side, which reads
 * the same memory.
 */
#include "tavro_native/pica/shader_state/pica_lighting_program.h"

#include "tavro_native/pica/shader_state/pica_lighting_luts.h"

namespace Fast::Tavro {
namespace {

std::uint32_t Flag(bool set, std::uint32_t bit) {
    return set ? bit : 0u;
}

}  // namespace

Renderer3ds::PicaLightingProgram BuildPicaLightingProgram(const PicaFragmentLightingState& state) {
    Renderer3ds::PicaLightingProgram program;
    // Ranges from 1 to 8 for enabled lighting and is 0 for a disabled state.
    program.control[0] = state.light_count;
    program.control[1] = state.environment;
    program.control[2] = state.fresnel_selector;
    // The 2-bit fields are masked so that a larger value can't spill into neighbouring flags: bump
    // mode takes bits 4 and 5, right below renormalize at 6. Clamped highlights, bump mode 2 and
    // renormalize alone give 0x61. A default state gives 0x40, since renormalize defaults to true.
    program.control[3] = Flag(state.clamp_highlights, kPicaLightingControlClampHighlights) |
                         Flag(state.shadow_primary, kPicaLightingControlShadowPrimary) |
                         Flag(state.shadow_secondary, kPicaLightingControlShadowSecondary) |
                         Flag(state.shadow_alpha, kPicaLightingControlShadowAlpha) |
                         (static_cast<std::uint32_t>(state.bump_mode & 3u) << kPicaLightingControlBumpModeShift) |
                         Flag(state.bump_renormalize, kPicaLightingControlBumpRenormalize) |
                         Flag(state.shadow_enable, kPicaLightingControlShadowEnable) |
                         Flag(state.shadow_invert, kPicaLightingControlShadowInvert) |
                         (static_cast<std::uint32_t>(state.bump_selector & 3u) << kPicaLightingControlBumpSelectorShift) |
                         (static_cast<std::uint32_t>(state.shadow_selector & 3u) << kPicaLightingControlShadowSelectorShift);

    for (std::size_t slot = 0; slot < kPicaFragmentLightCount; ++slot) {
        // The mask bounds the array access for states not built by the decoder.
        const std::uint32_t index = state.permutation[slot] & 7u;
        const PicaFragmentLight& light = state.lights[index];
        // Spot tables are numbered by hardware light, so light 3 asks for table 11. In environment
        // 2 or 3 the flag is dropped even if the light has spot set.
        const bool spot = light.spot && IsPicaLightingLutSamplerSupported(state.environment, kPicaLightingLutSpotBase + index);
        program.lights[slot] = {index,
                                Flag(light.directional, kPicaLightingLightDirectional) |
                                    Flag(light.two_sided, kPicaLightingLightTwoSided) |
                                    Flag(light.geometric_factor0, kPicaLightingLightGeometricFactor0) |
                                    Flag(light.geometric_factor1, kPicaLightingLightGeometricFactor1) |
                                    Flag(light.shadow, kPicaLightingLightShadow) |
                                    Flag(spot, kPicaLightingLightSpot) |
                                    Flag(light.distance_attenuation, kPicaLightingLightDistanceAttenuation),
                                0u, 0u};
    }

    for (std::uint32_t k = 0; k < kPicaLightingSamplerCount; ++k) {
        const PicaLightingLutSampler& sampler = state.samplers[k];
        // The spot sampler is always on: each light decides.
        const bool enabled = k == kPicaLightingSamplerSpot ||
                             (!IsPicaLightingSamplerDisabled(state.config1, k) &&
                              IsPicaLightingLutSamplerSupported(state.environment, k));
        // Stored as floats because the GLSL member is a vec4; the small input numbers convert
        // exactly.
        program.luts[k] = {static_cast<float>(sampler.input), sampler.absolute ? 1.0f : 0.0f, sampler.scale,
                           enabled ? 1.0f : 0.0f};
    }
    return program;
}

}  // namespace Fast::Tavro
