#pragma once

// The 7 x 5 guide fixture of the adapter tests: sky (depth 1 and NaN), a cleared surface, a short
// normal-guide texel, a shading normal facing away from the face normal and a 16-bit colour channel
// whose low byte is the colour.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "fast/tavro/gi/kernels/diffuse_gi_normal_codec.h"

namespace gi_adapter_test {

inline constexpr std::uint32_t kWidth = 7;
inline constexpr std::uint32_t kHeight = 5;

struct GuideTexel {
    float depth = 0.5f;
    std::array<std::uint32_t, 4> geometry{};      // R32G32B32A32_UINT
    std::array<std::uint16_t, 4> surface{};       // R16G16B16A16_UNORM
    std::array<float, 2> motion{};                // R32G32_SFLOAT
    std::array<std::uint8_t, 4> normal{};         // R8G8B8A8_UNORM
};

// Octahedral code of the geometry guide for a unit vector.
inline std::uint32_t GeometryCode(float x, float y, float z) {
    const float sum = std::fabs(x) + std::fabs(y) + std::fabs(z);
    float px = x / sum, py = y / sum;
    if (z < 0.0f) {
        const float sx = px >= 0.0f ? 1.0f : -1.0f, sy = py >= 0.0f ? 1.0f : -1.0f;
        const float fx = (1.0f - std::fabs(py)) * sx, fy = (1.0f - std::fabs(px)) * sy;
        px = fx;
        py = fy;
    }
    auto unorm = [](float v) {
        return static_cast<std::uint32_t>(std::round(std::fmin(std::fmax(v * 0.5f + 0.5f, 0.0f), 1.0f) * 65535.0f));
    };
    const std::uint32_t code = unorm(px) | (unorm(py) << 16);
    return code == 0 ? 1u : code;
}

inline std::uint8_t Unorm8(float v) { return static_cast<std::uint8_t>(std::lround((v * 0.5f + 0.5f) * 255.0f)); }

inline std::vector<GuideTexel> Fixture() {
    std::vector<GuideTexel> texels(kWidth * kHeight);
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            GuideTexel& t = texels[y * kWidth + x];
            t.depth = 0.05f + 0.13f * static_cast<float>(x) + 0.021f * static_cast<float>(y);
            const float nx = 0.3f * static_cast<float>(x) - 0.9f, ny = 0.4f - 0.2f * static_cast<float>(y);
            const float nz = (x + y) % 3 == 0 ? -0.5f : 0.7f;
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            t.geometry = {0x55u, GeometryCode(nx / length, ny / length, nz / length), 1u + x, 0u};
            t.surface = {static_cast<std::uint16_t>(0x3400u + 37u * x), static_cast<std::uint16_t>(0x0100u + 11u * y),
                         static_cast<std::uint16_t>(0xFF00u + 5u * (x + y)), 0xFFFFu};
            t.motion = {0.01f * static_cast<float>(x) - 0.02f, -0.003f * static_cast<float>(y)};
            t.normal = {Unorm8(nx / length), Unorm8(ny / length), Unorm8(nz / length), 255};
        }
    texels[1].depth = 1.0f;
    texels[2].depth = std::numeric_limits<float>::quiet_NaN();
    texels[3].surface[3] = 0;                      // cleared surface: class 0
    texels[4].normal = {128, 128, 159, 255};       // length^2 just under 0.0625
    texels[8].normal = {Unorm8(0.0f), Unorm8(0.0f), Unorm8(0.0f), 0};  // no shading normal
    texels[9].surface[0] = 0x12AB;                 // the low byte 0xAB is the colour
    texels[10].geometry[2] = 0;                    // no geometry: no face normal
    // A shading normal pointing away from the face normal is flipped.
    const std::array<float, 3> face = {0.0f, 0.0f, 1.0f};
    texels[12].geometry[1] = GeometryCode(face[0], face[1], face[2]);
    texels[12].normal = {Unorm8(0.2f), Unorm8(-0.1f), Unorm8(-0.97f), 255};
    return texels;
}

inline std::array<float, 4> SurfaceFloats(const GuideTexel& t) {
    return {t.surface[0] / 65535.0f, t.surface[1] / 65535.0f, t.surface[2] / 65535.0f, t.surface[3] / 65535.0f};
}

inline std::array<float, 4> NormalFloats(const GuideTexel& t) {
    return {t.normal[0] / 255.0f, t.normal[1] / 255.0f, t.normal[2] / 255.0f, t.normal[3] / 255.0f};
}

}  // namespace gi_adapter_test
