#pragma once

#include <array>

#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/camera/sample_projection.h"

namespace Fast::Tavro {

// The camera rescaled to a sampled projection; unchanged when the scale factors are unusable or not
// strictly between 0.25 and 4. Nothing here adds jitter.
Renderer3ds::PicaPerspectiveCameraState ApplySampleProjection(const Renderer3ds::PicaPerspectiveCameraState& camera,
                                                              const SampleProjection& projection);

// The camera with its view rebuilt from a sampled world-to-view matrix; unchanged, revision included,
// when the matrix cannot be inverted or has no z axis.
Renderer3ds::PicaPerspectiveCameraState ResolveSamplePerspective(
    const Renderer3ds::PicaPerspectiveCameraState& camera, const std::array<float, 16>& view);

}  // namespace Fast::Tavro
