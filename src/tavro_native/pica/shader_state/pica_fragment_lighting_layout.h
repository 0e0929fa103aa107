#pragma once

#include <array>
#include <cstdint>

namespace Fast::Renderer3ds {

// How a draw's fragment lighting is configured, in the compact form draw plans, the trace and the
// visual replay state carry. Schema version 0 means there is no layout.
struct PicaFragmentLightingLayout {
    struct Light {
        bool directional = false;
        bool two_sided_diffuse = false;
        bool geometric_factor_0 = false;
        bool geometric_factor_1 = false;
        bool shadow = false;
        bool spot_attenuation = false;
        bool distance_attenuation = false;

        bool operator==(const Light&) const = default;
    };
    struct LutSampler {
        std::uint8_t input = 0;
        float scale = 1.0f;
        bool absolute_input = true;

        bool operator==(const LutSampler&) const = default;
    };

    std::uint32_t schema_version = 0;
    std::uint8_t active_light_count = 0;
    std::array<std::uint8_t, 8> light_permutation{};
    std::array<Light, 8> lights{};
    std::array<LutSampler, 7> lut_samplers{};
    std::uint8_t environment_configuration = 0;
    std::uint8_t fresnel_selector = 0;
    std::uint8_t bump_texture_unit = 0;
    std::uint8_t shadow_texture_unit = 0;
    std::uint8_t bump_mode = 0;
    bool clamp_highlights = false;
    bool recalculate_bump_vectors = true;
    bool shadow_factor = false;
    bool shadow_primary = false;
    bool shadow_secondary = false;
    bool shadow_alpha = false;
    bool invert_shadow = false;

    // The one validity rule every user applies before trusting a layout.
    bool Valid() const;

    bool operator==(const PicaFragmentLightingLayout&) const = default;
};

}  // namespace Fast::Renderer3ds
