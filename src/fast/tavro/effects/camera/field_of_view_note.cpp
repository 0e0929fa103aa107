/*
 * Checks the ways the widening can miss the picture, in a fixed order, and returns the text of the
 * first that holds, or an empty string.
 */
#include "fast/tavro/effects/camera/field_of_view_note.h"

#include <cmath>

namespace Fast::Tavro {

namespace {

// Well below the smallest widening the setting makes (1.01x), well above float rounding.
constexpr float kSameScale = 0.005f;

bool Differs(float drawn, float built) {
    // Negated comparisons make a NaN on either side, or a built scale near zero, count as
    // different. Only built needs its sign dropped, as drawn already holds magnitudes.
    return !(std::fabs(built) > 1e-6f) || !(std::fabs(drawn / std::fabs(built) - 1.0f) <= kSameScale);
}

}  // namespace

std::string FieldOfViewNote(float multiplier, const std::optional<Renderer3ds::PicaPerspectiveCameraState>& camera,
                            const std::optional<SampleProjection>& drawn) {
    if (!(multiplier > 1.0f)) return {};
    if (!drawn) return std::string(kFieldOfViewNotes[0]);
    if (!camera) return std::string(kFieldOfViewNotes[1]);
    if (Differs(drawn->x_scale, camera->projection[0]) || Differs(drawn->y_scale, camera->projection[5])) {
        return std::string(kFieldOfViewNotes[2]);
    }
    return {};
}

}  // namespace Fast::Tavro
