/*
 * Performs short stretches of guest code natively, each call handling the piece that starts at the
 * given guest PC. A piece works on the registers held in its Piece, queues its memory writes there
 * and hands both to Finish with the next PC and a result code. Where the guest code calls another
 * function, the piece ends with r14 set to the address after that call, and a later call with that
 * PC resumes the work. Between the two, state lives in guest registers and on the guest stack, so
 * the pushes and pops of paired entries must match.
 */
#include "tavro_native/guest/gameplay/typed_native_routines.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "tavro_native/guest/gameplay/typed_routine_piece.h"
#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;

std::uint8_t ExecuteTavroTypedGameState(std::uint32_t pc, GuestState& state, NativeA32Memory& memory,
                                        ExecutionResult* result) {
    if (result == nullptr || (pc != 0x417014 && pc != 0x417024)) {
        return 0;
    }
    Piece piece(state, memory);
    GuestState& r = piece.regs;
    if (pc == 0x417014) {
        std::uint32_t update = 0;
        if (!piece.Read<std::uint32_t>(r.r[0], 4, &update)) {
            return kGameStateReadFailure;
        }
        // Saves r4 and the return address before both are overwritten below. The entry at 0x417024
        // pops this same two-word frame.
        if (!piece.Push({r.r[4], r.r[14]})) {
            return kGameStateWriteFailure;
        }
        r.r[1] = update;
        // r4 carries the object across the update call, as the calling convention has the callee
        // preserve it. The second entry finds the counter through it.
        r.r[4] = r.r[0];
        r.r[14] = 0x417024;
        return Finish(piece, result, update, 0x417014, kGameStateUpdateDispatch, kGameStateWriteFailure);
    }
    std::uint32_t savedR4 = 0;
    std::uint32_t ret = 0;
    std::uint32_t counter = 0;
    // The frame lies as it was pushed, with the saved r4 at r13 and the return address at r13 + 4.
    if (!piece.Read<std::uint32_t>(r.r[13], 0, &savedR4) || !piece.Read<std::uint32_t>(r.r[13], 4, &ret) ||
        !piece.Read<std::uint32_t>(r.r[4], 0xF8, &counter)) {
        return kGameStateReadFailure;
    }
    // Unsigned, so 0xFFFFFFFF wraps to 0. The new value is also returned in r0.
    ++counter;
    if (!piece.Write32(r.r[4], 0xF8, counter)) {
        return kGameStateWriteFailure;
    }
    r.r[0] = counter;
    // Restored after the counter write, which still needs r4 as the object's address.
    r.r[4] = savedR4;
    r.r[13] += 8;
    return Finish(piece, result, ret, 0x417024, kGameStateUpdateReturn, kGameStateWriteFailure);
}

std::uint8_t ExecuteTavroTypedRecordInitializer(std::uint32_t pc, GuestState& state,
                                                NativeA32Memory& memory, ExecutionResult* result) {
    if (result == nullptr || (pc != 0x2FFA20 && pc != 0x2FFA40)) {
        return 0;
    }
    Piece piece(state, memory);
    GuestState& r = piece.regs;
    if (pc == 0x2FFA20) {
        const std::uint32_t record = r.r[0];
        // The test on r13 keeps the subtraction of 8 below from wrapping under zero.
        if (!FieldAddress(record, 0, 80) || r.r[13] < 8) {
            return kRecordInitializerDecline;
        }
        // The zero-fill the title calls next covers the whole record.
        if (!piece.Writable(r.r[13] - 8, 8) || !piece.Writable(record, 80)) {
            return kRecordInitializerWriteFailure;
        }
        // Both ranges were proved writable above, so the results of the push and the two stores
        // aren't checked.
        piece.Push({r.r[4], r.r[14]});
        piece.Write32(record, 0x48, 0);
        piece.Write32(record, 0x4C, 0);
        r.r[4] = record;
        // Length argument for the zero-fill, with the record still in r0. Its 72 bytes end at
        // 0x48, where the two words cleared here begin: 72 + 8 gives the 80 bytes checked above.
        r.r[1] = 72;
        r.r[14] = 0x2FFA40;
        return Finish(piece, result, 0x343280, 0x2FFA3C, kRecordInitializerMemzeroDispatch,
                      kRecordInitializerWriteFailure);
    }
    std::uint32_t savedR4 = 0;
    std::uint32_t ret = 0;
    if (!piece.Read<std::uint32_t>(r.r[13], 0, &savedR4) || !piece.Read<std::uint32_t>(r.r[13], 4, &ret)) {
        return kRecordInitializerReadFailure;
    }
    // Returns the record, which r4 held across the zero-fill. It has to be copied before r4 gets
    // its saved value back.
    r.r[0] = r.r[4];
    r.r[4] = savedR4;
    r.r[13] += 8;
    return Finish(piece, result, ret, 0x2FFA44, kRecordInitializerReturn, kRecordInitializerWriteFailure);
}

