/*
 * Feeds TemporalAccumulator short sequences of synthetic frames and checks the blended pixels, the
 * stored history, the reset flags and the parameters meant for the shader. Each Process call is
 * judged against the last frame that completed, so the order of calls within a test matters and
 * tests do not share an accumulator. Expected values come from blending by hand, from a
 * TemporalHistoryState run in step with the accumulator, or from a reference run with another
 * thread count. Further tests cover frames that are refused, workers that fail to start and the
 * conversion from gathered pixels to a frame.
 */
#include "fast/tavro/gi/reference/temporal_accumulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_temporal_history.h"
#include "fast/tavro/gi/reference/parallel_rows.h"
#include "fast/tavro/gi/reference/pixel_gather.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;

constexpr std::array<double, 6> kTemporalMap = {1.2, 0.0, -0.6, 0.0, -0.9, 0.45};

// A plane facing the camera at depth 4 over the whole extent, J = (0.5, 0.25, 0.125), A = 0.75.
TemporalFrame TemporalPlane(std::uint32_t w, std::uint32_t h) {
    TemporalFrame f;
    f.width = w;
    f.height = h;
    f.uvToRay = kTemporalMap;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    f.depth.assign(n, 4.0);
    f.normals.assign(3 * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) f.normals[3 * i + 2] = 1.0;
    // Four values per pixel, J and then A. All four constants are exact in binary floating point,
    // which lets the tests compare with EXPECT_EQ in single precision as well.
    f.raw.assign(4 * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        f.raw[4 * i] = 0.5;
        f.raw[4 * i + 1] = 0.25;
        f.raw[4 * i + 2] = 0.125;
        f.raw[4 * i + 3] = 0.75;
    }
    // Two components per pixel, all zero: each pixel reprojects onto itself unless a test changes
    // this.
    f.motion.assign(2 * n, 0.0);
    return f;
}

// With reconstruction off the current sample is the pixel's own raw value, not a mean over a
// window, so blends can be worked out by hand.
TemporalSettings Plain() {
    TemporalSettings s;
    s.reconstruct = 0;
    return s;
}

