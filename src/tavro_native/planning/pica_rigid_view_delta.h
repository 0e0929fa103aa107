#pragma once

// How far the camera moved between two frames, read from one rigid object's transform: the
// object's model-view stands in for the view, so a static object whose model-view jumps means the
// camera jumped.

#include <array>
#include <optional>

#include "tavro_native/planning/pica_temporal_motion.h"

namespace Fast::Renderer3ds {

// Nothing unless the layout is available; the arrays are the two draws' vertex float uniforms.
std::optional<PicaCameraTemporalDelta> MeasurePicaRigidViewTemporalDelta(
    const PicaVertexTransformLayout& layout, const std::array<std::array<float, 4>, 96>& previous,
    const std::array<std::array<float, 4>, 96>& current);

}  // namespace Fast::Renderer3ds