// Searches 50 slots for an active one owned by the actor and clears a byte of the actor on a
// match. Besides the search itself, the code keeps r2, r3 and r12 at the values each exit must
// leave, so assignments that look redundant in the loop are part of the result.
std::uint8_t ExecuteTavroTypedDynaInteractionReset(std::uint32_t pc, GuestState& state,
                                                   NativeA32Memory& memory, ExecutionResult* result) {
    if (result == nullptr || pc != 0x47AF24) {
        return 0;
    }
    Piece piece(state, memory);
    GuestState& r = piece.regs;
    const std::uint32_t context = r.r[0];
    const std::uint32_t table = r.r[1];
    const std::uint32_t actor = r.r[2];
    const std::uint32_t sp = r.r[13];
    // The size test comes first so that sp - 8 can't wrap.
    if (sp < 8 || !piece.Writable(sp - 8, 8)) {
        return kDynaResetWriteFailure;
    }
    // The title's prologue stores r4 and r14 but the routine leaves r13 where it was.
    piece.Write32(sp - 8, 0, r.r[4]);
    piece.Write32(sp - 8, 4, r.r[14]);
    bool matched = false;
    std::uint32_t i = 0;
    r.r[12] = context;
    for (; i < 50; ++i) {
        r.r[3] = i;
        std::uint16_t entry = 0;
        // Entries are halfwords, so slot 3 is read at table + 0x1522. A clear low bit skips the
        // slot before its flags are read.
        if (!piece.Read<std::uint16_t>(table, 0x151C + 2 * i, &entry)) {
            return kDynaResetReadFailure;
        }
        r.r[2] = entry;
        if ((entry & 1) == 0) {
            continue;
        }
        // A register value only: it lies 0x6C below the flags halfword that the next read uses.
        // For slot 0 it is context + 0x1F98, while the read is at context + 0x2004.
        r.r[2] = context + 0x2004 + 2 * i - 0x6C;
        std::uint16_t flags = 0;
        if (!piece.Read<std::uint16_t>(context, 0x2004 + 2 * i, &flags)) {
            return kDynaResetReadFailure;
        }
        r.r[12] = flags;
        // Bit 0 must be set and bit 1 clear: flags of 1 go on to the owner test, 0 and 3 skip the
        // slot.
        if ((flags & 1) == 0 || (flags & 2) != 0) {
            r.r[12] = 0;
            continue;
        }
        // Slot records are 108 bytes apart. Slot 2 starts at context + 0xB70, and its owner word
        // is at context + 0xBC4.
        r.r[2] = context + 0xA98 + 108 * i;
        std::uint32_t owner = 0;
        if (!piece.Read<std::uint32_t>(r.r[2], 0x54, &owner)) {
            return kDynaResetReadFailure;
        }
        r.r[12] = owner;
        // An empty owner doesn't count as a match, so a null actor ends as a miss instead of
        // matching an unowned slot.
        if (owner != 0 && owner == actor) {
            matched = true;
            break;
        }
    }
    // Taken from the incoming state, as the miss path puts another value in r14.
    const std::uint32_t ret = state.r[14];
    if (matched) {
        if (!piece.Write8(actor, 0x1B8, 0)) {
            return kDynaResetWriteFailure;
        }
        r.r[1] = 0;
        r.r[14] = ret;
    } else {
        // The values at the end of a full search: r3 is the slot count and r14 the base of the
        // slot records.
        r.r[3] = 50;
        r.r[14] = context + 0xA98;
    }
    r.r[0] = actor;
    // Both exits follow a comparison of equal values, owner with actor or 50 with 50, which sets Z
    // and, as nothing is borrowed, C.
    piece.SetFlags(kCpsrZ | kCpsrC);
    return Finish(piece, result, ret, matched ? 0x483CA4 : 0x47AFAC, matched ? kDynaResetMatch : kDynaResetMiss,
                  kDynaResetWriteFailure);
}

