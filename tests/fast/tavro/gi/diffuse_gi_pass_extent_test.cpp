/*
 * Checks how a pass extent is built, validated and mapped back to output pixels.
 * MakeWorkScaleExtent turns an output size and a work scale into buffer, viewport and output
 * sizes, and ValidatePassExtent answers with an empty string or the message of the first rule that
 * is broken. WorkScaleCamera and WorkMotionScale then take such an extent, and their results are
 * compared with values worked out directly from the output pixels.
 */
#include "fast/tavro/gi/diffuse_gi_pass_extent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace Fast::Renderer::DiffuseGi;

TEST(DiffuseGiPassExtent, WorkScaleExtents) {
    struct Case {
        std::uint32_t w, h, s;
        std::uint32_t scale, phase, bw, bh, ow, oh;
        const char* message;
    };
    // A work buffer holds one pixel for each output pixel at phase + i * scale that lies inside
    // the output. At scale 4 and phase 1, a width of 1281 takes pixels 1, 5, ..., 1277, which
    // makes 320, while a width of 1 has none and gives 0. The 0xffffffff row reaches 0x40000000
    // only if rounding up does not overflow 32 bits.
    const Case cases[] = {
        {1280, 720, 2, 2, 0, 640, 360, 1280, 720, ""},
        {1280, 720, 4, 4, 1, 320, 180, 1280, 720, ""},
        {1281, 721, 4, 4, 1, 320, 180, 1281, 721, ""},
        {3, 3, 2, 2, 0, 2, 2, 3, 3, ""},
        {800, 600, 0, 1, 0, 800, 600, 0, 0, ""},
        {800, 600, 1, 1, 0, 800, 600, 0, 0, ""},
        {1, 1, 4, 4, 1, 0, 0, 1, 1, "empty buffers"},
        {9, 9, 3, 3, 1, 3, 3, 9, 9, "work scale must be 1, 2 or 4"},
        {2, 2, 4, 4, 1, 1, 1, 2, 2, ""},
        {0xffffffffu, 0xffffffffu, 4, 4, 1, 0x40000000u, 0x40000000u, 0xffffffffu, 0xffffffffu,
         "buffers larger than 16384 per axis"},
    };
    for (const Case& c : cases) {
        const PassExtent e = MakeWorkScaleExtent(c.w, c.h, c.s);
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.s);
        EXPECT_EQ(e.workScale, c.scale) << what;
        EXPECT_EQ(e.workPhase, c.phase) << what;
        EXPECT_EQ(e.bufferWidth, c.bw) << what;
        EXPECT_EQ(e.bufferHeight, c.bh) << what;
        EXPECT_EQ(e.viewportX, 0u) << what;
        EXPECT_EQ(e.viewportY, 0u) << what;
        EXPECT_EQ(e.viewportWidth, c.bw) << what;
        EXPECT_EQ(e.viewportHeight, c.bh) << what;
        EXPECT_EQ(e.outputWidth, c.ow) << what;
        EXPECT_EQ(e.outputHeight, c.oh) << what;
        EXPECT_STREQ(ValidatePassExtent(e), c.message) << what;
        const auto out = PassOutputExtent(e);
        // Scales 0 and 1 leave the stored output size at 0, so PassOutputExtent has to fall back
        // to the buffer size there.
        EXPECT_EQ(out.first, c.scale < 2 ? c.bw : c.ow) << what;
        EXPECT_EQ(out.second, c.scale < 2 ? c.bh : c.oh) << what;
    }
}

PassExtent Plain(std::uint32_t w, std::uint32_t h) { return MakeWorkScaleExtent(w, h, 1); }

TEST(DiffuseGiPassExtent, ValidationInOrder) {
    struct Case {
        const char* what;
        PassExtent extent;
        const char* message;
    };
    PassExtent viewport = Plain(100, 50);
    viewport.viewportX = 10;
    viewport.viewportWidth = 90;
    PassExtent outside = viewport;
    // 10 + 91 = 101 ends one pixel past the width of 100, whereas 10 + 90 ends exactly on the edge
    // and is accepted.
    outside.viewportWidth = 91;
    PassExtent wrapping = Plain(100, 50);
    // In 32 bits 0xffffffff + 2 is 1, which would look like an end well inside the width of 100.
    wrapping.viewportX = 0xffffffffu;  // the sum must not wrap round to pass
    wrapping.viewportWidth = 2;
    PassExtent emptyViewport = Plain(100, 50);
    emptyViewport.viewportHeight = 0;
    PassExtent phased = Plain(100, 50);
    phased.workPhase = 1;
    // Without a work scale an output size may still be given, but only if it equals the buffer
    // size on both axes.
    PassExtent outputSame = Plain(100, 50);
    outputSame.outputWidth = 100;
    outputSame.outputHeight = 50;
    PassExtent outputOther = outputSame;
    outputOther.outputHeight = 49;
    PassExtent shifted = MakeWorkScaleExtent(1280, 720, 4);
    // 1 + 319 = 320 keeps the viewport bound satisfied, so the whole-buffer rule for work scales
    // is the one that must answer.
    shifted.viewportX = 1;
    shifted.viewportWidth -= 1;  // still inside the buffers
    PassExtent badPhase = MakeWorkScaleExtent(1280, 720, 2);
    badPhase.workPhase = 2;
    PassExtent smallOutput = MakeWorkScaleExtent(1280, 720, 4);
    // Phase 1 samples column 1 first, so the output needs at least two columns.
    smallOutput.outputWidth = 1;  // not beyond the phase
    PassExtent bigOutput = MakeWorkScaleExtent(1280, 720, 4);
    bigOutput.outputHeight = 16385;
    PassExtent notSub = MakeWorkScaleExtent(1280, 720, 4);
    // An output of 1290 would need (1290 - 1 + 3) / 4 = 323 columns, but the buffer keeps 320.
    notSub.outputWidth = 1290;
    PassExtent noScale = Plain(100, 50);
    // Set by hand because MakeWorkScaleExtent turns a scale of 0 into 1.
    noScale.workScale = 0;
    const Case cases[] = {
        {"largest", Plain(16384, 16384), ""},
        {"too wide", Plain(16385, 16384), "buffers larger than 16384 per axis"},
        {"too tall", Plain(16384, 16385), "buffers larger than 16384 per axis"},
        {"empty", Plain(0, 10), "empty buffers"},
        {"sub-viewport", viewport, ""},
        {"outside", outside, "viewport outside the buffers"},
        {"wrapping", wrapping, "viewport outside the buffers"},
        {"empty viewport", emptyViewport, "empty viewport"},
        {"phase without scale", phased, "a pass without a work scale writes its outputs at the buffer extent"},
        {"output equal to buffers", outputSame, ""},
        {"other output", outputOther, "a pass without a work scale writes its outputs at the buffer extent"},
        {"work viewport at (1, 0)", shifted, "a work-scale pass runs on its whole buffer"},
        {"phase outside block", badPhase, "work phase outside the block"},
        {"output within phase", smallOutput, "work-scale output extent out of range"},
        {"output too tall", bigOutput, "work-scale output extent out of range"},
        {"not subsampled", notSub, "work extent does not subsample the output"},
        {"scale 0", noScale, "work scale must be 1, 2 or 4"},
    };
    for (const Case& c : cases) EXPECT_STREQ(ValidatePassExtent(c.extent), c.message) << c.what;
}

