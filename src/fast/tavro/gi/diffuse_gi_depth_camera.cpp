/*
 * Converts a stored depth value to view depth by inverting the projection the camera's encoding
 * names.
 */
#include "fast/tavro/gi/diffuse_gi_depth_camera.h"

#include <cmath>
#include <limits>

namespace Fast::Renderer::DiffuseGi {

double DecodeViewDepth(double stored, const DepthCamera& camera) {
    const double n = camera.near;
    const bool infiniteFar = std::isinf(camera.far);
    const double f = infiniteFar ? 0.0 : camera.far;
    switch (camera.encoding) {
    case DepthEncoding::Perspective:
        return n * f / (f - stored * (f - n));
    case DepthEncoding::ReversedPerspective:
        // Limit of the formula below as far goes to infinity: near 0.1 and stored 0.5 give 0.2,
        // and stored 0 gives infinity.
        if (infiniteFar) return n / stored;
        return n * f / (stored * (f - n) + n);
    case DepthEncoding::Linear:
        return n + stored * (f - n);
    case DepthEncoding::ReversedLinear:
        return f - stored * (f - n);
    default:
        return std::numeric_limits<double>::quiet_NaN();
    }
}

}  // namespace Fast::Renderer::DiffuseGi