std::uint8_t ExecuteTavroTypedActorUpdateRecord(std::uint32_t pc, GuestState& state,
                                                NativeA32Memory& memory, ExecutionResult* result) {
    if (result == nullptr || (pc != 0x47C938 && pc != 0x47CCDC)) {
        return 0;
    }
    Piece piece(state, memory);
    GuestState& r = piece.regs;
    const std::uint32_t record = r.r[0];
    // 0x1C bytes reach just past 0x1B, the highest offset written by either entry.
    if (!FieldAddress(record, 0, 0x1C)) {
        return kActorUpdateRecordReadFailure;
    }
    if (pc == 0x47C938) {
        std::uint32_t word = 0;
        // The initial value is a word read from guest memory, not a constant here. It fills three
        // fields and is also left in s0.
        if (!piece.Read<std::uint32_t>(0x47C960, 0, &word)) {
            return kActorUpdateRecordReadFailure;
        }
        // Four single-byte stores, not one word store, because each queued write reaches memory as
        // its own store.
        for (std::uint32_t b = 0x18; b <= 0x1B; ++b) {
            piece.Write8(record, b, 0);
        }
        piece.Write32(record, 0x0C, word);
        piece.Write32(record, 0x08, word);
        piece.Write32(record, 0x04, word);
        r.r[1] = 0;
        r.vfp[0] = word;
        return Finish(piece, result, r.r[14], pc, kActorUpdateRecordInitialize, kActorUpdateRecordWriteFailure);
    }
    // The cleared bytes form two pairs. Bytes 0x06, 0x07, 0x0E and 0x0F keep their values, so word
    // stores would clear too much.
    for (std::uint32_t offset : {0x04u, 0x05u, 0x0Cu, 0x0Du}) {
        piece.Write8(record, offset, 0);
    }
    r.r[1] = 0;
    return Finish(piece, result, r.r[14], pc, kActorUpdateRecordClear, kActorUpdateRecordWriteFailure);
}

std::uint8_t ExecuteTavroTypedPlayerLockOn(std::uint32_t pc, GuestState& state, NativeA32Memory& memory,
                                           ExecutionResult* result) {
    if (result == nullptr || pc != 0x334354) {
        return 0;
    }
    Piece piece(state, memory);
    GuestState& r = piece.regs;
    const std::uint32_t player = r.r[0];
    std::uint32_t flags = 0;
    // The checked range ends right after the flags word: 0x1714 + 4 is 0x1718.
    if (!FieldAddress(player, 0, 0x1718) || !piece.Read<std::uint32_t>(player, 0x1714, &flags)) {
        return kPlayerLockOnReadFailure;
    }
    // Clears bit 13 and keeps the others, so 0x2001 becomes 1.
    flags &= ~(1u << 13);
    piece.Write32(player, 0x1714, flags);
    piece.Write32(player, 0x16F8, 0);
    r.r[0] = player + 0x1000;
    r.r[1] = flags;
    return Finish(piece, result, r.r[14], pc, kPlayerLockOnReleased, kPlayerLockOnWriteFailure);
}

