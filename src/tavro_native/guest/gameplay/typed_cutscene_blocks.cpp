// Cutscene blocks: the normal frame counter, the environment path's cue interpolation and the two
// cutscene cameras, which between title frames are sampled from their animation curves at the
// continuous frame (the bindings are observed where the title applies a whole frame).

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "tavro_native/guest/a32/vfp_single.h"
#include "tavro_native/guest/gameplay/camera_rules.h"
#include "tavro_native/guest/gameplay/typed_gameplay_blocks.h"

namespace TavroNativeGame {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;
namespace gp = tavro::gameplay;

namespace {

// ObserveCameraAnimationApplyFrame tells the cameras apart by address: these two are fixed, while
// the main camera lies at kPlayCameraOffset inside the play structure.
constexpr std::uint32_t kActorCutsceneCamera = 0x59BB20;
constexpr std::uint32_t kPrimingCamera = 0x59B964;
constexpr std::uint32_t kCutsceneFrameWord = 0x51B310;
// 420 is 0x1A4, so the record ends right after the 16-bit angle at 0x1A2, the last field a sample
// writes.
constexpr std::uint32_t kCameraRecordSize = 420;
constexpr std::uint32_t kPlayCameraOffset = 0x232C;
constexpr std::uint32_t kCutsceneCommandRoutine = 0x2C5BA0;

// Stands in for the title's frame-counter block. On a logical step it stores the counter, unwinds
// the title's stack frame and enters the command routine; on a step in between it goes on at
// 0x321FB8 with counter and stack untouched.
std::uint8_t ExecuteCutsceneNormalFrameAdvanceBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                    const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    const std::uint32_t cutscene = r.r[4];
    const std::uint32_t play = r.r[7];
    // r5 is expected to hold play + 0x2000 at this point; another value means the registers are
    // not laid out as this block assumes.
    if (context.time == nullptr || cutscene == 0 || play == 0 || r.r[5] != play + 0x2000) {
        return kBlockDecline;
    }
    std::uint16_t frame = 0;
    if (!piece.Read<std::uint16_t>(cutscene, 0x20, &frame)) {
        return kBlockReadFailure;
    }
    const gp::CutsceneFrameAdvance step = gp::AdvanceCutsceneNormalFrame(frame, *context.time);
    std::uint32_t target = 0x321FB8;
    if (step.logicalStep) {
        // The title's epilogue and its tail call of the command routine.
        std::uint32_t frameWords[6] = {};
        std::uint32_t command = 0;
        // The stack words and the command are read before any register changes, so a failed read
        // returns with the guest registers as they were.
        for (std::uint32_t i = 0; i < 6; ++i) {
            if (!piece.Read<std::uint32_t>(r.r[13], 4 * i, &frameWords[i])) {
                return kBlockReadFailure;
            }
        }
        if (!piece.Read<std::uint32_t>(play, 0x229C, &command)) {
            return kBlockReadFailure;
        }
        piece.Write16(cutscene, 0x20, frame);
        // The six stacked words are r4 to r8 and the return address, 24 bytes in all. This
        // overwrites r4 and r7, which is why cutscene and play were copied to locals first.
        for (int i = 0; i < 5; ++i) {
            r.r[4 + i] = frameWords[i];
        }
        // The return address goes to r14 rather than becoming the target, so the command routine
        // returns straight to this block's caller.
        r.r[14] = frameWords[5];
        r.r[13] += 24;
        r.r[0] = play;
        r.r[1] = cutscene;
        r.r[2] = command;
        target = kCutsceneCommandRoutine;
    }
    const std::uint8_t code = FinishBlock(piece, result, pc, target);
    if (code == kBlockDone) {
        auto& s = TypedGameplayStatsStorage();
        ++s.cutscene_calls;
        CountTimedBlock(*context.time, s.cutscene_normal_frame_block_calls, s.cutscene_logical_frame_advances,
                        s.cutscene_intermediate_holds);
        s.cutscene_command_dispatches += step.logicalStep ? 1 : 0;
    }
    return code;
}

// Replaces the start of the title's interpolation routine when the cutscene is between whole
// frames. It builds the stack frame and registers that the code at 0x361F7C expects, with the
// weight taken at the continuous frame, and lets the title finish from there.
std::uint8_t ExecuteEnvironmentPathInterpolationEntry(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                      const TavroTypedGameplayContext& context) {
    using namespace tavro::recomp::a32;
    GuestState& r = piece.regs;
    const std::uint32_t actor = r.r[0];
    const std::uint32_t play = r.r[1];
    // r2 indexes the cue pointers at play + 0x22DC; the limit keeps 4 * r2 within 32 bits.
    if (context.time == nullptr || actor == 0 || play == 0 || r.r[2] > 0x3FFFFFFF) {
        return kBlockDecline;
    }
    std::uint16_t frame = 0;
    std::uint8_t csActive = 0;
    std::uint32_t cue = 0;
    if (!piece.Read<std::uint16_t>(play, 0x22B8, &frame) || !piece.Read<std::uint8_t>(play, 0x6028, &csActive) ||
        !piece.Read<std::uint32_t>(play, 0x22DC + 4 * r.r[2], &cue)) {
        return kBlockReadFailure;
    }
    // With this byte set, the block goes on only for mode 2, a nonzero sub byte and a negative
    // state word; other combinations are declined.
    if (csActive != 0) {
        std::uint8_t mode = 0;
        std::uint8_t sub = 0;
        std::int32_t state = 0;
        if (!piece.Read<std::uint8_t>(play, 0x101, &mode) || !piece.Read<std::uint8_t>(play, 0x6029, &sub) ||
            !piece.Read<std::int32_t>(play, 0x7C60, &state)) {
            return kBlockReadFailure;
        }
        if (mode != 2 || sub == 0 || state >= 0) {
            return kBlockDecline;
        }
    }
    const double continuous = gp::ResolveCutsceneContinuousFrame(frame, *context.time);
    // Frame 10.0 is left to the title while 10.5 goes on here. A NaN or infinite frame is left to
    // the title as well.
    if (!std::isfinite(continuous) || continuous == std::floor(continuous)) {
        return kBlockUncounted;  // a whole frame: the title's own code samples it
    }
    std::uint16_t start = 0;
    std::uint16_t end = 0;
    std::int32_t positions[6] = {};
    if (cue == 0 || !piece.Read<std::uint16_t>(cue, 2, &start) || !piece.Read<std::uint16_t>(cue, 4, &end)) {
        return kBlockReadFailure;
    }
    for (std::uint32_t i = 0; i < 6; ++i) {
        // Two points of three signed words: i = 0 to 2 reads 0x0C, 0x10 and 0x14, i = 3 to 5 reads
        // 0x18, 0x1C and 0x20.
        if (!piece.Read<std::int32_t>(cue, (i < 3 ? 0x0C : 0x18) + 4 * (i % 3), &positions[i])) {
            return kBlockReadFailure;
        }
    }
    // The frame takes 12 + 24 + 28 = 64 bytes; a smaller stack pointer would wrap below zero.
    if (r.r[13] < 64) {
        return kBlockDecline;
    }
    // push {r4, r5, lr}; vpush {s16-s21}; sub sp, sp, #28.
    const std::uint32_t sp = r.r[13];
    piece.Write32(sp - 12, 0, r.r[4]);
    piece.Write32(sp - 8, 0, r.r[5]);
    piece.Write32(sp - 4, 0, r.r[14]);
    // s16 to s21 must be saved before the next loop loads the converted positions into them. They
    // fill sp - 36 up to sp - 12, directly below r4, r5 and lr.
    for (std::uint32_t i = 0; i < 6; ++i) {
        piece.Write32(sp - 36 + 4 * i, 0, r.vfp[16 + i]);
    }
    for (int i = 0; i < 6; ++i) {
        r.vfp[16 + i] = GuestVfp(r, VfpBinary32FromSigned(static_cast<std::uint32_t>(positions[i]), r.fpscr));
    }
    const float w = gp::InterpolateCutsceneCueWeight(start, end, continuous);
    const std::int32_t span = static_cast<std::int32_t>(end) - static_cast<std::int32_t>(start);
    // The state the title's code continues with. For a cue from 100 to 120 at frame 110.5, r1 is
    // 20 and s1 is 9.5; r0 and s0 both carry the weight, one as raw bits and one as a float.
    r.r[0] = std::bit_cast<std::uint32_t>(w);
    r.r[1] = static_cast<std::uint32_t>(span);
    r.r[2] = frame;
    r.r[4] = actor;
    r.r[5] = r.r[3];
    r.r[13] = sp - 64;
    piece.SetS(0, w);
    piece.SetS(1, static_cast<float>(static_cast<double>(end) - continuous));
    piece.SetS(2, 1.0f);
    // The flags reflect a signed comparison of the span with zero, as if the title had just tested
    // it.
    piece.SetFlags(CompareFlags(static_cast<std::uint32_t>(span), 0));
    const std::uint8_t code = FinishBlock(piece, result, pc, 0x361F7C);
    if (code == kBlockDone) {
        auto& s = TypedGameplayStatsStorage();
        ++s.cutscene_calls;
        ++s.actor_calls;
        ++s.cutscene_actor_cue_interpolation_calls;
        ++s.cutscene_actor_cue_fractional_samples;
    }
    return code;
}

// The camera-animation reference the title passes: the defaults record and the animation data.
struct CameraAnimationReference {
    std::uint32_t defaults = 0;
    std::uint32_t animation = 0;
};

// Reads the two consecutive pointers and fails on a null reference. The pointers themselves may
// still be null; DataMapped tests that. On failure out may be partly filled.
bool ReadReference(const Piece& piece, std::uint32_t reference, CameraAnimationReference* out) {
    return reference != 0 && piece.Read<std::uint32_t>(reference, 0, &out->defaults) &&
           piece.Read<std::uint32_t>(reference, 4, &out->animation);
}

// Both data blocks and the camera record the sample is written to are mapped.
bool DataMapped(const Piece& piece, const CameraAnimationReference& ref, std::uint32_t camera) {
    // 72 bytes are the 18 default words; 8 bytes reach just past the record count at +4. The
    // records and curves behind them are checked as they are read.
    return ref.defaults != 0 && ref.animation != 0 && piece.Mapped(ref.defaults, 72) && piece.Mapped(ref.animation, 8) &&
           piece.Mapped(camera, kCameraRecordSize);
}

// Every camera-record field a sample writes, tested before any is written.
bool CanWriteCameraAnimationSample(const Piece& piece, std::uint32_t camera) {
    // The 24 bytes at 0x80 are two points of three floats, pointA at 0x80 and pointB at 0x8C. This
    // table must stay in step with the writes in WriteCameraAnimationSample.
    constexpr std::pair<std::uint32_t, std::uint32_t> kFields[] = {{0x80, 24}, {0xD0, 4}, {0x144, 4}, {0x1A2, 2}};
    for (const auto& [offset, size] : kFields) {
        const auto at = FieldAddress(camera, offset, size);
        if (!at || !piece.Writable(*at, size)) {
            return false;
        }
    }
    return true;
}

// The sample's points, scalar and degrees as floats and its angle as a u16 (converted with the
// guest FPSCR).
void WriteCameraAnimationSample(Piece& piece, std::uint32_t camera, const gp::CameraAnimationSample& sample) {
    using namespace tavro::recomp::a32;
    GuestState& r = piece.regs;
    // Converted to a signed integer first and cut to 16 bits on writing, so negative angles wrap:
    // -16384.0 is stored as 0xC000.
    const std::uint32_t angle = GuestVfp(r, VfpBinary32ToSigned(std::bit_cast<std::uint32_t>(sample.angle), r.fpscr));
    for (int i = 0; i < 3; ++i) {
        piece.WriteFloat(camera, 0x80 + 4 * i, sample.pointA[i]);
        piece.WriteFloat(camera, 0x8C + 4 * i, sample.pointB[i]);
    }
    piece.WriteFloat(camera, 0xD0, sample.scalar);
    piece.WriteFloat(camera, 0x144, sample.degrees);
    piece.Write16(camera, 0x1A2, static_cast<std::uint16_t>(angle));
}

// Samples every record of the animation at frame; false (nothing written) when a curve cannot be
// sampled, else the camera record's sample fields are pending in the piece.
bool BuildCameraAnimationSample(Piece& piece, const CameraAnimationReference& ref, std::uint32_t camera, float frame,
                                std::uint32_t* channels) {
    using namespace tavro::recomp::a32;
    gp::CameraAnimationDefaultsWire defaults;
    for (std::uint32_t i = 0; i < 18; ++i) {
        if (!piece.Read<std::uint32_t>(ref.defaults, 4 * i, &defaults.words[i])) {
            return false;
        }
    }
    gp::CameraAnimationSample sample;
    gp::InitializeCameraAnimationSample(defaults, &sample);
    std::uint32_t records = 0;
    // The record count comes from guest data; the cap bounds the loop if it is nonsense.
    if (!piece.Read<std::uint32_t>(ref.animation, 4, &records) || records > 0x10000) {
        return false;
    }
    std::uint32_t sampled = 0;
    // One buffer serves every curve. curve.keys points into it and holds until the next ReadBytes,
    // so each curve is sampled before the next one is loaded.
    std::vector<std::uint8_t> keys;
    for (std::uint32_t i = 0; i < records; ++i) {
        std::uint32_t offset = 0;
        std::uint8_t type = 0;
        if (!piece.Read<std::uint32_t>(ref.animation, 8 + 4 * i, &offset)) {
            return false;
        }
        // Record offsets count from the start of the animation data. The 14 bytes cover the type
        // at +4 and the three 16-bit channel offsets at +8, +10 and +12.
        const auto record = FieldAddress(ref.animation, offset, 14);
        if (!record || !piece.Read<std::uint8_t>(*record, 4, &type)) {
            return false;
        }
        gp::CameraAnimationChannelSample c[3];
        const std::uint8_t count = gp::CameraAnimationRecordChannelCount(type);
        for (std::uint32_t n = 0; n < count; ++n) {
            std::int16_t channelOffset = 0;
            if (!piece.Read<std::int16_t>(*record, 8 + 2 * n, &channelOffset)) {
                return false;
            }
            // A zero offset marks a channel the record does not have; it is skipped rather than
            // treated as an error.
            if (channelOffset == 0) {
                continue;
            }
            // Channel offsets are signed and relative to the record, not to the animation: -32
            // names a curve header 32 bytes before the record.
            const std::uint32_t head = *record + static_cast<std::uint32_t>(static_cast<std::int32_t>(channelOffset));
            gp::CameraCurveView curve;
            if (!piece.Read<std::uint8_t>(head, 0, &curve.kind) || !piece.Read<std::int32_t>(head, 4, &curve.keyCount) ||
                !piece.Read<std::int32_t>(head, 12, &curve.loopFrames)) {
                return false;
            }
            const std::uint32_t keySize = curve.kind == 2 ? 16 : 8;
            // The cap holds one read to 0x10000 * 16 bytes, or 1 MiB. For a count outside the
            // range no keys are loaded and the sampler's status decides.
            if (curve.keyCount > 0 && curve.keyCount <= 0x10000) {
                if (!piece.ReadBytes(head, 16, static_cast<std::uint32_t>(curve.keyCount) * keySize, &keys)) {
                    return false;
                }
                curve.keys = keys.data();
                curve.byteSize = keys.size();
            }
            const std::uint8_t status = gp::SampleCameraCurve(curve, frame, false, &c[n].value);
            // Status values from kCameraCurveNoKeys upward are failures, and one failed curve
            // abandons the whole sample.
            if (status >= gp::kCameraCurveNoKeys) {
                return false;
            }
            c[n].present = true;
            ++sampled;
        }
        // Records apply in order to the same sample, which started from the defaults, so their
        // order in the data matters.
        gp::ApplyCameraAnimationRecord(type, c[0], c[1], c[2], &sample);
    }
    // Writing waits until every record has succeeded, so the camera does not receive a mixture of
    // old and new fields.
    WriteCameraAnimationSample(piece, camera, sample);
    *channels = sampled;
    return true;
}

// Sees each whole frame the title applies (r0 the reference, r1 the frame, r2 the camera) and
// records what the two samplers need to continue from it. An observation that fails its checks
// clears that camera's binding, so no sampler works from an outdated one.
std::uint8_t ObserveCameraAnimationApplyFrame(std::uint32_t, Piece& piece, ExecutionResult*,
                                              const TavroTypedGameplayContext&) {
    GuestState& r = piece.regs;
    auto& s = TypedGameplayStatsStorage();
    auto& transient = TypedGameplayTransientStorage();
    const std::uint32_t camera = r.r[2];
    const std::uint32_t reference = r.r[0];
    const auto frame = static_cast<std::int32_t>(r.r[1]);
    CameraAnimationReference ref;
    const bool refRead = ReadReference(piece, reference, &ref);
    if (camera == kActorCutsceneCamera) {
        std::int32_t frameWord = 0;
        std::int32_t limit = 0;
        // The reference sits at 0xF24 inside its owner, so the frame is read at owner + 0xF18 and
        // the limit at owner + 0xF1C. The lower bound on reference keeps the owner subtraction
        // from wrapping.
        const bool ok = refRead && reference >= 0xF24 && piece.Read<std::int32_t>(reference - 12, 0, &frameWord) &&
                        piece.Read<std::int32_t>(reference - 8, 0, &limit) && frameWord == frame && limit >= 0 &&
                        DataMapped(piece, ref, camera);
        if (ok) {
            // A new binding starts unprimed; the priming camera must be seen after it before the
            // advance block will sample.
            transient.actorCutsceneCamera = {reference - 0xF24, true, ref.defaults, ref.animation, frame, limit, false};
            ++s.actor_cutscene_camera_binding_observations;
        } else {
            transient.actorCutsceneCamera = ActorCutsceneCameraBinding{};
            ++s.actor_cutscene_camera_rejected_observations;
        }
    } else if (camera == kPrimingCamera) {
        // Copies bound instead of setting true, so priming without an accepted binding has no
        // effect.
        transient.actorCutsceneCamera.primed = transient.actorCutsceneCamera.bound;
        ++s.actor_cutscene_camera_priming_observations;
    } else if (camera > kPlayCameraOffset) {
        std::uint32_t owner = 0;
        std::uint8_t busy = 0;
        std::int32_t titleFrame = 0;
        // These offsets reach play fields through the camera: camera - 0x90 is play + 0x229C and
        // camera + 0x3CFC is play + 0x6028, the addresses ValidateMainCutsceneCameraBinding reads
        // again later.
        const bool ok = refRead && piece.Read<std::uint32_t>(camera - 0x90, 0, &owner) &&
                        piece.Read<std::uint8_t>(camera, 0x3CFC, &busy) && busy == 0 &&
                        piece.Read<std::int32_t>(kCutsceneFrameWord, 0, &titleFrame) && titleFrame == frame &&
                        DataMapped(piece, ref, camera);
        if (ok) {
            transient.mainCutsceneCamera = {owner, camera, ref.defaults, ref.animation, frame, true};
            ++s.cutscene_camera_binding_observations;
        } else {
            transient.mainCutsceneCamera = MainCutsceneCameraBinding{};
            ++s.cutscene_camera_rejected_observations;
        }
    }
    return kBlockUncounted;  // observation only: the title's code applies the frame
}

// camera + 0x16C names the record being animated and bit 2 of camera + 0x174 is set.
bool AnimatesRecord(const Piece& piece, std::uint32_t camera, std::uint32_t record) {
    std::uint32_t named = 0;
    std::uint32_t flags = 0;
    return camera != 0 && piece.Read<std::uint32_t>(camera, 0x16C, &named) && named == record &&
           piece.Read<std::uint32_t>(camera, 0x174, &flags) && (flags & 4u) != 0;
}

// The main binding's context still shows the frame that was observed.
bool ValidateMainCutsceneCameraBinding(const Piece& piece, const MainCutsceneCameraBinding& binding) {
    // Cannot wrap: a main binding is made only for a camera above kPlayCameraOffset.
    const std::uint32_t play = binding.camera - kPlayCameraOffset;
    std::uint32_t owner = 0;
    std::uint8_t busy = 0;
    std::int32_t titleFrame = 0;
    return piece.Read<std::uint32_t>(play, 0x229C, &owner) && owner == binding.owner &&
           piece.Read<std::uint8_t>(play, 0x6028, &busy) && busy == 0 &&
           piece.Read<std::int32_t>(kCutsceneFrameWord, 0, &titleFrame) && titleFrame == binding.frame &&
           DataMapped(piece, {binding.defaults, binding.animation}, binding.camera);
}

// Writes the sampled camera and still lets the title's code run the block.
std::uint8_t SampleMainCutsceneCameraAnimation(std::uint32_t, Piece& piece, ExecutionResult*,
                                               const TavroTypedGameplayContext& context) {
    auto& transient = TypedGameplayTransientStorage();
    MainCutsceneCameraBinding& binding = transient.mainCutsceneCamera;
    // A step that completes a title frame is left to the title. The camera in r0 must also be
    // animating the bound record, since this block can be entered for other cameras.
    if (context.time == nullptr || context.time->nativeFrameCrossed || !binding.bound ||
        !AnimatesRecord(piece, piece.regs.r[0], binding.camera)) {
        return kBlockUncounted;
    }
    auto& s = TypedGameplayStatsStorage();
    if (!ValidateMainCutsceneCameraBinding(piece, binding)) {
        // A binding that no longer fits the guest state is dropped, and sampling stops until the
        // title applies another frame to this camera.
        binding = MainCutsceneCameraBinding{};
        ++s.cutscene_camera_sample_failures;
        return kBlockUncounted;
    }
    const float frame = gp::ResolveCameraAnimationContinuousFrame(binding.frame, *context.time);
    std::uint32_t channels = 0;
    // The order matters: the fields are tested for writing, then the sample is built, then
    // committed. The explicit Commit is needed because this routine does not go through
    // FinishBlock.
    if (!CanWriteCameraAnimationSample(piece, binding.camera) ||
        !BuildCameraAnimationSample(piece, {binding.defaults, binding.animation}, binding.camera, frame, &channels) ||
        !piece.Commit()) {
        ++s.cutscene_camera_sample_failures;
        return kBlockUncounted;
    }
    ++s.cutscene_calls;
    ++s.cutscene_camera_fractional_samples;
    s.cutscene_camera_curve_samples += channels;
    return kBlockUncounted;
}

// Samples the actor's camera on steps between title frames and, unlike the main camera's routine,
// replaces the title's block by continuing at 0x1E04E0. It needs a binding that has been primed.
std::uint8_t ExecuteActorCutsceneCameraAdvanceBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                    const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    ActorCutsceneCameraBinding& binding = TypedGameplayTransientStorage().actorCutsceneCamera;
    if (context.time == nullptr || context.time->nativeFrameCrossed || !binding.bound || !binding.primed) {
        return kBlockUncounted;
    }
    auto& s = TypedGameplayStatsStorage();
    const auto fail = [&](std::uint8_t code) {
        // After a failure the following steps fall back to the title's code until the priming
        // camera is observed again; the binding itself is kept.
        binding.primed = false;
        ++s.actor_cutscene_camera_sample_failures;
        return code;
    };
    const std::uint32_t play = r.r[6];
    CameraAnimationReference ref;
    std::uint16_t index = 0;
    std::uint32_t camera = 0;
    // The registers must show the bound owner in r4 and two addresses derived from play in r5 and
    // r7.
    if (play == 0 || r.r[4] != binding.owner || r.r[5] != play + 0xA00 || r.r[7] != play + 0x20AC) {
        return fail(kBlockDecline);
    }
    if (!ReadReference(piece, binding.owner + 0xF24, &ref) || !piece.Read<std::uint16_t>(play, 0xA64, &index)) {
        return fail(kBlockReadFailure);
    }
    // The owner may have switched animation since the observation, so its reference is read again
    // and compared. Four camera pointers fill play + 0xA54 up to the index at 0xA64, which limits
    // the index to 3.
    if (ref.defaults != binding.defaults || ref.animation != binding.animation || index >= 4) {
        return fail(kBlockDecline);
    }
    if (!piece.Read<std::uint32_t>(play, 0xA54 + 4u * index, &camera)) {
        return fail(kBlockReadFailure);
    }
    if (camera != r.r[8] || !AnimatesRecord(piece, camera, kActorCutsceneCamera)) {
        return fail(kBlockDecline);
    }
    const float frame = gp::ResolveCameraAnimationContinuousFrame(binding.frame, *context.time);
    // The frame must lie strictly inside the bound one: with frame 10 bound, 10.5 passes while
    // 10.0 and 11.0 are declined. The negated comparisons also reject NaN.
    if (!(frame > static_cast<float>(binding.frame)) || !(frame < static_cast<float>(binding.frame + 1))) {
        return fail(kBlockDecline);
    }
    if (!CanWriteCameraAnimationSample(piece, kActorCutsceneCamera)) {
        return fail(kBlockWriteFailure);
    }
    std::uint32_t channels = 0;
    if (!BuildCameraAnimationSample(piece, ref, kActorCutsceneCamera, frame, &channels)) {
        return fail(kBlockReadFailure);
    }
    const std::uint8_t code = FinishBlock(piece, result, pc, 0x1E04E0);
    if (code != kBlockDone) {
        return fail(code);
    }
    ++s.cutscene_calls;
    ++s.actor_cutscene_camera_intermediate_holds;
    ++s.actor_cutscene_camera_fractional_samples;
    s.actor_cutscene_camera_curve_samples += channels;
    return code;
}

}  // namespace

// Selects the routine for a block address, or nullptr for an address not handled here. The routine
// at 0x33CB90 fills the bindings that those at 0x200118 and 0x1E0474 consume, so without it
// neither camera is sampled between frames.
TypedBlockRoutine CutsceneBlockFor(std::uint32_t pc) {
    switch (pc) {
        case 0x322054:
            return ExecuteCutsceneNormalFrameAdvanceBlock;
        case 0x361F00:
            return ExecuteEnvironmentPathInterpolationEntry;
        case 0x33CB90:
            return ObserveCameraAnimationApplyFrame;
        case 0x200118:
            return SampleMainCutsceneCameraAnimation;
        case 0x1E0474:
            return ExecuteActorCutsceneCameraAdvanceBlock;
        default:
            return nullptr;
    }
}

}  // namespace TavroNativeGame
