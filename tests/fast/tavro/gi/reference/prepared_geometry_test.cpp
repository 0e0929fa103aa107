/*
 * Checks how PrepareGeometry and PrepareGeometryF32 turn the stored depths, classes and normals of
 * a GatherInput into per-texel classes, view depths and unit normals. Each test builds a small
 * input with Blank or Plane, using StoredLinear to encode depths the way the linear camera decodes
 * them, then changes single texels or camera fields before preparing. A depth of 0 and a zero
 * normal mean that the texel has none, which is why many checks compare a squared length with 0.
 */
#include "fast/tavro/gi/reference/prepared_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace Fast::Renderer::DiffuseGi;

constexpr double kNear = 1.0;
constexpr double kFar = 100.0;

DepthCamera LinearCamera() {
    DepthCamera camera;
    camera.encoding = DepthEncoding::Linear;
    camera.near = kNear;
    camera.far = kFar;
    // The first three numbers give ray x and the last three ray y: x = 1.2 u - 0.6 and y = -0.9 v
    // + 0.45. The middle of the viewport, u = v = 0.5, therefore looks straight ahead, and y rises
    // as v falls.
    camera.uvToRay = {1.2, 0.0, -0.6, 0.0, -0.9, 0.45};
    return camera;
}

// Near maps to 0 and far to 1, so depth 10 is stored as 9 / 99, about 0.0909. Depths outside the
// window are not clamped here; they give values below 0 or above 1, which the window table depends
// on.
float StoredLinear(double depth) { return static_cast<float>((depth - kNear) / (kFar - kNear)); }

// Every texel starts with class 0, so a test has to set a class before a texel counts as geometry.
GatherInput Blank(std::uint32_t w, std::uint32_t h) {
    GatherInput input;
    input.bufferWidth = input.viewportWidth = w;
    input.bufferHeight = input.viewportHeight = h;
    input.camera = LinearCamera();
    input.depth.assign(static_cast<std::size_t>(w) * h, 0.0f);
    input.classes.assign(static_cast<std::size_t>(w) * h, 0);
    input.radiance.assign(static_cast<std::size_t>(w) * h * 3, 0.0f);
    return input;
}

// The plane n . P = c seen through the camera, every texel one-sided geometry.
GatherInput Plane(std::uint32_t w, std::uint32_t h, Vec3 n, double c) {
    GatherInput input = Blank(w, h);
    // Only the size is filled in, which is enough to ask for rays before there is any depth.
    const PreparedGeometry shape{{w, h}, {}, {}, {}, {}};
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const Vec3 ray = shape.Ray(input.camera, x + 0.5, y + 0.5);
            // A point at view depth d is d * ray, so n . P = c gives d = c / (n . ray). With n =
            // (0, 0, 1), c = -5 and ray z = -1 that is 5 at every texel.
            input.depth[y * w + x] = StoredLinear(c / Dot(n, ray));
            input.classes[y * w + x] = 1;
        }
    }
    return input;
}

