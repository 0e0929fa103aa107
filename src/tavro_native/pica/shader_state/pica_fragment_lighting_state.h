#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace Fast::Tavro {

inline constexpr std::size_t kPicaFragmentLightCount = 8;
inline constexpr std::size_t kPicaLightingSamplerCount = 7;

// Lookup-table samplers, in register order.
enum PicaLightingSampler : std::uint8_t {
    kPicaLightingSamplerD0 = 0,
    kPicaLightingSamplerD1 = 1,
    kPicaLightingSamplerSpot = 2,
    kPicaLightingSamplerFresnel = 3,
    kPicaLightingSamplerBlue = 4,
    kPicaLightingSamplerGreen = 5,
    kPicaLightingSamplerRed = 6,
};

struct PicaFragmentLight {
    std::array<float, 3> specular0{};
    std::array<float, 3> specular1{};
    std::array<float, 3> diffuse{};
    std::array<float, 3> ambient{};
    std::array<float, 3> position{};
    std::array<float, 3> spot_direction{};
    float attenuation_bias = 0.0f;
    float attenuation_scale = 0.0f;
    bool directional = false;
    bool two_sided = false;
    bool geometric_factor0 = false;
    bool geometric_factor1 = false;
    bool shadow = false;
    bool spot = false;
    bool distance_attenuation = false;

    bool operator==(const PicaFragmentLight&) const = default;
};

struct PicaLightingLutSampler {
    bool absolute = true;
    std::uint8_t input = 0;
    float scale = 1.0f;

    bool operator==(const PicaLightingLutSampler&) const = default;
};

// The lighting registers of one draw, decoded. Disabled lighting leaves every member at its default.
struct PicaFragmentLightingState {
    bool enabled = false;
    std::uint8_t light_count = 0;
    std::array<std::uint8_t, kPicaFragmentLightCount> permutation{};
    std::array<PicaFragmentLight, kPicaFragmentLightCount> lights{};
    std::array<float, 3> global_ambient{};
    std::array<PicaLightingLutSampler, kPicaLightingSamplerCount> samplers{};
    std::uint8_t environment = 0;
    std::uint8_t fresnel_selector = 0;
    std::uint8_t bump_selector = 0;
    std::uint8_t shadow_selector = 0;
    std::uint8_t bump_mode = 0;
    bool clamp_highlights = false;
    bool bump_renormalize = true;
    bool shadow_enable = false;
    bool shadow_primary = false;
    bool shadow_secondary = false;
    bool shadow_alpha = false;
    bool shadow_invert = false;
    std::uint32_t config0 = 0;
    std::uint32_t config1 = 0;

    bool operator==(const PicaFragmentLightingState&) const = default;
};

// Decodes the lighting registers of a full register file (768 words); a shorter span gives the
// defaults. Each thread keeps its last decode and returns it while the lighting registers are unchanged.
PicaFragmentLightingState DecodePicaFragmentLighting(std::span<const std::uint32_t> registers);

}  // namespace Fast::Tavro
