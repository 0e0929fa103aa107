#pragma once

// Synthetic grass world placements: a square grid of anchors on flat ground, cut into clusters of
// 8 x 8 anchors, with the visibility index and midrange clusters the placement build makes.

#include <array>
#include <cstdint>
#include <memory>

#include "fast/tavro/grass/grass_placement_set.h"
#include "fast/tavro/grass/grass_world_placement.h"

namespace tavro_test {

struct GrassSyntheticScene {
    std::uint32_t blocks = 8;      // clusters along x
    std::uint32_t rows = 0;        // clusters along z; 0: as many as along x
    float spacing = 1.0f;          // between neighbouring anchors
    float bladeHeight = 0.6f;
    float midrangeExtent = 4.0f;   // 0: no midrange clusters
    std::uint64_t world = 1;
    std::array<float, 3> origin{}; // corner of the grid
};

// 8 x 8 clusters: 4,096 anchors.
GrassSyntheticScene SmallGrassScene();
// 97 x 97 clusters: 602,176 anchors in 9,409 clusters.
GrassSyntheticScene LargeGrassScene();

// Anchors are ordered by ascending stable value inside each cluster, clusters by cell; seeds are
// distinct and never 0. The same scene always gives the same placement.
std::shared_ptr<const Fast::Tavro::GrassWorldPlacement> MakeSyntheticGrassPlacement(const GrassSyntheticScene& scene);

// Column-major position-to-clip of a camera at `eye` turned by yaw and pitch (radians), with a
// vertical half angle of `halfFov`, the given near and far distances, over a picture `aspect` wide
// per unit of height.
std::array<float, 16> GrassTestPositionToClip(const std::array<float, 3>& eye, float yaw, float pitch, float halfFov,
                                              float far, float near = 0.5f, float aspect = 1.0f);

// Column-major world to clip of a camera at `eye` looking at `target` (y up), a vertical half angle
// of 0.6, near 1 and far 5000, over a square picture.
std::array<float, 16> GrassTestLookingAt(const std::array<float, 3>& eye, const std::array<float, 3>& target);

// Column-major position-to-clip of a level camera at `eye` looking along (sin yaw, 0, -cos yaw), with a
// vertical half angle of 0.5, near 1 and far 5000, over a 16:9 picture.
std::array<float, 16> GrassTestLevelViewProjection(const std::array<float, 3>& eye, float yaw);

// The world placement of `set` for world 1 at transform version 1.
Fast::Tavro::GrassWorldPlacement BuildGrassTestPlacement(const Fast::Tavro::GrassPlacementSet& set);

}  // namespace tavro_test