TEST(PreparedGeometry, ClassAndDepthWindowTable) {
    struct Case {
        const char* name;
        std::uint8_t storedClass;
        std::function<void(GatherInput&)> camera;  // changes to the camera, if any
        float stored;
        std::uint8_t expectedClass;
        bool keepsDepth;
    };
    const auto none = [](GatherInput&) {};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The window is slightly wider than near to far: with 1 and 100, depths 0.999995 and 100.0009
    // stay while 0.99998 and 100.0011 are dropped. Class 3 keeps its class but not its depth, and
    // the unknown class 7 ends as 0.
    const Case cases[] = {
        {"inside", 1, none, StoredLinear(10.0), 1, true},
        {"two-sided inside", 2, none, StoredLinear(10.0), 2, true},
        {"0.99998 near", 1, none, StoredLinear(0.99998 * kNear), 0, false},
        {"0.999995 near", 1, none, StoredLinear(0.999995 * kNear), 1, true},
        {"just under 1.00001 far", 2, none, StoredLinear(1.000009 * kFar), 2, true},
        {"just over 1.00001 far", 1, none, StoredLinear(1.000011 * kFar), 0, false},
        {"nan depth", 1, none, nan, 0, false},
        {"sky", 3, none, StoredLinear(10.0), 3, false},
        {"unavailable", 0, none, StoredLinear(10.0), 0, false},
        {"unknown class", 7, none, StoredLinear(10.0), 0, false},
        {"undeclared encoding", 1, [](GatherInput& i) { i.camera.encoding = DepthEncoding::Undeclared; }, 0.5f, 0,
         false},
        {"infinite far, stored 0",
         1,
         [](GatherInput& i) {
             // Reversed perspective with an infinite far plane stores near / depth, so a stored 0
             // is a point at infinity and has no usable depth.
             i.camera.encoding = DepthEncoding::ReversedPerspective;
             i.camera.far = std::numeric_limits<double>::infinity();
         },
         0.0f, 0, false},
        {"infinite far, far away kept",
         1,
         [](GatherInput& i) {
             // Here 1e-6 decodes to a depth of about 1e6, and an infinite far plane sets no upper
             // limit that could reject it.
             i.camera.encoding = DepthEncoding::ReversedPerspective;
             i.camera.far = std::numeric_limits<double>::infinity();
         },
         1e-6f, 1, true},
    };
    for (const Case& c : cases) {
        GatherInput input = Blank(1, 1);
        c.camera(input);
        input.classes[0] = c.storedClass;
        input.depth[0] = c.stored;
        for (bool single : {false, true}) {
            const PreparedGeometry g = single ? PrepareGeometryF32(input) : PrepareGeometry(input);
            ASSERT_EQ(g.classes.size(), 1u);
            EXPECT_EQ(g.classes[0], c.expectedClass) << c.name << " single " << single;
            EXPECT_EQ(g.depth[0] > 0.0, c.keepsDepth) << c.name << " single " << single;
            // A NaN would also fail the > 0 comparison above, so this equality is what shows that
            // a dropped depth is exactly 0.
            if (!c.keepsDepth) {
                EXPECT_EQ(g.depth[0], 0.0) << c.name;
            }
            // A lone texel has no neighbours: no reconstructed normal, sky included.
            EXPECT_EQ(Dot(g.normals[0], g.normals[0]), 0.0) << c.name;
        }
    }
}

// A tilted plane gives its own normal, facing the camera, in both precisions, at corners and edges too.
TEST(PreparedGeometry, ReconstructedNormalsOfAPlane) {
    // The tilts are mild enough for every ray to meet the plane in front of the camera. The
    // steepest, (-0.5, 0.4, 0.8), gives at most 0.3 + 0.18 - 0.8 = -0.32 before normalising, so -5
    // / (n . ray) stays positive.
    for (const Vec3 n : {Normalize({0.3, -0.2, 1.0}), Normalize({-0.5, 0.4, 0.8}), Vec3{0.0, 0.0, 1.0}}) {
        const GatherInput input = Plane(9, 7, n, -5.0);  // the camera side has n . P > -5
        for (bool single : {false, true}) {
            const PreparedGeometry g = single ? PrepareGeometryF32(input) : PrepareGeometry(input);
            for (std::size_t i = 0; i < g.normals.size(); ++i) {
                const Vec3 got = g.normals[i];
                EXPECT_NEAR(Dot(got, got), 1.0, 1e-5);
                // n . P = -5 < 0 on the plane, so n points back towards the camera.
                EXPECT_GT(Dot(got, n), 1.0 - (single ? 1e-3 : 1e-5)) << i << " single " << single;
                // i % 9 and i / 9 turn the row-major index back into x and y of the 9 wide
                // viewport. The camera is at the origin, so a normal facing it has a negative dot
                // product with the position.
                EXPECT_LT(Dot(got, g.Position(input.camera, i % 9, i / 9)), 0.0);
            }
        }
    }
}

