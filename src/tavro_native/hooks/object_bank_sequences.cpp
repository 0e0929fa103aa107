// The object bank's guest-call sequences: load into an extra slot, the room sweep, play-end cancel and
// free, slot record replacement and deferred release. Each arrival issues at most one guest call; the
// callee returns to the hook PC that began the sequence, where Step continues it.

#include <stdexcept>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/object_bank_extension.h"
#include "tavro_native/hooks/object_bank_layout.h"
#include "tavro_native/hooks/topscreen_hook_continuation.h"

namespace TavroNativeGame {

using namespace object_bank;

namespace {

// Reads a record's leading halfword as signed. The sequences treat a negative value as a load in
// progress, zero as an empty slot and a positive value as a loaded object.
std::int16_t Signed(std::uint16_t raw) { return static_cast<std::int16_t>(raw); }

}  // namespace

// Opens a sequence by keeping the caller's registers. The checks come before the first assignment,
// so a throw leaves the extension's state as it was.
void ObjectBankExtension::Begin(Operation op, const GuestState& state) {
    if (operation != Operation::None) throw std::runtime_error("object bank continuation is already active");
    const std::uint32_t sp = state.r[kTopScreenHookSp];
    // The first test keeps sp - 32 from wrapping below zero before the range is probed.
    if (sp < kStackReserve || !memory_->IsWritable(sp - kStackReserve, kStackReserve)) {
        throw std::runtime_error("object bank native call has no caller stack");
    }
    // This copy is the base for the guest calls, the re-entry check and the final restore, so
    // register changes the callee should see must be made before Begin or after Issue.
    saved = state;
    operation = op;
    call = Call::None;
    index = 0;
    releaseArg = 0;
}

// Builds the call from the saved registers rather than the current ones, so what an earlier callee
// left behind does not leak into the next. The stack pointer sits 32 bytes below the caller's, and
// the link register holds the hook PC, which brings the return back to Step.
bool ObjectBankExtension::Issue(Call c, std::uint32_t argument, std::uint32_t routine, GuestState& state,
                                ExecutionResult* result, std::uint32_t* blocks) {
    call = c;
    state = saved;
    state.r[0] = argument;
    state.r[kTopScreenHookSp] = saved.r[kTopScreenHookSp] - kStackReserve;
    state.r[kTopScreenHookLr] = saved.r[kTopScreenHookPc];
    ++nativeCalls;
    SetTopScreenHookBranch(state, routine, saved.r[kTopScreenHookPc], result, blocks);
    return true;
}

// Gives the caller its registers back and wipes the saved copy. Whatever is still needed from
// saved, index or the callee's r0 has to be copied out first.
void ObjectBankExtension::EndSequence(GuestState& state) {
    state = saved;
    operation = Operation::None;
    call = Call::None;
    index = 0;
    releaseArg = 0;
    saved = GuestState{};
}

// Continues after a guest call has returned, choosing the next move from the operation and the
// call just made.
bool ObjectBankExtension::Step(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    // An arrival at the hook PC counts as the return only with the lowered stack pointer and the
    // same thread pointer; otherwise another caller would consume this sequence.
    if (state.r[kTopScreenHookSp] != saved.r[kTopScreenHookSp] - kStackReserve ||
        state.thread_pointer != saved.thread_pointer) {
        throw std::runtime_error("object bank re-entry caller does not match");
    }
    // These must branch off before the range check below, since a cancel index runs over native
    // and extra slots up to 38.
    if (operation == Operation::CancelLoading || operation == Operation::ReplaceRecord) {
        return RecordReleased(state, result, blocks);
    }
    // Here index counts queue entries, not slots. A returned Free completes one entry, and a
    // returned FinishRequest leads on to the Free of the same entry.
    if (operation == Operation::ReleaseQueued) {
        if (call == Call::Free) {
            ++deferredReleases;
            ++index;
            return NextRelease(state, result, blocks);
        }
        if (call == Call::FinishRequest) return Issue(Call::Free, releaseArg, kFreeRoutine, state, result, blocks);
        throw std::runtime_error("object bank release has no native call");
    }

    if (index >= kExtraSlots) throw std::runtime_error("object bank extra index out of range");
    const std::uint32_t rec = Extra(index);
    switch (call) {
        case Call::Free:
            // Clearing the pointer and the halfword once the free has returned leaves the slot
            // empty, so a later pass skips it.
            Write32(rec + 4, 0);
            Write16(rec, 0);
            Write8(kAgeBytes + index, 0);
            ++frees;
            if (operation == Operation::RoomSweep) {
                // With five slots, index is 4 and the count becomes 4, so NextFree looks at slot 3
                // next.
                Write8(kCountByte, static_cast<std::uint8_t>(index));  // the freed slot was the last
            } else {
                ++index;
            }
            return NextFree(state, result, blocks);
        case Call::FinishRequest: {
            const std::uint32_t data = Read32(rec + 4);
            Write32(rec + 8, 0);
            return Issue(Call::Free, data, kFreeRoutine, state, result, blocks);
        }
        case Call::Spawn: {
            // Success means that r0 names the expected slot and the count grew by exactly one:
            // starting from 3 slots, r0 must be 3 and the count 4. This reads r0 and index before
            // EndSequence overwrites them.
            const bool expected = state.r[0] == index && index + 1 == Count() && Signed(Read16(rec)) > 0;
            // An unexpected result is given a nonzero value so that it shares the failure path
            // with a record whose word at +12 is set.
            const std::uint32_t cancel = expected ? Read32(rec + 12) : 1;
            EndSequence(state);
            if (cancel == 0) {
                // The index was reset by EndSequence, so it is recovered from the address:
                // (0x6200184 - 0x6200004) / 128 = 3.
                Write8(kAgeBytes + (rec - kExtraRecords) / kRecordSize, 0);
                ++loads;
                state.r[0] = rec;
                state.r[kTopScreenHookLr] = kModelSlotResume;
                SetTopScreenHookBranch(state, kModelSlotResume, kModelSlotHook, result, blocks);
                return true;
            }
            ++loadFailures;
            state.r[0] = 0;
            SetTopScreenHookBranch(state, kLoadFailedResume, kModelSlotHook, result, blocks);
            return true;
        }
        default:
            throw std::runtime_error("object bank continuation has no native call");
    }
}

// Starts a spawn into the first slot past the current count. A disabled bank, a full bank or an id
// outside 1 to 32767, the positive range of the signed halfword, ends at the failure PC with r0
// zero.
bool ObjectBankExtension::Load(std::uint32_t id, GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    if (id >= 1 && id <= 32767 && enabled) {
        RequireRegion();
        const std::uint8_t n = Count();
        if (n != kExtraSlots) {
            const std::uint32_t play = Play();
            Begin(Operation::Load, state);
            index = n;
            Issue(Call::Spawn, kRegionBase, kSpawnRoutine, state, result, blocks);
            // Issue resets the registers from saved, so the second and third arguments go in
            // afterwards.
            state.r[1] = id;
            state.r[2] = play;
            return true;
        }
    }
    ++loadFailures;
    state.r[0] = 0;
    SetTopScreenHookBranch(state, kLoadFailedResume, kModelSlotHook, result, blocks);
    return true;
}

bool ObjectBankExtension::RoomSweep(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    if (!HasRegion()) return false;
    const std::uint32_t bank = Add(Play(), kNativeCount);
    if (!PrepareSweep()) return false;
    // Set before Begin so that the saved copy carries the native bank address in r8 into the
    // sweep's calls.
    state.r[8] = bank;
    Begin(Operation::RoomSweep, state);
    return NextFree(state, result, blocks);
}

// Picks the next slot to free. FreeAll walks upward and skips slots without a loaded object, while
// the sweep takes slots off the end so that the count still bounds the slots in use.
bool ObjectBankExtension::NextFree(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    if (operation == Operation::FreeAll) {
        while (index < kExtraSlots && Signed(Read16(Extra(index))) <= 0) ++index;
        if (index >= kExtraSlots) return Finish(state, result, blocks);
    } else {
        const std::uint8_t n = Count();
        const std::uint8_t keep = Read8(kKeepByte);
        // An empty bank stops at the first test, before n - 1 could go below zero. With keep 2,
        // count 5 and ages 4 for slot 4 and 1 for slot 3, slot 4 is freed and the sweep then stops
        // at slot 3, even if slot 2 is old enough.
        if (n <= keep || Read8(kAgeBytes + n - 1) < 4) return Finish(state, result, blocks);
        index = n - 1u;  // only the last extra slot is ever freed
    }
    const std::uint32_t rec = Extra(index);
    // A nonzero word at +8 needs the finish routine first; Step then clears it and frees the data.
    if (Read32(rec + 8) != 0) {
        return Issue(Call::FinishRequest, rec + 0x10, kFinishRequestRoutine, state, result, blocks);
    }
    return Issue(Call::Free, Read32(rec + 4), kFreeRoutine, state, result, blocks);
}

bool ObjectBankExtension::Finish(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    state = saved;
    if (operation == Operation::FreeAll) {
        // The word write clears the count and the keep byte together.
        Write32(kCountByte, 0);
        for (std::uint32_t i = 0; i < kExtraSlots; ++i) Write8(kAgeBytes + i, 0);
        Write8(kSweepPendingByte, 0);
        Write32(kMarkedPlayWord, 0);
        EndSequence(state);
        // The play-end routine is entered with the original stack pointer and returns to the
        // resume PC, not to the hook, as the sequence is already closed.
        state.r[kTopScreenHookLr] = kPlayEndResume;
        ++nativeCalls;
        SetTopScreenHookBranch(state, kPlayEndRoutine, kPlayEndHook, result, blocks);
        return true;
    }
    const std::uint8_t n = Count();
    bool pending = false;
    // Slots from keep upward with a nonzero age leave the sweep pending, such as one of age 2 that
    // was too young to free.
    for (std::uint32_t i = Read8(kKeepByte); i < n; ++i) pending = pending || Read8(kAgeBytes + i) != 0;
    const std::uint32_t sp = saved.r[kTopScreenHookSp];
    std::uint32_t popped[8];
    // Performs the hooked function's return: r4 to r11 come from sp + 0x214 to 0x230, the return
    // address from 0x234, and sp moves on to 0x238.
    for (std::uint32_t k = 0; k < 8; ++k) popped[k] = Read32(Add(sp, 0x214 + 4 * k));
    const std::uint32_t returnAddress = Read32(Add(sp, 0x234));
    const std::uint32_t next = Add(sp, 0x238);
    Write8(kSweepPendingByte, pending ? 1 : 0);
    const std::uint32_t hook = saved.r[kTopScreenHookPc];
    EndSequence(state);
    for (std::uint32_t k = 0; k < 8; ++k) state.r[4 + k] = popped[k];
    state.r[kTopScreenHookSp] = next;
    SetTopScreenHookBranch(state, returnAddress, hook, result, blocks);
    return true;
}

// Looks for loads in progress in both banks. One is enough to start the cancel pass, which moves
// on to freeing by itself; with none, the extra slots are freed at once.
bool ObjectBankExtension::PlayEnd(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    const std::uint32_t play = state.r[5];
    // Summed in 64 bits so that a high play address cannot wrap past the limit test.
    const std::uint64_t nativeEnd = std::uint64_t{play} + kNativeRecords + kNativeSlots * kRecordSize;
    const bool nativeWritable = play >= 1 && nativeEnd <= 0x100000000ull &&
                                memory_->IsWritable(play + kNativeRecords, kNativeSlots * kRecordSize);
    // Indices 0 to 18 are native and 19 to 38 extra, so unreadable native records are left out by
    // starting at 19.
    const std::uint32_t start = nativeWritable ? 0 : kFirstExtra;
    const bool region = HasRegion();
    if (region || start == 0) {
        const std::uint32_t limit = region ? kLastExtra + 1 : kNativeSlots;
        for (std::uint32_t i = start; i < limit; ++i) {
            const std::uint32_t rec =
                i < kNativeSlots ? play + kNativeRecords + kRecordSize * i : Extra(i - kFirstExtra);
            if (Signed(Read16(rec)) < 0) {
                Begin(Operation::CancelLoading, state);
                index = start;
                return NextCancel(state, result, blocks);
            }
        }
    }
    if (!region) return false;
    Begin(Operation::FreeAll, state);
    return NextFree(state, result, blocks);
}

// Takes the play address from the saved r5, because on re-entry the live registers are the
// callee's.
std::uint32_t ObjectBankExtension::CancelRecord(std::uint32_t i) const {
    if (i < kNativeSlots) return Add(saved.r[5], kNativeRecords + kRecordSize * i);
    if (i <= kLastExtra) return Extra(i - kFirstExtra);
    throw std::runtime_error("object bank extra index out of range");
}

void ObjectBankExtension::ClearRecord(std::uint32_t rec) {
    // From 0xFFFFFFF4 on, rec + 12 would wrap to address 0.
    if (rec >= 0xFFFFFFF4) throw std::runtime_error(kOverflow);
    Write32(rec + 12, 0);
    Write32(rec + 4, 0);
    Write32(rec + 8, 0);
    Write16(rec, 0);
    ++loadingCancels;
}

// Moves through the slots whose halfword is negative. A load handle at +12 is cancelled first,
// then the data at +4 is freed, and a record with neither is cleared on the spot without a guest
// call.
bool ObjectBankExtension::NextCancel(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    const bool region = HasRegion();
    const std::uint32_t limit = region ? kLastExtra + 1 : kNativeSlots;
    while (index < limit) {
        const std::uint32_t rec = CancelRecord(index);
        if (Signed(Read16(rec)) >= 0) {
            ++index;
            continue;
        }
        if (rec >= 0xFFFFFFF4) throw std::runtime_error(kOverflow);
        if (const std::uint32_t handle = Read32(rec + 12); handle != 0) {
            return Issue(Call::Cancel, handle, kCancelRoutine, state, result, blocks);
        }
        if (const std::uint32_t data = Read32(rec + 4); data != 0) {
            return Issue(Call::Free, data, kFreeRoutine, state, result, blocks);
        }
        ClearRecord(rec);
        ++index;
    }
    if (region) {
        // Switches the operation in place, since Begin refuses a second sequence. The saved
        // registers stay valid, but index changes meaning from a combined slot number to an extra
        // slot number and restarts at 0.
        operation = Operation::FreeAll;
        call = Call::None;
        index = 0;
        return NextFree(state, result, blocks);
    }
    EndSequence(state);
    return false;
}

// Shared by the play-end cancel and record replacement. After a Cancel it may issue a Free and
// come through here again; the record is cleared once no data is left to free.
bool ObjectBankExtension::RecordReleased(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    const std::uint32_t rec = operation == Operation::ReplaceRecord ? saved.r[4] : CancelRecord(index);
    if (call == Call::Cancel) {
        if (rec >= 0xFFFFFFF4) throw std::runtime_error(kOverflow);
        Write32(rec + 12, 0);
        if (const std::uint32_t data = Read32(rec + 4); data != 0) {
            return Issue(Call::Free, data, kFreeRoutine, state, result, blocks);
        }
    } else if (call != Call::Free) {
        throw std::runtime_error("object bank record release has no native call");
    }
    ClearRecord(rec);
    if (operation == Operation::CancelLoading) {
        ++index;
        return NextCancel(state, result, blocks);
    }
    const std::uint32_t hook = saved.r[kTopScreenHookPc];
    EndSequence(state);
    SetTopScreenHookBranch(state, kReplaceResume, hook, result, blocks);
    return true;
}

bool ObjectBankExtension::RoomReplace(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    const std::uint32_t rec = state.r[4];
    const std::uint32_t owner = state.r[9];
    // The limits keep rec + 128 and owner + 0x43E0 within 32 bits: 0xFFFFBC20 + 0x43E0 is exactly
    // 2^32.
    if (rec > 0xFFFFFF7F || !memory_->IsWritable(rec, kRecordSize) || owner >= 0xFFFFBC20 ||
        !memory_->IsWritable(owner + 0x43DC, 4)) {
        return false;
    }
    if (const std::uint32_t handle = Read32(rec + 12); handle != 0) {
        Begin(Operation::ReplaceRecord, state);
        return Issue(Call::Cancel, handle, kCancelRoutine, state, result, blocks);
    }
    // Values 0 to 18 return false with registers and record unchanged; from 19 on, the release is
    // queued here.
    if (Read16(owner + 0x43DC) < kNativeSlots) return false;
    std::string error;
    if (!EnsureReleaseQueue(&error)) throw std::runtime_error(error);
    const std::uint8_t queued = QueuedReleases();
    if (queued < kQueueEntries) {
        std::uint32_t words[28];
        for (std::uint32_t k = 0; k < 28; ++k) words[k] = Read32(rec + 0x10 + 4 * k);
        // With two entries queued, the next goes to 0x6201010 + 2 * 112 = 0x62010F0.
        const std::uint32_t entry = kQueueEntriesBase + kQueueEntrySize * queued;
        for (std::uint32_t k = 0; k < 28; ++k) Write32(entry + 4 * k, words[k]);
        Write8(kQueueCountByte, static_cast<std::uint8_t>(queued + 1));
        ++deferredQueued;
    }
    // With the queue full the request is dropped: the record is cleared all the same.
    Write16(owner + 0x43DE, 1);
    // The queue entry holds the copied request, so the record drops its own data and request
    // words.
    Write32(rec + 4, 0);
    Write32(rec + 8, 0);
    SetTopScreenHookBranch(state, kReplaceResume, kReplaceHook, result, blocks);
    return true;
}

bool ObjectBankExtension::DeferredRelease(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    if (QueuedReleases() == 0) return false;
    Begin(Operation::ReleaseQueued, state);
    return NextRelease(state, result, blocks);
}

// Handles one entry per pass, finishing its request and then freeing its data. The count is zeroed
// after the last entry, so index alone tracks progress until then.
bool ObjectBankExtension::NextRelease(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    const std::uint8_t queued = QueuedReleases();
    if (index < queued) {
        const std::uint32_t entry = kQueueEntriesBase + kQueueEntrySize * index;
        // Read before the finish routine is given the entry, and kept for the Free that Step
        // issues on its return.
        releaseArg = Read32(entry + 0x18);
        return Issue(Call::FinishRequest, entry, kFinishRequestRoutine, state, result, blocks);
    }
    Write8(kQueueCountByte, 0);
    EndSequence(state);
    return false;
}

}  // namespace TavroNativeGame