namespace {

// Guest address of a word that leads to the manager in two loads: the word gives a pointer, and
// the pointer gives the manager.
constexpr std::uint32_t kLifecycleReleaseManagerWord = 0x2D64F0;

// The destroy path from the model-context step on: releases the model context, the six owned slots
// and the last resource, calling the title's release routine for each one present, then returns.
std::uint8_t ContinueDestroy(Piece& piece, ExecutionResult* result, std::uint32_t actor, int step) {
    GuestState& r = piece.regs;
    // Loads a word into r0 as well and sets the flags as a compare with zero would, so both hold
    // the right values whichever way the caller goes on.
    const auto loadFlagged = [&](std::uint32_t base, std::uint32_t offset, std::uint32_t* out) {
        if (!piece.ReadWord(base, offset, out)) {
            return false;
        }
        r.r[0] = *out;
        piece.SetFlags(CompareFlags(*out, 0));
        return true;
    };
    // Routine slot `slot` of the table named by the object's first word.
    const auto tableRoutine = [&](std::uint32_t object, std::uint32_t slot, std::uint32_t* out) {
        // Slot 4 is read at table + 16. Either load can fail, and the caller then reports a read
        // failure.
        std::uint32_t table = 0;
        return piece.ReadWord(object, 0, &table) && piece.ReadWord(table, 4 * slot, out);
    };
    // Steps run downwards: 0 starts at the model context, 1 at the owned slots and 2 goes straight
    // to the final stores and the return. With no resource present, one piece runs through them
    // all.
    if (step == 0) {  // model context
        std::uint32_t model = 0;
        if (!loadFlagged(actor, 0x178, &model)) {
            return kLifecycleReadFailure;
        }
        if (model != 0) {
            std::uint32_t managerPointer = 0;
            std::uint32_t manager = 0;
            std::uint32_t release = 0;
            if (!piece.ReadWord(kLifecycleReleaseManagerWord, 0, &managerPointer) ||
                !piece.ReadWord(managerPointer, 0, &manager) || !tableRoutine(manager, 4, &release)) {
                return kLifecycleReadFailure;
            }
            // The manager is the first argument and the model the second. Control comes back at
            // 0x2D649C, which clears the model field and goes on with step 1.
            r.r[0] = r.r[2] = manager;
            r.r[1] = model;
            r.r[3] = release;
            r.r[14] = 0x2D649C;
            return Finish(piece, result, release, 0x2D6498, kLifecycleCleanupDispatch, kLifecycleWriteFailure);
        }
        r.r[4] = 0;
        step = 1;
    }
    if (step == 1) {  // owned slots, r4 = next slot
        // r4 is the loop counter because it must survive the release calls. Its values 0 to 5
        // cover the words at 0x17C to 0x190.
        while (r.r[4] <= 5) {
            r.r[5] = actor + 4 * r.r[4];
            std::uint32_t owned = 0;
            if (!loadFlagged(r.r[5], 0x17C, &owned)) {
                return kLifecycleReadFailure;
            }
            // A slot in use ends the piece here. The entry at 0x2D64BC clears the slot and raises
            // r4 after the release returns, so the loop resumes at the next slot.
            if (owned != 0) {
                std::uint32_t release = 0;
                if (!tableRoutine(owned, 1, &release)) {
                    return kLifecycleReadFailure;
                }
                r.r[1] = release;
                r.r[14] = 0x2D64BC;
                return Finish(piece, result, release, 0x2D64B8, kLifecycleCleanupDispatch, kLifecycleWriteFailure);
            }
            // r7 was set to zero when the destroy path began. An empty slot still gets this store.
            if (!piece.Write32(r.r[5], 0x17C, r.r[7])) {
                return kLifecycleWriteFailure;
            }
            r.r[4] += 1;
            piece.SetFlags(CompareFlags(r.r[4], 6));
        }
        std::uint32_t last = 0;
        if (!loadFlagged(actor, 0x194, &last)) {
            return kLifecycleReadFailure;
        }
        // With nothing to release, control drops to the shared ending, which clears this field as
        // well.
        if (last != 0) {
            std::uint32_t release = 0;
            if (!tableRoutine(last, 1, &release)) {
                return kLifecycleReadFailure;
            }
            r.r[1] = release;
            r.r[14] = 0x2D64E0;
            return Finish(piece, result, release, 0x2D64DC, kLifecycleCleanupDispatch, kLifecycleWriteFailure);
        }
    }
    // Finish: the frame may have been pushed by this same piece, so read it through the piece.
    std::uint32_t frame[6] = {};
    // All six words are loaded before r4 to r8 change, because r7 is still needed for the store
    // below.
    for (std::uint32_t i = 0; i < 6; ++i) {
        if (!piece.ReadWord(r.r[13], 4 * i, &frame[i])) {
            return kLifecycleReadFailure;
        }
    }
    if (!piece.Write32(actor, 0x194, r.r[7]) || !piece.Write8(actor, 0x198, 2)) {
        return kLifecycleWriteFailure;
    }
    r.r[0] = 2;
    for (std::uint32_t i = 0; i < 5; ++i) {
        r.r[4 + i] = frame[i];
    }
    // Drops the six words pushed at the destroy entry. The sixth, the return address, is the next
    // PC.
    r.r[13] += 24;
    return Finish(piece, result, frame[5], 0x2D64EC, kLifecycleDestroyReturn, kLifecycleWriteFailure);
}

}  // namespace

