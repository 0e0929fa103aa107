#pragma once

#include <cstdint>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_depth_camera.h"

namespace Fast::Renderer::DiffuseGi {

enum class GeometricNormalSource : std::uint8_t {
    ReconstructFromDepth = 0,
    FaceNormals = 1,
};

// The texel buffers of one gather. Viewport texel (x, y) lies at buffer index
// (viewportY + y) * bufferWidth + viewportX + x in every per-texel list.
struct GatherInput {
    std::uint32_t bufferWidth = 0;
    std::uint32_t bufferHeight = 0;
    std::uint32_t viewportX = 0;
    std::uint32_t viewportY = 0;
    std::uint32_t viewportWidth = 0;
    std::uint32_t viewportHeight = 0;
    DepthCamera camera;
    std::vector<float> depth;            // one stored value per texel, in the camera's encoding
    std::vector<std::uint8_t> classes;   // 0 unavailable, 1 one-sided, 2 two-sided, 3 sky; others unavailable
    std::vector<float> radiance;         // r, g, b per texel
    GeometricNormalSource normalSource = GeometricNormalSource::ReconstructFromDepth;
    std::vector<float> faceNormals;      // three per texel with FaceNormals; any length
    std::vector<float> shadingNormals;   // empty or three per texel
};

}  // namespace Fast::Renderer::DiffuseGi
