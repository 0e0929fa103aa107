/*
 * Gives each plan status a fixed text name.
 */
#include "fast/pica/directional_shadow_plan_status.h"

namespace Fast::Tavro {

std::string_view DirectionalShadowPlanStatusName(DirectionalShadowPlanStatus status) {
    switch (status) {
        case DirectionalShadowPlanStatus::Disabled: return "disabled";
        case DirectionalShadowPlanStatus::InvalidCamera: return "invalid_camera";
        case DirectionalShadowPlanStatus::InvalidLightDirection: return "invalid_light_direction";
        case DirectionalShadowPlanStatus::Ready: return "ready";
    }
    // Reached only by a value cast from outside the enum; without a default case, compilers can
    // warn when a new status lacks a name.
    return "unknown";
}

}  // namespace Fast::Tavro