// Compares the raw bytes of the two records, so there is no tolerance and 0.0 differs from -0.0.
bool SameParams(const TemporalShaderParams& a, const TemporalShaderParams& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Bitwise because results hold NaN for pixels that were not reprojected, and NaN never equals
// itself under ==. The test for empty keeps memcmp away from the null pointer that an empty vector
// may return.
bool SameHistoryBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The values of a result that the thread count must not change.
std::vector<double> Flatten(const TemporalResult& r) {
    std::vector<double> v = {static_cast<double>(r.reasons),  static_cast<double>(r.receivers),
                             static_cast<double>(r.accepted), static_cast<double>(r.rejected),
                             static_cast<double>(r.moving),   static_cast<double>(r.changeDriven),
                             static_cast<double>(r.currentInvalid)};
    for (const TemporalPixel& p : r.pixels) {
        // The last entry packs four flags into one number: a pixel that is written and has
        // accepted history, but is neither moving nor change-driven, gives 1 + 2 = 3.
        v.insert(v.end(), {p.illumination[0], p.illumination[1], p.illumination[2], p.accessibility, p.varianceJ,
                           p.varianceA, p.alpha, p.alphaA, p.historyLength, p.historyLengthA, p.changeScoreJ,
                           p.changeScoreA, p.confidence, p.reprojected[0], p.reprojected[1],
                           static_cast<double>(p.tapMask), static_cast<double>(p.baseTap[0]),
                           static_cast<double>(p.written + 2 * p.historyAccepted + 4 * p.moving + 8 * p.changeDriven)});
    }
    return v;
}

TEST(TemporalAccumulator, FirstFrameTakesTheCurrentSampleAndTheSecondContinues) {
    for (Precision precision : {Precision::F64, Precision::F32}) {
        TemporalAccumulator acc(precision);
        EXPECT_FALSE(acc.HasHistory());
        EXPECT_TRUE(acc.History().empty());
        TemporalFrame f = TemporalPlane(6, 5);
        // Pixel 7 is column 1, row 1 of the 6 x 5 extent, which leaves 29 receivers.
        f.depth[7] = 0.0;  // one pixel without a surface
        const TemporalResult first = acc.Process(f, Plain());
        // A flag value of 1 is what a new accumulator reports on its first accepted frame; later
        // tests use it in the same sense.
        EXPECT_EQ(first.reasons, 1u);
        ASSERT_EQ(first.pixels.size(), 30u);
        EXPECT_EQ(first.receivers, 29u);
        // Receivers without usable history count as rejected, so on a first frame this equals the
        // number of receivers.
        EXPECT_EQ(first.rejected, 29u);
        EXPECT_EQ(first.accepted, 0u);
        for (std::size_t i = 0; i < 30; ++i) {
            const TemporalPixel& p = first.pixels[i];
            // NaN marks a pixel for which no reprojection took place. It applies to receivers and
            // empty pixels alike on a frame that starts from nothing.
            EXPECT_TRUE(std::isnan(p.reprojected[0])) << i;
            if (i == 7) {
                EXPECT_FALSE(p.receiver);
                EXPECT_EQ(p.accessibility, 1.0);
                continue;
            }
            EXPECT_TRUE(p.receiver && p.written && p.currentValid) << i;
            EXPECT_FALSE(p.historyAccepted);
            // Alpha 1 gives the whole weight to the current sample, and the history length starts
            // at 1, not 0.
            EXPECT_EQ(p.alpha, 1.0);
            EXPECT_EQ(p.alphaA, 1.0);
            EXPECT_EQ(p.historyLength, 1.0);
            EXPECT_EQ(p.historyLengthA, 1.0);
            EXPECT_EQ(p.illumination[0], 0.5);
            EXPECT_EQ(p.illumination[2], 0.125);
            EXPECT_EQ(p.accessibility, 0.75);
            EXPECT_EQ(p.confidence, 1.0);
        }
        const std::vector<double> history = acc.History();
        // The history is flat, with 16 doubles per pixel, so value k of pixel i is at 16 * i + k.
        ASSERT_EQ(history.size(), 16u * 30u);
        // The neutral record of the empty pixel, and a written one.
        const double neutral[16] = {0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0};
        for (int k = 0; k < 16; ++k) EXPECT_EQ(history[16 * 7 + k], neutral[k]) << k;
        const double written[16] = {0.5, 0.25, 0.125, 0.0, 0.75, 0.5625, 1, 1, 1, 1, 1, 0, 0, 0, 1, 4};
        const double luma = 0.2126 * 0.5 + 0.7152 * 0.25 + 0.0722 * 0.125;
        // Slot 3 holds the squared luma, here 0.294125 squared = 0.0865, and slot 5 the squared
        // accessibility, 0.75 squared = 0.5625. Slot 15 is the depth. The tolerance allows for
        // single-precision storage.
        for (int k = 0; k < 16; ++k) {
            const double want = k == 3 ? luma * luma : written[k];
            EXPECT_NEAR(history[k], want, 1e-6) << k;
        }

        const TemporalResult second = acc.Process(f, Plain());
        EXPECT_EQ(second.reasons, 0u);
        EXPECT_EQ(second.accepted, 29u);
        // Without motion the pixel lands on its own centre, at x = 0.5, so the first tap carries
        // the full weight and only bit 0 is set.
        EXPECT_EQ(second.pixels[0].tapMask, 1u);
        EXPECT_FALSE(second.pixels[0].moving);
        EXPECT_NEAR(second.pixels[0].reprojected[0], 0.5, 1e-6);
        // One accepted frame adds one to the length. The colour stays 0.5 because history and
        // current sample agree.
        EXPECT_NEAR(second.pixels[0].historyLength, 2.0, 1e-6);
        EXPECT_NEAR(second.pixels[0].illumination[0], 0.5, 1e-6);
    }
}

TEST(TemporalAccumulator, DisabledAccumulationOutputsTheCurrentSample) {
    TemporalAccumulator acc(Precision::F64);
    TemporalSettings s;
    s.enabled = 0;
    TemporalFrame f = TemporalPlane(5, 4);
    for (int frame = 0; frame < 3; ++frame) {
        // Pixel 0 changes every frame, so anything still blended in from history would separate
        // its output from the current sample.
        f.raw[0] = 0.1 * (frame + 1);
        const TemporalResult r = acc.Process(f, s);
        // Tested as a bit because other reasons, such as the missing history of the first frame,
        // can be set along with it.
        EXPECT_NE(r.reasons & TemporalDisabled, 0u);
        EXPECT_EQ(r.accepted, 0u);
        for (const TemporalPixel& p : r.pixels) {
            // Compared with currentIllumination instead of raw, because reconstruction is left at
            // its default here.
            EXPECT_EQ(p.illumination, p.currentIllumination);
            EXPECT_EQ(p.accessibility, p.currentAccessibility);
        }
    }
}

TEST(TemporalAccumulator, ExposureChangesRescaleOrReset) {
    const double luma = 0.2126 * 0.5 + 0.7152 * 0.25 + 0.0722 * 0.125;
    {
        TemporalAccumulator acc(Precision::F64);
        TemporalFrame f = TemporalPlane(4, 4);
        acc.Process(f, Plain());
        f.preExposure = 2.0;
        const TemporalResult r = acc.Process(f, Plain());
        EXPECT_EQ(r.reasons, 0u);
        // The ratio handed to the shader is new over old pre-exposure, 2.0 / 1.0.
        EXPECT_EQ(acc.LastShaderParams().accumulate.z, 2.0f);
        const TemporalPixel& p = r.pixels[5];
        ASSERT_TRUE(p.historyAccepted);
        // History J doubled, m2 quadrupled, before the blend with the unchanged current sample.
        EXPECT_NEAR(p.illumination[0], 0.5 * (2.0 - p.alpha), 1e-12);
        // Slot 3 scales with the square of the ratio. The blend is (1 - alpha) * 4 * luma^2 +
        // alpha * luma^2, which is luma^2 * (4 - 3 * alpha). For J it is (1 - alpha) * 1.0 + alpha
        // * 0.5, which is 0.5 * (2 - alpha).
        EXPECT_NEAR(acc.History()[16 * 5 + 3], luma * luma * (4.0 - 3.0 * p.alpha), 1e-12);
    }
    {
        TemporalAccumulator acc(Precision::F64);
        TemporalSettings s = Plain();
        // Under policy 1 the same change of exposure drops the history, and the ratio in the
        // parameters goes back to 1.
        s.exposurePolicy = 1;
        TemporalFrame f = TemporalPlane(4, 4);
        acc.Process(f, s);
        f.preExposure = 2.0;
        EXPECT_EQ(acc.Process(f, s).reasons, static_cast<std::uint32_t>(ExposureChanged));
        EXPECT_EQ(acc.LastShaderParams().accumulate.z, 1.0f);
    }
    {
        // A ratio that overflows is not usable whatever the policy.
        TemporalAccumulator acc(Precision::F64);
        TemporalFrame f = TemporalPlane(4, 4);
        f.preExposure = 1e-300;
        acc.Process(f, Plain());
        // The ratio 1e300 / 1e-300 would be 1e600, past the range of a double.
        f.preExposure = 1e300;
        EXPECT_EQ(acc.Process(f, Plain()).reasons, static_cast<std::uint32_t>(ExposureChanged));
    }
}

TEST(TemporalAccumulator, InvalidateResetsTheNextFrameOnly) {
    TemporalAccumulator acc(Precision::F32);
    const TemporalFrame f = TemporalPlane(4, 3);
    acc.Process(f, Plain());
    // Only sets a mark: the stored history stays, so HasHistory remains true, and the next
    // accepted frame consumes the mark by resetting once.
    acc.Invalidate();
    EXPECT_TRUE(acc.HasHistory());
    EXPECT_EQ(acc.Process(f, Plain()).reasons, static_cast<std::uint32_t>(HistoryInvalidated));
    EXPECT_EQ(acc.Process(f, Plain()).reasons, 0u);
    // Four causes at once have to be reported together, not just the first one found.
    TemporalFrame other = f;
    other.viewId = 3;
    other.transportKey = 9;
    other.reset = 1;
    other.invalidateHistory = 1;
    EXPECT_EQ(acc.Process(other, Plain()).reasons,
              static_cast<std::uint32_t>(ViewChanged | TransportChanged | ResetRequested | HistoryInvalidated));
    // The new frame has the default view and transport key again, so both differ from the stored 3
    // and 9. The reset and invalidate requests belonged to the previous frame alone and are not
    // reported again.
    EXPECT_EQ(acc.Process(TemporalPlane(5, 3), Plain()).reasons, static_cast<std::uint32_t>(ExtentChanged | ViewChanged |
                                                                                      TransportChanged));
}

TEST(TemporalAccumulator, RejectedFramesChangeNothing) {
    struct Case {
        const char* name;
        void (*spoil)(TemporalFrame&, TemporalSettings&);
    };
    // Each entry breaks one rule: an array that does not fit the extent, a mode without the
    // positions it needs, a motion unit left undeclared or a number out of range. The largest tile
    // exponent used elsewhere in these tests is 3.
    const Case cases[] = {
        {"width 0", [](TemporalFrame& f, TemporalSettings&) { f.width = 0; }},
        {"short raw", [](TemporalFrame& f, TemporalSettings&) { f.raw.pop_back(); }},
        {"short motion", [](TemporalFrame& f, TemporalSettings&) { f.motion.pop_back(); }},
        {"positions missing", [](TemporalFrame& f, TemporalSettings&) { f.previousFromTransform = 0; }},
        {"mode 2 without positions", [](TemporalFrame& f, TemporalSettings&) { f.previousFromTransform = 2; }},
        {"ids of another extent", [](TemporalFrame& f, TemporalSettings&) { f.surfaceIds.assign(3, 1); }},
        {"undeclared motion", [](TemporalFrame& f, TemporalSettings&) { f.motionUnits = 0; }},
        {"NaN exposure", [](TemporalFrame& f, TemporalSettings&) { f.preExposure = std::nan(""); }},
        {"alpha min 0", [](TemporalFrame&, TemporalSettings& s) { s.alphaMin = 0.0; }},
        {"tile 16", [](TemporalFrame&, TemporalSettings& s) { s.tileLog2 = 4; }},
    };
    for (Precision precision : {Precision::F64, Precision::F32}) {
        TemporalAccumulator acc(precision);
        TemporalFrame good = TemporalPlane(4, 4);
        // A jitter that the spoiled frames do not have, so the parameter record would change if
        // one of them were taken in.
        good.jitter = {0.25, -0.25};
        acc.Process(good, Plain());
        const std::vector<double> history = acc.History();
        const TemporalShaderParams params = acc.LastShaderParams();
        for (const Case& c : cases) {
            TemporalFrame f = TemporalPlane(4, 4);
            // The different view sets a trap: had a refused frame been stored, the good frame at
            // the end would report ViewChanged instead of 0.
            f.viewId = 5;
            TemporalSettings s = Plain();
            c.spoil(f, s);
            const TemporalResult r = acc.Process(f, s);
            // A refused frame also reports 0 reasons, the same as an undisturbed accepted one. The
            // empty pixel list is what tells them apart.
            EXPECT_EQ(r.reasons, 0u) << c.name;
            EXPECT_TRUE(r.pixels.empty()) << c.name;
            EXPECT_EQ(r.receivers, 0u) << c.name;
            EXPECT_TRUE(acc.HasHistory()) << c.name;
            EXPECT_TRUE(SameHistoryBits(acc.History(), history)) << c.name;
            EXPECT_TRUE(SameParams(acc.LastShaderParams(), params)) << c.name;
        }
        EXPECT_EQ(acc.Process(good, Plain()).reasons, 0u);
    }
    // The same rule for an accumulator that has never run: a refused first frame leaves no history
    // and default parameters.
    TemporalAccumulator fresh(Precision::F64);
    TemporalFrame f = TemporalPlane(3, 3);
    f.previousFromTransform = 2;
    fresh.Process(f, Plain());
    EXPECT_FALSE(fresh.HasHistory());
    EXPECT_TRUE(SameParams(fresh.LastShaderParams(), TemporalShaderParams{}));
    // Mode 2 needs three coordinates for each of the nine pixels, 27 values. The frame is then
    // accepted and still counts as the first one.
    f.previousPositions.assign(27, 0.0);
    EXPECT_EQ(fresh.Process(f, Plain()).reasons, 1u);
}

TEST(TemporalAccumulator, ShaderParametersMatchTheHistoryPlan) {
    TemporalAccumulator acc(Precision::F32);
    // A second state object is driven beside the accumulator. Prepare comes before Process and
    // Commit after it, because the plan compares the new frame with the last one committed;
    // committing first would hide every change.
    TemporalHistoryState state;
    TemporalSettings s;
    s.shadingNormals = 1;
    TemporalFrame f = TemporalPlane(6, 4);
    f.jitterInMotion = kJitterInMotion;
    f.motionDirection = 2;
    f.motionUnits = 2;
    f.surfaceIds.assign(24, 7);
    for (int frame = 0; frame < 5; ++frame) {
        f.jitter = {0.1 * frame, -0.05 * frame};
        // Gives 1.0 for frames 0 to 2 and 1.5 for frames 3 and 4, so the exposure changes once, at
        // frame 3, and the ratio has to return to 1 afterwards.
        f.preExposure = frame == 3 ? 1.5 : 1.0 + 0.5 * (frame > 3);
        f.currentToPrevious.translation = {0.01 * frame, 0.0, -0.02};
        // The comma keeps both calls under the one if. Invalidating only one of the two would make
        // their reset flags differ at this frame.
        if (frame == 2) acc.Invalidate(), state.Invalidate();
        const TemporalFrameState fs = TemporalStateOf(f);
        const TemporalHistoryState::Plan plan = state.Prepare(fs, s);
        const TemporalResult r = acc.Process(f, s);
        // Flags and the full parameter record are compared every frame, so the test also notices a
        // state that drifts apart only after several commits.
        EXPECT_EQ(r.reasons, plan.resetFlags) << frame;
        EXPECT_TRUE(SameParams(acc.LastShaderParams(), MakeTemporalShaderParams(fs, s, plan))) << frame;
        state.Commit(fs);
    }
}

TEST(TemporalAccumulator, TileWindows) {
    // An impulse at horizontal offsets 4 and 5 and diagonal offset (4, 4) from the centre (5, 5).
    TemporalFrame f = TemporalPlane(11, 11);
    // Clears red everywhere, so that the impulses are all there is in that channel; green and blue
    // keep the plane's values.
    for (std::size_t i = 0; i < 121; ++i) f.raw[4 * i] = 0.0;
    f.raw[4 * (5 * 11 + 9)] = 64.0;
    f.raw[4 * (9 * 11 + 9)] = 64.0;
    // At offset 5 this one lies just outside the 9 x 9 window, and its large value would stand out
    // if the window were a column too wide.
    f.raw[4 * (5 * 11 + 10)] = 1000.0;
    const std::size_t centre = 5 * 11 + 5;
    {
        TemporalSettings s;
        s.tileLog2 = 3;  // 9 x 9, half weights on the border rows and columns
        TemporalAccumulator acc(Precision::F64);
        // Seven full columns and two halves make 8, so the weights sum to 8 * 8 = 64. The impulse
        // on the edge counts 0.5 and the one in the corner 0.25: (32 + 16) / 64 = 0.75.
        EXPECT_NEAR(acc.Process(f, s).pixels[centre].currentIllumination[0], (0.5 * 64.0 + 0.25 * 64.0) / 64.0, 1e-12);
    }
    {
        TemporalSettings s;
        s.tileLog2 = 2;  // 5 x 5
        TemporalAccumulator acc(Precision::F64);
        const TemporalResult r = acc.Process(f, s);
        // Both impulses of 64 are at offset 4 and the window ends at 2. Its weights sum to 4 * 4 =
        // 16, the divisor in the case below.
        EXPECT_EQ(r.pixels[centre].currentIllumination[0], 0.0);
        // Pixel (7, 5) sees the impulse at (9, 5) on its border column: 0.5 * 64 / 16.
        EXPECT_NEAR(r.pixels[5 * 11 + 7].currentIllumination[0], 2.0, 1e-12);
    }
    {
        TemporalSettings s;
        s.tileLog2 = 0;  // 3 x 3 of weight 1 and no reconstruction even when asked for
        s.reconstruct = 1;
        TemporalAccumulator acc(Precision::F64);
        const TemporalResult r = acc.Process(f, s);
        // Pixel (9, 5) keeps its own 64 although the impulse of 1000 is right beside it, so no
        // averaging took place.
        EXPECT_EQ(r.pixels[5 * 11 + 9].currentIllumination[0], 64.0);
        // The spatial variance of the window's luma: one of nine values is 0.2126 * 64.
        const double l = 0.2126 * 64.0, lg = 0.7152 * 0.25 + 0.0722 * 0.125;
        // One of nine lumas is l + lg and eight are lg, so the constant lg cancels in the
        // variance. What remains is l^2 * 8 / 81, about 18.28 for l = 13.6064.
        const double m2 = ((l + lg) * (l + lg) + 8 * lg * lg) / 9.0;
        const double mean = (l + 9 * lg) / 9.0;
        EXPECT_NEAR(r.pixels[5 * 11 + 8].varianceJ, m2 - mean * mean, 1e-9);
    }
}

TEST(TemporalAccumulator, NaNMotionAndResetFramesReprojectNothing) {
    TemporalAccumulator acc(Precision::F64);
    TemporalFrame f = TemporalPlane(5, 4);
    acc.Process(f, Plain());
    // The x motion of pixel 6. One NaN component is enough to discard its history, while the pixel
    // beside it is reprojected as usual.
    f.motion[2 * 6] = std::nan("");
    const TemporalResult r = acc.Process(f, Plain());
    EXPECT_TRUE(std::isnan(r.pixels[6].reprojected[0]));
    EXPECT_EQ(r.pixels[6].tapMask, 0u);
    EXPECT_FALSE(r.pixels[6].historyAccepted);
    // Only the pixel with the bad motion is lost; the other 19 still have history.
    EXPECT_EQ(r.rejected, 1u);
    EXPECT_FALSE(std::isnan(r.pixels[5].reprojected[0]));
    // On a reset frame even pixels with valid motion report NaN, because there is nothing to look
    // up.
    f.reset = 1;
    for (const TemporalPixel& p : acc.Process(f, Plain()).pixels) EXPECT_TRUE(std::isnan(p.reprojected[1]));
}

TEST(TemporalAccumulator, PartialReprojectionRenormalisesTheInsideTaps) {
    TemporalSettings s = Plain();
    s.movingFlow = 4.0;
    TemporalAccumulator acc(Precision::F64);
    TemporalFrame f = TemporalPlane(5, 4);
    f.motionUnits = 2;
    // The whole of column 0 is set, so the value that is fetched does not depend on the row.
    for (std::uint32_t y = 0; y < 4; ++y) f.raw[4 * (y * 5)] = 0.3;
    acc.Process(f, s);
    // Half a pixel to the left of column 0: the taps of column -1 fall outside.
    f.motion[2 * 5] = -0.5;
    for (std::uint32_t y = 0; y < 4; ++y) f.raw[4 * (y * 5)] = 0.9;
    // Pixel 5 is column 0, row 1. Its x goes from 0.5 to 0.0, which puts the base tap in column -1
    // with half the weight in each column.
    const TemporalPixel p = acc.Process(f, s).pixels[5];
    // Bit 1 is the right-hand tap of the base row, the only one that is inside the image and has
    // weight.
    EXPECT_EQ(p.tapMask, 2u);
    EXPECT_EQ(p.baseTap[0], -1);
    EXPECT_EQ(p.baseTap[1], 1);
    ASSERT_TRUE(p.historyAccepted);
    // The single inside tap has weight 0.5 and is divided by that weight, so history reads 0.3.
    // Without the division it would read 0.15.
    EXPECT_NEAR(p.illumination[0], 0.3 + p.alpha * (0.9 - 0.3), 1e-12);
}

TEST(TemporalAccumulator, ResultsDoNotDependOnTheThreadCount) {
    for (Precision precision : {Precision::F64, Precision::F32}) {
        std::vector<std::vector<double>> reference;
        // The counts run from zero to well past the nine rows. The first one in the list supplies
        // the reference for the others.
        for (std::uint32_t threads : {0u, 1u, 4u, 16u, 40u}) {
            TemporalSettings s;
            s.threads = threads;
            s.shadingNormals = 1;
            TemporalAccumulator acc(precision);
            std::vector<std::vector<double>> runs;
            for (int frame = 0; frame < 4; ++frame) {
                // The frames are rebuilt identically for every thread count. Patterned colour,
                // depth and motion make neighbouring pixels differ, and four frames let an early
                // difference grow through the history.
                TemporalFrame f = TemporalPlane(13, 9);
                f.shadingNormals.assign(3 * 117, 0.0);
                for (std::size_t i = 0; i < 117; ++i) {
                    f.raw[4 * i] = 0.5 + 0.1 * std::sin(0.7 * i + frame);
                    f.raw[4 * i + 3] = 0.6 + 0.2 * std::cos(0.3 * i - frame);
                    f.depth[i] = 4.0 + 0.05 * (i % 13);
                    f.motion[2 * i] = 0.01 * ((i * 7) % 5) - 0.02;
                    f.motion[2 * i + 1] = -0.015 * ((i * 3) % 4);
                    f.shadingNormals[3 * i] = 0.1;
                    f.shadingNormals[3 * i + 2] = 1.0;
                }
                // Results and histories alternate, so in a failure message part 5 is the history
                // after frame 2.
                runs.push_back(Flatten(acc.Process(f, s)));
                runs.push_back(acc.History());
            }
            if (reference.empty()) {
                reference = runs;
                continue;
            }
            ASSERT_EQ(runs.size(), reference.size());
            for (std::size_t k = 0; k < runs.size(); ++k) {
                EXPECT_TRUE(SameHistoryBits(runs[k], reference[k])) << "threads " << threads << " part " << k;
            }
        }
    }
}

TEST(TemporalAccumulator, AFrameFromAGatherMarksInvalidPixelsAsNonReceivers) {
    GatherInput input;
    input.viewportWidth = 2;
    input.viewportHeight = 1;
    input.camera.uvToRay = kTemporalMap;
    PreparedGeometry geometry;
    geometry.extent = {2, 1};
    geometry.depth = {3.0, 5.0};
    geometry.normals = {Vec3{0, 0, 1}, Vec3{0, 1, 0}};
    geometry.shadingNormals = {Vec3{0, 0.1, 1}, Vec3{}};
    std::vector<PixelGather> gathers(2);
    // Only the first gather is marked valid; the second keeps its default and stands for a pixel
    // without a usable result.
    gathers[0].valid = 1;
    gathers[0].irradiance = {0.1, 0.2, 0.3};
    gathers[0].accessibility = 1.25;
    gathers[1].irradiance = {0.4, 0.5, 0.6};
    gathers[1].accessibility = 0.5;
    const TemporalFrame f = MakeTemporalFrame(input, geometry, gathers);
    EXPECT_EQ(f.uvToRay, kTemporalMap);
    // A valid accessibility above 1 passes through unclamped. The invalid pixel keeps its
    // irradiance but gets accessibility 1, and its depth of 0 below is what excludes it.
    EXPECT_EQ(f.raw, (std::vector<double>{0.1, 0.2, 0.3, 1.25, 0.4, 0.5, 0.6, 1.0}));
    EXPECT_EQ(f.depth, (std::vector<double>{3.0, 0.0}));
    EXPECT_EQ(f.normals, (std::vector<double>{0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(f.shadingNormals, (std::vector<double>{0, 0.1, 1, 0, 0, 0}));
    EXPECT_EQ(f.motion.size(), 4u);
    // An empty message means that the frame is accepted, so the converted frame can go straight to
    // Process.
    EXPECT_STREQ(ValidateTemporalFrame(f), "");
}

TEST(TemporalAccumulator, AWorkerThatCannotStartLeavesTheHistory) {
    TemporalAccumulator acc(Precision::F64);
    TemporalSettings s = Plain();
    // With 12 rows and 8 threads enough workers are started for the forced failure to happen.
    s.threads = 8;
    TemporalFrame f = TemporalPlane(6, 12);
    acc.Process(f, s);
    const std::vector<double> history = acc.History();
    // Changing the view makes the failed frame recognisable: had it been stored, the retry would
    // no longer see a change.
    f.viewId = 4;
    SetWorkerStartFailureForTesting(3);
    try {
        acc.Process(f, s);
        ADD_FAILURE() << "no exception";
    } catch (const std::system_error& e) {
        EXPECT_STREQ(e.what(), "thread constructor failed");
    }
    // Has to be cleared before the retry below, which uses the same thread count.
    SetWorkerStartFailureForTesting(-1);
    // Process throws without having touched the stored history, so a caller can submit the frame
    // again.
    EXPECT_TRUE(SameHistoryBits(acc.History(), history));
    // The parameter record already describes the failed frame; the stored state does not.
    EXPECT_EQ(acc.LastShaderParams().extent.z & 1u, 1u);
    // The retry is still compared with the first frame's view, so it reports the change that the
    // failed call could not complete.
    EXPECT_EQ(acc.Process(f, s).reasons, static_cast<std::uint32_t>(ViewChanged));

    // History and frame state move together: with the same view as the retry, the new owner
    // continues without any reset. The old object is not used again.
    TemporalAccumulator moved(std::move(acc));
    EXPECT_TRUE(moved.HasHistory());
    EXPECT_EQ(moved.Process(f, s).reasons, 0u);
}

}  // namespace
