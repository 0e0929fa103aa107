/*
 * Compares the diffuse GI adapter with a Python reference, from single guide texels up to camera
 * rays and the current-to-previous view transform. Each comparison prints its inputs as text, runs
 * the script in one of its modes and parses the rows of numbers it returns. The matrix helpers
 * work in double on column-major arrays, and results are narrowed to float before the adapter and
 * the script both receive them. Further checks use values worked out by hand, so they do not
 * depend on the script.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "adapter_fixture.h"
#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/temporal/temporal_view.h"
#include "fast/tavro/gi/diffuse_gi_adapter.h"
#include "gi_test_reference.h"

namespace {

using namespace Fast::Tavro;
namespace DG = Fast::Renderer::DiffuseGi;
using gi_adapter_test::GuideTexel;

// Nine significant digits are enough to restore any 32-bit float exactly. The stream default of
// six would feed the script different inputs and break the exact comparisons below.
std::string Float(float v) {
    std::ostringstream s;
    s.precision(9);
    s << v;
    return s.str();
}

// Puts spaces between values but none at the ends; callers add their own separators.
std::string Floats(const float* values, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += (i ? " " : "") + Float(values[i]);
    return out;
}

// Column-major perspective projection of an off-centre frustum.
std::array<float, 16> Projection(float l, float r, float b, float t, float n, float f) {
    std::array<float, 16> p{};
    p[0] = 2 * n / (r - l);
    p[5] = 2 * n / (t - b);
    // The off-centre terms vanish for a symmetric frustum. For l = -0.3 and r = 0.5, p[8] is 0.2 /
    // 0.8 = 0.25.
    p[8] = (r + l) / (r - l);
    p[9] = (t + b) / (t - b);
    // With w = -z from p[11], the near plane maps to -1 and the far plane to 1 after the divide.
    p[10] = -(f + n) / (f - n);
    p[11] = -1;
    p[14] = -2 * f * n / (f - n);
    return p;
}

using M4 = std::array<double, 16>;

// Computes a * b, so b acts first on a column vector. The result must start at zero because the
// loop accumulates into it.
M4 Mul(const M4& a, const M4& b) {
    M4 o{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) o[4 * c + r] += a[4 * k + r] * b[4 * c + k];
    return o;
}

// World to view: a rotation about y by `yaw`, then a translation.
M4 View(double yaw, double tx, double ty, double tz) {
    M4 v{};
    v[0] = std::cos(yaw);
    v[8] = std::sin(yaw);
    v[2] = -std::sin(yaw);
    v[10] = std::cos(yaw);
    v[5] = 1;
    v[15] = 1;
    v[12] = tx;
    v[13] = ty;
    v[14] = tz;
    return v;
}

// Gauss-Jordan elimination on the matrix with an identity beside it; once the left half is the
// identity, the right half is the inverse. The input must be invertible, as every pivot is divided
// by.
M4 Inverse(const M4& m) {
    // Rigid views times a projection: invert by elimination in double.
    double a[4][8];
    // Switches from column-major storage to a[row][column]; the comparison r == c writes the 1s
    // and 0s of the identity.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) a[r][c] = m[4 * c + r], a[r][c + 4] = r == c;
    for (int col = 0; col < 4; ++col) {
        int p = col;
        // Moving the largest remaining entry of the column into the pivot row keeps the divisor
        // away from zero and limits rounding error.
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[p][col])) p = r;
        for (int c = 0; c < 8; ++c) std::swap(a[p][c], a[col][c]);
        // Copied first, because the loop overwrites a[col][col] while later columns still need the
        // divisor.
        const double v = a[col][col];
        for (int c = 0; c < 8; ++c) a[col][c] /= v;
        for (int r = 0; r < 4; ++r)
            if (r != col) {
                // Copied for the same reason: the subtraction clears a[r][col] partway through the
                // row.
                const double f = a[r][col];
                for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
            }
    }
    M4 o{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) o[4 * c + r] = a[r][c + 4];
    return o;
}

// Rounding happens here, so checks against exact angles need wider tolerances than checks against
// the script, which gets the same rounded floats.
std::array<float, 16> Narrow(const M4& m) {
    std::array<float, 16> o{};
    for (int i = 0; i < 16; ++i) o[i] = static_cast<float>(m[i]);
    return o;
}

M4 Widen(const std::array<float, 16>& m) {
    M4 o{};
    for (int i = 0; i < 16; ++i) o[i] = m[i];
    return o;
}

TEST(DiffuseGiAdapterTexel, TwinAgreesWithThePythonModel) {
    std::vector<GuideTexel> texels = gi_adapter_test::Fixture();
    // Exactly 0.0625 is still too short.
    GuideTexel exact = texels[0];
    texels.push_back(exact);
    struct Params {
        std::uint32_t flags, encoding;
    };
    // Pairs of flags and depth encoding. Bit 2 of the flags switches on the shading normal, which
    // the edge cases below check only when it is set.
    const Params variants[] = {{3, 1}, {3, 3}, {1, 1}, {2, 3}, {0, 1}};
    for (const Params& v : variants) {
        DiffuseGiAdapterParams p;
        p.extent = {7, 5, 4, 3};
        p.scale = {2, 0, v.encoding, v.flags};
        p.depth = {0.5f, 400.0f, 0, 0};
        p.motion = {3.5f, 1.75f, 0, 0};
        std::ostringstream input;
        std::vector<DiffuseGiAdapterTexel> twins;
        for (std::size_t i = 0; i < texels.size(); ++i) {
            const GuideTexel& t = texels[i];
            std::array<float, 4> normal = gi_adapter_test::NormalFloats(t);
            // Decoding 0.625 gives 2 * 0.625 - 1 = 0.25, whose square is exactly 0.0625. An 8-bit
            // channel cannot hold this, since 0.625 * 255 = 159.375, so the floats are set
            // directly.
            if (i + 1 == texels.size()) normal = {0.5f, 0.5f, 0.625f, 1.0f};
            const std::array<float, 4> surface = gi_adapter_test::SurfaceFloats(t);
            // NaN is spelled out because the text a stream prints for it, including a possible
            // sign, varies between platforms.
            input << (std::isnan(t.depth) ? std::string("nan") : Float(t.depth)) << ' ' << t.geometry[0] << ' '
                  << t.geometry[1] << ' ' << t.geometry[2] << ' ' << t.geometry[3] << ' ' << Floats(surface.data(), 4)
                  << ' ' << Floats(t.motion.data(), 2) << ' ' << Floats(normal.data(), 4) << '\n';
            twins.push_back(DiffuseGiAdapterTexelF32(p, t.depth, t.geometry, surface, t.motion, normal));
        }
        // mkstemp replaces the X characters in place, so the path has to be a writable array.
        char path[] = "/tmp/ssgi_texels_XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        const std::string text = input.str();
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
        std::ostringstream args;
        // These arguments repeat the scale, depth and motion set in p by hand; change both
        // together or the two sides compute different things.
        args << "texel " << v.flags << " 2 0 " << v.encoding << " 0.5 400 3.5 1.75 < " << path;
        const gi_test::ReferenceOutput ref = gi_test::RunReference("adapter_reference.py", args.str());
        // Removed before the status is asserted, so a failing script leaves no temporary file
        // behind.
        std::remove(path);
        ASSERT_EQ(ref.status, 0) << ref.text;
        const auto rows = gi_test::NumberRows(ref.text);
        ASSERT_EQ(rows.size(), twins.size());
        for (std::size_t i = 0; i < twins.size(); ++i) {
            SCOPED_TRACE(i);
            const DiffuseGiAdapterTexel& t = twins[i];
            const std::vector<double>& r = rows[i];
            // Row layout: class, depth, 3 radiance, 4 normal, 2 motion, 2 guide words, 4 shading
            // and 1 shading guide, 18 in all.
            ASSERT_EQ(r.size(), 18u);
            EXPECT_EQ(t.classId, static_cast<std::uint32_t>(r[0]));
            // NaN never compares equal to itself, so it needs its own check.
            if (std::isnan(t.depth)) EXPECT_TRUE(std::isnan(r[1]));
            else EXPECT_EQ(t.depth, static_cast<float>(r[1]));
            // Radiance goes through a power function, so it gets a small tolerance; the other
            // columns must match exactly once narrowed to float.
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(t.radiance[c], r[2 + c], 1e-6 * (1 + r[2 + c]));
            EXPECT_EQ(t.radiance[3], 0.0f);
            for (int c = 0; c < 4; ++c) EXPECT_EQ(t.normal[c], static_cast<float>(r[5 + c]));
            EXPECT_EQ(t.motion[0], static_cast<float>(r[9]));
            EXPECT_EQ(t.motion[1], static_cast<float>(r[10]));
            // Packed words survive the trip through double, which represents every 32-bit integer
            // exactly.
            EXPECT_EQ(t.guide[0], static_cast<std::uint32_t>(r[11]));
            EXPECT_EQ(t.guide[1], static_cast<std::uint32_t>(r[12]));
            for (int c = 0; c < 4; ++c) EXPECT_EQ(t.shading[c], static_cast<float>(r[13 + c]));
            EXPECT_EQ(t.shadingGuide, static_cast<std::uint32_t>(r[17]));
        }
        // The fixture's edge cases, as the kernel rules state them.
        EXPECT_EQ(twins[1].classId, 3u);
        // A NaN depth lands in the same class as depth 1.
        EXPECT_EQ(twins[2].classId, 3u);
        EXPECT_EQ(twins[3].classId, 0u);
        // Both the sky texel and the cleared surface must give an all-zero guide.
        EXPECT_EQ(twins[1].guide, (std::array<std::uint32_t, 2>{0, 0}));
        EXPECT_EQ(twins[3].guide, (std::array<std::uint32_t, 2>{0, 0}));
        EXPECT_EQ(twins[10].normal, (std::array<float, 4>{0, 0, 0, 0}));
        if ((v.flags & 2) != 0) {
            EXPECT_EQ(twins[4].shading, (std::array<float, 4>{0, 0, 0, 0}));
            EXPECT_EQ(twins[8].shading, (std::array<float, 4>{0, 0, 0, 0}));
            EXPECT_EQ(twins.back().shading, (std::array<float, 4>{0, 0, 0, 0}));
            EXPECT_GT(twins[12].shading[2], 0.9f);  // flipped toward the face normal
        }
        // The low byte of 0x12AB is 0xAB = 171, so the encoded colour is about 0.671 and the sRGB
        // curve turns it into about 0.407 linear.
        const float byte = 171.0f / 255.0f;
        EXPECT_NEAR(twins[9].radiance[0], std::pow((byte + 0.055f) / 1.055f, 2.4f), 1e-6);
    }
}

TEST(DiffuseGiAdapterTexel, ViewDepthOfBothEncodings) {
    DiffuseGiAdapterParams p;
    p.scale = {1, 0, 3, 1};
    p.depth = {2.0f, 10.0f, 0, 0};
    // A nonzero third word and a surface alpha of 1 keep the texel from counting as missing
    // geometry or a cleared surface.
    const std::array<std::uint32_t, 4> geometry = {0, gi_adapter_test::GeometryCode(0, 0, 1), 1, 0};
    const std::array<float, 4> surface = {0, 0, 0, 1};
    // Captures p by reference, so changing the encoding further down affects the later calls. The
    // first guide word carries the bits of the view depth, which memcpy turns back into a float.
    auto z = [&](float d) {
        std::uint32_t bits = DiffuseGiAdapterTexelF32(p, d, geometry, surface, {}, {}).guide[0];
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    };
    // Encoding 3 is linear between near and far: depth 0.5 gives 2 + 0.5 * (10 - 2) = 6.
    EXPECT_FLOAT_EQ(z(0.0f), 2.0f);
    EXPECT_FLOAT_EQ(z(0.5f), 6.0f);
    p.scale[2] = 1;
    EXPECT_FLOAT_EQ(z(0.0f), 2.0f);
    // Encoding 1 follows near * far / (far - d * (far - near)), about 9.99996 here. The depth
    // stays just below 1 because exactly 1 is classed as sky and has no guide.
    EXPECT_FLOAT_EQ(z(0.999999f), 10.0f / (10.0f - 0.999999f * 8.0f) * 2.0f);
}

TEST(DiffuseGiAdapterParams, FromExtentCameraAndShading) {
    DG::DepthCamera camera;
    camera.encoding = DG::DepthEncoding::Linear;
    camera.near = 0.25;
    camera.far = 500.0;
    const DG::PassExtent quarter = DG::MakeWorkScaleExtent(13, 22, 4);
    const DiffuseGiAdapterParams a = MakeDiffuseGiAdapterParams(quarter, camera, true);
    EXPECT_EQ(a.extent, (std::array<std::uint32_t, 4>{13, 22, quarter.bufferWidth, quarter.bufferHeight}));
    // The slots hold the factor 4, the phase 1, encoding 3 for linear depth and the flags 3 with
    // shading on.
    EXPECT_EQ(a.scale, (std::array<std::uint32_t, 4>{4, 1, 3, 3}));
    EXPECT_EQ(a.depth, (std::array<float, 4>{0.25f, 500.0f, 0, 0}));
    const auto [mx, my] = DG::WorkMotionScale(quarter);
    EXPECT_EQ(a.motion, (std::array<float, 4>{static_cast<float>(mx), static_cast<float>(my), 0, 0}));

    camera.encoding = DG::DepthEncoding::Perspective;
    const DiffuseGiAdapterParams full = MakeDiffuseGiAdapterParams(DG::MakeWorkScaleExtent(7, 5, 1), camera, false);
    EXPECT_EQ(full.extent, (std::array<std::uint32_t, 4>{7, 5, 7, 5}));
    EXPECT_EQ(full.scale, (std::array<std::uint32_t, 4>{1, 0, 1, 0}));
    // At full resolution guide and work pixels coincide, so motion is not rescaled.
    EXPECT_EQ(full.motion, (std::array<float, 4>{1, 1, 0, 0}));

    // Work texel (3, 5) takes guide pixel (o + 3 f, o + 5 f).
    EXPECT_EQ(DG::MakeWorkScaleExtent(40, 40, 2).workPhase, 0u);
    // With factor 4 and phase 1, work texel (3, 5) reads guide pixel (1 + 12, 1 + 20) = (13, 21);
    // with factor 2 and phase 0 it reads (6, 10).
    EXPECT_EQ(DG::MakeWorkScaleExtent(40, 40, 4).workPhase, 1u);
}

TEST(DiffuseGiGuideCamera, RaysAgainstNumpy) {
    Fast::Renderer3ds::PicaPerspectiveCameraState camera;
    // The lopsided frustum has nonzero centre offsets, 0.25 across and 1/6 up, so a wrong sign or
    // a missed flip shows in the rays.
    camera.projection = Projection(-0.3f, 0.5f, -0.25f, 0.35f, 0.5f, 800.0f);
    camera.near = 0.5f;
    camera.far = 800.0f;
    struct Case {
        std::uint8_t coordinates;
        bool wBuffer;
        std::array<float, 2> jitter;
    };
    // The cases cover coordinate values 0 to 3, with the W-buffer and a nonzero jitter used in the
    // last two.
    const Case cases[] = {{0, false, {0, 0}}, {1, false, {0, 0}}, {3, true, {0.125f, -0.25f}},
                          {2, true, {-0.0625f, 0.5f}}};
    for (const Case& c : cases) {
        const DG::DepthCamera out = DiffuseGiGuideCamera(camera, PicaSurfaceCoordinates{c.coordinates}, c.wBuffer,
                                                         c.jitter);
        std::ostringstream args;
        // Near and far are typed out again here and must stay equal to the camera fields above.
        args << "camera " << int(c.coordinates) << ' ' << c.wBuffer << ' ' << Floats(c.jitter.data(), 2) << " 0.5 800 "
             << Floats(camera.projection.data(), 16);
        const gi_test::ReferenceOutput ref = gi_test::RunReference("adapter_reference.py", args.str());
        ASSERT_EQ(ref.status, 0) << ref.text;
        const auto rows = gi_test::NumberRows(ref.text);
        ASSERT_EQ(rows.size(), 1u);
        // Row layout: encoding, near, far, then the six uvToRay coefficients.
        ASSERT_EQ(rows[0].size(), 9u);
        EXPECT_EQ(static_cast<int>(out.encoding), static_cast<int>(rows[0][0]));
        EXPECT_EQ(out.near, rows[0][1]);
        EXPECT_EQ(out.far, rows[0][2]);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(out.uvToRay[i], rows[0][3 + i], 1e-12) << i;
    }
}

TEST(DiffuseGiCurrentToPrevious, RigidMotionAgainstNumpy) {
    const std::array<float, 16> p = Projection(-0.4f, 0.4f, -0.3f, 0.3f, 1.0f, 1000.0f);
    const M4 P = Widen(p);
    struct Case {
        const char* name;
        M4 previousView;
        M4 currentView;
        std::array<float, 16> previousProjection;
        bool rigid;
        bool rotationOnly;
    };
    // The last case keeps both views equal and widens only the previous projection, so the
    // mismatch alone must cause the refusal.
    const Case cases[] = {
        {"rotation only", View(0.1, 0, 0, 0), View(0.0, 0, 0, 0), p, true, true},
        {"rotation and translation", View(0.05, 2, -1, 3), View(-0.02, 0.5, 0, 1), p, true, false},
        {"changed projection", View(0.0, 0, 0, 0), View(0.0, 0, 0, 0),
         Projection(-0.5f, 0.5f, -0.3f, 0.3f, 1.0f, 1000.0f), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporalViewState temporal;
        // The previous matrix uses the projection of the case, while the current one always uses
        // P. With equal projections, inverse(P) * previous * inverseCurrent * P reduces to
        // previousView * inverse(currentView), which is rigid.
        temporal.previous_world_to_clip = Narrow(Mul(Widen(c.previousProjection), c.previousView));
        temporal.inverse_current_world_to_clip = Narrow(Inverse(Mul(P, c.currentView)));
        const auto result = DiffuseGiCurrentToPrevious(p, temporal);
        std::ostringstream args;
        args << "reproject " << Floats(p.data(), 16) << ' ' << Floats(temporal.previous_world_to_clip.data(), 16) << ' '
             << Floats(temporal.inverse_current_world_to_clip.data(), 16);
        const gi_test::ReferenceOutput ref = gi_test::RunReference("adapter_reference.py", args.str());
        ASSERT_EQ(ref.status, 0) << ref.text;
        // Checked before the result is dereferenced; a refused case then skips the numeric
        // comparison.
        ASSERT_EQ(result.has_value(), c.rigid);
        if (!c.rigid) {
            EXPECT_EQ(ref.text, "none\n");
            continue;
        }
        const auto rows = gi_test::NumberRows(ref.text);
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows[0].size(), 12u);
        // Tight, because both sides start from the same narrowed matrices and differ only in their
        // double arithmetic.
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(result->rotation[i], rows[0][i], 1e-9) << i;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(result->translation[i], rows[0][9 + i], 1e-6) << i;
        if (c.rotationOnly) {
            // Compared with the ideal value, the error includes float rounding of the matrices,
            // hence the wider tolerance.
            for (double t : result->translation) EXPECT_NEAR(t, 0.0, 1e-4);
            // Previous view times inverse current view: a rotation about y by 0.1.
            EXPECT_NEAR(result->rotation[0], std::cos(0.1), 1e-5);
            // Index 2 is row 0, column 2 of a row-major 3x3, whereas View stores the same sine at
            // column-major index 8.
            EXPECT_NEAR(result->rotation[2], std::sin(0.1), 1e-5);
        }
    }
    // A singular projection gives no transform.
    EXPECT_FALSE(DiffuseGiCurrentToPrevious(std::array<float, 16>{}, TemporalViewState{}).has_value());
}

}  // namespace
