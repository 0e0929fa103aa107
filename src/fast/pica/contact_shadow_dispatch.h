#pragma once

// Contact shadows march screen-space rays toward the shadow light through a camera-space depth
// image: the projection that image is drawn with, and the compute dispatch with its push constants.

#include <array>
#include <cstdint>

#include "fast/pica/directional_shadow_frame_plan.h"

namespace Fast::Tavro {

struct ContactShadowProjection {
    std::array<float, 16> matrix{};
    bool valid = false;
};

// The draw's projection recovered from its decoded vertex state (the inverse of the combined
// transform and of its first uniform matrix), with depth replaced by 1 / w: reversed, near surfaces
// large, infinitely far ones 0.
ContactShadowProjection BuildContactShadowProjection(const std::array<float, 16>& combinedInverse,
                                                     const std::array<float, 16>& partialInverse);

// The contact images' size: the target's, each side halved with rounding up at half resolution.
std::array<std::uint32_t, 2> ContactShadowExtent(std::uint32_t width, std::uint32_t height, bool halfResolution);

// The first eight members are the compute program's 48-byte push-constant block.
struct ContactShadowDispatch {
    std::array<std::int32_t, 2> screen_size{};
    std::array<std::int32_t, 2> light_offset{};
    std::array<float, 4> light_coordinate{};
    float surface_thickness = 0.01f;
    float opacity = 1.0f;
    float blur = 1.0f;
    float taa_frame_count = 0.0f;
    std::array<std::uint32_t, 3> groupCount{};

    friend bool operator==(const ContactShadowDispatch&, const ContactShadowDispatch&) = default;
};

inline constexpr std::size_t kContactShadowPushConstantBytes = 48;

// Invalid (zero groups) for an empty image, a light direction that projects to nothing, or more
// than 4,096 groups in either direction.
ContactShadowDispatch ResolveContactShadowDispatch(const std::array<float, 16>& worldToContactClip,
                                                   const std::array<float, 3>& towardLight, std::uint32_t width,
                                                   std::uint32_t height, const DirectionalShadowContactShadows& settings,
                                                   std::uint64_t frameCounter);

}  // namespace Fast::Tavro
