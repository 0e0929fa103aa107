/*
 * Moves two alpha values of a pause-menu context towards 0 or 255, one guest call at a time. The
 * first entry saves a frame and asks for the pause state; the second returns early or updates the
 * context's countdowns and sends the first value to the step routine. The third, reached at one of
 * two addresses according to direction, sends the second value there as a tail call. Context,
 * pointer word and base alpha pass between entries in r4, r5 and s16, which the frame pushed at
 * the start restores at the end.
 */
#include <cstdint>

#include "tavro_native/guest/a32/vfp_single.h"
#include "tavro_native/guest/gameplay/typed_native_routines.h"
#include "tavro_native/guest/gameplay/typed_routine_piece.h"

namespace TavroNativeGame {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;

namespace {

constexpr std::uint32_t kPauseStateRoutine = 0x3695F8;
constexpr std::uint32_t kStepToS = 0x372AA8;
// Both are addresses of words in guest memory, read when needed. The first holds a further
// pointer, so reaching the game info takes two loads.
constexpr std::uint32_t kGameInfoPointerWord = 0x4796A4;
constexpr std::uint32_t kAlphaBaseWord = 0x4796A8;
// Six words of four bytes, which must agree with the push at the first entry and with PopFrame.
constexpr std::uint32_t kFrameSize = 24;
// Both rounding-mode bits of the FPSCR. Setting them selects rounding toward zero.
constexpr std::uint32_t kFpscrRoundingMask = 0x00C00000u;

// The pause context's alpha step: s[sumReg] = s16 + (f32)u * k, then s0 = that sum converted
// toward zero; returns its low 16 bits sign-extended, the StepToS step.
std::uint32_t AlphaStep(GuestState& regs, std::int16_t u, std::uint32_t k, int rateReg, int factorReg,
                        int sumReg) {
    using namespace tavro::recomp::a32;
    // The caller picks the registers, since the two steps leave their intermediate values in
    // different ones.
    regs.vfp[factorReg] = k;
    regs.vfp[rateReg] = GuestVfp(regs, VfpBinary32FromSigned(static_cast<std::uint32_t>(static_cast<std::int32_t>(u)),
                                                        regs.fpscr));
    // s16 must already hold the base alpha. When sumReg is 16, the sum replaces it.
    regs.vfp[sumReg] =
        GuestVfp(regs, VfpBinary32MultiplyAccumulate(regs.vfp[16], regs.vfp[rateReg], regs.vfp[factorReg], regs.fpscr));
    // The mode bits are added for this conversion alone: 2.9 gives 2 and -2.9 gives -2, whatever
    // mode regs.fpscr holds.
    const std::uint32_t truncated = GuestVfp(regs, VfpBinary32ToSigned(regs.vfp[sumReg], regs.fpscr | kFpscrRoundingMask));
    regs.vfp[0] = truncated;
    // Keeps 16 bits, so a result of 65535 becomes -1, or 0xFFFFFFFF in the register.
    return SignExtend16(static_cast<std::int32_t>(truncated));
}

// The title's update rate: the s16 at + 0x110 of the record the game-info pointer names.
bool ReadUpdateRate(const Piece& piece, std::uint32_t pointerWord, std::int16_t* out) {
    std::uint32_t info = 0;
    return piece.Read<std::uint32_t>(pointerWord, 0, &info) && piece.Read<std::int16_t>(info, 0x110, out);
}

// Pops s16, s17, r4, r5, r6 and the return address; r13 += 24.
bool PopFrame(Piece& piece, std::uint32_t* ret) {
    GuestState& r = piece.regs;
    // Read in full before a register changes, so a failed read leaves the registers as they were.
    std::uint32_t frame[6] = {};
    for (std::uint32_t i = 0; i < 6; ++i) {
        if (!piece.Read<std::uint32_t>(r.r[13], 4 * i, &frame[i])) {
            return false;
        }
    }
    r.vfp[16] = frame[0];
    r.vfp[17] = frame[1];
    r.r[4] = frame[2];
    r.r[5] = frame[3];
    r.r[6] = frame[4];
    *ret = frame[5];
    r.r[13] += kFrameSize;
    return true;
}

std::uint8_t Return(Piece& piece, ExecutionResult* result) {
    std::uint32_t ret = 0;
    if (!PopFrame(piece, &ret)) {
        return kPauseUiAlphaReadFailure;
    }
    return Finish(piece, result, ret, 0x4796A0, kPauseUiAlphaReturn, kPauseUiAlphaWriteFailure);
}

}  // namespace

std::uint8_t ExecuteTavroTypedPauseUiAlpha(std::uint32_t pc, GuestState& state, NativeA32Memory& memory,
                                           ExecutionResult* result) {
    if (result == nullptr) {
        return 0;
    }
    Piece piece(state, memory);
    GuestState& r = piece.regs;
    switch (pc) {
        case 0x47955C:
            if (r.r[13] < kFrameSize) {
                return kPauseUiAlphaDecline;
            }
            if (!piece.Writable(r.r[13] - kFrameSize, kFrameSize)) {
                return kPauseUiAlphaWriteFailure;
            }
            piece.Push({r.vfp[16], r.vfp[17], r.r[4], r.r[5], r.r[6], r.r[14]});
            // The context arrives in r1 and moves to r4 to survive the pause-state call. The push
            // above has already saved the caller's r4.
            r.r[4] = r.r[1];
            r.r[14] = 0x47956C;
            return Finish(piece, result, kPauseStateRoutine, 0x479568, kPauseUiAlphaPauseStateDispatch,
                          kPauseUiAlphaWriteFailure);
        case 0x47956C: {
            piece.SetFlags(CompareFlags(r.r[0], 0));
            // A nonzero pause state ends the update here, with both countdowns and both alphas
            // unchanged.
            if (r.r[0] != 0) {
                return Return(piece, result);
            }
            const std::uint32_t context = r.r[4];
            std::uint8_t hold = 0;
            if (!piece.Read<std::uint8_t>(context, 0x11, &hold)) {
                return kPauseUiAlphaReadFailure;
            }
            r.r[0] = hold;
            piece.SetFlags(CompareFlags(hold, 0));
            // A hold of 3 drops to 2 and returns. A hold of 1 drops to 0 and carries on in the
            // same call, as does a hold that is already 0.
            if (hold != 0) {
                const auto next = static_cast<std::uint8_t>(hold - 1);
                piece.Write8(context, 0x11, next);
                r.r[0] = next;
                // Compares the old value with 1, as the decrement itself would, instead of the new
                // value with 0.
                piece.SetFlags(CompareFlags(hold, 1));
                if (next != 0) {
                    return Return(piece, result);
                }
            }
            std::uint8_t counter = 0;
            std::uint32_t alpha = 0;
            std::uint32_t pointerWord = 0;
            if (!piece.Read<std::uint8_t>(context, 0x10, &counter) ||
                !piece.Read<std::uint32_t>(kGameInfoPointerWord, 0, &pointerWord) ||
                !piece.Read<std::uint32_t>(kAlphaBaseWord, 0, &alpha)) {
                return kPauseUiAlphaReadFailure;
            }
            r.r[5] = pointerWord;
            bool rising = false;
            // The direction depends on the count after the decrement: 5 becomes 4 and rises, 1
            // becomes 0 and falls, and 0 stays put and falls.
            if (counter != 0) {
                const auto next = static_cast<std::uint8_t>(counter - 1);
                piece.Write8(context, 0x10, next);
                rising = next != 0;
            }
            std::int16_t rate = 0;
            std::uint32_t factor = 0;
            if (!ReadUpdateRate(piece, pointerWord, &rate) ||
                !piece.Read<std::uint32_t>(rising ? 0x4796B4 : 0x4796AC, 0, &factor)) {
                return kPauseUiAlphaReadFailure;
            }
            // Must come before AlphaStep, which adds s16. It also keeps the base for the second
            // step.
            r.vfp[16] = alpha;
            r.r[2] = AlphaStep(r, rate, factor, 1, 2, 0);
            r.r[1] = rising ? 255 : 0;
            r.r[0] = context + 0x12;
            // The return address records the direction, so the next entry can tell rising from
            // falling by its PC without reading the counter again.
            r.r[14] = rising ? 0x479660 : 0x4795EC;
            return Finish(piece, result, kStepToS, rising ? 0x47965C : 0x4795E8, kPauseUiAlphaFirstStepDispatch,
                          kPauseUiAlphaWriteFailure);
        }
        case 0x4795EC:
        case 0x479660: {
            const bool rising = pc == 0x479660;
            const std::uint32_t context = r.r[4];
            std::int16_t rate = 0;
            std::uint32_t factor = 0;
            // r5 still holds the pointer word loaded before the first step call.
            if (!ReadUpdateRate(piece, r.r[5], &rate) ||
                !piece.Read<std::uint32_t>(rising ? 0x4796B8 : 0x4796B0, 0, &factor)) {
                return kPauseUiAlphaReadFailure;
            }
            // Worked out before the frame is popped, because the pop overwrites s16, r4 and r5.
            r.r[2] = AlphaStep(r, rate, factor, 0, 1, 16);
            r.r[1] = rising ? 255 : 0;
            r.r[0] = context + 0x14;
            std::uint32_t ret = 0;
            if (!PopFrame(piece, &ret)) {
                return kPauseUiAlphaReadFailure;
            }
            // With the frame gone and r14 holding the original return address, the step routine
            // returns straight to the caller and no further entry is needed.
            r.r[14] = ret;
            return Finish(piece, result, kStepToS, rising ? 0x479698 : 0x479624, kPauseUiAlphaTailStepDispatch,
                          kPauseUiAlphaWriteFailure);
        }
        default:
            return 0;
    }
}

}  // namespace TavroNativeGame
