#pragma once

// The camera focus a placement was built for. The grass pass sends the default (unfocused) view;
// a focused view concentrates blades near the camera and inside its frustum.

#include <array>

namespace Fast::Tavro {

struct GrassPlacementView {
    bool focused = false;
    std::array<float, 16> viewProjection{};  // column-major clip matrix
    std::array<float, 3> camera{};           // placement space
    float focusDistance = 0.0f;
    float referenceDistance = 0.0f;
    float minimumWeight = 0.0f;
    float margin = 0.0f;
};

// Whether a placement made for view `a` should be rebuilt for view `b`: a setting differs, or (both
// focused) the camera moved more than half the margin or the clip rows turned or rescaled noticeably.
bool GrassPlacementViewNeedsRefresh(const GrassPlacementView& a, const GrassPlacementView& b);

}  // namespace Fast::Tavro