// Ray of pixel centre (x, y) through a camera of a w x h viewport.
void Ray(const DepthCamera& c, double x, double y, double w, double h, double out[2]) {
    const double u = (x + 0.5) / w, v = (y + 0.5) / h;
    out[0] = c.uvToRay[0] * u + c.uvToRay[1] * v + c.uvToRay[2];
    out[1] = c.uvToRay[3] * u + c.uvToRay[4] * v + c.uvToRay[5];
}

TEST(DiffuseGiPassExtent, WorkCameraRaysAreTheOutputPixelRays) {
    DepthCamera camera;
    camera.encoding = DepthEncoding::ReversedPerspective;
    camera.near = 0.1;
    camera.far = 50.0;
    // The small cross terms 0.05 and -0.02 are there to be carried through as well; with zeros, a
    // mix-up of u and v factors could go unnoticed.
    camera.uvToRay = {1.6, 0.05, -0.8, -0.02, -0.9, 0.45};
    for (std::uint32_t s : {2u, 4u}) {
        for (auto [w, h] : {std::pair{1280u, 720u}, std::pair{1281u, 721u}, std::pair{7u, 5u}}) {
            const PassExtent e = MakeWorkScaleExtent(w, h, s);
            // An empty buffer must stop the test here, since bufferWidth - 1 below is unsigned and
            // would wrap to a huge index.
            ASSERT_STREQ(ValidatePassExtent(e), "");
            const DepthCamera work = WorkScaleCamera(camera, e);
            EXPECT_EQ(work.encoding, camera.encoding);
            EXPECT_EQ(work.near, camera.near);
            EXPECT_EQ(work.far, camera.far);
            for (std::uint32_t j : {0u, e.bufferHeight / 2, e.bufferHeight - 1})
                for (std::uint32_t i : {0u, e.bufferWidth / 3, e.bufferWidth - 1}) {
                    double a[2], b[2];
                    Ray(work, i, j, e.bufferWidth, e.bufferHeight, a);
                    // Work pixel i stands for output pixel phase + i * s. For 1280 at scale 4,
                    // work pixel 0 has its centre at 0.5 / 320 = 2 / 1280, but output pixel 1 has
                    // it at 1.5 / 1280, so the work camera must also shift u by -0.5 / 1280.
                    Ray(camera, e.workPhase + double(i) * s, e.workPhase + double(j) * s, w, h, b);
                    EXPECT_NEAR(a[0], b[0], 1e-12) << s << " " << i << "," << j;
                    EXPECT_NEAR(a[1], b[1], 1e-12) << s << " " << i << "," << j;
                }
            const auto m = WorkMotionScale(e);
            // The factor is 1 only when the scale divides the size evenly: 1281 at scale 4 gives
            // 1281 / 1280, and 7 gives 7 / 8 because its two columns span eight pixels.
            EXPECT_DOUBLE_EQ(m.first, double(w) / (double(s) * e.bufferWidth));
            EXPECT_DOUBLE_EQ(m.second, double(h) / (double(s) * e.bufferHeight));
        }
    }
    const PassExtent plain = MakeWorkScaleExtent(64, 64, 1);
    EXPECT_EQ(WorkScaleCamera(camera, plain).uvToRay, camera.uvToRay);
    EXPECT_EQ(WorkMotionScale(plain), (std::pair{1.0, 1.0}));
    // This buffer is 0 x 0, so the ratio would divide by zero; the neutral factor is expected
    // instead.
    const PassExtent empty = MakeWorkScaleExtent(1, 1, 4);
    EXPECT_EQ(WorkMotionScale(empty), (std::pair{1.0, 1.0}));
}

}  // namespace
