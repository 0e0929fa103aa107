/*
 * Turns one frame's camera, light and settings into a shadow plan. Mode, light direction and
 * layout are checked in that order, and the first failure decides the status. Only after all three
 * pass are settings copied, with strength, filter radius and normal bias limited to their ranges.
 */
#include "fast/pica/directional_shadow_frame_plan.h"

#include <algorithm>
#include <cmath>

namespace Fast::Tavro {

DirectionalShadowFramePlan BuildDirectionalShadowFramePlan(const DirectionalShadowFrameInput& input) {
    DirectionalShadowFramePlan plan;
    if (input.mode != 1) return plan;
    const auto& d = input.lightDirection;
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Tests the length, since finite components can still overflow when squared.
    if (!std::isfinite(length) || !(length > 1e-5f)) {
        plan.status = DirectionalShadowPlanStatus::InvalidLightDirection;
        return plan;
    }
    const Renderer3ds::VirtualShadowLayout layout = Renderer3ds::BuildVirtualShadowLayout(
        input.cameraPosition, input.lightDirection, input.resolution, input.maximumDistance, input.previousLayout);
    // The direction has already passed, so a layout without levels is reported as a camera
    // problem.
    if (layout.levelCount == 0) {
        plan.status = DirectionalShadowPlanStatus::InvalidCamera;
        return plan;
    }
    plan.status = DirectionalShadowPlanStatus::Ready;
    plan.layout = layout;
    plan.lightDirection = layout.direction;
    plan.depthBiasConstant = input.depthBiasConstant;
    plan.depthBiasSlope = input.depthBiasSlope;
    // NaN strength clamps to itself under std::clamp; treat it as no shadow.
    plan.strength = std::isnan(input.strength) ? 0.0f : std::clamp(input.strength, 0.0f, 4.0f);
    plan.pcfRadius = std::min<std::uint8_t>(input.pcfRadius, 2);
    // NaN, infinite and negative values become 0; 25 becomes 10.
    plan.normalBias = std::isfinite(input.normalBias) && input.normalBias > 0.0f ? std::min(input.normalBias, 10.0f) : 0.0f;
    plan.nativeCasterFaces = input.nativeCasterFaces;
    plan.contactShadows = input.contactShadows;
    plan.halfResolution = input.halfResolution;
    return plan;
}

}  // namespace Fast::Tavro
