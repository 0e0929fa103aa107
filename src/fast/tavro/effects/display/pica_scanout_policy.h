#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/settings/effects_settings.h"
#include "fast/tavro/settings/toon_settings.h"

namespace Fast::Tavro {

// What the frame knows about presenting the scanned-out image.
struct PicaScanoutPolicyInput {
    std::uint32_t transfer_flags = 0;
    std::uint32_t aa_mode = 0;  // 1 FXAA, anything else none
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t hiz_mip_count = 0;
    bool ambient_occlusion = false;
    bool outline = false;
    bool reflections = false;
    bool bypass_effects = false;  // turns ambient occlusion, outline and reflections off
    std::uint8_t color_encoding = 0;  // SceneColorEncoding; 1 or 2
    bool srgb_target = false;         // the target format encodes sRGB itself
    EffectsSettings effects;
    ToonStyleSettings toon;
    std::optional<Renderer3ds::PicaPerspectiveCameraState> camera;
};

// The scanout fragment shader's push block (`scanout`), byte for byte; 128 bytes is the smallest
// push-constant space a device may offer.
struct ScanoutState {
    std::uint32_t flip_y = 0;
    std::uint32_t aa_mode = 0;
    std::uint32_t ambient_occlusion = 0;
    std::uint32_t outline = 0;
    std::array<float, 2> inverse_size{};
    float outline_width = 0.0f;
    float outline_depth_sensitivity = 0.0f;
    std::array<float, 3> outline_color{};
    float outline_opacity = 0.0f;
    float outline_normal_sensitivity = 0.0f;
    float reflection_strength = 0.0f;
    float reflection_max_distance = 0.0f;
    float reflection_thickness = 0.0f;
    float reflection_edge_fade = 0.0f;
    std::uint32_t reflections = 0;
    std::uint32_t reflection_max_steps = 0;
    std::uint32_t hiz_mip_count = 0;
    std::uint32_t reflection_debug = 0;
    float projection_scale_x = 0.0f;
    float projection_scale_y = 0.0f;
    float projection_offset_x = 0.0f;
    float projection_offset_y = 0.0f;
    float near_plane = 0.0f;
    float far_plane = 0.0f;
    float reflection_roughness_bias = 0.0f;
    float reflection_normal_reject = 0.0f;
    std::uint32_t input_linear = 0;
    std::uint32_t encode_srgb = 0;
    float outline_softness = 0.0f;
};
static_assert(sizeof(ScanoutState) == 128, "the scanout push block must fit the guaranteed 128 bytes");

// True when the extent is non-zero and the colour encoding is linear or sRGB; the caller turns a
// refusal into its own error.
bool ValidatePicaScanoutPolicyInput(const PicaScanoutPolicyInput& input);

ScanoutState BuildPicaScanoutPushConstants(const PicaScanoutPolicyInput& input);

}  // namespace Fast::Tavro