// Handles the calls around an actor's init, update and destroy callbacks. Destroy begins at
// 0x2D644C and comes back through four further entries, with the actor in r6 and zero in r7
// throughout. The init and update entries instead expect the actor in r4.
std::uint8_t ExecuteTavroTypedActorLifecycle(std::uint32_t pc, GuestState& state, NativeA32Memory& memory,
                                             ExecutionResult* result) {
    if (result == nullptr) {
        return 0;
    }
    Piece piece(state, memory);
    GuestState& r = piece.regs;
    switch (pc) {
        case 0x2D644C: {
            const std::uint32_t actor = r.r[0];
            if (actor == 0 || r.r[13] < 24) {
                return kLifecycleDecline;
            }
            // Proving the frame writable first lets the result of the push go unchecked.
            if (!piece.Writable(r.r[13] - 24, 24)) {
                return kLifecycleWriteFailure;
            }
            piece.Push({r.r[4], r.r[5], r.r[6], r.r[7], r.r[8], r.r[14]});
            // Set after the push has saved the caller's values. The later destroy entries depend
            // on both registers.
            r.r[6] = actor;
            r.r[7] = 0;
            std::uint32_t callback = 0;
            if (!piece.ReadWord(actor, 0x138, &callback)) {
                return kLifecycleReadFailure;
            }
            r.r[2] = callback;
            piece.SetFlags(CompareFlags(callback, 0));
            // A missing callback goes on in the same piece and needs no store to its field, which
            // already holds zero.
            if (callback != 0) {
                r.r[0] = actor;
                r.r[14] = 0x2D646C;
                return Finish(piece, result, callback, 0x2D6468, kLifecycleDestroyDispatch, kLifecycleWriteFailure);
            }
            return ContinueDestroy(piece, result, actor, 0);
        }
        case 0x2D646C:
            // The callback field is cleared after the call has returned, and the resources are
            // released after that.
            if (r.r[6] == 0 || !piece.Write32(r.r[6], 0x138, r.r[7])) {
                return kLifecycleDecline;
            }
            return ContinueDestroy(piece, result, r.r[6], 0);
        case 0x2D649C:
            if (r.r[6] == 0 || !piece.Write32(r.r[6], 0x178, r.r[7])) {
                return kLifecycleDecline;
            }
            r.r[4] = 0;
            return ContinueDestroy(piece, result, r.r[6], 1);
        case 0x2D64BC: {
            const std::uint32_t actor = r.r[6];
            // Checks that the registers still describe the loop before storing. For actor 0x1000
            // and r4 of 2, r5 must be 0x1008, and the slot cleared is at 0x1184.
            if (actor == 0 || r.r[4] > 5 || r.r[5] != actor + 4 * r.r[4] ||
                !piece.Write32(r.r[5], 0x17C, r.r[7])) {
                return kLifecycleDecline;
            }
            r.r[4] += 1;
            piece.SetFlags(CompareFlags(r.r[4], 6));
            return ContinueDestroy(piece, result, actor, 1);
        }
        // The last resource has been released. Step 2 clears its field along with the final state
        // byte, so there is no store here.
        case 0x2D64E0:
            if (r.r[6] == 0) {
                return kLifecycleDecline;
            }
            return ContinueDestroy(piece, result, r.r[6], 2);
        case 0x4615D8:
        // Init and update share one shape: the callback gets the actor in r0 and a word from the
        // stack in r1. They differ in the callback field, the return address and the result code.
        case 0x4617A4: {
            const std::uint32_t actor = r.r[4];
            if (actor == 0) {
                return kLifecycleDecline;
            }
            const bool init = pc == 0x4615D8;
            std::uint32_t callback = 0;
            std::uint32_t play = 0;
            if (!piece.ReadWord(actor, init ? 0x134 : 0x13C, &callback) ||
                !piece.ReadWord(r.r[13], 0x3C, &play)) {
                return kLifecycleReadFailure;
            }
            r.r[2] = callback;
            r.r[1] = play;
            r.r[0] = actor;
            r.r[14] = init ? 0x4615E8 : 0x4617B4;
            return Finish(piece, result, callback, init ? 0x4615E4 : 0x4617B0,
                          init ? kLifecycleInitDispatch : kLifecycleUpdateDispatch, kLifecycleWriteFailure);
        }
        case 0x4615E8:
            // r10 supplies the value stored over the init callback, and execution then moves to
            // 0x461698 instead of returning to a caller.
            if (r.r[4] == 0 || !piece.Write32(r.r[4], 0x134, r.r[10])) {
                return kLifecycleDecline;
            }
            return Finish(piece, result, 0x461698, 0x4615E8, kLifecycleInitReturn, kLifecycleWriteFailure);
        default:
            return 0;
    }
}

}  // namespace TavroNativeGame
