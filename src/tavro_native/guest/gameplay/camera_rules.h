#pragma once

// The title's camera timers, camera-animation curve sampling, cutscene frame counter and actor-cue
// weights, and its skeleton-animation playback, change and frame tests at the session's gameplay
// rate. Only the two frame tests throw (std::invalid_argument); the others report invalid input
// through a status or a cleared valid flag.

#include <cstdint>

#include "tavro_native/guest/gameplay/time_context.h"

namespace tavro::gameplay {

struct CameraCounterAdvance {
    std::uint32_t counter = 0;
    bool advanced = false;
};

struct CameraTimerAdvance {
    std::uint16_t timer = 0;
    bool advanced = false;
};

// kind: 0 held (no title frame), 1 decremented, 2 zero, 3 terminal (negative timer).
struct CameraSpecial5TimerAdvance {
    std::uint16_t timer = 0;
    std::uint8_t kind = 0;
};

struct CutsceneFrameAdvance {
    double frameBefore = 0.0;
    double frameAfter = 0.0;
    std::uint16_t frame = 0;
    bool advanced = false;
    bool logicalStep = false;
};

// Keys are guest data read in place: kinds 1 and 3 {s32 frame, f32 value}, kind 2 {s32 frame,
// f32 value, f32 inSlope, f32 outSlope}, little-endian, in ascending frame order.
struct CameraCurveView {
    std::uint8_t kind = 0;  // 1 linear, 2 Hermite, 3 step
    std::int32_t keyCount = 0;
    std::int32_t loopFrames = 0;
    const std::uint8_t* keys = nullptr;
    std::uint64_t byteSize = 0;
};

inline constexpr std::uint8_t kCameraCurveOk = 0;
inline constexpr std::uint8_t kCameraCurveUnknownKind = 1;
inline constexpr std::uint8_t kCameraCurveNoKeys = 2;
inline constexpr std::uint8_t kCameraCurveTooShort = 3;
inline constexpr std::uint8_t kCameraCurveDuplicateFrame = 4;
inline constexpr std::uint8_t kCameraCurveNoOutput = 5;

struct CameraAnimationChannelSample {
    float value = 0.0f;
    bool present = false;
};

struct CameraAnimationSample {
    float pointA[3] = {};
    float pointB[3] = {};
    float scalar = 0.0f;
    float degrees = 0.0f;
    float angle = 0.0f;
};

// The camera's 72-byte guest defaults record as little-endian words w0..w17.
struct CameraAnimationDefaultsWire {
    std::uint32_t words[18] = {};
};

struct SkelAnimePlaybackState {
    float morphWeight = 0.0f;
    float morphRate = 0.0f;
    float curFrame = 0.0f;
    float playSpeed = 0.0f;
    float startFrame = 0.0f;
    float endFrame = 0.0f;
    float animLength = 0.0f;
    std::int8_t taper = 0;  // carried for the caller
    std::uint8_t mode = 0;
    std::uint8_t updateKind = 0;
};

// Eight title constants; word3, word6 and word8 are only checked here (the caller's tail uses them).
struct SkelAnimeUpdateConstants {
    float jorvFrameFactor = 0.0f;
    float frameFactor = 0.0f;
    float word3 = 0.0f;
    float taperFactor = 0.0f;
    float taperEnd = 0.0f;
    float word6 = 0.0f;
    float zero = 0.0f;
    float word8 = 0.0f;
};

struct SkelAnimePlaybackResult {
    std::uint8_t kind = 0;
    float previousMorphWeight = 0.0f;
    bool valid = false;
    bool heldAtEnd = false;
    bool morphing = false;
    bool frameAdvanced = false;
    bool morphDone = false;
};

struct AnimationChangeState {
    std::uint32_t animation = 0;  // guest address
    float morphWeight = 0.0f;
    float morphRate = 0.0f;
    float curFrame = 0.0f;
    float playSpeed = 0.0f;
    float startFrame = 0.0f;
    float endFrame = 0.0f;
    float animLength = 0.0f;
    std::uint8_t taper = 0;
    std::uint8_t mode = 0;
    std::uint8_t updateKind = 0;
};

struct AnimationChangeRequest {
    std::uint32_t animation = 0;
    float playSpeed = 0.0f;
    float startFrame = 0.0f;
    float endFrame = 0.0f;
    float morphFrames = 0.0f;
    float lastFrame = 0.0f;
    std::uint8_t taper = 0;
    std::uint8_t mode = 0;
};

struct AnimationChangeConstants {
    float zero = 0.0f;
    float one = 0.0f;
};

// kind: 0 no morph, 1 morph, 2 snapshot morph.
struct AnimationChangeResult {
    std::uint8_t kind = 0;
    float startFrame = 0.0f;
    bool valid = false;
};

struct AnimationOnFrameConstants {
    float frameFactor = 0.0f;
    float zero = 0.0f;
    float quantizeScale = 0.0f;
    float quantizeStep = 0.0f;
};

struct AnimationFrameCrossingConstants {
    float zero = 0.0f;
};

CameraCounterAdvance AdvanceCameraFloorMissCounter(std::uint32_t counter, const TimeContext& ctx);
CameraCounterAdvance AdvanceCameraInterfaceDelay(std::uint32_t delay, const TimeContext& ctx);
CameraTimerAdvance AdvanceCameraWaterDistortionTimer(std::int16_t timer, const TimeContext& ctx);
float SampleCameraWaterDistortionTimer(std::int16_t timer, const TimeContext& ctx);
CameraTimerAdvance AdvanceCameraModeFrameCountdown(std::int16_t countdown, const TimeContext& ctx);
CameraSpecial5TimerAdvance AdvanceCameraSpecial5Timer(std::int16_t timer, const TimeContext& ctx);

std::uint8_t SampleCameraCurve(const CameraCurveView& curve, float frame, bool loop, float* out);
void InitializeCameraAnimationSample(const CameraAnimationDefaultsWire& defaults,
                                     CameraAnimationSample* sample);
std::uint8_t CameraAnimationRecordChannelCount(std::uint8_t type);
void ApplyCameraAnimationRecord(std::uint8_t type, const CameraAnimationChannelSample& c0,
                                const CameraAnimationChannelSample& c1,
                                const CameraAnimationChannelSample& c2, CameraAnimationSample* sample);
float ResolveCameraAnimationContinuousFrame(std::int32_t frame, const TimeContext& ctx);

CutsceneFrameAdvance AdvanceCutsceneNormalFrame(std::uint16_t& frame, const TimeContext& ctx);
double ResolveCutsceneContinuousFrame(std::uint16_t frame, const TimeContext& ctx);
float InterpolateCutsceneCueWeight(std::uint16_t startFrame, std::uint16_t endFrame, double frame);

SkelAnimePlaybackResult AdvanceSkelAnimePlayback(SkelAnimePlaybackState& state, float updateRate,
                                                 const SkelAnimeUpdateConstants& constants);
AnimationChangeResult ApplyAnimationChange(AnimationChangeState& state,
                                           const AnimationChangeRequest& request,
                                           const AnimationChangeConstants& constants);
// The player character's own animation system.
AnimationChangeResult ApplyJorvAnimationChange(AnimationChangeState& state,
                                               const AnimationChangeRequest& request,
                                               const AnimationChangeConstants& constants);
bool IsAnimationOnFrame(float curFrame, float playSpeed, float animLength, float frame,
                        float updateRate, const AnimationOnFrameConstants& constants);
bool IsAnimationFrameCrossed(float curFrame, float playSpeed, float animLength, float frame,
                             float updateRate, const AnimationFrameCrossingConstants& constants);

}  // namespace tavro::gameplay
