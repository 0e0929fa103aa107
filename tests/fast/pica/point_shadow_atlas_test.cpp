/*
 * Checks the geometry of a point light's shadow atlas, where a row belongs to a light slot and its
 * six tiles to the cube faces around the light. It starts with the layout arithmetic and the face
 * axes, then projects known points through the face matrices, and last tests boxes against the
 * face frustums. Matrices and culling both depend on the layout, because the tile border widens a
 * face's view slightly beyond 90 degrees. An invalid slot or layout gives a zero matrix and no
 * hits.
 */
#include "fast/pica/point_shadow_atlas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace Fast::Renderer3ds {
namespace {

using Vec3 = std::array<float, 3>;

TEST(PointShadowAtlas, LayoutsAndTheirRelations) {
    struct Case {
        std::uint32_t faceSize, slotCount;
        PointShadowLayout expected;
    };
    // A tile is the face plus two border texels on either side, six tiles wide and one row per
    // slot: 256 gives 260, a width of 6 * 260 = 1560 and a height of 260. In the last row the tile
    // would be 536870912, and eight of those make 2^32, which wraps to 0 in 32 bits. It is refused
    // although only one slot is asked for.
    const Case cases[] = {
        {256, 0, {}},
        {256, 9, {}},
        {0, 1, {}},
        {256, 1, {256, 260, 1, 1560, 260}},
        {1024, 8, {1024, 1028, 8, 6168, 8224}},
        {0xFFFFFFFFu / 8 - 3, 1, {}},  // eight rows of it would wrap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.faceSize << " x " << c.slotCount);
        const PointShadowLayout layout = BuildPointShadowLayout(c.faceSize, c.slotCount);
        EXPECT_EQ(layout, c.expected);
        EXPECT_EQ(PointShadowLayoutValid(layout), c.expected.faceSize != 0);
    }
    // Any member off its relation is no layout.
    const PointShadowLayout good = BuildPointShadowLayout(512, 3);
    // The start is 512 with 3 slots: tile 516, width 3096, height 1548. Raising one member at a
    // time breaks a relation; slotCount 4, for example, would need a height of 2064.
    for (std::uint32_t PointShadowLayout::*member :
         {&PointShadowLayout::faceSize, &PointShadowLayout::tileSize, &PointShadowLayout::slotCount,
          &PointShadowLayout::atlasWidth, &PointShadowLayout::atlasHeight}) {
        PointShadowLayout bad = good;
        bad.*member += 1;
        EXPECT_FALSE(PointShadowLayoutValid(bad));
    }
}

float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Every face is an orthonormal frame of one handedness (right x up is forward), and the six forwards
// are the six axis directions.
TEST(PointShadowAtlas, TheFacesAreTheSixAxesSeenFromInside) {
    const PointShadowFace* faces = PointShadowFaces();
    const Vec3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (std::uint32_t f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        const PointShadowFace& face = faces[f];
        // Exact comparison works for these frames because axis components are 0, 1 or -1, and a -0
        // coming out of Cross compares equal to 0.
        EXPECT_EQ(face.forward, axes[f]);
        EXPECT_EQ(Dot(face.right, face.right), 1.0f);
        EXPECT_EQ(Dot(face.up, face.up), 1.0f);
        EXPECT_EQ(Dot(face.right, face.up), 0.0f);
        EXPECT_EQ(Dot(face.forward, face.right), 0.0f);
        EXPECT_EQ(Cross(face.right, face.up), face.forward);
    }
}

// Position, reach and far all differ, so a matrix that mixed them up would miss the expected
// values. far is 100, half of reach, and is the distance the depth and culling checks are measured
// against.
PointShadowSlot AtlasSlot() {
    PointShadowSlot slot;
    slot.identity = 7;
    slot.position = {10, 20, 30};
    slot.reach = 200;
    slot.far = 100;
    slot.near = 100 * kPointShadowNearFraction;
    return slot;
}

// Multiplies a column-major matrix by a point with w = 1, so elements 12 to 15 are added unscaled
// as the translation.
std::array<float, 4> Clip(const std::array<float, 16>& m, const Vec3& p) {
    std::array<float, 4> c{};
    for (std::size_t r = 0; r < 4; ++r) c[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
    return c;
}

// Steps from a point along up to three directions; the defaults make an unused direction add
// nothing.
Vec3 Along(const Vec3& from, const Vec3& a, float ka, const Vec3& b = {}, float kb = 0, const Vec3& c = {},
           float kc = 0) {
    Vec3 p;
    for (std::size_t i = 0; i < 3; ++i) p[i] = from[i] + a[i] * ka + b[i] * kb + c[i] * kc;
    return p;
}

// Depth runs from 0 at near to 1 at far along the face axis; the tile's outer edge (the border
// included) lies at clip +-1, the face's own edge at +-faceSize / tileSize, with +x along the face's
// right and +y along its up.
TEST(PointShadowAtlas, FaceMatricesPutNearAtZeroFarAtOneAndTheBorderInside) {
    const PointShadowSlot slot = AtlasSlot();
    const PointShadowLayout layout = BuildPointShadowLayout(256, 2);
    // How much wider the tile is than the face: 1.015625. At a distance of 40 the face ends 40 to
    // the side and the tile 40.625.
    const float s = 260.0f / 256.0f;
    for (std::uint32_t f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        const PointShadowFace& face = PointShadowFaces()[f];
        const std::array<float, 16> m = BuildPointShadowFaceMatrix(slot, f, layout);
        // The fourth value stays the undivided w, so that the distance along the axis can be
        // checked as well.
        const auto ndc = [&](const Vec3& p) {
            const std::array<float, 4> c = Clip(m, p);
            return std::array<float, 4>{c[0] / c[3], c[1] / c[3], c[2] / c[3], c[3]};
        };
        const Vec3& light = slot.position;
        EXPECT_NEAR(ndc(Along(light, face.forward, slot.near))[2], 0.0f, 1e-5);
        EXPECT_NEAR(ndc(Along(light, face.forward, slot.far))[2], 1.0f, 1e-5);
        EXPECT_NEAR(ndc(Along(light, face.forward, 50.0f))[3], 50.0f, 1e-4) << "w is the distance along the axis";
        const float m40 = 40.0f;
        // Goes 40.625 right and 40.625 down at distance 40, which is the tile's corner. The
        // opposite signs show a flipped axis that a corner with equal signs could hide.
        const auto corner = ndc(Along(light, face.forward, m40, face.right, m40 * s, face.up, -m40 * s));
        EXPECT_NEAR(corner[0], 1.0f, 1e-5);
        EXPECT_NEAR(corner[1], -1.0f, 1e-5);
        const auto edge = ndc(Along(light, face.forward, m40, face.right, -m40));
        EXPECT_NEAR(edge[0], -256.0f / 260.0f, 1e-5) << "the face's own edge, two texels inside the tile";
        EXPECT_NEAR(edge[1], 0.0f, 1e-5);
    }
    // No matrix for a seventh face, an invalid slot or an invalid layout.
    const std::array<float, 16> zero{};
    EXPECT_EQ(BuildPointShadowFaceMatrix(slot, 6, layout), zero);
    PointShadowSlot empty = slot;
    empty.identity = 0;
    EXPECT_EQ(BuildPointShadowFaceMatrix(empty, 0, layout), zero);
    PointShadowSlot inverted = slot;
    // With near equal to far there is no depth range left to map to 0 and 1.
    inverted.near = inverted.far;
    EXPECT_EQ(BuildPointShadowFaceMatrix(inverted, 0, layout), zero);
    // A face size of 0 makes BuildPointShadowLayout return the empty layout, which counts as
    // invalid.
    EXPECT_EQ(BuildPointShadowFaceMatrix(slot, 0, BuildPointShadowLayout(0, 1)), zero);
}

ShadowBounds AtlasBox(const Vec3& centre, float half) {
    return {{centre[0] - half, centre[1] - half, centre[2] - half}, {centre[0] + half, centre[1] + half, centre[2] + half},
            true};
}

std::array<bool, 6> Faces(const PointShadowSlot& slot, const PointShadowLayout& layout, const ShadowBounds& bounds) {
    std::array<bool, 6> hit{};
    for (std::uint32_t f = 0; f < 6; ++f) hit[f] = PointShadowFaceIntersects(slot, f, layout, bounds);
    return hit;
}

TEST(PointShadowAtlas, FaceCulling) {
    const PointShadowSlot slot = AtlasSlot();
    const PointShadowLayout layout = BuildPointShadowLayout(256, 1);
    const Vec3& l = slot.position;
    using Hits = std::array<bool, 6>;
    struct Case {
        const char* what;
        ShadowBounds bounds;
        Hits expected;
    };
    // At 30 along +X the widened frustum reaches 30 * 260 / 256 = 30.47 to the side. The box
    // starting at 30.29 is therefore held by both +X and +Y, while the one starting at 31.49
    // belongs to +Y alone. Along the axis, the box from 101 to 103 lies past far at 100, and the
    // one starting at 99.5 still touches. Invalid bounds hit all six faces, so a caster of unknown
    // size is not dropped.
    const Case cases[] = {
        {"in front of +X", AtlasBox({l[0] + 30, l[1], l[2]}, 1), {true, false, false, false, false, false}},
        {"beyond far along +X", AtlasBox({l[0] + 102, l[1], l[2]}, 1), {}},
        {"just inside far", AtlasBox({l[0] + 100.5f, l[1], l[2]}, 1), {true, false, false, false, false, false}},
        // 45 degrees and a little more: the widened frustum of +X still holds it, +Y too.
        {"in the +X border", AtlasBox({l[0] + 30, l[1] + 30.3f, l[2]}, 0.01f), {true, false, true, false, false, false}},
        {"past the +X border", AtlasBox({l[0] + 30, l[1] + 31.5f, l[2]}, 0.01f), {false, false, true, false, false, false}},
        {"around the light", AtlasBox(l, 5), {true, true, true, true, true, true}},
        {"inside near only", AtlasBox({l[0] + 0.5f, l[1], l[2]}, 0.2f), {}},
        {"invalid bounds", ShadowBounds{}, {true, true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Faces(slot, layout, c.bounds), c.expected) << c.what;
        // The box test for the whole slot has to agree with the six face tests: true exactly when
        // at least one face is hit.
        const bool any = std::find(c.expected.begin(), c.expected.end(), true) != c.expected.end();
        EXPECT_EQ(PointShadowBoxReachesSlot(slot, layout, c.bounds), any) << c.what;
    }

    // The checks below use invalid bounds on purpose. Those hit every face of a valid slot, so a
    // miss here can only come from the slot, the layout or the face index.
    PointShadowSlot empty = slot;
    empty.identity = 0;
    EXPECT_EQ(Faces(empty, layout, ShadowBounds{}), Hits{}) << "an invalid slot reaches nothing";
    EXPECT_EQ(Faces(slot, PointShadowLayout{}, ShadowBounds{}), Hits{}) << "nor does an invalid layout";
    EXPECT_FALSE(PointShadowFaceIntersects(slot, 6, layout, ShadowBounds{}));
    EXPECT_FALSE(PointShadowBoxReachesSlot(empty, layout, ShadowBounds{}));
}

}  // namespace
}  // namespace Fast::Renderer3ds
