/*
 * Appends triangle shapes to one flat index list, noting the range each occupies, and decodes
 * packed words. The replicated ranges are made by reading finished plain ranges back out of the
 * same list, so the plain shapes must be appended first.
 */
#include "fast/tavro/grass/grass_indexed_topology.h"

#include <algorithm>
#include <cmath>

namespace Fast::Tavro {

namespace {

// A plane uses 2 * segments + 1 vertices: a pair per row, then a single tip. Two segments from
// base 0 give 0 1 3, 0 3 2 and the closing triangle 2 3 4.
void AppendPlane(std::vector<std::uint32_t>& out, std::uint32_t segments, std::uint32_t base) {
    for (std::uint32_t row = 0; row < segments; ++row) {
        const std::uint32_t l = base + 2 * row;
        if (row + 1 < segments) {
            out.insert(out.end(), {l, l + 1, l + 3, l, l + 3, l + 2});
        } else {
            out.insert(out.end(), {l, l + 1, l + 2});
        }
    }
}

// The stride must be the vertex count of one whole blade, or neighbouring copies would share
// vertices.
GrassIndexRange AppendCopies(std::vector<std::uint32_t>& out, GrassIndexRange shape, std::uint32_t stride) {
    GrassIndexRange range{static_cast<std::uint32_t>(out.size()), 0};
    for (std::uint32_t copy = 0; copy < kGrassReplicatedCopies; ++copy) {
        const std::uint32_t offset = copy * stride;
        for (std::uint32_t i = 0; i < shape.count; ++i) out.push_back(offset + out[shape.first + i]);
    }
    range.count = static_cast<std::uint32_t>(out.size()) - range.first;
    return range;
}

float Snorm16(std::uint32_t half) {
    // -32768 / 32767 falls just below -1, hence the floor.
    return std::max(-1.0f, static_cast<float>(static_cast<std::int16_t>(half & 0xFFFFu)) / 32767.0f);
}

}  // namespace

GrassIndexedTopology BuildGrassIndexedTopology() {
    GrassIndexedTopology topology;
    std::vector<std::uint32_t>& out = topology.indices;
    // The exact total: 1296 plain, 6 tuft and 360000 replicated indices.
    out.reserve(361302);
    for (std::uint32_t s = 1; s <= kGrassMaxSegments; ++s) {
        for (std::uint32_t p = 1; p <= 2; ++p) {
            GrassIndexRange& range = topology.plain[s - 1][p - 1];
            range.first = static_cast<std::uint32_t>(out.size());
            for (std::uint32_t k = 0; k < p; ++k) AppendPlane(out, s, k * (2 * s + 1));
            range.count = static_cast<std::uint32_t>(out.size()) - range.first;
        }
    }
    topology.tuft = {static_cast<std::uint32_t>(out.size()), 6};
    out.insert(out.end(), {0, 1, 2, 0, 2, 3});
    for (std::uint32_t s = 1; s <= 2; ++s) {
        GrassReplicatedRange& replicated = topology.replicated[s - 1];
        replicated.onePlane = AppendCopies(out, topology.plain[s - 1][0], 2 * s + 1);
        replicated.twoPlanes = AppendCopies(out, topology.plain[s - 1][1], 2 * (2 * s + 1));
    }
    return topology;
}

std::array<float, 2> UnpackGrassDirection(std::uint32_t packed) {
    return {Snorm16(packed), Snorm16(packed >> 16)};
}

std::array<float, 3> UnpackGrassNormal(std::uint32_t packed) {
    float u = Snorm16(packed);
    float v = Snorm16(packed >> 16);
    const float z = 1.0f - std::fabs(u) - std::fabs(v);
    // Nonzero only for the lower hemisphere, whose corners are folded back: u = v = 1 gives z =
    // -1, t = 1 and the normal (0, 0, -1).
    const float t = std::max(0.0f, -z);
    u = u >= 0.0f ? u - t : u + t;
    v = v >= 0.0f ? v - t : v + t;
    const float length = std::sqrt(u * u + v * v + z * z);
    return {u / length, v / length, z / length};
}

}  // namespace Fast::Tavro

namespace Fast::Renderer3ds {

std::uint32_t PicaSurfacePassthroughScale(std::uint32_t code) {
    std::uint32_t exponent = 0;
    // Code 0b1001 holds exponents 1 and 2, so the scale is 8; six fields of 3 give the largest, 1
    // << 18.
    for (std::uint32_t field = 0; field < 6; ++field) exponent += (code >> (2 * field)) & 3u;
    return 1u << exponent;
}

}  // namespace Fast::Renderer3ds
