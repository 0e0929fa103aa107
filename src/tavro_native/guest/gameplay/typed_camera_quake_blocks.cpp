// The camera-quake callbacks of the six quake types and the return point after the title's
// quake-apply routine: the factors are computed once per title frame and reused from the signal
// cache in the steps between.

#include <cstdint>

#include "tavro_native/guest/gameplay/actor_rules.h"
#include "tavro_native/guest/gameplay/typed_gameplay_blocks.h"

namespace TavroNativeGame {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;
namespace gp = tavro::gameplay;

namespace {

// The table at kQuakeRequests holds four requests of kQuakeRequestSize bytes: the callback accepts
// offsets 0, 36, 72 and 108. Code that reaches kQuakeApplyRoutine must leave kQuakeReturn in r14,
// because the completion block below is keyed to that address.
constexpr std::uint32_t kQuakeRequests = 0x5A543C;
constexpr std::uint32_t kQuakeRequestSize = 36;
constexpr std::uint32_t kQuakeApplyRoutine = 0x369D44;
constexpr std::uint32_t kQuakeReturn = 0x4788DC;
// Two adjacent words: the seed at +0 and the bits of the last draw at +4.
constexpr std::uint32_t kRandomSeed = 0x50C0C4;

// Maps a callback's entry address to the type byte its request must carry. Zero means the address
// is no quake callback, which CameraQuakeBlockFor relies on when it picks a routine.
std::uint8_t QuakeType(std::uint32_t pc) {
    switch (pc) {
        case 0x15F2CC:
            return 1;
        case 0x144EE8:
            return 2;
        case 0x1344F0:
            return 3;
        case 0x15F25C:
            return 4;
        case 0x111CB0:
            return 5;
        case 0x150CFC:
            return 6;
        default:
            return 0;
    }
}

// The caller's continuation after the callback: r0 = the return value, CPSR of its compare with 0.
std::uint32_t SetQuakeReturn(Piece& piece, std::int32_t value) {
    piece.regs.r[0] = static_cast<std::uint32_t>(value);
    piece.SetFlags(CompareFlags(piece.regs.r[0], 0));
    // A direct return lands past kQuakeReturn, so the completion block does not run for it.
    return value != 0 ? 0x478904 : 0x4788E4;
}

// Compares the request as it reads now with the one the cached factors were computed for. The slot
// keeps the countdown after the logical step: if that step took it from 10 to 9, the following
// steps read 9 from guest memory and match. The head word is compared in full, so its upper half,
// the duration, is covered too.
bool SlotMatches(const CameraQuakeSignalSlot& slot, std::uint32_t headWord, const gp::CameraQuakeRequestWire& wire) {
    return slot.present && slot.factorsValid && slot.headWord == headWord &&
           slot.requestWord == static_cast<std::uint32_t>(wire.requestWord) &&
           slot.countdown == static_cast<std::uint16_t>(wire.countdown) && slot.type == wire.type;
}

// What one callback tick applies: the factors (not valid when the callback returns without
// calling the title's routine) and how they were found.
struct QuakeTick {
    gp::CameraQuakeFactors factors;
    bool reused = false;
    // Set on an in-between step whose request does not match the slot; such a tick has no factors
    // to apply and returns directly.
    bool missed = false;
    std::uint32_t randoms = 0;
};

// A step without a completed title frame reuses the slot's factors of the same request; a logical
// step computes them, advancing the title's random seed once per random value. kBlockDone, or the
// failure code of the decline.
std::uint8_t ResolveCameraQuakeFactorsForTick(Piece& piece, const CameraQuakeSignalSlot& slot, std::uint32_t headWord,
                                              const gp::CameraQuakeRequestWire& wire,
                                              const gp::CameraQuakeSignalPlan& plan, bool logical, QuakeTick* tick) {
    if (!plan.active) {
        return kBlockDone;  // an expired quake returns without applying anything
    }
    // Steps in between leave the random seed alone, so the title's random sequence advances at the
    // title's rate, not at the native step rate.
    if (!logical) {
        tick->reused = SlotMatches(slot, headWord, wire);
        tick->missed = !tick->reused;
        if (tick->reused) {
            tick->factors = {slot.first, slot.second, true};
        }
        return kBlockDone;
    }
    float sample = 0.0f;
    if (plan.usesPhase && !TitleAngleValue(piece, true, static_cast<std::uint16_t>(plan.phase), &sample)) {
        return kBlockReadFailure;
    }
    // The values array below has two entries, so a larger count must be turned away before the
    // loop.
    if (plan.randomCount > 2) {
        return kBlockDecline;
    }
    float values[2] = {};
    gp::CameraQuakeRandom random;
    if (plan.randomCount > 0) {
        // Both words are tested before the first draw, since the seed and the bits are written
        // together at the end.
        if (!piece.Writable(kRandomSeed, 8)) {
            return kBlockWriteFailure;
        }
        if (!piece.Read<std::uint32_t>(kRandomSeed, 0, &random.seed)) {
            return kBlockReadFailure;
        }
        for (std::uint32_t i = 0; i < plan.randomCount; ++i) {
            // Each draw starts from the seed the previous one left. With a count of 2, values[0]
            // comes from the first draw, values[1] from the second, and the second draw's seed and
            // bits are stored.
            random = gp::AdvanceCameraQuakeRandom(random.seed);
            values[i] = random.value;
        }
    }
    tick->factors = gp::ResolveCameraQuakeFactors(plan, sample, {values, plan.randomCount});
    if (!tick->factors.valid) {
        return kBlockDecline;
    }
    // Stored after the factors have proved valid, so a decline does not queue an advanced seed.
    if (plan.randomCount > 0) {
        piece.Write32(kRandomSeed, 0, random.seed);
        piece.Write32(kRandomSeed, 4, random.bits);
    }
    tick->randoms = plan.randomCount;
    return kBlockDone;
}

// Handles one callback tick: checks the request, counts it down, resolves the factors, then either
// enters the apply routine with the factors in s0 and s1 or returns straight to the caller. The
// cached slot and the pending return change only after FinishBlock succeeds.
std::uint8_t ExecuteCameraQuakeCallback(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                        const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    auto& s = TypedGameplayStatsStorage();
    const std::uint32_t request = r.r[0];
    const std::uint32_t offset = request - kQuakeRequests;
    // The address must fall exactly on a table entry: 0x5A5484 gives offset 72, remainder 0 and
    // slot 2. The 32 bytes at r1 are not written here; r1 is left as it came for the apply
    // routine.
    if (context.time == nullptr || request < kQuakeRequests || offset % kQuakeRequestSize != 0 ||
        offset / kQuakeRequestSize > 3 || r.r[14] != kQuakeReturn || r.r[1] == 0 || !piece.Writable(r.r[1], 32)) {
        ++s.camera_quake_failures;
        return kBlockDecline;
    }
    const std::uint32_t slotIndex = offset / kQuakeRequestSize;
    gp::CameraQuakeRequestWire wire;
    std::uint32_t headWord = 0;
    // The word at +0 overlaps the duration at +2. It is read whole for the cache comparison, and
    // its low half becomes wire.headWord below.
    if (!piece.Read<std::uint32_t>(request, 0x00, &headWord) || !piece.Read<std::int16_t>(request, 0x02, &wire.duration) ||
        !piece.Read<std::int32_t>(request, 0x04, &wire.requestWord) || !piece.Read<std::uint8_t>(request, 0x08, &wire.type) ||
        !piece.Read<std::int16_t>(request, 0x18, &wire.speed) || !piece.Read<std::int16_t>(request, 0x1C, &wire.countdown)) {
        ++s.camera_quake_failures;
        return kBlockReadFailure;
    }
    wire.headWord = static_cast<std::int16_t>(headWord & 0xFFFF);
    if (wire.type != QuakeType(pc)) {
        ++s.camera_quake_failures;
        return kBlockDecline;
    }
    const bool logical = context.time->nativeFrameCrossed;
    const gp::CameraQuakeSignalPlan plan = gp::ResolveCameraQuakeSignal(wire, *context.time);
    // The new countdown goes back to the request, where later steps read it and compare it with
    // the slot.
    if (plan.decremented) {
        piece.Write16(request, 0x1C, plan.countdownAfter);
    }

    CameraQuakeSignalSlot& slot = TypedGameplayTransientStorage().quakeSignals[slotIndex];
    QuakeTick tick;
    if (const std::uint8_t failed = ResolveCameraQuakeFactorsForTick(piece, slot, headWord, wire, plan, logical, &tick);
        failed != kBlockDone) {
        ++s.camera_quake_failures;
        return failed;
    }
    const gp::CameraQuakeFactors& factors = tick.factors;
    const bool reused = tick.reused;
    const bool missed = tick.missed;
    const std::uint32_t randoms = tick.randoms;

    std::uint32_t target = 0;
    // Without valid factors, because the quake expired or the slot did not match, the apply
    // routine is skipped and the caller gets the plan's return value at once.
    if (factors.valid) {
        piece.SetS(0, factors.first);
        piece.SetS(1, factors.second);
        r.r[14] = kQuakeReturn;
        target = kQuakeApplyRoutine;
    } else {
        target = SetQuakeReturn(piece, plan.returnValue);
    }
    const std::uint8_t code = FinishBlock(piece, result, pc, target);
    if (code != kBlockDone) {
        ++s.camera_quake_failures;
        return code;
    }
    auto& transient = TypedGameplayTransientStorage();
    // The apply routine runs before the callback's result is due, so the result is parked here for
    // CompleteCameraQuakeCallbackReturn. A direct return clears the entry, leaving no earlier
    // value to be picked up.
    if (factors.valid) {
        transient.quakePendingReturn = {request, plan.returnValue, true};
        ++s.camera_quake_helper_dispatches;
    } else {
        transient.quakePendingReturn = {};
        ++s.camera_quake_return_dispatches;
    }
    // The slot is refilled on logical steps alone and takes countdownAfter, not the countdown that
    // was read, to agree with what was just written to the request.
    if (logical && factors.valid) {
        slot = {headWord, plan.countdownAfter, static_cast<std::uint32_t>(wire.requestWord), wire.type,
                factors.first, factors.second, true, true};
    }
    ++s.camera_calls;
    ++s.camera_quake_callback_calls;
    ++(logical ? s.camera_quake_logical_advances : s.camera_quake_intermediate_holds);
    s.camera_quake_random_samples += randoms;
    s.camera_quake_signal_reuses += reused ? 1 : 0;
    s.camera_quake_signal_cache_misses += missed ? 1 : 0;
    return code;
}

// Runs when the apply routine comes back to kQuakeReturn and replaces whatever it left in r0 with
// the parked value. With nothing parked it declines.
std::uint8_t CompleteCameraQuakeCallbackReturn(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                               const TavroTypedGameplayContext&) {
    CameraQuakePendingReturn& pending = TypedGameplayTransientStorage().quakePendingReturn;
    if (!pending.pending) {
        return kBlockDecline;
    }
    const std::uint8_t code = FinishBlock(piece, result, pc, SetQuakeReturn(piece, pending.value));
    if (code == kBlockDone) {
        // Cleared after success only, so one parked value serves one return.
        pending = {};
        ++TypedGameplayStatsStorage().camera_quake_return_dispatches;
    }
    return code;
}

}  // namespace

TypedBlockRoutine CameraQuakeBlockFor(std::uint32_t pc) {
    if (QuakeType(pc) != 0) {
        return ExecuteCameraQuakeCallback;
    }
    return pc == kQuakeReturn ? CompleteCameraQuakeCallbackReturn : nullptr;
}

}  // namespace TavroNativeGame
