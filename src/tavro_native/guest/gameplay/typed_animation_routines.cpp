// Skeleton-animation routines: the morph boundary blocks, the update-kind setter, the playback
// update with the title's tail frame, the frame tests and the csab lookups.

#include <bit>
#include <cstdint>
#include <initializer_list>

#include "tavro_native/guest/gameplay/camera_rules.h"
#include "tavro_native/guest/gameplay/typed_gameplay_blocks.h"

namespace TavroNativeGame {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;
namespace gp = tavro::gameplay;

namespace {

// The target is a parameter because some of these routines return to r14 and others continue
// inside the title's code. As with the other groups, the call is counted after the block is done.
std::uint8_t FinishAnimation(Piece& piece, ExecutionResult* result, std::uint32_t pc, std::uint32_t target) {
    const std::uint8_t code = FinishBlock(piece, result, pc, target);
    if (code == kBlockDone) {
        ++TypedGameplayStatsStorage().animation_calls;
    }
    return code;
}

// Handles two similar sites, told apart by the entry address. They share the skeleton layout but
// differ in their constant words, their continuations and the register state they need. The r5
// test applies to the first site, which is entered with r5 pointing at skeleton + 0x30.
std::uint8_t ExecuteSkelAnimeMorphBoundary(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                           const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    const bool first = pc == 0x2BB29C;
    const std::uint32_t skeleton = r.r[4];
    if (skeleton == 0 || (first && r.r[5] != skeleton + 0x30)) {
        return kBlockDecline;
    }
    float weight = 0.0f;
    float rate = 0.0f;
    float rateFactor = 0.0f;
    float endWeight = 0.0f;
    if (!piece.Read<float>(skeleton, 0x34, &weight) || !piece.Read<float>(skeleton, 0x38, &rate) ||
        !piece.ReadFinite(first ? 0x2BB348 : 0x2BB438, 0, &rateFactor) ||
        !piece.ReadFinite(first ? 0x2BB338 : 0x2BB430, 0, &endWeight)) {
        return kBlockReadFailure;
    }
    // The rule works on the local weight, and the store further down sends that same variable back
    // when a step was taken. A result that is not valid is declined before any write is staged.
    const gp::SkelAnimeMorphStep step = gp::AdvanceSkelAnimeMorphWeight(weight, rate, context.updateRate, rateFactor, endWeight);
    if (!step.valid) {
        return kBlockDecline;
    }
    if (step.stepped) {
        piece.WriteFloat(skeleton, 0x34, weight);
    }
    // The default target is the path for a finished morph; a morph still in progress replaces it.
    // For the first site that means 0x2BB2E8 when finished and 0x2BB2F4 when morphing, and the
    // morphing path also needs the weight in s0.
    std::uint32_t target = first ? 0x2BB2E8 : 0x2BB404;
    if (step.stillMorphing) {
        target = first ? 0x2BB2F4 : 0x2BB40C;
        if (first) {
            piece.SetS(0, weight);
        }
    }
    return FinishAnimation(piece, result, pc, target);
}

std::uint8_t ExecuteSkelAnimeSetUpdate(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                       const TavroTypedGameplayContext&) {
    const std::uint32_t skeleton = piece.regs.r[0];
    std::uint8_t mode = 0;
    if (skeleton == 0) {
        return kBlockDecline;  // no object: not the title's register context
    }
    // The mode at +0x70 is read and the update kind at +0x71 is only written, so the second
    // address is tested separately. The kind stored here is the byte ExecuteSkelAnimeUpdate later
    // loads to choose its path.
    if (!piece.Read<std::uint8_t>(skeleton, 0x70, &mode) || !FieldAddress(skeleton, 0x71, 1)) {
        return kBlockReadFailure;
    }
    piece.Write8(skeleton, 0x71, gp::ResolveSkelAnimeUpdateMode(mode));
    return FinishAnimation(piece, result, pc, piece.regs.r[14]);
}

// Picks the address where the title's own code takes over after the playback step. Kind 0 does not
// come here, since the caller returns early for it, and kinds above 5 take the default.
std::uint32_t SkelAnimeContinuation(const gp::SkelAnimePlaybackResult& step, std::uint8_t kindRead) {
    switch (step.kind) {
        case 1:
            // Kind 1 has three exits, tested in order: being held at the end wins over the kind
            // that was read. A step that is not held goes to 0x36B650 if the byte read was 2 and
            // to 0x36B5AC otherwise.
            return step.heldAtEnd ? 0x36B5EC : kindRead == 2 ? 0x36B650 : 0x36B5AC;
        case 2:
            return 0x36B6B0;
        case 3:
            return 0x36B86C;
        case 4:
            return 0x36B7CC;
        case 5:
            return 0x36B8DC;
        default:
            return 0x485350;
    }
}

// Stages the skeleton fields the playback rule changed; the piece tests them all before writing.
void CommitSkelAnimePlayback(Piece& piece, std::uint32_t skeleton, const gp::SkelAnimePlaybackState& st,
                             const gp::SkelAnimePlaybackResult& step) {
    // Each flag guards the one field it concerns, so fields the step did not change are not
    // rewritten. The update kind is replaced when the morph has ended.
    if (step.morphing) {
        piece.WriteFloat(skeleton, 0x34, st.morphWeight);
    }
    if (step.frameAdvanced) {
        piece.WriteFloat(skeleton, 0x3C, st.curFrame);
    }
    if (step.morphDone) {
        piece.Write8(skeleton, 0x71, st.updateKind);
    }
}

// Stores s16-s19 and then the given core registers directly below r13, as the title's pushes of
// a frameSize-byte frame leave them (the bytes below stay as they are); false when r13 is too low.
bool StoreTailFrame(Piece& piece, std::uint32_t frameSize, std::initializer_list<std::uint32_t> cores) {
    const GuestState& r = piece.regs;
    const std::uint32_t sp = r.r[13];
    // Without this test the subtraction below could wrap around to the top of the address space.
    if (sp < frameSize) {
        return false;
    }
    // The saved words end at the old r13. With a 40-byte frame and four core registers, eight
    // words start at r13 - 32 and the lowest 8 bytes are skipped; with a 32-byte frame and three,
    // seven words start at r13 - 28 and 4 bytes are skipped.
    std::uint32_t at = sp - 4 * static_cast<std::uint32_t>(4 + cores.size());
    for (std::uint32_t i = 0; i < 4; ++i, at += 4) {
        piece.Write32(at, 0, r.vfp[16 + i]);
    }
    // List order is address order, so callers must name the lowest register first and lr last,
    // which puts lr at the old r13 - 4.
    for (std::uint32_t value : cores) {
        piece.Write32(at, 0, value);
        at += 4;
    }
    return true;
}

// The title's 40-byte frame of the update tails: s16-s19 and r4, r5, r6, lr (the lowest 8 bytes
// stay as they are), then the registers the tails expect.
bool PrepareSkelAnimeTailFrame(Piece& piece, std::uint32_t skeleton) {
    GuestState& r = piece.regs;
    // The old r4, r5, r6 and lr must be stored before the assignments below overwrite the first
    // three, and r13 moves last because the store measures from its old value. On failure no
    // register has changed.
    if (!StoreTailFrame(piece, 40, {r.r[4], r.r[5], r.r[6], r.r[14]})) {
        return false;
    }
    r.r[1] = skeleton + 0x30;
    r.r[4] = skeleton;
    r.r[5] = 0;
    r.r[6] = 1;
    r.r[13] -= 40;
    return true;
}

// The title's 32-byte frame of the tapered morph: s16-s19 and r4, r5, lr.
bool PrepareTaperedMorphTailFrame(Piece& piece, std::uint32_t skeleton) {
    GuestState& r = piece.regs;
    if (!StoreTailFrame(piece, 32, {r.r[4], r.r[5], r.r[14]})) {
        return false;
    }
    // Unlike the 40-byte frame, this one leaves r0, r1, r5 and r6 at their incoming values.
    r.r[4] = skeleton;
    r.r[13] -= 32;
    return true;
}

// Loads the whole playback state, lets the rule advance it, stages the changed fields and then
// builds the stack frame and registers that the title's tail code expects at the chosen
// continuation. Reads and validity checks for the rule come before the first staged write.
std::uint8_t ExecuteSkelAnimeUpdate(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                    const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    const std::uint32_t skeleton = r.r[0];
    gp::SkelAnimePlaybackState st;
    gp::SkelAnimeUpdateConstants k;
    std::uint8_t taper = 0;
    // The two arrays are parallel: word i is loaded into the constant that constants[i] points at,
    // so 0x4853A4 at index 3 fills taperFactor. Reordering one means reordering the other.
    constexpr std::uint32_t kConstantWords[8] = {0x36B800, 0x36B808, 0x48539C, 0x4853A4,
                                                 0x4853A8, 0x4853AC, 0x36B80C, 0x36B804};
    float* const constants[8] = {&k.jorvFrameFactor, &k.frameFactor, &k.word3, &k.taperFactor,
                                 &k.taperEnd,        &k.word6,       &k.zero,  &k.word8};
    if (skeleton == 0) {
        return kBlockDecline;  // no object: not the title's register context
    }
    // The range test covers 132 bytes from the skeleton's start, which takes in every field used
    // below, the last being the byte at +0x71.
    if (!FieldAddress(skeleton, 0, 132) || !piece.Read<float>(skeleton, 0x34, &st.morphWeight) ||
        !piece.Read<float>(skeleton, 0x38, &st.morphRate) || !piece.Read<float>(skeleton, 0x3C, &st.curFrame) ||
        !piece.Read<float>(skeleton, 0x40, &st.playSpeed) || !piece.Read<float>(skeleton, 0x44, &st.startFrame) ||
        !piece.Read<float>(skeleton, 0x48, &st.endFrame) || !piece.Read<float>(skeleton, 0x4C, &st.animLength) ||
        !piece.Read<std::uint8_t>(skeleton, 0x50, &taper) || !piece.Read<std::uint8_t>(skeleton, 0x70, &st.mode) ||
        !piece.Read<std::uint8_t>(skeleton, 0x71, &st.updateKind)) {
        return kBlockReadFailure;
    }
    for (int i = 0; i < 8; ++i) {
        if (!piece.ReadFinite(kConstantWords[i], 0, constants[i])) {
            return kBlockReadFailure;
        }
    }
    // The rule receives the taper as a signed value, while the raw byte is kept for the sign-bit
    // test in the tapered path.
    st.taper = static_cast<std::int8_t>(taper);
    // Saved before the rule runs, since the rule may replace st.updateKind and the continuation
    // for kind 1 depends on the value as it was read.
    const std::uint8_t kindRead = st.updateKind;
    const gp::SkelAnimePlaybackResult step = gp::AdvanceSkelAnimePlayback(st, context.updateRate, k);
    if (!step.valid) {
        return kBlockDecline;
    }
    // The 40-byte tail frame overwrites r1 with skeleton + 0x30, so the incoming value is kept
    // here for r0.
    const std::uint32_t incomingR1 = r.r[1];
    // Kind 0 is a plain return to r14: no skeleton field is staged and no frame is built.
    if (step.kind == 0) {
        r.r[0] = incomingR1;
        return FinishAnimation(piece, result, pc, r.r[14]);
    }
    CommitSkelAnimePlayback(piece, skeleton, st, step);
    if (step.kind <= 5) {
        if (!PrepareSkelAnimeTailFrame(piece, skeleton)) {
            return kBlockWriteFailure;
        }
        r.r[0] = incomingR1;
        // Kinds 2 and 5 both want the weight from before the step, in s17 for kind 2 and in s2 for
        // kind 5. This has to follow the frame, which saves the caller's s16 to s19; setting s17
        // or s18 earlier would save the new values instead.
        if (step.kind == 2 || step.kind == 5) {
            piece.SetS(step.kind == 2 ? 17 : 2, step.previousMorphWeight);
            piece.SetS(18, k.word8);
        }
    } else {
        // The tapered path turns the weights before and after the step into angles, looks both up
        // and reduces them to one ratio. A set sign bit in the taper byte selects the cosine:
        // 0xFF, which is -1, uses it, and 1 uses the sine. Cosine values are then subtracted from
        // k.word6.
        const std::int32_t a0 = gp::ResolveTaperAngle(step.previousMorphWeight, k.word3);
        const std::int32_t a1 = gp::ResolveTaperAngle(st.morphWeight, k.word3);
        const bool cosine = (taper & 0x80u) != 0;
        float u = 0.0f;
        float v = 0.0f;
        if (!TitleAngleValue(piece, !cosine, static_cast<std::uint16_t>(a0), &u) ||
            !TitleAngleValue(piece, !cosine, static_cast<std::uint16_t>(a1), &v)) {
            return kBlockReadFailure;
        }
        if (cosine) {
            u = k.word6 - u;
            v = k.word6 - v;
        }
        const float w = gp::ResolveTaperedMorphRatio(u, v, k.taperEnd);
        if (!PrepareTaperedMorphTailFrame(piece, skeleton)) {
            return kBlockWriteFailure;
        }
        // Set after the tapered frame for the same reason as above: the caller's s17 and s18 must
        // already be on the stack.
        piece.SetS(17, w);
        piece.SetS(18, k.word6);
    }
    return FinishAnimation(piece, result, pc, SkelAnimeContinuation(step, kindRead));
}

// The skeleton's current frame, play speed and animation length.
bool ReadFrameFields(const Piece& piece, std::uint32_t skeleton, float* cur, float* speed, float* length) {
    // A null skeleton is a false result here, so both frame tests report it as a read failure
    // rather than a decline.
    return skeleton != 0 && piece.Read<float>(skeleton, 0x3C, cur) && piece.Read<float>(skeleton, 0x40, speed) &&
           piece.Read<float>(skeleton, 0x4C, length);
}

std::uint8_t ExecuteJorvAnimationOnFrame(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                         const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    float cur = 0.0f;
    float speed = 0.0f;
    float length = 0.0f;
    gp::AnimationOnFrameConstants k;
    if (!ReadFrameFields(piece, r.r[0], &cur, &speed, &length) || !piece.ReadFinite(0x36B2C4, 0, &k.frameFactor) ||
        !piece.ReadFinite(0x36B2C8, 0, &k.zero) || !piece.ReadFinite(0x36B2CC, 0, &k.quantizeScale) ||
        !piece.ReadFinite(0x36B2D0, 0, &k.quantizeStep)) {
        return kBlockReadFailure;
    }
    // The frame to test arrives in s0 and the update rate comes from the context. The answer
    // replaces the skeleton pointer in r0 as 1 or 0.
    r.r[0] = gp::IsAnimationOnFrame(cur, speed, length, piece.S(0), context.updateRate, k) ? 1 : 0;
    return FinishAnimation(piece, result, pc, r.r[14]);
}

std::uint8_t ExecuteAnimationFrameCrossing(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                           const TavroTypedGameplayContext&) {
    GuestState& r = piece.regs;
    float cur = 0.0f;
    float speed = 0.0f;
    float length = 0.0f;
    gp::AnimationFrameCrossingConstants k;
    // Two entry addresses run the same test and differ just in where their zero constant is
    // stored. The two float arguments are in s0 and s1, and the context's update rate plays no
    // part.
    if (!ReadFrameFields(piece, r.r[0], &cur, &speed, &length) ||
        !piece.ReadFinite(pc == 0x36E5E0 ? 0x36E66C : 0x373788, 0, &k.zero)) {
        return kBlockReadFailure;
    }
    r.r[0] = gp::IsAnimationFrameCrossed(cur, speed, length, piece.S(0), piece.S(1), k) ? 1 : 0;
    return FinishAnimation(piece, result, pc, r.r[14]);
}

// The csab handle of an archive's animation index: 0 without animations or past the type's count.
bool ReadCsabByIndex(const Piece& piece, std::uint32_t archive, std::uint32_t index, std::uint32_t* out) {
    std::int32_t slot = 0;
    std::uint32_t types = 0;
    std::uint32_t count = 0;
    std::uint32_t handles = 0;
    if (archive == 0 || !piece.Read<std::int32_t>(archive, 0x20, &slot)) {
        return false;
    }
    // A slot of -1 is a valid answer, a null handle, and returns true. Other negative slots count
    // as failures below.
    if (slot == -1) {
        *out = 0;
        return true;
    }
    // The type table has 16-byte entries whose first word is the animation count, so slot 2 reads
    // its count at types + 32.
    if (slot < 0 || !piece.Read<std::uint32_t>(archive, 0x0C, &types) ||
        !piece.Read<std::uint32_t>(types, 16u * static_cast<std::uint32_t>(slot), &count)) {
        return false;
    }
    // The comparison is unsigned, so an index of 0xFFFFFFFF is simply past the count and gives a
    // null handle instead of reading the handle list.
    if (index >= count) {
        *out = 0;
        return true;
    }
    // Handles are 4 bytes each, so index 3 is read at handles + 12.
    return piece.Read<std::uint32_t>(archive, 0x50, &handles) && piece.Read<std::uint32_t>(handles, 4 * index, out);
}

// A csab's frame count; a null handle has -1 frames.
bool ReadCsabFrameCount(const Piece& piece, std::uint32_t handle, std::int32_t* out) {
    std::uint32_t data = 0;
    std::uint32_t offset = 0;
    std::int16_t frames = 0;
    if (handle == 0) {
        *out = -1;
        return true;
    }
    // The handle points to a data block, and the word at +0x14 of that block is an offset from the
    // block's own start, not an address.
    if (!piece.Read<std::uint32_t>(handle, 0, &data) || !piece.Read<std::uint32_t>(data, 0x14, &offset)) {
        return false;
    }
    // The record must have room for 0x12 bytes, just enough to include the 16-bit frame count at
    // +0x10.
    const auto at = FieldAddress(data, offset, 0x12);
    if (!at || !piece.Read<std::int16_t>(*at, 0x10, &frames)) {
        return false;
    }
    *out = frames;
    return true;
}

std::uint8_t ExecuteXjqGetCsabByIndex(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                      const TavroTypedGameplayContext&) {
    GuestState& r = piece.regs;
    std::uint32_t handle = 0;
    if (!ReadCsabByIndex(piece, r.r[0], r.r[1], &handle)) {
        return kBlockReadFailure;
    }
    // A missing animation comes back as 0 in r0 and is still a completed call; a null archive is a
    // read failure.
    r.r[0] = handle;
    return FinishAnimation(piece, result, pc, r.r[14]);
}

std::uint8_t ExecuteAnimationGetLength(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                       const TavroTypedGameplayContext&) {
    GuestState& r = piece.regs;
    std::uint32_t archive = 0;
    std::uint32_t handle = 0;
    std::int32_t frames = 0;
    if (r.r[0] == 0) {
        return kBlockDecline;  // no object: not the title's register context
    }
    // The lookup goes from the object to its archive at +0x04, then to the handle for the index in
    // r1, then to the frame count. An index past the end passes through as a null handle and ends
    // as -1, which is 0xFFFFFFFF in r0.
    if (!piece.Read<std::uint32_t>(r.r[0], 0x04, &archive) ||
        !ReadCsabByIndex(piece, archive, r.r[1], &handle) || !ReadCsabFrameCount(piece, handle, &frames)) {
        return kBlockReadFailure;
    }
    r.r[0] = static_cast<std::uint32_t>(frames);
    return FinishAnimation(piece, result, pc, r.r[14]);
}

}  // namespace

// The morph and frame-crossing handlers each serve two addresses and look at the address again to
// pick their constants. An unknown address gives nullptr.
TypedBlockRoutine AnimationRoutineFor(std::uint32_t pc) {
    switch (pc) {
        case 0x2BB29C:
        case 0x2BB3B4:
            return ExecuteSkelAnimeMorphBoundary;
        case 0x320D28:
            return ExecuteSkelAnimeSetUpdate;
        case 0x36B4EC:
            return ExecuteSkelAnimeUpdate;
        case 0x36B1E0:
            return ExecuteJorvAnimationOnFrame;
        case 0x36E5E0:
        case 0x3736FC:
            return ExecuteAnimationFrameCrossing;
        case 0x34807C:
            return ExecuteXjqGetCsabByIndex;
        case 0x3FE340:
            return ExecuteAnimationGetLength;
        default:
            return nullptr;
    }
}

}  // namespace TavroNativeGame
