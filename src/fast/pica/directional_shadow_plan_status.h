#pragma once

#include <cstdint>
#include <string_view>

namespace Fast::Tavro {

enum class DirectionalShadowPlanStatus : std::uint8_t {
    Disabled = 0,
    InvalidCamera = 1,
    InvalidLightDirection = 2,
    Ready = 3,
};

// "disabled", "invalid_camera", "invalid_light_direction", "ready"; "unknown" for any other value.
std::string_view DirectionalShadowPlanStatusName(DirectionalShadowPlanStatus status);

}  // namespace Fast::Tavro
