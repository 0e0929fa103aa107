#pragma once

#include <optional>
#include <string>

#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/camera/sample_projection.h"

namespace Fast::Tavro {

// Why Global scene FOV changes nothing in view this frame, or empty while it may act. The setting
// widens the frustum the title hands its camera routine (`camera`, as widened); it reaches the picture
// only through scene draws whose projection (`drawn`, this frame's) that routine built.
std::string FieldOfViewNote(float multiplier, const std::optional<Renderer3ds::PicaPerspectiveCameraState>& camera,
                            const std::optional<SampleProjection>& drawn);

}  // namespace Fast::Tavro