TEST(PreparedGeometry, NormalNeedsAQuadrantOfGeometry) {
    GatherInput input = Plane(5, 5, {0.0, 0.0, 1.0}, -5.0);
    // Texel (2, 2) keeps only diagonal geometry neighbours: no quadrant has both axis neighbours.
    for (auto [x, y] : {std::pair{1, 2}, {3, 2}, {2, 1}, {2, 3}}) input.classes[y * 5 + x] = 3;
    const PreparedGeometry g = PrepareGeometry(input);
    // Index 12 is texel (2, 2), as 2 * 5 + 2 = 12. Texel 0 still has geometry at (1, 0) and (0,
    // 1), so its one quadrant is complete.
    EXPECT_EQ(Dot(g.normals[12], g.normals[12]), 0.0);
    EXPECT_GT(Dot(g.normals[0], g.normals[0]), 0.5) << "a corner with its quadrant keeps a normal";
}

TEST(PreparedGeometry, FaceAndShadingNormals) {
    // A single row has no vertical neighbours, so no normal could be rebuilt from depth; whatever
    // comes out must stem from the face normals.
    GatherInput input = Plane(3, 1, {0.0, 0.0, 1.0}, -5.0);
    input.normalSource = GeometricNormalSource::FaceNormals;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    input.faceNormals = {0.0f, 0.0f, -2.0f,   // points away from the camera: flipped
                         0.0f, 3.0f, 4.0f,    // towards it: normalised
                         inf, 0.0f, 1.0f};    // infinite member: none
    input.shadingNormals = {0.0f, 0.0f, -1.0f,  // opposite the geometric normal: flipped
                            nan, 0.0f, 1.0f,    // not finite: zero
                            0.0f, 0.0f, 1.0f};  // its texel has no geometric normal: zero
    for (bool single : {false, true}) {
        const PreparedGeometry g = single ? PrepareGeometryF32(input) : PrepareGeometry(input);
        EXPECT_NEAR(g.normals[0].z, 1.0, 1e-7);
        // (0, 3, 4) has length 5, which gives (0, 0.6, 0.8).
        EXPECT_NEAR(g.normals[1].y, 0.6, 1e-7);
        EXPECT_NEAR(g.normals[1].z, 0.8, 1e-7);
        EXPECT_EQ(Dot(g.normals[2], g.normals[2]), 0.0);
        ASSERT_EQ(g.shadingNormals.size(), 3u);
        // The shading normal is compared with the geometric normal after that one was turned to
        // the camera. Against the raw face normal (0, 0, -2) it would already agree and stay at
        // -1.
        EXPECT_NEAR(g.shadingNormals[0].z, 1.0, 1e-7);
        EXPECT_EQ(Dot(g.shadingNormals[1], g.shadingNormals[1]), 0.0);
        EXPECT_EQ(Dot(g.shadingNormals[2], g.shadingNormals[2]), 0.0);
    }
    // Eight values are left where three texels need nine. The whole array then comes back empty
    // instead of partly filled.
    input.shadingNormals.pop_back();
    EXPECT_TRUE(PrepareGeometry(input).shadingNormals.empty()) << "fewer than three values per texel";
}

TEST(PreparedGeometry, ViewportOffsetsReadTheirBufferTexels) {
    GatherInput input = Blank(4, 3);
    input.viewportX = 1;
    input.viewportY = 2;
    input.viewportWidth = 2;
    input.viewportHeight = 1;
    // The viewport starts at buffer texel (1, 2), so buffer index 2 * 4 + 2 is viewport texel (1,
    // 0) and 2 * 4 + 1 is viewport texel (0, 0).
    input.classes[2 * 4 + 2] = 3;
    input.classes[2 * 4 + 1] = 1;
    input.depth[2 * 4 + 1] = StoredLinear(7.0);
    const PreparedGeometry g = PrepareGeometry(input);
    ASSERT_EQ(g.classes.size(), 2u);
    EXPECT_EQ(g.classes[0], 1);
    EXPECT_NEAR(g.depth[0], 7.0, 1e-5);
    EXPECT_EQ(g.classes[1], 3);
    const Vec3 p = g.Position(input.camera, 0, 0);
    EXPECT_NEAR(p.z, -7.0, 1e-5);
    // Rays are taken over the viewport, not the buffer: u = 0.5 / 2 = 0.25 gives ray x = -0.3 and
    // x = -2.1. Over the buffer u would be 1.5 / 4 = 0.375.
    EXPECT_NEAR(p.x, 7.0 * (1.2 * 0.25 - 0.6), 1e-5);
}

}  // namespace
