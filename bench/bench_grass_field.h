#pragma once

// A grass field for the grass preparation benchmarks: a 1000 x 1000 world-space quad under a 4 x 4
// texture, the `key`-th of a row of fields 1200 apart, published for `frame` on target 0xA.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "fast/tavro/grass/grass_scene_bridge.h"

namespace grass_bench {

inline Fast::Tavro::GrassSceneMesh Field(std::uint64_t key, std::uint64_t frame, std::uint64_t texture) {
    Fast::Tavro::GrassSceneMesh mesh;
    mesh.submission = 0x900 + key;
    mesh.geometryId = 0x500 + key;
    mesh.geometryVersion = 1;
    mesh.instanceKey = key;
    mesh.targetKey = 0xA;
    mesh.targetSubKey = 1;
    mesh.frameIndex = frame;
    mesh.textureContentHash = texture;
    mesh.rgba8Hash = texture;
    mesh.rgba8HashResolved = true;
    mesh.textureWidth = 4;
    mesh.textureHeight = 4;
    mesh.worldSpaceVertices = true;
    const float x = 1200.0f * static_cast<float>(key);
    auto vertices = std::make_shared<std::vector<Fast::Tavro::GrassSourceVertex>>(4);
    const std::array<std::array<float, 3>, 4> corners{{{x, 0, 0}, {x + 1000, 0, 0}, {x + 1000, 0, 1000}, {x, 0, 1000}}};
    for (std::size_t i = 0; i < 4; ++i) (*vertices)[i].position = corners[i];
    mesh.vertices = vertices;
    mesh.indices = std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3});
    return mesh;
}

}  // namespace grass_bench
