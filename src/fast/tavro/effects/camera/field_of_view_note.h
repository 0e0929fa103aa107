#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/camera/sample_projection.h"

namespace Fast::Tavro {

// Every text FieldOfViewNote says: the settings page keeps the room of the longest under the slider.
inline constexpr std::string_view kFieldOfViewNotes[] = {
    "Nothing in view is drawn in perspective: Global scene FOV has no scene to widen.",
    "The title has not called its camera routine, whose frustum Global scene FOV widens: nothing in view changes.",
    "The scene in view is drawn with a projection of its own, not the one the title's camera routine builds from "
    "the frustum Global scene FOV widens: nothing in view changes.",
};

// Why Global scene FOV changes nothing in view this frame, or empty while it may act. The setting
// widens the frustum the title hands its camera routine (`camera`, as widened); it reaches the picture
// only through scene draws whose projection (`drawn`, this frame's) that routine built.
std::string FieldOfViewNote(float multiplier, const std::optional<Renderer3ds::PicaPerspectiveCameraState>& camera,
                            const std::optional<SampleProjection>& drawn);

}  // namespace Fast::Tavro
