#include "tavro_native/guest/gameplay/camera_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace tavro::gameplay {
namespace {

TimeContext CameraStep(bool crossed, double before = 0.0, double after = 0.0) {
    TimeContext ctx;
    ctx.updateRate = 1.0f;
    ctx.nativeFrameCrossed = crossed;
    ctx.nativeFrameBefore = before;
    ctx.nativeFrameAfter = after;
    return ctx;
}

struct Key {
    std::int32_t frame;
    float value;
    float inSlope = 0.0f;
    float outSlope = 0.0f;
};

std::vector<std::uint8_t> PackKeys(const std::vector<Key>& keys, bool hermite) {
    std::vector<std::uint8_t> bytes;
    for (const Key& k : keys) {
        const std::size_t at = bytes.size();
        bytes.resize(at + (hermite ? 16 : 8));
        std::memcpy(&bytes[at], &k.frame, 4);
        std::memcpy(&bytes[at + 4], &k.value, 4);
        if (hermite) {
            std::memcpy(&bytes[at + 8], &k.inSlope, 4);
            std::memcpy(&bytes[at + 12], &k.outSlope, 4);
        }
    }
    return bytes;
}

CameraCurveView View(std::uint8_t kind, const std::vector<std::uint8_t>& bytes, std::int32_t count,
                     std::int32_t loopFrames = 0) {
    return {kind, count, loopFrames, bytes.data(), bytes.size()};
}

TEST(CameraRules, TimersHoldBetweenTitleFrames) {
    EXPECT_EQ(AdvanceCameraSpecial5Timer(-1, CameraStep(false)).kind, 3);
    const CameraSpecial5TimerAdvance zero = AdvanceCameraSpecial5Timer(0, CameraStep(true));
    EXPECT_EQ(zero.timer, 0);
    EXPECT_EQ(zero.kind, 2);
    EXPECT_EQ(AdvanceCameraSpecial5Timer(4, CameraStep(false)).kind, 0);
    EXPECT_EQ(AdvanceCameraSpecial5Timer(4, CameraStep(true)).timer, 3);

    EXPECT_EQ(AdvanceCameraModeFrameCountdown(0, CameraStep(true)).timer, 65535);
    EXPECT_EQ(AdvanceCameraModeFrameCountdown(9, CameraStep(false)).timer, 9);
    EXPECT_EQ(AdvanceCameraFloorMissCounter(7, CameraStep(true)).counter, 8u);
    EXPECT_EQ(AdvanceCameraInterfaceDelay(0, CameraStep(true)).advanced, false);
    EXPECT_EQ(AdvanceCameraInterfaceDelay(3, CameraStep(true)).counter, 2u);
    EXPECT_EQ(AdvanceCameraWaterDistortionTimer(0, CameraStep(true)).timer, 0);
    EXPECT_EQ(AdvanceCameraWaterDistortionTimer(2, CameraStep(true)).timer, 1);

    EXPECT_FLOAT_EQ(SampleCameraWaterDistortionTimer(5, CameraStep(false, 12.0, 12.5)), 4.5f);
    EXPECT_EQ(SampleCameraWaterDistortionTimer(0, CameraStep(false, 12.0, 12.5)), 0.0f);
    EXPECT_EQ(SampleCameraWaterDistortionTimer(5, CameraStep(false, 0.0, std::numeric_limits<double>::infinity())), 5.0f);
}

TEST(CameraRules, LinearAndStepCurves) {
    const std::vector<std::uint8_t> linear = PackKeys({{0, 0.0f}, {10, 10.0f}}, false);
    float out = -1.0f;
    struct Case {
        float frame;
        float expected;
    };
    for (const Case c : {Case{2.5f, 2.5f}, Case{-1.0f, 0.0f}, Case{12.0f, 10.0f}}) {
        EXPECT_EQ(SampleCameraCurve(View(1, linear, 2), c.frame, false, &out), kCameraCurveOk);
        EXPECT_FLOAT_EQ(out, c.expected) << c.frame;
    }
    const std::vector<std::uint8_t> same = PackKeys({{3, 1.0f}, {3, 2.0f}}, false);
    EXPECT_EQ(SampleCameraCurve(View(1, same, 2), 3.5f, false, &out), kCameraCurveOk);
    EXPECT_EQ(out, 2.0f);

    const std::vector<std::uint8_t> step = PackKeys({{0, 1.0f}, {5, 2.0f}, {9, 3.0f}}, false);
    for (const Case c : {Case{-1.0f, 1.0f}, Case{4.9f, 1.0f}, Case{5.0f, 2.0f}, Case{20.0f, 3.0f}}) {
        EXPECT_EQ(SampleCameraCurve(View(3, step, 3), c.frame, false, &out), kCameraCurveOk);
        EXPECT_EQ(out, c.expected) << c.frame;
    }
}

TEST(CameraRules, HermiteCurvesAndFailures) {
    float out = -1.0f;
    const std::vector<std::uint8_t> hermite = PackKeys({{0, 5.0f, 0, 0}, {10, 15.0f, 0, 0}}, true);
    EXPECT_EQ(SampleCameraCurve(View(2, hermite, 2), -3.0f, false, &out), kCameraCurveOk);
    EXPECT_EQ(out, 5.0f);
    EXPECT_EQ(SampleCameraCurve(View(2, hermite, 2), 5.0f, false, &out), kCameraCurveOk);
    EXPECT_FLOAT_EQ(out, 10.0f);  // flat slopes: the midpoint of a smooth step

    const std::vector<std::uint8_t> looped = PackKeys({{0, 0.0f}, {10, 1.0f}}, true);
    EXPECT_EQ(SampleCameraCurve(View(2, looped, 2, 9), -1.0f, true, &out), kCameraCurveDuplicateFrame);
    EXPECT_EQ(SampleCameraCurve(View(2, looped, 2, 19), -1.0f, true, &out), kCameraCurveOk);

    CameraCurveView shortView = View(2, hermite, 2);
    shortView.byteSize = 31;
    out = 7.0f;
    EXPECT_EQ(SampleCameraCurve(shortView, 1.0f, false, &out), kCameraCurveTooShort);
    EXPECT_EQ(out, 0.0f);
    EXPECT_EQ(SampleCameraCurve(View(4, hermite, 2), 1.0f, false, &out), kCameraCurveUnknownKind);
    EXPECT_EQ(SampleCameraCurve(View(2, hermite, 0), 1.0f, false, &out), kCameraCurveNoKeys);
    EXPECT_EQ(SampleCameraCurve(View(2, hermite, 2), 1.0f, false, nullptr), kCameraCurveNoOutput);
}

TEST(CameraRules, AnimationSampleChannels) {
    CameraAnimationSample sample;
    sample.scalar = 9.0f;
    const CameraAnimationChannelSample on{1.0f, true};
    const CameraAnimationChannelSample off{2.0f, false};
    ApplyCameraAnimationRecord(1, on, off, on, &sample);
    EXPECT_EQ(sample.pointB[0], 40.0f);
    EXPECT_EQ(sample.pointB[1], 0.0f);
    EXPECT_EQ(sample.pointB[2], 40.0f);
    ApplyCameraAnimationRecord(8, off, on, on, &sample);
    EXPECT_EQ(sample.scalar, 9.0f);
    ApplyCameraAnimationRecord(7, on, off, off, &sample);
    EXPECT_FLOAT_EQ(sample.degrees, 57.29578f);
    ApplyCameraAnimationRecord(3, on, off, off, nullptr);
    EXPECT_EQ(CameraAnimationRecordChannelCount(2), 3);
    EXPECT_EQ(CameraAnimationRecordChannelCount(5), 0);
    EXPECT_EQ(CameraAnimationRecordChannelCount(9), 0);
}

TEST(CameraRules, CutsceneFrames) {
    std::uint16_t frame = 10;
    CutsceneFrameAdvance a = AdvanceCutsceneNormalFrame(frame, CameraStep(false, 4.0, 4.5));
    EXPECT_EQ(frame, 10);
    EXPECT_EQ(a.frameAfter, 10.5);
    EXPECT_FALSE(a.logicalStep);
    a = AdvanceCutsceneNormalFrame(frame, CameraStep(true, 4.5, 5.0));
    EXPECT_EQ(frame, 11);
    EXPECT_EQ(a.frame, 11);
    EXPECT_EQ(a.frameBefore, 10.5);
    EXPECT_EQ(a.frameAfter, 11.0);
    EXPECT_TRUE(a.advanced && a.logicalStep);
    frame = 65535;
    AdvanceCutsceneNormalFrame(frame, CameraStep(true));
    EXPECT_EQ(frame, 0);

    EXPECT_FLOAT_EQ(InterpolateCutsceneCueWeight(10, 20, 15.0), 0.5f);
    EXPECT_EQ(InterpolateCutsceneCueWeight(10, 10, 3.0), 1.0f);
    EXPECT_EQ(InterpolateCutsceneCueWeight(10, 20, 25.0), 1.0f);
    EXPECT_EQ(InterpolateCutsceneCueWeight(10, 20, std::numeric_limits<double>::quiet_NaN()), 1.0f);
    EXPECT_DOUBLE_EQ(ResolveCutsceneContinuousFrame(3, CameraStep(false, 0.0, 7.25)), 3.25);
    EXPECT_FLOAT_EQ(ResolveCameraAnimationContinuousFrame(3, CameraStep(false, 0.0, 7.25)), 3.25f);
}

SkelAnimeUpdateConstants Constants() {
    SkelAnimeUpdateConstants c;
    c.jorvFrameFactor = 0.5f;
    c.frameFactor = 0.5f;
    c.taperFactor = 0.5f;
    c.taperEnd = 0.0f;
    return c;
}

TEST(CameraRules, SkelAnimePlayback) {
    SkelAnimePlaybackState s;
    s.curFrame = 9.0f;
    s.endFrame = 9.0f;
    s.animLength = 10.0f;
    s.playSpeed = 1.0f;
    s.updateKind = 2;
    const SkelAnimePlaybackState before = s;
    SkelAnimePlaybackResult r = AdvanceSkelAnimePlayback(s, 2.0f, Constants());
    EXPECT_TRUE(r.valid && r.heldAtEnd);
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);

