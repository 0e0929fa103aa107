/*
 * Routes a guest PC to native code that stands in for the title's own code at that address, and
 * counts the outcome. ExecuteTavroTypedGameplay checks its inputs, searches the sorted entry list,
 * then tries the result-code routines of NativeRoutineFor before the Piece-based block families; a
 * false return tells the caller to run the title's code. The exit list is derived from the two PC
 * tables at compile time, so a bad edit there stops the build. The block families update the same
 * statistics and transient state through the storage accessors, without a lock, which ties all of
 * it to the main thread.
 */
#include "tavro_native/guest/gameplay/typed_gameplay_routines.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <stdexcept>

#include "tavro_native/guest/gameplay/typed_gameplay_blocks.h"
#include "tavro_native/guest/gameplay/typed_native_routines.h"

namespace TavroNativeGame {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;

namespace {

// The dispatcher looks PCs up here with a binary search, so the order matters. A new entry changes
// the array size and either the size of kFunctionEntries or the exit count, because 131 entries
// less 55 functions must leave 76 exits.
constexpr std::array<std::uint32_t, 131> kTypedGameplayEntryPoints = {
    0x111CB0, 0x1344F0, 0x144EE8, 0x150CFC, 0x15F25C, 0x15F2CC, 0x1B6028, 0x1B6074, 0x1E0474, 0x200118,
    0x2029C4, 0x2033E4, 0x22C2C4, 0x22C31C, 0x22C32C, 0x22C374, 0x22C93C, 0x22CA9C, 0x22CB48, 0x22CF00,
    0x22D1E0, 0x234E38, 0x235508, 0x236CB8, 0x2378FC, 0x23A268, 0x23A340, 0x23A45C, 0x23D3FC, 0x250B08,
    0x250B50, 0x250BE4, 0x250C30, 0x25101C, 0x251374, 0x2518B4, 0x252038, 0x25205C, 0x25344C, 0x253460,
    0x25B6C8, 0x25CB84, 0x275F28, 0x2BB29C, 0x2BB3B4, 0x2CFCA0, 0x2D0A80, 0x2D644C, 0x2D646C, 0x2D649C,
    0x2D64BC, 0x2D64E0, 0x2D86F0, 0x2D89D0, 0x2D8E70, 0x2D8FB4, 0x2D9120, 0x2FFA20, 0x2FFA40, 0x313C48,
    0x320D28, 0x322054, 0x3279DC, 0x330D5C, 0x334354, 0x338F60, 0x33BD9C, 0x33CB90, 0x3404A8, 0x34807C,
    0x349574, 0x34B17C, 0x34D4B0, 0x34D628, 0x34DD2C, 0x3529D4, 0x35302C, 0x355A60, 0x358DFC, 0x359AA0,
    0x35AF04, 0x35D260, 0x35FB14, 0x360190, 0x3604F0, 0x361F00, 0x365860, 0x367EF0, 0x36A7A0, 0x36B1E0,
    0x36B4EC, 0x36B96C, 0x36C940, 0x36E168, 0x36E5E0, 0x36E980, 0x36FC20, 0x370084, 0x370378, 0x3705A0,
    0x371E40, 0x372AA8, 0x373500, 0x3736FC, 0x374428, 0x37572C, 0x375A18, 0x376864, 0x3FE340, 0x417014,
    0x417024, 0x461460, 0x4615D8, 0x4615E8, 0x461730, 0x461784, 0x4617A4, 0x465304, 0x465318, 0x465348,
    0x465364, 0x466E2C, 0x4788DC, 0x47955C, 0x47956C, 0x4795EC, 0x479660, 0x47AF24, 0x47C938, 0x47CCDC,
    0x4BF6D8,
};

// Entries of whole title functions; every other entry is also an observable exit.
constexpr std::array<std::uint32_t, 55> kFunctionEntries = {
    0x200118, 0x2BB29C, 0x2BB3B4, 0x2CFCA0, 0x320D28, 0x3279DC, 0x330D5C, 0x334354, 0x338F60, 0x33BD9C,
    0x33CB90, 0x3404A8, 0x34807C, 0x349574, 0x34B17C, 0x34D4B0, 0x34D628, 0x34DD2C, 0x3529D4, 0x35302C,
    0x355A60, 0x358DFC, 0x359AA0, 0x35AF04, 0x35D260, 0x35FB14, 0x360190, 0x3604F0, 0x361F00, 0x365860,
    0x367EF0, 0x36A7A0, 0x36B1E0, 0x36B4EC, 0x36B96C, 0x36C940, 0x36E168, 0x36E5E0, 0x36E980, 0x36FC20,
    0x370084, 0x370378, 0x3705A0, 0x371E40, 0x372AA8, 0x373500, 0x3736FC, 0x374428, 0x37572C, 0x375A18,
    0x376864, 0x3FE340, 0x466E2C, 0x47C938, 0x47CCDC,
};

// Keeps the entries that are not function entries, in list order, so the result is ascending as
// well.
constexpr std::array<std::uint32_t, 76> BuildObservableExitPoints() {
    std::array<std::uint32_t, 76> exits{};
    std::size_t n = 0;
    for (std::uint32_t pc : kTypedGameplayEntryPoints) {
        if (std::find(kFunctionEntries.begin(), kFunctionEntries.end(), pc) == kFunctionEntries.end()) {
            // If a function entry were absent from the entry list, more than 76 PCs would remain
            // and this write would run past the array, which is a compile error in a constant
            // expression.
            exits[n++] = pc;
        }
    }
    return exits;
}

constexpr std::array<std::uint32_t, 76> kTypedGameplayObservableExitPoints = BuildObservableExitPoints();

// Equal neighbours fail too, so the check also rules out duplicates.
constexpr bool StrictlyAscending(const auto& list) {
    for (std::size_t i = 1; i < list.size(); ++i) {
        if (list[i - 1] >= list[i]) {
            return false;
        }
    }
    return true;
}

static_assert(StrictlyAscending(kTypedGameplayEntryPoints));
// The exit builder searches this list linearly and does not need the order; what counts is that a
// duplicate cannot distort the 131 - 55 = 76 sum.
static_assert(StrictlyAscending(kFunctionEntries));
// The array starts zeroed, so a last element of 0 would mean that fewer than 76 exits were filled
// in.
static_assert(kTypedGameplayObservableExitPoints.back() != 0);  // exactly 76 remain

// Expanded from the same macro list as the fields of TavroTypedGameplayStats, so name i belongs to
// the i-th counter. A counter is added in that list, not here.
constexpr const char* kStatNames[] = {
#define TAVRO_TYPED_GAMEPLAY_STAT_NAME(name) #name,
    TAVRO_TYPED_GAMEPLAY_STATS(TAVRO_TYPED_GAMEPLAY_STAT_NAME)
#undef TAVRO_TYPED_GAMEPLAY_STAT_NAME
};
// 182 counters of 8 bytes give the 1456 bytes that the header asserts for the struct; both numbers
// change together.
static_assert(std::size(kStatNames) == 182);

// Process-wide, main thread only.
TavroTypedGameplayStats gStats;
TavroTypedGameplayTransientState gTransient;

// How one native routine's result codes count.
struct NativeRoutine {
    // RunNative reads the returned code by range and by value: 0 means not handled, 1 to
    // lastSuccess means performed, anything above is a fallback. The success codes of a routine
    // therefore have to be numbered first, without gaps for other outcomes.
    TypedNativeRoutine* run;
    std::uint8_t lastSuccess;
    std::uint8_t decline;  // 0: the routine has none
    std::uint8_t readFailure;
    std::uint8_t writeFailure;
    // Called only with a code from 1 to lastSuccess, which lets the counting functions below index
    // an array by code - 1.
    void (*countSuccess)(std::uint8_t code);
};

// The call counter rises with the dispatch code only; a return code adds to the returns and not to
// the calls.
void CountGameState(std::uint8_t code) {
    if (code == kGameStateUpdateDispatch) {
        ++gStats.game_state_update_calls;
        ++gStats.game_state_update_dispatches;
    } else {
        ++gStats.game_state_update_returns;
    }
}

void CountRecordInitializer(std::uint8_t code) {
    ++(code == kRecordInitializerMemzeroDispatch ? gStats.record_initializer_memzero_dispatches
                                                  : gStats.record_initializer_returns);
}

// Either outcome is one actor call; the code only selects the family counter.
void CountDyna(std::uint8_t code) {
    ++gStats.actor_calls;
    ++(code == kDynaResetMatch ? gStats.dyna_interaction_reset_matches : gStats.dyna_interaction_reset_misses);
}

void CountUpdateRecord(std::uint8_t code) {
    ++gStats.actor_calls;
    ++(code == kActorUpdateRecordInitialize ? gStats.actor_update_record_initialize_calls
                                            : gStats.actor_update_record_clear_calls);
}

// The code is ignored because each success counts the same way.
void CountLockOn(std::uint8_t) {
    ++gStats.player_calls;
    ++gStats.player_release_lock_on_calls;
}

// The array order must follow the numbering of the lifecycle codes: code 1 counts an init callback
// dispatch, code 6 a destroy return. A new success code needs its counter at the matching place,
// or the index leaves the array.
void CountLifecycle(std::uint8_t code) {
    ++gStats.actor_calls;
    std::uint64_t* const counters[] = {
        &gStats.actor_init_callback_dispatches, &gStats.actor_init_callback_returns,
        &gStats.actor_update_callback_dispatches, &gStats.actor_destroy_callback_dispatches,
        &gStats.actor_resource_cleanup_dispatches, &gStats.actor_destroy_returns,
    };
    ++*counters[code - 1];
}

// Indexed like the lifecycle counters, but with no category counter: audio requests show up only
// in their own four counters and in the total calls.
void CountAudioRequest(std::uint8_t code) {
    std::uint64_t* const counters[] = {
        &gStats.audio_request_reference_acquire_dispatches, &gStats.audio_request_status_query_dispatches,
        &gStats.audio_request_reference_cleanup_dispatches, &gStats.audio_request_callback_returns,
    };
    ++*counters[code - 1];
}

// These four outcomes also count as actor calls.
void CountPauseUiAlpha(std::uint8_t code) {
    ++gStats.actor_calls;
    std::uint64_t* const counters[] = {
        &gStats.pause_ui_alpha_pause_state_dispatches, &gStats.pause_ui_alpha_first_step_dispatches,
        &gStats.pause_ui_alpha_tail_step_dispatches, &gStats.pause_ui_alpha_returns,
    };
    ++*counters[code - 1];
}

// Finds the result-code routine for pc, or null when the block families should be asked. Several
// PCs can share one entry because the PC is handed on to the routine. The tables are static, so
// the returned pointer stays valid.
const NativeRoutine* NativeRoutineFor(std::uint32_t pc) {
    static constexpr NativeRoutine kAudio{ExecuteTavroTypedAudioRequestCallback, kAudioRequestReturn,
                                          kAudioRequestDecline, kAudioRequestReadFailure, kAudioRequestWriteFailure,
                                          CountAudioRequest};
    static constexpr NativeRoutine kPause{ExecuteTavroTypedPauseUiAlpha, kPauseUiAlphaReturn, kPauseUiAlphaDecline,
                                          kPauseUiAlphaReadFailure, kPauseUiAlphaWriteFailure, CountPauseUiAlpha};
    static constexpr NativeRoutine kGameState{ExecuteTavroTypedGameState, kGameStateUpdateReturn, 0,
                                              kGameStateReadFailure, kGameStateWriteFailure, CountGameState};
    static constexpr NativeRoutine kRecord{ExecuteTavroTypedRecordInitializer, kRecordInitializerReturn,
                                           kRecordInitializerDecline, kRecordInitializerReadFailure,
                                           kRecordInitializerWriteFailure, CountRecordInitializer};
    static constexpr NativeRoutine kDyna{ExecuteTavroTypedDynaInteractionReset, kDynaResetMiss, 0,
                                         kDynaResetReadFailure, kDynaResetWriteFailure, CountDyna};
    static constexpr NativeRoutine kUpdateRecord{ExecuteTavroTypedActorUpdateRecord, kActorUpdateRecordClear, 0,
                                                 kActorUpdateRecordReadFailure, kActorUpdateRecordWriteFailure,
                                                 CountUpdateRecord};
    static constexpr NativeRoutine kLockOn{ExecuteTavroTypedPlayerLockOn, kPlayerLockOnReleased, 0,
                                           kPlayerLockOnReadFailure, kPlayerLockOnWriteFailure, CountLockOn};
    static constexpr NativeRoutine kLifecycle{ExecuteTavroTypedActorLifecycle, kLifecycleDestroyReturn,
                                              kLifecycleDecline, kLifecycleReadFailure, kLifecycleWriteFailure,
                                              CountLifecycle};
    switch (pc) {
        case 0x417014:
        case 0x417024:
            return &kGameState;
        case 0x2FFA20:
        case 0x2FFA40:
            return &kRecord;
        case 0x47AF24:
            return &kDyna;
        case 0x47C938:
        case 0x47CCDC:
            return &kUpdateRecord;
        case 0x334354:
            return &kLockOn;
        case 0x2D644C:
        case 0x2D646C:
        case 0x2D649C:
        case 0x2D64BC:
        case 0x2D64E0:
        case 0x4615D8:
        case 0x4615E8:
        case 0x4617A4:
            return &kLifecycle;
        case 0x465304:
        case 0x465318:
        case 0x465348:
        case 0x465364:
            return &kAudio;
        case 0x47955C:
        case 0x47956C:
        case 0x4795EC:
        case 0x479660:
            return &kPause;
        default:
            return nullptr;
    }
}

// Asks the families in this order and takes the first routine found, so a PC claimed by two
// families would go to the earlier one.
TypedBlockRoutine BlockRoutineFor(std::uint32_t pc) {
    for (TypedBlockRoutine (*family)(std::uint32_t) : {CameraBlockFor, ActorUpdateBlockFor, MathRoutineFor, ActorAuthoredBlockFor, PlayerBlockFor,
                                                       ActorPrimitiveFor, CameraQuakeBlockFor, CutsceneBlockFor,
                                                       AnimationRoutineFor, MeshPacketRoutineFor}) {
        if (TypedBlockRoutine routine = family(pc)) {
            return routine;
        }
    }
    return nullptr;
}

// Runs one Piece-based routine and turns its block code into counters and a yes or no. When it
// returns false, blocksRun is left as the caller set it.
bool RunBlock(TypedBlockRoutine routine, std::uint32_t pc, GuestState& state, NativeA32Memory& memory,
              ExecutionResult* result, const TavroTypedGameplayContext& context, std::uint32_t* blocksRun) {
    std::uint8_t code = kBlockDecline;
    try {
        // Built inside the try, so an exception from the constructor is treated like one from the
        // routine: as a decline.
        Piece piece(state, memory);
        code = routine(pc, piece, result, context);
    } catch (const std::exception&) {
        // A rule refused its parameters: the title's own code runs the block.
        code = kBlockDecline;
    }
    switch (code) {
        case kBlockDone:
            // Only the total is counted here; the routine has already added its category and
            // family counters after its commit.
            ++gStats.calls;
            if (blocksRun != nullptr) {
                *blocksRun = 1;
            }
            return true;
        // Returns before the fallback counter below, which is the whole difference from
        // kBlockDecline.
        case kBlockUncounted:
            return false;
        case kBlockReadFailure:
            ++gStats.read_failures;
            break;
        case kBlockWriteFailure:
            ++gStats.write_failures;
            break;
        default:
            break;
    }
    // Reached by declines, by both failures and by unknown codes. A read failure thus adds 1 to
    // read_failures and 1 here, so the failure counters are a part of the fallbacks and not an
    // addition to them.
    ++gStats.retained_aot_fallbacks;
    return false;
}

// Counterpart of RunBlock for routines that work on the guest state directly and do not count for
// themselves; the counting happens here through countSuccess.
bool RunNative(const NativeRoutine& routine, std::uint32_t pc, GuestState& state, NativeA32Memory& memory,
               ExecutionResult* result, std::uint32_t* blocksRun) {
    const std::uint8_t code = routine.run(pc, state, memory, result);
    if (code >= 1 && code <= routine.lastSuccess) {
        ++gStats.calls;
        routine.countSuccess(code);
        if (blocksRun != nullptr) {
            *blocksRun = 1;
        }
        return true;
    }
    // Code 0 returns without touching a counter, as kBlockUncounted does for blocks.
    if (code == 0) {
        return false;
    }
    // Codes above lastSuccess all count as a fallback; the two failure codes are then counted a
    // second time by kind.
    ++gStats.retained_aot_fallbacks;
    if (code == routine.readFailure) {
        ++gStats.read_failures;
    } else if (code == routine.writeFailure) {
        ++gStats.write_failures;
    }
    return false;
}

}  // namespace

// Hands out a reference so that the block families can increment the counters in place.
TavroTypedGameplayStats& TypedGameplayStatsStorage() { return gStats; }

TavroTypedGameplayTransientState& TypedGameplayTransientStorage() { return gTransient; }

std::span<const char* const> TavroTypedGameplayStatNames() { return kStatNames; }

std::span<const std::uint32_t> TavroTypedGameplayEntryPoints() { return kTypedGameplayEntryPoints; }

std::span<const std::uint32_t> TavroTypedGameplayObservableExitPoints() {
    return kTypedGameplayObservableExitPoints;
}

void ResetTavroTypedGameplayTransientState() { gTransient = TavroTypedGameplayTransientState{}; }

void ResetTavroTypedGameplayStats() {
    gStats = TavroTypedGameplayStats{};
    ResetTavroTypedGameplayTransientState();
}

// Returns a copy, so later counting does not change what the caller holds.
TavroTypedGameplayStats GetTavroTypedGameplayStats() { return gStats; }

TavroTypedGameplayTransientState GetTavroTypedGameplayTransientState() { return gTransient; }

bool ExecuteTavroTypedGameplay(std::uint32_t pc, GuestState& state, NativeA32Memory& memory,
                               ExecutionResult* result, const TavroTypedGameplayContext& context,
                               std::uint32_t* blocksRun) {
    // Rejects NaN, infinite, zero and negative rates before anything runs or is counted. A null
    // context.time passes, since only the timed routines need it.
    if (result == nullptr || !std::isfinite(context.updateRate) || !(context.updateRate > 0.0f)) {
        return false;
    }
    // An unlisted PC returns without a count, while a listed PC without a routine counts as a
    // fallback at the end.
    if (!std::binary_search(kTypedGameplayEntryPoints.begin(), kTypedGameplayEntryPoints.end(), pc)) {
        return false;
    }
    // These routines receive neither the update rate nor the time context, only pc, state, memory
    // and result.
    if (const NativeRoutine* routine = NativeRoutineFor(pc)) {
        return RunNative(*routine, pc, state, memory, result, blocksRun);
    }
    if (TypedBlockRoutine routine = BlockRoutineFor(pc)) {
        return RunBlock(routine, pc, state, memory, result, context, blocksRun);
    }
    // Families not performed natively: the title's code runs them.
    ++gStats.retained_aot_fallbacks;
    return false;
}

}  // namespace TavroNativeGame
