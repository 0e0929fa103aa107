#pragma once

// The scene both CPU reference benchmarks of diffuse GI run on: 160 x 120 pixels of a floor at view
// y = -1 under a back wall at depth 8, stored as linear depth.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fast/tavro/gi/diffuse_gi_gather_input.h"

namespace gi_reference_bench {

constexpr std::uint32_t kW = 160;
constexpr std::uint32_t kH = 120;

inline Fast::Renderer::DiffuseGi::GatherInput Fixture() {
    using namespace Fast::Renderer::DiffuseGi;
    GatherInput input;
    input.bufferWidth = input.viewportWidth = kW;
    input.bufferHeight = input.viewportHeight = kH;
    input.camera.encoding = DepthEncoding::Linear;
    input.camera.near = 0.1;
    input.camera.far = 100.0;
    input.camera.uvToRay = {1.2, 0.0, -0.6, 0.0, -0.9, 0.45};
    input.depth.resize(kW * kH);
    input.classes.assign(kW * kH, 1);
    input.radiance.resize(kW * kH * 3);
    for (std::uint32_t y = 0; y < kH; ++y) {
        for (std::uint32_t x = 0; x < kW; ++x) {
            const double v = (y + 0.5) / kH;
            const double ry = -0.9 * v + 0.45;
            const double floorDepth = ry < 0.0 ? -1.0 / ry : INFINITY;
            const double depth = std::min(floorDepth, 8.0);
            const std::size_t i = y * kW + x;
            input.depth[i] = static_cast<float>((depth - 0.1) / 99.9);
            const float shade = depth < 8.0 ? 0.2f : 0.8f;
            input.radiance[i * 3] = shade;
            input.radiance[i * 3 + 1] = shade * 0.75f;
            input.radiance[i * 3 + 2] = 0.5f * shade + 0.01f * static_cast<float>(x % 7);
        }
    }
    return input;
}

}  // namespace gi_reference_bench
