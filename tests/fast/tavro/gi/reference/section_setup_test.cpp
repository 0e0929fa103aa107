/*
 * Checks the frame, normals, screen direction and pixel extents that SetupSection derives for one
 * texel and one section angle. Each test makes a flat Wall, runs PrepareGeometry on it and hands
 * both to SetupSection, so the input and the prepared geometry must belong together. Project
 * inverts the ray map of the camera on its own, which lets directions and extents be compared with
 * projected points.
 */
#include "fast/tavro/gi/reference/section_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fast/tavro/gi/reference/prepared_geometry.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;

constexpr std::uint32_t kW = 16;
constexpr std::uint32_t kH = 12;

// A wall at view depth `depth` facing the camera, face normals given so every texel has one.
GatherInput Wall(double depth, double xOffset = -0.6) {
    GatherInput input;
    input.bufferWidth = input.viewportWidth = kW;
    input.bufferHeight = input.viewportHeight = kH;
    input.camera.encoding = DepthEncoding::Linear;
    input.camera.near = 0.0;
    input.camera.far = 100.0;
    // xOffset slides all rays sideways: with -0.6 ray x runs from -0.6 to 0.6 across the viewport,
    // with 20 from 20 to 21.2.
    input.camera.uvToRay = {1.2, 0.0, xOffset, 0.0, -0.9, 0.45};
    // With near 0 and far 100 the linear encoding is depth / 100, so a wall at 8 is stored as
    // 0.08.
    input.depth.assign(kW * kH, static_cast<float>(depth / 100.0));
    input.classes.assign(kW * kH, 1);
    input.radiance.assign(kW * kH * 3, 0.0f);
    input.normalSource = GeometricNormalSource::FaceNormals;
    for (std::uint32_t i = 0; i < kW * kH; ++i) input.faceNormals.insert(input.faceNormals.end(), {0.2f, 0.1f, 1.0f});
    return input;
}

// Pixel coordinates of a view-space point, by inverting the ray map directly.
std::array<double, 2> Project(const DepthCamera& camera, Vec3 q) {
    const auto& m = camera.uvToRay;
    // Dividing by -z scales the point to the ray with z = -1, and taking off the offsets leaves
    // the linear part of the map. The point must lie in front of the camera, with z below 0.
    const double rx = q.x / -q.z - m[2], ry = q.y / -q.z - m[5];
    const double det = m[0] * m[4] - m[1] * m[3];
    // Cramer's rule for u and v, then scaled to pixels. The determinant must not be 0; the default
    // camera gives 1.2 * -0.9 = -1.08.
    return {(m[4] * rx - m[1] * ry) / det * kW, (m[0] * ry - m[3] * rx) / det * kH};
}

TEST(SectionSetup, FrameAndScreenDirectionAgreeWithProjection) {
    const GatherInput input = Wall(8.0);
    const PreparedGeometry g = PrepareGeometry(input);
    GatherSettings settings;
    settings.radius = 100.0;
    for (auto [x, y] : {std::pair{7u, 5u}, {0u, 0u}, {15u, 11u}, {3u, 9u}}) {
        for (double angle : {0.0, 0.7, std::numbers::pi / 2, 2.5, 3.0}) {
            const SectionSetup s = SetupSection(input, g, x, y, angle, settings);
            ASSERT_EQ(s.valid, 1);
            EXPECT_NEAR(Dot(s.view, s.view), 1.0, 1e-12);
            EXPECT_NEAR(Dot(s.tangent, s.tangent), 1.0, 1e-12);
            EXPECT_NEAR(Dot(s.tangent, s.view), 0.0, 1e-12);
            // With view = -position / |position| the sum is the zero vector, and the dot product
            // with (1, 1, 1) adds up its three components.
            EXPECT_NEAR(Dot(Add(s.position, Scale(s.view, std::sqrt(Dot(s.position, s.position)))),
                            {1.0, 1.0, 1.0}), 0.0, 1e-12) << "view points at the camera";
            EXPECT_NEAR(s.normalDotView, Dot(s.normal, s.view), 1e-15);
            EXPECT_NEAR(s.normalDotTangent, Dot(s.normal, s.tangent), 1e-15);
            // A small step along the tangent moves the receiver's pixel along the screen direction.
            const auto a = Project(input.camera, s.position);
            // The step is short enough for the projection to be almost linear, and dividing by len
            // below removes its size, so only the direction counts.
            const auto b = Project(input.camera, Add(s.position, Scale(s.tangent, 1e-6)));
            const double dx = b[0] - a[0], dy = b[1] - a[1], len = std::hypot(dx, dy);
            EXPECT_NEAR(s.direction[0], dx / len, 1e-6) << x << " " << y << " " << angle;
            EXPECT_NEAR(s.direction[1], dy / len, 1e-6) << x << " " << y << " " << angle;
            // The receiver is the centre of its texel, hence the half pixel.
            EXPECT_NEAR(a[0], x + 0.5, 1e-9);
        }
    }
}

