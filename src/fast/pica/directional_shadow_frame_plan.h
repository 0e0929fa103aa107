#pragma once

#include <array>
#include <cstdint>

#include "fast/pica/directional_shadow_plan_status.h"
#include "fast/pica/virtual_shadow_layout.h"

namespace Fast::Tavro {

struct DirectionalShadowContactShadows {
    bool enabled = false;
    std::uint8_t length = 1;  // 0 short, 1 normal, 2 long
    float surfaceThickness = 0.01f;
    float opacity = 1.0f;
    float blur = 1.0f;

    friend bool operator==(const DirectionalShadowContactShadows&, const DirectionalShadowContactShadows&) = default;
};

// One frame's directional shadow inputs; the settings members mirror the directional-shadow settings.
struct DirectionalShadowFrameInput {
    std::array<float, 3> cameraPosition{};
    std::array<float, 3> lightDirection{};  // toward the light, any length
    std::uint8_t mode = 0;                  // 1 virtual shadow maps, else off
    std::uint32_t resolution = 2048;
    float maximumDistance = 65536.0f;
    float depthBiasConstant = 1.25f;
    float depthBiasSlope = 1.75f;
    float strength = 0.8f;
    std::uint8_t pcfRadius = 1;
    float normalBias = 1.0f;
    DirectionalShadowContactShadows contactShadows;
    bool halfResolution = true;
    const Renderer3ds::VirtualShadowLayout* previousLayout = nullptr;
    bool nativeCasterFaces = true;
};

// Every member but the status keeps its default unless the plan is ready.
struct DirectionalShadowFramePlan {
    DirectionalShadowPlanStatus status = DirectionalShadowPlanStatus::Disabled;
    Renderer3ds::VirtualShadowLayout layout;
    std::array<float, 3> lightDirection{};
    float depthBiasConstant = 0.0f;
    float depthBiasSlope = 0.0f;
    float strength = 0.0f;  // 0..4
    std::uint8_t pcfRadius = 0;  // at most 2
    float normalBias = 0.0f;     // 0..10
    bool nativeCasterFaces = true;
    DirectionalShadowContactShadows contactShadows;
    bool halfResolution = true;
};

DirectionalShadowFramePlan BuildDirectionalShadowFramePlan(const DirectionalShadowFrameInput& input);

}  // namespace Fast::Tavro
