/*
 * Runs one title callback as four steps, each entered by its own address and each ending in a jump
 * to other title code. The first step pushes a 16-byte frame and calls the acquire routine; the
 * second compares the owner's word with the record's and may ask for a status; the third acts on
 * that status; the last pops the frame and returns. Between steps everything lives in guest
 * registers and that frame, so r4 and r13 must survive the calls. Both middle steps can lead to
 * the cleanup call, which resumes at the last step.
 */
#include <cstdint>

#include "tavro_native/guest/gameplay/typed_native_routines.h"
#include "tavro_native/guest/gameplay/typed_routine_piece.h"

namespace TavroNativeGame {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;

namespace {

constexpr std::uint32_t kAudioRecordWord = 0x465368;
constexpr std::uint32_t kReferenceAcquire = 0x30EE14;
constexpr std::uint32_t kStatusQuery = 0x481580;
constexpr std::uint32_t kReferenceCleanup = 0x30EDE0;

// r0 = the local reference slot at r13; the cleanup returns to the callback's epilogue.
std::uint8_t CallCleanup(Piece& piece, ExecutionResult* result) {
    piece.regs.r[0] = piece.regs.r[13];
    piece.regs.r[14] = 0x465364;
    return Finish(piece, result, kReferenceCleanup, 0x465360, kAudioRequestCleanupDispatch,
                  kAudioRequestWriteFailure);
}

}  // namespace

std::uint8_t ExecuteTavroTypedAudioRequestCallback(std::uint32_t pc, GuestState& state, NativeA32Memory& memory,
                                                   ExecutionResult* result) {
    // A null result gives 0, the same answer as for an address that is not one of the four steps.
    if (result == nullptr) {
        return 0;
    }
    Piece piece(state, memory);
    GuestState& r = piece.regs;
    switch (pc) {
        case 0x465304: {
            // Checked first so that r13 - 16 cannot wrap below zero in the test that follows.
            if (r.r[13] < 16) {
                return kAudioRequestDecline;
            }
            if (!piece.Writable(r.r[13] - 16, 16)) {
                return kAudioRequestWriteFailure;
            }
            piece.Push({r.r[3], r.r[4], r.r[5], r.r[14]});
            // r4 carries the request address across the acquire call, since r0 is about to be
            // reused. The new r0 points at the word where r3 was just pushed, which doubles as the
            // local reference slot.
            r.r[4] = r.r[1] = r.r[0];
            r.r[0] = r.r[13];
            r.r[14] = 0x465318;
            return Finish(piece, result, kReferenceAcquire, 0x465314, kAudioRequestAcquireDispatch,
                          kAudioRequestWriteFailure);
        }
        case 0x465318: {
            std::uint32_t record = 0;
            std::uint32_t owner = 0;
            if (!piece.Read<std::uint32_t>(kAudioRecordWord, 0, &record) || !piece.Read<std::uint32_t>(r.r[4], 0, &owner)) {
                return kAudioRequestReadFailure;
            }
            if (!FieldAddress(record, 0x28, 4) || (owner != 0 && !FieldAddress(owner, 0x9C, 4))) {
                return kAudioRequestDecline;
            }
            // With no owner the compared value stays 0xFFFFFFFF, so it matches just when the
            // record's word at +0x28 holds that same value.
            std::uint32_t g = 0xFFFFFFFFu;
            std::uint32_t h = 0;
            if ((owner != 0 && !piece.Read<std::uint32_t>(owner, 0x9C, &g)) ||
                !piece.Read<std::uint32_t>(record, 0x28, &h)) {
                return kAudioRequestReadFailure;
            }
            // From here on r4 is the record instead of the request; the step at 0x465348 relies on
            // this to find the byte at +4.
            r.r[4] = record;
            r.r[0] = g;
            r.r[1] = h;
            piece.SetFlags(CompareFlags(g, h));
            if (g == h) {
                std::uint32_t local = 0;
                if (!piece.Read<std::uint32_t>(r.r[13], 0, &local)) {
                    return kAudioRequestReadFailure;
                }
                r.r[0] = local;
                piece.SetFlags(CompareFlags(local, 0));
                // A non-zero reference needs the status query before the record's byte can be
                // decided. A zero one clears the byte at once and goes straight to cleanup.
                if (local != 0) {
                    r.r[14] = 0x465348;
                    return Finish(piece, result, kStatusQuery, 0x465344, kAudioRequestStatusQueryDispatch,
                                  kAudioRequestWriteFailure);
                }
                piece.Write8(record, 4, 0);
            }
            return CallCleanup(piece, result);
        }
        case 0x465348:
            piece.SetFlags(CompareFlags(r.r[0], 12));
            // The status is unsigned: 0 to 12 clears the record's byte, while 13 or a negative
            // code such as 0xFFFFFFFF keeps it. It must be tested before the cleanup call replaces
            // r0.
            if (r.r[0] <= 12 && !piece.Write8(r.r[4], 4, 0)) {
                return kAudioRequestDecline;
            }
            return CallCleanup(piece, result);
        case 0x465364: {
            // All four words are read before any register changes. The last is the r14 pushed on
            // entry and becomes the jump target, while r3 receives whatever the reference slot now
            // holds.
            std::uint32_t frame[4] = {};
            for (std::uint32_t i = 0; i < 4; ++i) {
                if (!piece.Read<std::uint32_t>(r.r[13], 4 * i, &frame[i])) {
                    return kAudioRequestReadFailure;
                }
            }
            r.r[3] = frame[0];
            r.r[4] = frame[1];
            r.r[5] = frame[2];
            r.r[13] += 16;
            return Finish(piece, result, frame[3], 0x465364, kAudioRequestReturn, kAudioRequestWriteFailure);
        }
        default:
            return 0;
    }
}

}  // namespace TavroNativeGame