    s.updateKind = 4;  // looping, wraps past the length
    r = AdvanceSkelAnimePlayback(s, 2.0f, Constants());
    EXPECT_EQ(r.kind, 3);
    EXPECT_FLOAT_EQ(s.curFrame, 0.0f);

    s.updateKind = 7;
    s.mode = 2;
    s.morphWeight = 1.0f;
    s.morphRate = 0.5f;
    r = AdvanceSkelAnimePlayback(s, 1.0f, Constants());
    EXPECT_EQ(r.kind, 5);
    EXPECT_FLOAT_EQ(s.morphWeight, 0.75f);
    EXPECT_FALSE(r.morphDone);
    s.morphRate = 4.0f;
    r = AdvanceSkelAnimePlayback(s, 1.0f, Constants());
    EXPECT_TRUE(r.morphDone);
    EXPECT_EQ(r.previousMorphWeight, 0.75f);
    EXPECT_EQ(s.morphWeight, 0.0f);
    EXPECT_EQ(s.updateKind, 6);

    s.curFrame = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(AdvanceSkelAnimePlayback(s, 1.0f, Constants()).valid);
}

TEST(CameraRules, AnimationChange) {
    const AnimationChangeConstants c{0.0f, 1.0f};
    AnimationChangeState s;
    s.animation = 0x100;
    AnimationChangeRequest req;
    req.animation = 0x200;
    req.morphFrames = -4.0f;
    req.lastFrame = 19.0f;
    req.mode = 0;
    AnimationChangeResult r = ApplyAnimationChange(s, req, c);
    EXPECT_TRUE(r.valid);
    EXPECT_EQ(r.kind, 2);
    EXPECT_EQ(s.morphRate, 0.25f);
    EXPECT_EQ(s.updateKind, 4);
    EXPECT_EQ(s.animLength, 20.0f);
    EXPECT_EQ(s.endFrame, 19.0f);

    req.animation = 0x300;
    req.morphFrames = 2.0f;
    req.taper = 3;
    r = ApplyAnimationChange(s, req, c);
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(s.updateKind, 8);
    EXPECT_EQ(s.taper, 3);
    // The current animation at its start frame needs no morph.
    EXPECT_EQ(ApplyAnimationChange(s, req, c).kind, 0);
    EXPECT_EQ(s.morphWeight, 0.0f);

    AnimationChangeState jorv;
    req.morphFrames = 2.0f;
    r = ApplyJorvAnimationChange(jorv, req, c);
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(jorv.updateKind, 3);
    EXPECT_EQ(jorv.morphRate, 0.5f);

    const AnimationChangeState untouched = s;
    EXPECT_FALSE(ApplyAnimationChange(s, req, {0.0f, 0.0f}).valid);
    EXPECT_EQ(std::memcmp(&s, &untouched, sizeof s), 0);
}

