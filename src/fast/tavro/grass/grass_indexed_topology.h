#pragma once

// The one index list every grass blade shape is drawn from, and the small decoders of the packed
// anchor words. The blade vertex shader derives each vertex's place from its vertex number alone.

#include <array>
#include <cstdint>
#include <vector>

namespace Fast::Tavro {

struct GrassIndexRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// Copies of the one- and two-segment shapes in each replicated range, vertex numbers offset blade by
// blade, so a group of short blades is one indexed draw.
inline constexpr std::uint32_t kGrassReplicatedCopies = 10000;
inline constexpr std::uint32_t kGrassMaxSegments = 12;

struct GrassReplicatedRange {
    GrassIndexRange onePlane;
    GrassIndexRange twoPlanes;
};

struct GrassIndexedTopology {
    std::vector<std::uint32_t> indices;
    // [segments - 1][planes - 1]
    std::array<std::array<GrassIndexRange, 2>, kGrassMaxSegments> plain{};
    GrassIndexRange tuft;
    // [segments - 1] for one and two segments
    std::array<GrassReplicatedRange, 2> replicated{};
};

GrassIndexedTopology BuildGrassIndexedTopology();

// Signed-normalised 16-bit pairs: low half first.
std::array<float, 2> UnpackGrassDirection(std::uint32_t packed);
// Octahedral unit normal.
std::array<float, 3> UnpackGrassNormal(std::uint32_t packed);

}  // namespace Fast::Tavro

namespace Fast::Renderer3ds {

// Two raised to the sum of the six 2-bit scale exponents in bits 0 to 11 of a passthrough code.
std::uint32_t PicaSurfacePassthroughScale(std::uint32_t code);

}  // namespace Fast::Renderer3ds
