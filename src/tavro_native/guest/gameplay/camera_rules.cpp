/*
 * Steps camera timers, samples keyed camera curves, follows cutscene frames and drives skeleton
 * animation playback. Countdowns move on crossed title frames, while playback moves by updateRate
 * times a factor from the constants. For camera animation, InitializeCameraAnimationSample fills a
 * sample with defaults and ApplyCameraAnimationRecord then overwrites the parts whose channels are
 * present. For skeletons, the two animation change functions set updateKind, morph weight and
 * rate, and AdvanceSkelAnimePlayback acts on them at each update until it changes the kind itself.
 * The two frame tests look back over the step just made, so they belong after the playback update.
 */
#include "tavro_native/guest/gameplay/camera_rules.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "tavro_native/guest/gameplay/rule_arithmetic.h"
#include "tavro_native/guest/gameplay/step_arithmetic.h"

namespace tavro::gameplay {

using detail::Finite;
using detail::PositiveFinite;
using detail::StepInRange;

namespace {

// Converts radians to an angle of 65536 units per full turn: pi becomes about 32768.
constexpr float kRadiansToBinaryAngle = 10430.378f;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kCameraPointScale = 40.0f;

// One decoded key. The slopes stay 0 for the 8-byte keys, which carry only frame and value.
struct CurveKey {
    std::int32_t frame = 0;
    float value = 0.0f;
    float inSlope = 0.0f;
    float outSlope = 0.0f;
};

CurveKey ReadKey(const CameraCurveView& curve, std::int32_t index) {
    const std::size_t size = curve.kind == 2 ? 16 : 8;
    // The index is not checked here; SampleCameraCurve compares the key count with byteSize before
    // any key is read. Copying with memcpy lets the key data sit at any alignment.
    const std::uint8_t* p = curve.keys + static_cast<std::size_t>(index) * size;
    CurveKey key;
    std::memcpy(&key.frame, p, 4);
    std::memcpy(&key.value, p + 4, 4);
    if (curve.kind == 2) {
        std::memcpy(&key.inSlope, p + 8, 4);
        std::memcpy(&key.outSlope, p + 12, 4);
    }
    return key;
}

// Index of the first key whose frame exceeds the query, or keyCount when none does.
std::int32_t FirstKeyAfter(const CameraCurveView& curve, float query) {
    // Scans from the start and expects frames in ascending order. The test is strict, so a query
    // equal to a key's frame selects the segment that starts at that key. A NaN query matches
    // nothing and gives keyCount.
    for (std::int32_t i = 0; i < curve.keyCount; ++i) {
        if (static_cast<float>(ReadKey(curve, i).frame) > query) {
            return i;
        }
    }
    return curve.keyCount;
}

float Hermite(float x, float t, const CurveKey& p, const CurveKey& k) {
    // Cubic curve from p to k, where x is the distance from p in frames and t the same distance as
    // a fraction. At t = 0 it gives p.value and at t = 1 k.value. With zero slopes and values 0
    // and 10, t = 0.5 gives 5.
    return ((t - 1.0f) * p.outSlope + k.inSlope * t) * (x * (t - 1.0f)) +
           ((2.0f * t - 3.0f) * (p.value - k.value) * t * t + p.value);
}

float FloatWord(std::uint32_t word) { return std::bit_cast<float>(word); }

void WrapFrame(float& frame, float length, float zero) {
    // Corrects by one length at most. With length 20, frame -3 becomes 17, 20 becomes 0 and 23
    // becomes 3, but 45 becomes 25 and is still outside, so steps should stay shorter than the
    // animation.
    if (frame < zero) {
        frame = frame + length;
    } else if (frame >= length) {
        frame = frame - length;
    }
}

bool AllFinite(const SkelAnimePlaybackState& s) {
    // Comparisons with NaN are false, so a NaN frame would neither wrap nor reach its end. Such a
    // state is therefore refused before anything is changed.
    return Finite(s.morphWeight) && Finite(s.morphRate) && Finite(s.curFrame) && Finite(s.playSpeed) &&
           Finite(s.startFrame) && Finite(s.endFrame) && Finite(s.animLength);
}

bool AllFinite(const SkelAnimeUpdateConstants& c) {
    // word3, word6 and word8 take part in no calculation below, yet a non-finite one still makes
    // the update refuse.
    return Finite(c.jorvFrameFactor) && Finite(c.frameFactor) && Finite(c.word3) &&
           Finite(c.taperFactor) && Finite(c.taperEnd) && Finite(c.word6) && Finite(c.zero) &&
           Finite(c.word8);
}

// Looping and clamped playback (kinds 1/4 and 2/6).
void AdvanceLooping(SkelAnimePlaybackState& s, float k, float zero, SkelAnimePlaybackResult& r) {
    s.curFrame = s.playSpeed * k + s.curFrame;
    WrapFrame(s.curFrame, s.animLength, zero);
    r.frameAdvanced = true;
}

void AdvanceClamped(SkelAnimePlaybackState& s, float k, float zero, SkelAnimePlaybackResult& r) {
    s.curFrame = k * s.playSpeed + s.curFrame;
    // Multiplying by the speed makes one test serve both directions. Playing backwards at -1
    // towards end 3, frame 2 gives (2 - 3) * -1 = 1, which is past the end. The frame is then set
    // to exactly endFrame, which the held-at-end comparisons rely on.
    if ((s.curFrame - s.endFrame) * s.playSpeed > zero) {
        s.curFrame = s.endFrame;
    } else {
        WrapFrame(s.curFrame, s.animLength, zero);
    }
    r.frameAdvanced = true;
}

void AdvanceMorph(SkelAnimePlaybackState& s, float amount, float floor, SkelAnimePlaybackResult& r) {
    // Saved before the change so the caller can blend from the old weight to the new one.
    r.previousMorphWeight = s.morphWeight;
    const float w = s.morphWeight - s.morphRate * amount;
    // Landing exactly on the floor is what lets the callers detect the end of the morph with a
    // simple comparison: weight 0.1 less 0.25 becomes the floor, not -0.15.
    s.morphWeight = w <= floor ? floor : w;
    r.morphing = true;
}

bool FrameTestInputsFinite(float curFrame, float playSpeed, float animLength, float frame, float rate) {
    return Finite(curFrame) && Finite(playSpeed) && Finite(animLength) && Finite(frame) && Finite(rate);
}

// What both animation changes accept: finite frames, speed and morph length, and the constants
// exactly 0 and a finite non-zero one.
bool AnimationChangeInputsValid(const AnimationChangeState& state, const AnimationChangeRequest& request,
                                const AnimationChangeConstants& c) {
    return Finite(state.curFrame) && Finite(request.playSpeed) && Finite(request.startFrame) &&
           Finite(request.endFrame) && Finite(request.morphFrames) && Finite(c.zero) && Finite(c.one) &&
           c.zero == 0.0f && c.one != 0.0f;
}

float PreviousFrame(float curFrame, float step, float animLength, float zero) {
    // Undoes the step of the last update, including its wrap: frame 1 after a step of 2 with
    // length 20 came from 19.
    float prev = curFrame - step;
    WrapFrame(prev, animLength, zero);
    return prev;
}

}  // namespace

CameraCounterAdvance AdvanceCameraFloorMissCounter(std::uint32_t counter, const TimeContext& ctx) {
    return {counter + (ctx.nativeFrameCrossed ? 1u : 0u), ctx.nativeFrameCrossed};
}

CameraCounterAdvance AdvanceCameraInterfaceDelay(std::uint32_t delay, const TimeContext& ctx) {
    // A spent delay stays at 0; without this test the unsigned value would wrap to its maximum.
    const bool step = delay != 0 && ctx.nativeFrameCrossed;
    return {delay - (step ? 1u : 0u), step};
}

CameraTimerAdvance AdvanceCameraWaterDistortionTimer(std::int16_t timer, const TimeContext& ctx) {
    const bool step = timer > 0 && ctx.nativeFrameCrossed;
    return {static_cast<std::uint16_t>(timer - (step ? 1 : 0)), step};
}

float SampleCameraWaterDistortionTimer(std::int16_t timer, const TimeContext& ctx) {
    const double after = ctx.nativeFrameAfter;
    if (timer > 0 && std::isfinite(after)) {
        // Subtracts the elapsed part of the current title frame, for a smooth value between steps:
        // timer 5 at title frame 12.25 gives 4.75. Pass the timer after it has been advanced, or
        // the value jumps at the crossing.
        return static_cast<float>((std::floor(after) - after) + timer);
    }
    return static_cast<float>(timer);
}

CameraTimerAdvance AdvanceCameraModeFrameCountdown(std::int16_t countdown, const TimeContext& ctx) {
    // Does not stop at zero: a countdown of 0 becomes 65535, which is -1 as a signed value. The
    // caller has to notice the end.
    return {static_cast<std::uint16_t>(countdown - (ctx.nativeFrameCrossed ? 1 : 0)),
            ctx.nativeFrameCrossed};
}

CameraSpecial5TimerAdvance AdvanceCameraSpecial5Timer(std::int16_t timer, const TimeContext& ctx) {
    const auto unchanged = static_cast<std::uint16_t>(timer);
    // The second member is 3 for a negative timer, 0 when no title frame was crossed, 2 when the
    // timer was already 0 and 1 for a decrement. Timer 1 thus gives 0 with 1, and the 2 follows on
    // the next title frame.
    if (timer < 0) {
        return {unchanged, 3};
    }
    if (!ctx.nativeFrameCrossed) {
        return {unchanged, 0};
    }
    if (timer == 0) {
        return {0, 2};
    }
    return {static_cast<std::uint16_t>(timer - 1), 1};
}

std::uint8_t SampleCameraCurve(const CameraCurveView& curve, float frame, bool loop, float* out) {
    if (out == nullptr) {
        return kCameraCurveNoOutput;
    }
    *out = 0.0f;
    // Kind 1 interpolates linearly, kind 2 uses the slopes and kind 3 holds each value until the
    // next key. The output is already 0 here, so a failure code comes with 0 rather than an old
    // value.
    if (curve.kind < 1 || curve.kind > 3) {
        return kCameraCurveUnknownKind;
    }
    if (curve.keyCount < 1) {
        return kCameraCurveNoKeys;
    }
    // The 64-bit size keeps the product in the check below from overflowing for a large key count.
    const std::uint64_t keySize = curve.kind == 2 ? 16 : 8;
    if (curve.keys == nullptr || curve.byteSize < static_cast<std::uint64_t>(curve.keyCount) * keySize) {
        return kCameraCurveTooShort;
    }
    const std::int32_t last = curve.keyCount - 1;
    // A single key gives its value for any frame; the code further down needs two keys to form a
    // segment.
    if (curve.keyCount == 1) {
        *out = ReadKey(curve, 0).value;
        return kCameraCurveOk;
    }

    // Outside 0 to loopFrames a looping kind 2 curve runs over the seam, from the last key to the
    // first key of the next round. The other kinds ignore loop and hold their end values.
    if (curve.kind == 2 && loop && (frame < 0.0f || frame > static_cast<float>(curve.loopFrames))) {
        const CurveKey l = ReadKey(curve, last);
        const CurveKey f = ReadKey(curve, 0);
        // The first key's frame moved one round on, a round being loopFrames + 1 frames. With
        // loopFrames 99, first key at 0 and last at 90, the seam runs from 90 to 100; frame -5
        // maps to 95, so x = 5 and t = 0.5.
        const float end = static_cast<float>(static_cast<std::int64_t>(curve.loopFrames) + f.frame + 1);
        const float lastFrame = static_cast<float>(l.frame);
        // A seam of zero length would divide by zero below.
        if (end == lastFrame) {
            return kCameraCurveDuplicateFrame;
        }
        const float base = frame < 0.0f
                               ? static_cast<float>(static_cast<std::int64_t>(curve.loopFrames) + 1) + frame
                               : frame;
        const float x = base - lastFrame;
        const float t = x / (end - lastFrame);
        *out = Hermite(x, t, l, f);
        return kCameraCurveOk;
    }

    const std::int32_t next = FirstKeyAfter(curve, frame);
    // At or beyond the last key the curve holds its last value; before the first key, handled
    // next, it holds the first.
    if (next == curve.keyCount) {
        *out = ReadKey(curve, last).value;
        return kCameraCurveOk;
    }
    if (next == 0) {
        *out = ReadKey(curve, 0).value;
        return kCameraCurveOk;
    }
    const CurveKey p = ReadKey(curve, next - 1);
    const CurveKey k = ReadKey(curve, next);
    if (curve.kind == 3) {
        *out = p.value;
        return kCameraCurveOk;
    }
    if (p.frame == k.frame) {
        return kCameraCurveDuplicateFrame;
    }
    const float pFrame = static_cast<float>(p.frame);
    if (curve.kind == 1) {
        // Subtracts in 64 bits because two distant 32-bit frames could overflow. Keys (10, 2.0)
        // and (20, 4.0) give 3.0 at frame 15.
        const float span = static_cast<float>(static_cast<std::int64_t>(k.frame) - p.frame);
        *out = (k.value - p.value) * ((frame - pFrame) / span) + p.value;
        return kCameraCurveOk;
    }
    const float t = (frame - pFrame) / (static_cast<float>(k.frame) - pFrame);
    *out = Hermite(frame - pFrame, t, p, k);
    return kCameraCurveOk;
}

void InitializeCameraAnimationSample(const CameraAnimationDefaultsWire& defaults,
                                     CameraAnimationSample* sample) {
    if (sample == nullptr) {
        return;
    }
    // The words are bit patterns of floats, not integers to convert. The points are taken as they
    // are, whereas ApplyCameraAnimationRecord multiplies its point values by kCameraPointScale.
    const std::uint32_t* w = defaults.words;
    sample->pointA[0] = FloatWord(w[9]);
    sample->pointA[1] = FloatWord(w[10]);
    sample->pointA[2] = FloatWord(w[11]);
    sample->pointB[0] = FloatWord(w[6]);
    sample->pointB[1] = FloatWord(w[7]);
    sample->pointB[2] = FloatWord(w[8]);
    sample->scalar = FloatWord(w[17]);
    sample->degrees = FloatWord(w[15]) * kRadiansToDegrees;
    sample->angle = FloatWord(w[12]) * kRadiansToBinaryAngle;
}

// Tells how many channels ApplyCameraAnimationRecord reads for a type; 0 marks the types it
// ignores. The two switches have to be changed together.
std::uint8_t CameraAnimationRecordChannelCount(std::uint8_t type) {
    switch (type) {
        case 1:
        case 2:
            return 3;
        case 3:
        case 7:
        case 8:
            return 1;
        default:
            return 0;
    }
}

void ApplyCameraAnimationRecord(std::uint8_t type, const CameraAnimationChannelSample& c0,
                                const CameraAnimationChannelSample& c1,
                                const CameraAnimationChannelSample& c2, CameraAnimationSample* sample) {
    if (sample == nullptr) {
        return;
    }
    const CameraAnimationChannelSample* channels[3] = {&c0, &c1, &c2};
    switch (type) {
        case 1:
        case 2: {
            // Type 1 writes pointB and type 2 pointA. Axes are handled singly, so a missing
            // channel keeps the default or the value of an earlier record; a present 2.5 is stored
            // as 100.
            float* point = type == 1 ? sample->pointB : sample->pointA;
            for (int i = 0; i < 3; ++i) {
                if (channels[i]->present) {
                    point[i] = channels[i]->value * kCameraPointScale;
                }
            }
            break;
        }
        case 3:
            if (c0.present) {
                sample->angle = c0.value * kRadiansToBinaryAngle;
            }
            break;
        case 7:
            if (c0.present) {
                sample->degrees = c0.value * kRadiansToDegrees;
            }
            break;
        case 8:
            if (c0.present) {
                sample->scalar = c0.value;
            }
            break;
        default:
            break;
    }
}

float ResolveCameraAnimationContinuousFrame(std::int32_t frame, const TimeContext& ctx) {
    return static_cast<float>(frame) + static_cast<float>(NativeFrameFraction(ctx.nativeFrameAfter));
}

CutsceneFrameAdvance AdvanceCutsceneNormalFrame(std::uint16_t& frame, const TimeContext& ctx) {
    CutsceneFrameAdvance r;
    // Taken before the counter moves, since it describes the start of this step.
    r.frameBefore = static_cast<double>(frame) + NativeFrameFraction(ctx.nativeFrameBefore);
    if (ctx.nativeFrameCrossed) {
        // On a crossing the step ends on the whole frame, without a fraction. The sum is done in
        // double before the counter wraps, so frame 65535 reports 65536.0 while the stored frame
        // becomes 0.
        r.frameAfter = static_cast<double>(frame) + 1.0;
        frame = static_cast<std::uint16_t>(frame + 1);
        r.advanced = true;
        r.logicalStep = true;
    } else {
        r.frameAfter = static_cast<double>(frame) + NativeFrameFraction(ctx.nativeFrameAfter);
    }
    r.frame = frame;
    return r;
}

double ResolveCutsceneContinuousFrame(std::uint16_t frame, const TimeContext& ctx) {
    // Adds the fraction even on a step that crossed a title frame, where
    // AdvanceCutsceneNormalFrame reports the whole number.
    return static_cast<double>(frame) + NativeFrameFraction(ctx.nativeFrameAfter);
}

float InterpolateCutsceneCueWeight(std::uint16_t startFrame, std::uint16_t endFrame, double frame) {
    // A cue without length counts as complete, which also avoids dividing by zero.
    if (endFrame == startFrame) {
        return 1.0f;
    }
    const float w = (static_cast<float>(endFrame) - static_cast<float>(frame)) /
                    static_cast<float>(static_cast<std::int32_t>(endFrame) - startFrame);
    // Grows from 0 at startFrame to 1 at endFrame: 10 to 20 gives 0.5 at frame 15. Only the upper
    // side is limited, so a frame before the start gives a negative weight.
    const float weight = 1.0f - w;
    return weight < 1.0f ? weight : 1.0f;  // NaN gives 1.0
}

SkelAnimePlaybackResult AdvanceSkelAnimePlayback(SkelAnimePlaybackState& s, float updateRate,
                                                 const SkelAnimeUpdateConstants& c) {
    SkelAnimePlaybackResult r;
    if (!AllFinite(s) || !PositiveFinite(updateRate) || !AllFinite(c)) {
        return r;
    }
    r.valid = true;
    // Kinds 1 to 3 advance by k0 and kinds 4 to 7 by k1; kind 8 uses its own factor. An unknown
    // kind changes nothing but still returns valid.
    const float k0 = c.jorvFrameFactor * updateRate;
    const float k1 = c.frameFactor * updateRate;
    switch (s.updateKind) {
        case 1:
            AdvanceLooping(s, k0, c.zero, r);
            r.kind = 1;
            break;
        case 2:
            r.kind = 1;
            // Exact equality works because AdvanceClamped stores endFrame itself once the end is
            // passed.
            if (s.curFrame == s.endFrame) {
                r.heldAtEnd = true;
            } else {
                AdvanceClamped(s, k0, c.zero, r);
            }
            break;
        case 3:
            AdvanceMorph(s, k0, c.zero, r);
            r.kind = 2;
            if (s.morphWeight <= c.zero) {
                // Only the weight moves during the morph; the frame starts to advance with the
                // next update, under the new kind. Modes 0 and 1 loop, the others stop at the end.
                s.updateKind = s.mode <= 1 ? 1 : 2;
                r.morphDone = true;
            }
            break;
        case 4:
            AdvanceLooping(s, k1, c.zero, r);
            r.kind = 3;
            break;
        case 5:
            s.curFrame = s.playSpeed * k1 + s.curFrame;
            // Loops inside startFrame to endFrame instead of the whole animation and carries the
            // overshoot over: with 5 to 15, frame 16 becomes 6 and frame 4 becomes 14.
            if (s.curFrame < s.startFrame) {
                s.curFrame = s.curFrame - s.startFrame + s.endFrame;
            } else if (s.curFrame >= s.endFrame) {
                s.curFrame = s.curFrame - s.endFrame + s.startFrame;
            }
            r.kind = 3;
            r.frameAdvanced = true;
            break;
        case 6:
            if (s.curFrame == s.endFrame) {
                // A held frame reports 4 here, while kind 2 reports 1 whether it is held or
                // moving.
                r.kind = 4;
                r.heldAtEnd = true;
            } else {
                AdvanceClamped(s, k1, c.zero, r);
                r.kind = 3;
            }
            break;
        case 7:
            AdvanceMorph(s, k1, c.zero, r);
            r.kind = 5;
            if (s.morphWeight <= c.zero) {
                s.updateKind = ResolveSkelAnimeUpdateMode(s.mode);
                r.morphDone = true;
            }
            break;
        case 8:
            // This morph ends at taperEnd rather than at zero, so the test for completion has to
            // use the same limit.
            AdvanceMorph(s, updateRate * c.taperFactor, c.taperEnd, r);
            r.kind = 6;
            if (s.morphWeight <= c.taperEnd) {
                s.updateKind = ResolveSkelAnimeUpdateMode(s.mode);
                r.morphDone = true;
            }
            break;
        default:
            break;
    }
    return r;
}

AnimationChangeResult ApplyAnimationChange(AnimationChangeState& state,
                                           const AnimationChangeRequest& request,
                                           const AnimationChangeConstants& c) {
    AnimationChangeResult r;
    if (!AnimationChangeInputsValid(state, request, c)) {
        return r;
    }
    state.mode = request.mode;
    r.startFrame = request.startFrame;
    const std::uint8_t u = ResolveSkelAnimeUpdateMode(state.mode);
    // Nothing to blend when no morph frames are asked for, or when the same animation already
    // stands at the requested start. This reads the old animation and frame, so it must come
    // before they are overwritten below.
    const bool noMorph = request.morphFrames == c.zero ||
                         (request.animation == state.animation && state.curFrame == request.startFrame);
    if (noMorph) {
        state.updateKind = u;
        state.morphWeight = c.zero;
    } else {
        state.morphWeight = c.one;
        // The sign selects the way of morphing: a negative count starts the playback kind at once,
        // a positive one first runs morph kind 7 or 8. The rate is positive either way; with one =
        // 1, -8 gives 0.125.
        if (request.morphFrames < c.zero) {
            state.updateKind = u;
            state.morphRate = c.one / -request.morphFrames;
            r.kind = 2;
        } else {
            if (request.taper != 0) {
                state.updateKind = 8;
                state.taper = request.taper;
            } else {
                state.updateKind = 7;
            }
            state.morphRate = c.one / request.morphFrames;
            r.kind = 1;
        }
    }
    state.animation = request.animation;
    state.startFrame = request.startFrame;
    state.endFrame = request.endFrame;
    // The length is one more than the last frame number: last frame 29 gives length 30.
    state.animLength = request.lastFrame + c.one;
    if (state.mode > 3) {
        state.curFrame = c.zero;
    } else {
        state.curFrame = request.startFrame;
        if (state.mode <= 1) {
            // Modes 0 and 1 play the whole animation, so the requested endFrame is replaced by the
            // last frame.
            state.endFrame = state.animLength - c.one;
        }
    }
    state.playSpeed = request.playSpeed;
    // By now the state has been changed, so a false result here differs from the early return,
    // which leaves it untouched. A very small morphFrames can make the rate infinite and lead
    // here.
    r.valid = Finite(state.animLength) && Finite(state.morphRate);
    return r;
}

AnimationChangeResult ApplyJorvAnimationChange(AnimationChangeState& state,
                                               const AnimationChangeRequest& request,
                                               const AnimationChangeConstants& c) {
    AnimationChangeResult r;
    if (!AnimationChangeInputsValid(state, request, c)) {
        return r;
    }
    state.mode = request.mode;
    r.startFrame = request.startFrame;
    // This variant uses kinds 1, 2 and 3, which AdvanceSkelAnimePlayback steps with
    // jorvFrameFactor. It has no taper, starts at startFrame in every mode and keeps the requested
    // endFrame.
    const std::uint8_t u = state.mode <= 1 ? 1 : 2;
    const bool noMorph = request.morphFrames == c.zero ||
                         (request.animation == state.animation && state.curFrame == request.startFrame);
    if (noMorph) {
        state.updateKind = u;
        state.morphWeight = c.zero;
    } else {
        state.morphWeight = c.one;
        state.morphRate = c.one / std::fabs(request.morphFrames);
        if (request.morphFrames < c.zero) {
            // Playback starts at once, and since kinds 1 and 2 do not touch morphWeight, lowering
            // it is left to the caller.
            state.updateKind = u;
            r.kind = 2;
        } else {
            state.updateKind = 3;
            r.kind = 1;
        }
    }
    state.animation = request.animation;
    state.startFrame = request.startFrame;
    state.endFrame = request.endFrame;
    state.animLength = request.lastFrame + 1.0f;
    state.curFrame = request.startFrame;
    state.playSpeed = request.playSpeed;
    r.valid = Finite(state.morphRate);
    return r;
}

bool IsAnimationOnFrame(float curFrame, float playSpeed, float animLength, float frame,
                        float updateRate, const AnimationOnFrameConstants& c) {
    if (!FrameTestInputsFinite(curFrame, playSpeed, animLength, frame, updateRate) ||
        !(updateRate > 0.0f) || !Finite(c.frameFactor) || !Finite(c.zero) ||
        !Finite(c.quantizeScale) || !Finite(c.quantizeStep) || c.zero != 0.0f ||
        !(c.quantizeScale > 0.0f) || !(c.quantizeStep > 0.0f)) {
        throw std::invalid_argument("invalid TAVRO on-frame parameters");
    }
    const float step = playSpeed * (updateRate * c.frameFactor);
    const float prev = PreviousFrame(curFrame, step, animLength, c.zero);
    // prev + step is not wrapped, so a forward pass over the seam shows up at animLength, not at
    // 0. With length 20, going from 19.5 to 20.5 hits frame 0 through target 20; backwards the
    // target stays 0.
    const float target = (frame == c.zero && c.zero < step) ? animLength : frame;
    const float rel = (prev + step - target) * c.quantizeScale;
    const float stepQ = step * c.quantizeScale;
    if (!StepInRange(rel) || !StepInRange(stepQ)) {
        throw std::invalid_argument("TAVRO on-frame quantization overflow");
    }
    // Both distances are truncated to multiples of a fixed step before the comparison, so tiny
    // rounding differences do not decide whether the frame was hit.
    const float relQ = std::trunc(rel) * c.quantizeStep;
    const float s = std::trunc(stepQ) * c.quantizeStep;
    // True when the step began before the target and ended on or past it, in either direction.
    // Starting exactly on the target does not count, so consecutive steps report it once.
    return (relQ - s) * s < c.zero && c.zero <= s * relQ;
}

bool IsAnimationFrameCrossed(float curFrame, float playSpeed, float animLength, float frame,
                             float updateRate, const AnimationFrameCrossingConstants& c) {
    // Only non-finite input or a non-zero zero constant throws. An updateRate of 0 is accepted and
    // gives false, as a step of 0 crosses nothing.
    if (!FrameTestInputsFinite(curFrame, playSpeed, animLength, frame, updateRate) || c.zero != 0.0f) {
        throw std::invalid_argument("invalid TAVRO frame-crossing parameters");
    }
    const float step = playSpeed * updateRate;
    const float prev = PreviousFrame(curFrame, step, animLength, c.zero);
    const float target = (frame == c.zero && c.zero < step) ? animLength : frame;
    const float rel = prev + step - target;
    // Same test as in IsAnimationOnFrame, without the truncation. From 4.5 to 5.5 with target 5,
    // rel is 0.5 and rel - step is -0.5, so it is true; the next step has rel 1.5 and gives false.
    return (rel - step) * step < c.zero && c.zero <= step * rel;
}

}  // namespace tavro::gameplay
