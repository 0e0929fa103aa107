#pragma once

#include <array>
#include <cstdint>

namespace Fast::Renderer::DiffuseGi {

// How stored depth values map to view depth.
enum class DepthEncoding : std::uint8_t {
    Undeclared = 0,
    Perspective = 1,
    ReversedPerspective = 2,
    Linear = 3,
    ReversedLinear = 4,
};

// Depth decoding and view rays of one viewport. ray(u, v) = (xFromU u + xFromV v + xOffset,
// yFromU u + yFromV v + yOffset, -1); `uvToRay` holds those six values in that order.
struct DepthCamera {
    DepthEncoding encoding = DepthEncoding::Undeclared;
    double near = 0.0;
    double far = 0.0;  // may be +infinity with reversed perspective depth
    std::array<double, 6> uvToRay{};
};

// View depth of a stored depth value; a quiet NaN for an encoding the camera does not declare.
double DecodeViewDepth(double stored, const DepthCamera& camera);

}  // namespace Fast::Renderer::DiffuseGi
