/*
 * Builds grass placements and camera matrices for tests by plain arithmetic, without random
 * numbers. The scene presets feed MakeSyntheticGrassPlacement, which lays out a grid of anchors,
 * has them clustered by BuildGrassPlacementSet and passes the result to BuildGrassWorldPlacement.
 * BuildGrassTestPlacement runs only that last stage, on a set the caller already has. The camera
 * functions each multiply a column-major perspective projection by a view matrix whose camera
 * looks down its own negative z.
 */
#include "tavro_test/grass_synthetic_placement.h"

#include <cmath>
#include <utility>
#include <vector>

#include "fast/tavro/grass/grass_placement_set.h"

namespace tavro_test {

using namespace Fast::Tavro;

namespace {

// Column-major p * v, summed in double.
std::array<float, 16> Product(const std::array<float, 16>& p, const std::array<float, 16>& v) {
    std::array<float, 16> m{};
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            // Widening p first makes each product of two floats exact in double, leaving rounding
            // to the sum and the final narrowing.
            for (int k = 0; k < 4; ++k) sum += double{p[4 * k + row]} * v[4 * col + k];
            m[4 * col + row] = static_cast<float>(sum);
        }
    }
    return m;
}

}  // namespace

GrassSyntheticScene SmallGrassScene() { return {}; }

GrassSyntheticScene LargeGrassScene() {
    GrassSyntheticScene scene;
    scene.blocks = 97;
    // Equals the width of one cluster at the default spacing of 1, since a cluster is 8 steps
    // wide.
    scene.midrangeExtent = 8.0f;
    return scene;
}

std::shared_ptr<const GrassWorldPlacement> MakeSyntheticGrassPlacement(const GrassSyntheticScene& scene) {
    // Blocks count clusters while side and depth count anchors: 97 blocks give 776 anchors along
    // x.
    const std::uint32_t side = scene.blocks * 8;
    const std::uint32_t depth = (scene.rows == 0 ? scene.blocks : scene.rows) * 8;
    std::vector<GrassAnchor> anchors;
    // Widened before multiplying, so the count is not limited to 32 bits.
    anchors.reserve(std::size_t{side} * depth);
    std::uint32_t seed = 0;
    for (std::uint32_t x = 0; x < side; ++x) {
        for (std::uint32_t z = 0; z < depth; ++z) {
            GrassAnchor a;
            // Half a step in from the cell edges, so every cell of 8 x 8 steps holds exactly 64.
            a.position = {scene.origin[0] + scene.spacing * (static_cast<float>(x) + 0.5f), scene.origin[1],
                          scene.origin[2] + scene.spacing * (static_cast<float>(z) + 0.5f)};
            a.normal = {0.0f, 1.0f, 0.0f};
            a.uv = {static_cast<float>(x) / static_cast<float>(side), static_cast<float>(z) / static_cast<float>(depth)};
            // The factor runs from 0.75 to 1.1875 in eight steps. At x = 1, z = 1 the remainder is
            // 20 % 8 = 4, so the factor is 0.75 + 0.25 = 1 and the blade has exactly bladeHeight.
            a.height = scene.bladeHeight * (0.75f + 0.5f * static_cast<float>((x * 7 + z * 13) % 8) / 8.0f);
            a.width = 0.05f;
            a.phase = static_cast<float>((x * 31 + z * 17) % 64) / 64.0f;
            a.widthAxis = {1.0f, 0.0f};
            // Multiplying by an odd constant modulo 2^32 maps different counters to different
            // seeds, scattered rather than ascending. Zero could come only from a counter that has
            // wrapped to 0, which the next line replaces.
            a.seed = (++seed) * 2654435761u;
            if (a.seed == 0) a.seed = 1;
            anchors.push_back(a);
        }
    }
    // Cells are measured from 0, so the grid is moved to the origin only after clustering.
    for (GrassAnchor& a : anchors) {
        // Only x and z are shifted; height keeps its origin offset throughout. With origin x = 100
        // the first anchor goes from 100.5 to 0.5 here and back to 100.5 below.
        a.position[0] -= scene.origin[0];
        a.position[2] -= scene.origin[2];
    }
    GrassPlacementSet set = BuildGrassPlacementSet(std::move(anchors), 8.0f * scene.spacing);
    for (GrassAnchor& a : set.anchors) {
        a.position[0] += scene.origin[0];
        a.position[2] += scene.origin[2];
    }
    // The centers were computed from the shifted anchors, so they need the same move back or they
    // would no longer lie among their blades.
    for (GrassAnchorCluster& c : set.clusters) {
        c.center[0] += scene.origin[0];
        c.center[2] += scene.origin[2];
    }
    GrassWorldPlacementRequest request;
    request.anchors = set.anchors;
    request.clusters = set.clusters;
    request.world = scene.world;
    // Derived from the world number so that different worlds get different versions; the unsigned
    // product may wrap. World 0 gives 1.
    request.transformVersion = scene.world * 0x9E3779B97F4A7C15ull + 1;
    request.midrangeCellExtent = scene.midrangeExtent;
    return std::make_shared<const GrassWorldPlacement>(BuildGrassWorldPlacement(request));
}

