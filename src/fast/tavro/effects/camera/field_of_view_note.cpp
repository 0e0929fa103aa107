#include "fast/tavro/effects/camera/field_of_view_note.h"

#include <cmath>

namespace Fast::Tavro {

namespace {

// Well below the smallest widening the setting makes (1.01x), well above float rounding.
constexpr float kSameScale = 0.005f;

bool Differs(float drawn, float built) {
    return !(std::fabs(built) > 1e-6f) || !(std::fabs(drawn / std::fabs(built) - 1.0f) <= kSameScale);
}

}  // namespace

std::string FieldOfViewNote(float multiplier, const std::optional<Renderer3ds::PicaPerspectiveCameraState>& camera,
                            const std::optional<SampleProjection>& drawn) {
    if (!(multiplier > 1.0f)) return {};
    if (!drawn) return "Nothing in view is drawn in perspective: Global scene FOV has no scene to widen.";
    if (!camera) {
        return "The title has not called its camera routine, whose frustum Global scene FOV widens: nothing in view "
               "changes.";
    }
    if (Differs(drawn->x_scale, camera->projection[0]) || Differs(drawn->y_scale, camera->projection[5])) {
        return "The scene in view is drawn with a projection of its own, not the one the title's camera routine "
               "builds from the frustum Global scene FOV widens: nothing in view changes.";
    }
    return {};
}

}  // namespace Fast::Tavro
