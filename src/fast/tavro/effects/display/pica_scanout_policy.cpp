/*
 * Turns the frame's presentation facts and the effect settings into the scanout shader's push
 * block. The validator is a separate check that the builder does not call, so a caller has to run
 * it first to have bad input refused. The builder is a pure mapping: it gates the effect switches,
 * derives sizes and colour handling, and takes the projection from the camera or from fixed
 * defaults.
 */
#include "fast/tavro/effects/display/pica_scanout_policy.h"

#include <algorithm>

#include "fast/tavro/interop/scene_color_encoding.h"

namespace Fast::Tavro {

bool ValidatePicaScanoutPolicyInput(const PicaScanoutPolicyInput& input) {
    return input.width != 0 && input.height != 0 &&
           KnownSceneColorEncoding(static_cast<SceneColorEncoding>(input.color_encoding));
}

ScanoutState BuildPicaScanoutPushConstants(const PicaScanoutPolicyInput& input) {
    const bool effects_on = !input.bypass_effects;
    const AmbientOcclusionSettings& ao = input.effects.AO;
    // An MXAO debug view draws through the scene composite; composing occlusion on top would hide it.
    const bool mxao_debug = ao.Mode == AmbientOcclusionMode::MXAO && ao.MxaoDebugView != 0;
    const ReflectionSettings& reflections = input.effects.Reflections;

    ScanoutState state;
    // flip_y is 1 when bits 0 and 5 of the flags are equal: 0x00 and 0x21 give 1, 0x01 and 0x20
    // give 0.
    state.flip_y = (input.transfer_flags & 1u) == ((input.transfer_flags >> 5) & 1u) ? 1u : 0u;
    // Anti-aliasing is copied as it is; bypass_effects does not touch it.
    state.aa_mode = input.aa_mode;
    state.ambient_occlusion = input.ambient_occlusion && effects_on && !mxao_debug ? 1u : 0u;
    state.outline = input.outline && effects_on ? 1u : 0u;
    // The lower bound of 1 keeps the division finite for an extent that was not validated.
    state.inverse_size = {1.0f / static_cast<float>(std::max(input.width, 1u)),
                          1.0f / static_cast<float>(std::max(input.height, 1u))};
    // The outline width is given in pixels of a 1080-line output.
    state.outline_width = static_cast<float>(std::min(input.width, input.height)) * input.toon.OutlineWidth / 1080.0f;
    state.outline_depth_sensitivity = input.toon.OutlineDepthSensitivity;
    state.outline_color = input.toon.OutlineTint;
    state.outline_opacity = input.toon.OutlineOpacity;
    state.outline_normal_sensitivity = input.toon.OutlineNormalSensitivity;
    state.reflection_strength = reflections.Strength;
    state.reflection_max_distance = reflections.MaxDistance;
    state.reflection_thickness = reflections.Thickness;
    state.reflection_edge_fade = reflections.EdgeFade;
    state.reflections = input.reflections && effects_on ? 1u : 0u;
    state.reflection_max_steps = reflections.MaxSteps;
    // A count of 0 is raised to 1, so the shader is told of at least one level.
    state.hiz_mip_count = std::max(input.hiz_mip_count, 1u);
    state.reflection_debug = reflections.DebugView;
    if (input.camera) {
        const Renderer3ds::PicaPerspectiveCameraState& camera = *input.camera;
        // Elements 0 and 5 scale x and y; 8 and 9 are the offsets the shader adds to the
        // normalised position before it multiplies by distance and divides by the scale.
        state.projection_scale_x = camera.projection[0];
        state.projection_scale_y = camera.projection[5];
        state.projection_offset_x = camera.projection[8];
        state.projection_offset_y = camera.projection[9];
        state.near_plane = camera.near;
        state.far_plane = camera.far;
    } else {
        // Without a camera the scales must still be non-zero, because the shader divides by them.
        state.projection_scale_x = 1.0f;
        state.projection_scale_y = 1.0f;
        state.projection_offset_x = 0.0f;
        state.projection_offset_y = 0.0f;
        state.near_plane = 0.1f;
        state.far_plane = 1000.0f;
    }
    state.reflection_roughness_bias = reflections.RoughnessBias;
    state.reflection_normal_reject = 0.0f;
    state.input_linear = input.color_encoding == static_cast<std::uint8_t>(SceneColorEncoding::Linear) ? 1u : 0u;
    // Depends on input_linear being set above. Linear input on a plain target gives 1; an sRGB
    // target gives 0, since it encodes on write and the curve would be applied twice.
    state.encode_srgb = state.input_linear != 0 && !input.srgb_target ? 1u : 0u;
    state.outline_softness = input.toon.OutlineSoftness;
    return state;
}

}  // namespace Fast::Tavro
