#include "fast/pica/contact_shadow_dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "fast/directional_shadow_matrix.h"

namespace Fast::Tavro {
namespace {

// A camera projection looking down -z: near 1, far 100, a 90-degree field.
ShadowMatrix Perspective() {
    const float n = 1.0f, f = 100.0f;
    ShadowMatrix m{};
    m[0] = 1.0f;
    m[5] = 1.0f;
    m[10] = -(f + n) / (f - n);
    m[11] = -1.0f;
    m[14] = -2.0f * f * n / (f - n);
    return m;
}

// The contact projection of Perspective(): its depth row is (0, 0, 0, 1).
ShadowMatrix ContactPerspective() {
    ShadowMatrix m = Perspective();
    m[10] = 0.0f;
    m[14] = 1.0f;
    return m;
}

ShadowMatrix Inverse(const ShadowMatrix& m) {
    ShadowMatrix out{};
    EXPECT_TRUE(InvertDirectionalShadowMatrix(m, out));
    return out;
}

TEST(ContactShadowProjection, RecoversTheProjectionWithReversedDepth) {
    // The draw's first uniform matrix is a model-view; its combined transform projects it.
    ShadowMatrix modelView = IdentityDirectionalShadowMatrix();
    modelView[0] = 2.0f;
    modelView[12] = 5.0f;
    modelView[13] = -3.0f;
    const ShadowMatrix combined = MultiplyDirectionalShadowMatrices(Perspective(), modelView);
    const ContactShadowProjection projection = BuildContactShadowProjection(Inverse(combined), Inverse(modelView));
    ASSERT_TRUE(projection.valid);
    const ShadowMatrix expected = ContactPerspective();
    for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(projection.matrix[i], expected[i], 1e-5) << i;
    // Depth after the divide is 1 / w: 1 at the camera's unit distance, 0.1 ten units away.
    for (const float distance : {1.0f, 10.0f}) {
        const float z = projection.matrix[14];
        const float w = projection.matrix[11] * -distance;
        EXPECT_NEAR(z / w, 1.0f / distance, 1e-6);
    }

    // An orthographic projection has no perspective; a singular transform gives nothing either.
    ShadowMatrix orthographic = IdentityDirectionalShadowMatrix();
    orthographic[10] = -0.02f;
    EXPECT_FALSE(BuildContactShadowProjection(Inverse(orthographic), IdentityDirectionalShadowMatrix()).valid);
    EXPECT_FALSE(BuildContactShadowProjection(ShadowMatrix{}, IdentityDirectionalShadowMatrix()).valid);
    ShadowMatrix infinite = IdentityDirectionalShadowMatrix();
    infinite[12] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(BuildContactShadowProjection(Inverse(combined), infinite).valid);
}

DirectionalShadowContactShadows Settings() { return {}; }

TEST(ContactShadowDispatch, ParallelRaysStartAtTheScreenEdge) {
    // A light to the side (+x in view space) projects to a point at infinity: w 0.
    const ContactShadowDispatch right = ResolveContactShadowDispatch(ContactPerspective(), {1, 0, 0}, 640, 360,
                                                                     Settings(), 5);
    EXPECT_EQ(right.light_coordinate, (std::array<float, 4>{1, 0, 0, 0}));
    EXPECT_EQ(right.light_offset, (std::array<std::int32_t, 2>{0, 0}));
    EXPECT_EQ(right.groupCount, (std::array<std::uint32_t, 3>{64, 10, 6}));
    EXPECT_EQ(right.screen_size, (std::array<std::int32_t, 2>{640, 360}));
    EXPECT_EQ(right.taa_frame_count, 5.0f);

    // Toward -x and slightly up: one more group column past the far edge; a shallow +y gives a row
    // before the first.
    const ContactShadowDispatch left = ResolveContactShadowDispatch(ContactPerspective(), {-1, 0.25f, 0}, 640, 360,
                                                                    Settings(), 0);
    EXPECT_EQ(left.light_coordinate[0], -1.0f);
    EXPECT_NEAR(left.light_coordinate[1], 0.25f * 360 / 640, 1e-6);
    EXPECT_EQ(left.light_offset, (std::array<std::int32_t, 2>{0, -64}));
    EXPECT_EQ(left.groupCount, (std::array<std::uint32_t, 3>{64, 11, 7}));

    // A direction that projects to nothing gives no dispatch.
    EXPECT_EQ(ResolveContactShadowDispatch(ContactPerspective(), {0, 0, 0}, 640, 360, Settings(), 0),
              ContactShadowDispatch{});
    EXPECT_EQ(ResolveContactShadowDispatch(ContactPerspective(), {1, 0, 0}, 0, 360, Settings(), 0),
              ContactShadowDispatch{});
}

// The texels the compute program's parallel-ray threads write for a dispatch: each of its lines runs
// 64 pixels from its tile's edge along the light, offset across by the line's index.
std::vector<bool> ParallelCoverage(const ContactShadowDispatch& d) {
    const int width = d.screen_size[0], height = d.screen_size[1];
    std::vector<bool> written(static_cast<std::size_t>(width) * height, false);
    const float lx = d.light_coordinate[0], ly = d.light_coordinate[1];
    const bool horizontal = std::fabs(lx) > std::fabs(ly);
    for (std::uint32_t oz = 0; oz < d.groupCount[2]; ++oz) {
        for (std::uint32_t oy = 0; oy < d.groupCount[1]; ++oy) {
            for (int g = 0; g < 64; ++g) {
                float px = static_cast<float>(oy) * 64.0f + static_cast<float>(d.light_offset[0]);
                float py = static_cast<float>(oz) * 64.0f + static_cast<float>(d.light_offset[1]);
                (horizontal ? py : px) += static_cast<float>(g);
                for (int t = 0; t < 64; ++t) {
                    const int x = static_cast<int>(std::floor(px + 64.0f * lx * static_cast<float>(t) / 64.0f));
                    const int y = static_cast<int>(std::floor(py + 64.0f * ly * static_cast<float>(t) / 64.0f));
                    if (x >= 0 && y >= 0 && x < width && y < height) written[static_cast<std::size_t>(y) * width + x] = true;
                }
            }
        }
    }
    return written;
}

TEST(ContactShadowDispatch, ParallelRaysReachEveryPixel) {
    // Light directions across the screen, the diagonal ones (equal screen components) among them: a
    // texel no thread writes would keep whatever the mask held.
    const struct {
        float x, y;
        std::uint32_t width, height;
    } cases[] = {{1, 0, 200, 130}, {-1, 0.25f, 200, 130}, {0.3f, 1, 200, 130}, {-0.5f, -1, 200, 130},
                 {1, 1, 192, 192}, {1, -1, 192, 192}, {-1, 1, 192, 192}, {-1, -1, 192, 192}, {1, 1, 200, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y << " on " << c.width << " x " << c.height);
        const ContactShadowDispatch d =
            ResolveContactShadowDispatch(ContactPerspective(), {c.x, c.y, 0}, c.width, c.height, Settings(), 0);
        ASSERT_EQ(d.light_coordinate[3], 0.0f);
        const std::vector<bool> written = ParallelCoverage(d);
        EXPECT_EQ(std::count(written.begin(), written.end(), false), 0);
    }
}

TEST(ContactShadowDispatch, ALightInFrontOrBehindTheCamera) {
    // Toward the light along the view axis: in front (-z) the rays diverge from the screen centre
    // (w +1), behind (+z) they converge on it (w -1).
    for (const float z : {-1.0f, 1.0f}) {
        SCOPED_TRACE(z);
        const ContactShadowDispatch d = ResolveContactShadowDispatch(ContactPerspective(), {0, 0, z}, 640, 360,
                                                                     Settings(), 1025);
        EXPECT_EQ(d.light_coordinate, (std::array<float, 4>{320, 180, 0.0f, z < 0 ? 1.0f : -1.0f}));
        // Groups from floor(-320 / 64) - 1 = -6 to ceil(320 / 64) + 2 = 7, and -4 to 5.
        EXPECT_EQ(d.light_offset, (std::array<std::int32_t, 2>{-6 * 64, -4 * 64}));
        EXPECT_EQ(d.groupCount, (std::array<std::uint32_t, 3>{64, 13, 9}));
        EXPECT_EQ(d.taa_frame_count, 1.0f);
    }
}

TEST(ContactShadowDispatch, MoreThan4096GroupsGiveNoDispatch) {
    // Parallel toward -x: ceil(width / 64) + 1 columns.
    const std::uint32_t widest = 64 * 4095;
    EXPECT_EQ(ResolveContactShadowDispatch(ContactPerspective(), {-1, 0, 0}, widest, 64, Settings(), 0).groupCount[1],
              4096u);
    EXPECT_EQ(ResolveContactShadowDispatch(ContactPerspective(), {-1, 0, 0}, widest + 1, 64, Settings(), 0),
              ContactShadowDispatch{});
    // A light far off the screen: its first group lies beyond what the offsets hold.
    ShadowMatrix m = ContactPerspective();
    EXPECT_EQ(ResolveContactShadowDispatch(m, {1, 0, -1e-5f}, 640, 360, Settings(), 0).groupCount[0], 64u);
    EXPECT_EQ(ResolveContactShadowDispatch(m, {1e4f, 0, -1.5e-6f}, 640, 360, Settings(), 0), ContactShadowDispatch{});
}

TEST(ContactShadowDispatch, SettingsAreClampedAndTheImageHalvedRoundingUp) {
    DirectionalShadowContactShadows settings;
    settings.surfaceThickness = 0.0f;
    settings.opacity = 1.5f;
    settings.blur = -2.0f;
    ContactShadowDispatch d = ResolveContactShadowDispatch(ContactPerspective(), {0, 0, -1}, 64, 64, settings, 0);
    EXPECT_EQ(d.surface_thickness, 1e-5f);
    EXPECT_EQ(d.opacity, 1.0f);
    EXPECT_EQ(d.blur, 0.0f);
    settings.opacity = -0.5f;
    settings.surfaceThickness = 0.25f;
    settings.blur = 3.0f;
    d = ResolveContactShadowDispatch(ContactPerspective(), {0, 0, -1}, 64, 64, settings, 0);
    EXPECT_EQ(d.opacity, 0.0f);
    EXPECT_EQ(d.surface_thickness, 0.25f);
    EXPECT_EQ(d.blur, 3.0f);

    EXPECT_EQ(ContactShadowExtent(641, 360, true), (std::array<std::uint32_t, 2>{321, 180}));
    EXPECT_EQ(ContactShadowExtent(641, 360, false), (std::array<std::uint32_t, 2>{641, 360}));
    EXPECT_EQ(ContactShadowExtent(0xFFFFFFFFu, 1, true), (std::array<std::uint32_t, 2>{0x80000000u, 1}));
}

}  // namespace
}  // namespace Fast::Tavro
