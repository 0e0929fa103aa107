#pragma once

// Widening of a perspective frustum for wider displays.

#include <cstdint>

namespace Fast::Tavro {

struct PerspectiveFovInput {
    float left = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    float verticalFovScale = 1.0f;  // used within 1..1.5
    float policyWidth = 0.0f;       // the callers' policy values; not read here
    float policyHeight = 0.0f;
    float horizontalScale = 1.0f;  // finite and at least 1, else 1
    float verticalScale = 1.0f;
    float policyAspect = 0.0f;
    std::uint16_t policyFlags = 0;
    bool enabled = false;
};

struct PerspectiveFovResult {
    float left = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    float tangentScale = 1.0f;
    float horizontalFactor = 1.0f;
    float verticalFactor = 1.0f;
    bool changed = false;
};

PerspectiveFovResult ResolvePerspectiveFov(const PerspectiveFovInput& input);

}  // namespace Fast::Tavro
