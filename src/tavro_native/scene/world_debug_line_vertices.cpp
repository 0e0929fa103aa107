// World debug lines to clip-space quad corners for the line pass.

#include <algorithm>
#include <cmath>

#include "tavro_native/scene/world_debug_line_set.h"

namespace Fast::Tavro {
namespace {

using Clip = std::array<float, 4>;

constexpr float kNearEpsilon = 0.000001f;

// Column-major product with an implied w of 1, so m[12..15] is added as the translation.
Clip Transform(const std::array<float, 16>& m, const std::array<float, 3>& p) {
    Clip c{};
    for (int k = 0; k < 4; ++k) c[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
    return c;
}

bool Finite(const Clip& c) {
    return std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]) && std::isfinite(c[3]);
}

Clip Toward(const Clip& a, const Clip& b, float t) {
    Clip c{};
    for (int k = 0; k < 4; ++k) c[k] = a[k] + (b[k] - a[k]) * t;
    return c;
}

// The scene's clip x and y exchanged with a sign change: the presented image is turned a quarter.
Clip Store(const Clip& c, const std::array<float, 2>& offset) {
    // The offset is scaled by w, which makes it a constant shift after the perspective divide.
    // With no offset, clip (1, 0, z, 1) becomes (0, -1, z, 1).
    return {c[1] + c[3] * offset[0], -c[0] + c[3] * offset[1], c[2], c[3]};
}

}  // namespace

std::vector<WorldDebugLineVertex> BuildWorldDebugLineVertices(const WorldDebugLineSet& set,
                                                              const std::array<float, 16>& viewProjection,
                                                              const std::array<float, 2>& clipOffset) {
    const std::size_t count = std::min(set.lines.size(), kMaximumWorldDebugLines);
    std::vector<WorldDebugLineVertex> vertices;
    // An upper bound, since dropped lines add no vertices.
    vertices.reserve(count * 6);
    static constexpr std::array<std::array<float, 2>, 6> kCorners{
        {{0.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {0.0f, -1.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}};
    for (std::size_t i = 0; i < count; ++i) {
        const WorldDebugLine& line = set.lines[i];
        Clip from = Transform(viewProjection, line.from);
        Clip to = Transform(viewProjection, line.to);
        // Tested before the clipping, because NaN fails every comparison below and would pass
        // through as a visible end.
        if (!Finite(from) || !Finite(to)) continue;
        // Signed distance to the near plane, taken at z = kNearEpsilon * w; negative means behind
        // it.
        const float df = from[2] - kNearEpsilon * from[3];
        const float dt = to[2] - kNearEpsilon * to[3];
        if (df < 0.0f && dt < 0.0f) continue;
        // At most one end is moved, as both being behind was ruled out above. With df = -1 and dt
        // = 3, t is -1 / -4 = 0.25, a quarter of the way to the other end.
        if (df < 0.0f) from = Toward(from, to, df / (df - dt));
        if (dt < 0.0f) to = Toward(to, from, dt / (dt - df));
        // The near test does not bound w: z = 0 with w = -1 gives a distance of +0.000001 and
        // passes.
        if (from[3] <= 0.0f || to[3] <= 0.0f) continue;
        WorldDebugLineVertex vertex;
        vertex.clipFrom = Store(from, clipOffset);
        vertex.clipTo = Store(to, clipOffset);
        vertex.color = line.color;
        for (const auto& corner : kCorners) {
            vertex.corner = corner;
            vertices.push_back(vertex);
        }
    }
    return vertices;
}

}  // namespace Fast::Tavro
