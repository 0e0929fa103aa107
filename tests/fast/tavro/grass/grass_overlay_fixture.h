/*
 * Builds scene meshes in memory with known keys, hashes and positions, so that a test can work out
 * what the scene bridge should do with them. `Source` fills in a complete mesh record, and
 * `Overlay` starts from such a record and replaces what sets an overlay apart. Both therefore
 * agree in target, sequence and default frame, while the later draw order makes the overlay a
 * candidate. Vertices, indices and alpha sit behind pointers to const data, so a test changes them
 * by assigning a new pointer.
 */
#pragma once

// Grass sources and overlays for the overlay-set and mask-measurement tests: a flat square of grass
// at height 0 and flat overlay triangles just above it, all in one frame, target and sequence.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "fast/tavro/grass/grass_scene_mesh.h"

namespace grass_test {

using Fast::Tavro::GrassOverlayAlpha;
using Fast::Tavro::GrassSceneMesh;
using Fast::Tavro::GrassSourceVertex;

inline constexpr std::array<float, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

inline std::shared_ptr<const std::vector<GrassSourceVertex>> Vertices(
    const std::vector<std::array<float, 3>>& positions) {
    auto vertices = std::make_shared<std::vector<GrassSourceVertex>>();
    for (const auto& p : positions) {
        GrassSourceVertex& v = vertices->emplace_back();
        v.position = p;
        // The uv is a tenth of x and z, so the default square runs from 0 to 1 and a corner at x =
        // 9 has u = 0.9.
        v.uv = {p[0] * 0.1f, p[2] * 0.1f};
    }
    return vertices;
}

inline std::shared_ptr<const std::vector<std::uint32_t>> Indices(std::vector<std::uint32_t> indices) {
    return std::make_shared<const std::vector<std::uint32_t>>(std::move(indices));
}

// A `cells` x `cells` grid of quads over [0, size] in x and z at height 0.
inline GrassSceneMesh Source(std::uint64_t instanceKey, std::uint64_t frame = 10, int cells = 1,
                             float size = 10.0f) {
    GrassSceneMesh mesh;
    mesh.geometryId = 0x5000 + instanceKey;
    mesh.positionHash = 0x51;
    mesh.geometryVersion = 5;
    mesh.instanceKey = instanceKey;
    mesh.targetKey = 0xA;
    mesh.targetSubKey = 1;
    mesh.frameIndex = frame;
    mesh.sequenceId = 3;
    mesh.drawOrder = 10;
    mesh.textureContentHash = 0x7E;
    mesh.rgba8Hash = 0x7E;
    mesh.rgba8HashResolved = true;
    mesh.textureWidth = 64;
    mesh.textureHeight = 32;
    mesh.worldSpaceVertices = false;
    mesh.worldFromLocal = kIdentity;
    std::vector<std::array<float, 3>> positions;
    std::vector<std::uint32_t> indices;
    // `cells` must be at least 1; 0 would divide by zero and give no triangles.
    const float step = size / static_cast<float>(cells);
    for (int z = 0; z <= cells; ++z) {
        for (int x = 0; x <= cells; ++x) positions.push_back({x * step, 0.0f, z * step});
    }
    // Vertices run along x first. With one cell they are numbered 0 to 3, and the quad becomes the
    // triangles 0, 1, 3 and 0, 3, 2.
    const auto at = [&](int x, int z) { return static_cast<std::uint32_t>(z * (cells + 1) + x); };
    for (int z = 0; z < cells; ++z) {
        for (int x = 0; x < cells; ++x) {
            for (const std::uint32_t i : {at(x, z), at(x + 1, z), at(x + 1, z + 1), at(x, z), at(x + 1, z + 1),
                                          at(x, z + 1)}) {
                indices.push_back(i);
            }
        }
    }
    mesh.vertices = Vertices(positions);
    mesh.indices = Indices(std::move(indices));
    return mesh;
}

inline std::shared_ptr<const GrassOverlayAlpha> Alpha(Fast::Tavro::GrassMaskMode mode, std::uint64_t version) {
    auto alpha = std::make_shared<GrassOverlayAlpha>();
    alpha->maskRule.Mode = mode;
    // The version is handed in, not computed from the other fields, so changing those later leaves
    // it as it is.
    alpha->version = version;
    return alpha;
}

// One triangle in world space drawn after the square `Source` by default.
inline GrassSceneMesh Overlay(std::uint64_t instanceKey, std::uint64_t frame = 10,
                              std::vector<std::array<float, 3>> corners = {{1, 0.01f, 1}, {9, 0.01f, 1}, {1, 0.01f, 9}},
                              Fast::Tavro::GrassMaskMode mode = Fast::Tavro::GrassMaskMode::Custom) {
    GrassSceneMesh mesh = Source(instanceKey, frame);
    mesh.geometryId = 0x6000 + instanceKey;
    mesh.drawOrder = 20 + instanceKey;
    mesh.rgba8Hash = 0x0E;
    mesh.textureContentHash = 0x0E;
    mesh.nativeTextureId = 0x900 + instanceKey;
    mesh.worldSpaceVertices = true;
    std::vector<std::uint32_t> indices;
    // The corners are numbered in order, so only a multiple of three gives whole triangles; a test
    // with four corners assigns its own index list.
    for (std::uint32_t i = 0; i < corners.size(); ++i) indices.push_back(i);
    mesh.vertices = Vertices(corners);
    mesh.indices = Indices(std::move(indices));
    mesh.overlayAlpha = Alpha(mode, 0x1000 + instanceKey);
    return mesh;
}

}  // namespace grass_test
