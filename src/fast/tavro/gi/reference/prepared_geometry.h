#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_depth_camera.h"
#include "fast/tavro/gi/diffuse_gi_gather_input.h"
#include "fast/tavro/gi/reference/diffuse_gi_vector.h"

namespace Fast::Renderer::DiffuseGi {

// Per-viewport-texel geometry of one gather input; every list is indexed y * width + x.
struct PreparedGeometry {
    std::array<std::uint32_t, 2> extent{};  // viewport width and height
    std::vector<double> depth;              // positive view depth; 0 unless the class is 1 or 2
    std::vector<std::uint8_t> classes;      // 1 or 2 only inside the depth window, 3 sky, else 0
    std::vector<Vec3> normals;              // unit geometric normal facing the camera, or zero
    std::vector<Vec3> shadingNormals;       // on the geometric normal's side; empty unless supplied per texel

    // ray(px / width, py / height) with z = -1, (px, py) in viewport pixels.
    Vec3 Ray(const DepthCamera& camera, double px, double py) const;
    // The view position of texel (x, y)'s centre.
    Vec3 Position(const DepthCamera& camera, std::uint32_t x, std::uint32_t y) const;
};

PreparedGeometry PrepareGeometry(const GatherInput& input);
// The same computation in single precision, widened into the double record.
PreparedGeometry PrepareGeometryF32(const GatherInput& input);

}  // namespace Fast::Renderer::DiffuseGi