TEST(SectionSetup, AuxiliaryAxisFollowsTheViewDirection) {
    struct Case {
        const char* name;
        double xOffset;
        Vec3 axis;  // the tangent at angle 0 is perpendicular to it
    };
    // For texel (2, 2) ray x is 0.1875 + xOffset. With -0.6 that is -0.4125 and |view.x| is about
    // 0.37; with 20 it is 20.1875 and |view.x| is about 0.999, past the 0.9 where the auxiliary
    // axis changes from x to y.
    const Case cases[] = {{"near the axis: x", -0.6, {1.0, 0.0, 0.0}}, {"far to the side: y", 20.0, {0.0, 1.0, 0.0}}};
    for (const Case& c : cases) {
        const GatherInput input = Wall(8.0, c.xOffset);
        const PreparedGeometry g = PrepareGeometry(input);
        const SectionSetup s = SetupSection(input, g, 2, 2, 0.0, GatherSettings{});
        ASSERT_EQ(s.valid, 1) << c.name;
        EXPECT_EQ(std::abs(s.view.x) >= 0.9, c.axis.y == 1.0) << c.name;
        EXPECT_NEAR(Dot(s.tangent, c.axis), 0.0, 1e-15) << c.name;
    }
}

TEST(SectionSetup, ExtentsAgainstTheRadius) {
    const GatherInput input = Wall(8.0);
    const PreparedGeometry g = PrepareGeometry(input);
    // The viewport diagonal in pixels, sqrt(256 + 144) = 20, is the largest extent a side can
    // have.
    const double cap = std::sqrt(double(kW * kW + kH * kH));
    GatherSettings settings;
    const double distance = std::sqrt(Dot(g.Position(input.camera, 5, 4), g.Position(input.camera, 5, 4)));
    // At this radius the camera lies on the sphere around the receiver. No tangent cone exists, so
    // both sides must take the cap exactly.
    settings.radius = distance;
    SectionSetup s = SetupSection(input, g, 5, 4, 1.0, settings);
    EXPECT_EQ(s.extents[0], cap);
    EXPECT_EQ(s.extents[1], cap);

    settings.radius = 0.5;
    s = SetupSection(input, g, 5, 4, 1.0, settings);
    ASSERT_EQ(s.valid, 1);
    // The sphere is seen under a half angle whose sine is radius / distance: 0.5 over about 8.19
    // gives 0.061.
    const double sa = settings.radius / distance, ca = std::sqrt(1.0 - sa * sa);
    const auto centre = Project(input.camera, s.position);
    for (int side = 0; side < 2; ++side) {
        EXPECT_LT(s.extents[side], cap);
        // The tangent ray of the sphere of the radius about the receiver, projected.
        const Vec3 r = Add(Scale(s.view, -ca), Scale(s.tangent, (side == 0 ? 1.0 : -1.0) * sa));
        const auto edge = Project(input.camera, r);
        // Side 0 lies along the tangent and side 1 against it. Perspective makes the two lengths
        // differ in general, so each is measured from the projected receiver.
        EXPECT_NEAR(s.extents[side], std::hypot(edge[0] - centre[0], edge[1] - centre[1]), 1e-9) << side;
    }
}

TEST(SectionSetup, InvalidSectionsAndTheLobeNormal) {
    GatherInput input = Wall(8.0);
    input.classes[0] = 3;
    // Texel (1, 0) keeps its class and depth but gets a zero face normal, which leaves it without
    // a geometric normal.
    input.faceNormals[3] = input.faceNormals[4] = input.faceNormals[5] = 0.0f;
    for (std::uint32_t i = 0; i < kW * kH; ++i) input.shadingNormals.insert(input.shadingNormals.end(), {0.0f, 0.6f, 0.8f});
    const PreparedGeometry g = PrepareGeometry(input);
    GatherSettings settings;
    EXPECT_EQ(SetupSection(input, g, 0, 0, 0.0, settings).valid, 0) << "sky";
    const SectionSetup noNormal = SetupSection(input, g, 1, 0, 0.0, settings);
    EXPECT_EQ(noNormal.valid, 0);
    EXPECT_EQ(noNormal.position.z, 0.0) << "nothing is set up without a normal";
    // x = kW is the first column past the right edge.
    EXPECT_EQ(SetupSection(input, g, kW, 0, 0.0, settings).valid, 0) << "outside the viewport";

    SectionSetup s = SetupSection(input, g, 4, 4, 0.3, settings);
    // The shading normals are in the buffer, yet the lobe uses the geometric normal until the
    // setting asks for them.
    EXPECT_EQ(s.normal.x, s.geometricNormal.x) << "shading normals off";
    settings.shadingNormals = 1;
    s = SetupSection(input, g, 4, 4, 0.3, settings);
    EXPECT_NEAR(s.normal.y, 0.6, 1e-7);
    EXPECT_NEAR(s.normal.z, 0.8, 1e-7);
    // The dot products must follow the normal that was chosen for the lobe, not the geometric one.
    EXPECT_NEAR(s.normalDotView, Dot(s.normal, s.view), 1e-15);

    // A singular ray map has no screen direction: invalid, with the frame kept.
    GatherInput flat = Wall(8.0);
    // With a first coefficient of 0 the determinant is 0 * -0.9 - 0 = 0: ray x is -0.6 at every u,
    // so sideways steps cannot be mapped back to pixels.
    flat.camera.uvToRay = {0.0, 0.0, -0.6, 0.0, -0.9, 0.45};
    const PreparedGeometry fg = PrepareGeometry(flat);
    const SectionSetup degenerate = SetupSection(flat, fg, 4, 4, 0.3, GatherSettings{});
    EXPECT_EQ(degenerate.valid, 0);
    // Unlike the texel without a normal, whose position stays 0, this section already has its
    // position and tangent when it is found invalid.
    EXPECT_NEAR(degenerate.position.z, -8.0, 1e-5);
    EXPECT_NEAR(Dot(degenerate.tangent, degenerate.tangent), 1.0, 1e-12);
}

}  // namespace