std::array<float, 16> GrassTestPositionToClip(const std::array<float, 3>& eye, float yaw, float pitch, float halfFov,
                                              float far, float near, float aspect) {
    using Matrix = std::array<float, 16>;
    using Vec3 = std::array<float, 3>;
    const float f = 1.0f / std::tan(halfFov), n = near;
    Matrix p{};
    p[0] = f / aspect;
    p[5] = f;
    // Depth follows the -1 to 1 convention: a point at the near distance gets clip z = -near with
    // w = near, and one at the far distance gets z = far with w = far. The two distances must
    // differ.
    p[10] = (far + n) / (n - far);
    p[11] = -1.0f;
    p[14] = 2.0f * far * n / (n - far);
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    // Yaw 0 and pitch 0 look along (0, 0, -1); positive yaw turns toward +x and positive pitch
    // looks up.
    const Vec3 forward{sy * cp, sp, -cy * cp};
    const Vec3 right{cy, 0.0f, sy};
    // Right cross forward, which is already of unit length because the two are perpendicular unit
    // vectors.
    const Vec3 up{right[1] * forward[2] - right[2] * forward[1], right[2] * forward[0] - right[0] * forward[2],
                  right[0] * forward[1] - right[1] * forward[0]};
    const Vec3 back{-forward[0], -forward[1], -forward[2]};
    const Vec3* rows[3] = {&right, &up, &back};
    Matrix v{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) v[4 * c + r] = (*rows[r])[c];
        // The translation is minus the eye projected on each axis, so the eye itself lands at the
        // view-space origin.
        v[12 + r] = -((*rows[r])[0] * eye[0] + (*rows[r])[1] * eye[1] + (*rows[r])[2] * eye[2]);
    }
    v[15] = 1.0f;
    return Product(p, v);
}

std::array<float, 16> GrassTestLevelViewProjection(const std::array<float, 3>& eye, float yaw) {
    using Matrix = std::array<float, 16>;
    const float f = 1.0f / std::tan(0.5f), n = 1.0f, far = 5000.0f, aspect = 16.0f / 9.0f;
    const float cy = std::cos(yaw), sy = std::sin(yaw);
    // These are the axes GrassTestPositionToClip gets at pitch 0, written out directly; back is
    // the negated view direction.
    const std::array<float, 3> right{cy, 0, sy}, up{0, 1, 0}, back{-sy, 0, cy};
    const std::array<const std::array<float, 3>*, 3> rows{&right, &up, &back};
    Matrix v{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) v[4 * c + r] = (*rows[r])[c];
        v[12 + r] = -((*rows[r])[0] * eye[0] + (*rows[r])[1] * eye[1] + (*rows[r])[2] * eye[2]);
    }
    v[15] = 1;
    Matrix p{};
    p[0] = f / aspect;
    p[5] = f;
    p[10] = (far + n) / (n - far);
    p[11] = -1;
    p[14] = 2 * far * n / (n - far);
    return Product(p, v);
}

// The eye and target must differ in x or z: equal points make the first length zero, and a
// vertical view makes the second one zero.
std::array<float, 16> GrassTestLookingAt(const std::array<float, 3>& eye, const std::array<float, 3>& target) {
    std::array<float, 3> f{target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    const float fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (float& v : f) v /= fl;
    // Forward cross the y axis, so right is always horizontal. Its length shrinks as the view
    // tilts, hence the second normalization.
    std::array<float, 3> r{-f[2], 0.0f, f[0]};
    const float rl = std::sqrt(r[0] * r[0] + r[2] * r[2]);
    for (float& v : r) v /= rl;
    const std::array<float, 3> u{r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    const float n = 1.0f, far = 5000.0f, g = 1.0f / std::tan(0.6f);
    const std::array<std::array<float, 3>, 3> rows{r, u, {-f[0], -f[1], -f[2]}};
    std::array<float, 16> view{};
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 3; ++c) view[4 * c + i] = rows[i][c];
        view[12 + i] = -(rows[i][0] * eye[0] + rows[i][1] * eye[1] + rows[i][2] * eye[2]);
    }
    view[15] = 1.0f;
    std::array<float, 16> projection{};
    projection[0] = g;
    projection[5] = g;
    projection[10] = (far + n) / (n - far);
    projection[11] = -1.0f;
    projection[14] = 2.0f * far * n / (n - far);
    std::array<float, 16> m{};
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            // Adds onto elements that start at zero, in float, whereas Product sums in double; the
            // last bits of the two can differ.
            for (int k = 0; k < 4; ++k) m[4 * c + row] += projection[4 * k + row] * view[4 * c + k];
        }
    }
    return m;
}

// Leaves the midrange cell extent at the request's own default, unlike
// MakeSyntheticGrassPlacement.
GrassWorldPlacement BuildGrassTestPlacement(const GrassPlacementSet& set) {
    GrassWorldPlacementRequest request;
    request.anchors = set.anchors;
    request.clusters = set.clusters;
    request.world = 1;
    request.transformVersion = 1;
    return BuildGrassWorldPlacement(request);
}

}  // namespace tavro_test
