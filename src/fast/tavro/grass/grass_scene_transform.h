#pragma once

// Where a mesh vertex lies in the world: the mesh's row-major transform (translation in the fourth
// column) with the perspective divide when the fourth row gives a usable w.

#include <array>
#include <cmath>

#include "fast/tavro/grass/grass_scene_mesh.h"

namespace Fast::Tavro {

inline std::array<float, 3> GrassSceneWorldPoint(const std::array<float, 16>& m, const std::array<float, 3>& p) {
    const auto row = [&](int r) { return m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3]; };
    float w = row(3);
    if (!(std::fabs(w) > 0.000001f)) w = 1.0f;
    return {row(0) / w, row(1) / w, row(2) / w};
}

inline std::array<float, 3> GrassSceneWorldPoint(const GrassSceneMesh& mesh, const std::array<float, 3>& p) {
    return mesh.worldSpaceVertices ? p : GrassSceneWorldPoint(mesh.worldFromLocal, p);
}

}  // namespace Fast::Tavro