TEST(CameraRules, FrameTests) {
    const AnimationFrameCrossingConstants zero{0.0f};
    EXPECT_TRUE(IsAnimationFrameCrossed(5.0f, 1.0f, 20.0f, 5.0f, 1.0f, zero));
    EXPECT_FALSE(IsAnimationFrameCrossed(5.0f, 1.0f, 20.0f, 6.0f, 1.0f, zero));
    EXPECT_THROW(
        {
            try {
                IsAnimationFrameCrossed(5.0f, 1.0f, 20.0f, 5.0f, 1.0f, {1.0f});
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "invalid TAVRO frame-crossing parameters");
                throw;
            }
        },
        std::invalid_argument);

    const AnimationOnFrameConstants on{1.0f, 0.0f, 1.0f, 1.0f};
    EXPECT_TRUE(IsAnimationOnFrame(5.0f, 1.0f, 20.0f, 5.0f, 1.0f, on));
    EXPECT_FALSE(IsAnimationOnFrame(5.0f, 1.0f, 20.0f, 7.0f, 1.0f, on));
    try {
        IsAnimationOnFrame(5.0f, 1.0f, 20.0f, 5.0f, 0.0f, on);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid TAVRO on-frame parameters");
    }
    try {
        IsAnimationOnFrame(5.0f, 1.0f, 20.0f, 5.0f, 1.0f, {1.0f, 0.0f, 1.0e30f, 1.0f});
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "TAVRO on-frame quantization overflow");
    }
}

}  // namespace
}  // namespace tavro::gameplay
