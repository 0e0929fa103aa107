#pragma once

// Native routines that perform whole stretches of title control flow around calls of other title
// functions. Each is a small state machine keyed by guest PC: a piece performs the title's own
// prologue or epilogue and sets up the next title call with its return address at a further entry.
// Result: 0 when the PC is not the routine's (or there is no result record), a positive code per
// performed piece, or one of the routine's decline, read-failure and write-failure codes. A piece
// that fails leaves registers and memory untouched.

#include <cstdint>
#include <vector>

#include "tavro_native/guest/guest_state.h"

namespace TavroNativeGame {

class NativeA32Memory;

// One guest write of a piece, collected until every target has proved writable.
// Each is written as one store, so an observer sees it once with its full length.
struct PendingWrite {
    std::uint32_t address = 0;
    std::uint32_t value = 0;
    std::uint8_t size = 4;            // 1, 2 or 4 bytes of value; 0: the bytes below
    std::vector<std::uint8_t> bytes;  // a block copy
};

// Every routine below: pc, the live registers and guest memory in, the result code out.
using TypedNativeRoutine = std::uint8_t(std::uint32_t pc, tavro::recomp::a32::GuestState& state,
                                        NativeA32Memory& memory, tavro::recomp::a32::ExecutionResult* result);

// Game state: 1 update dispatch, 2 update return; 3 read failure, 4 write failure.
inline constexpr std::uint8_t kGameStateUpdateDispatch = 1;
inline constexpr std::uint8_t kGameStateUpdateReturn = 2;
inline constexpr std::uint8_t kGameStateReadFailure = 3;
inline constexpr std::uint8_t kGameStateWriteFailure = 4;
TypedNativeRoutine ExecuteTavroTypedGameState;

// Record initialiser: 1 zero-fill dispatch, 2 return; 3 decline, 4 read failure, 5 write failure.
inline constexpr std::uint8_t kRecordInitializerMemzeroDispatch = 1;
inline constexpr std::uint8_t kRecordInitializerReturn = 2;
inline constexpr std::uint8_t kRecordInitializerDecline = 3;
inline constexpr std::uint8_t kRecordInitializerReadFailure = 4;
inline constexpr std::uint8_t kRecordInitializerWriteFailure = 5;
TypedNativeRoutine ExecuteTavroTypedRecordInitializer;

// Dyna interaction reset: 1 match, 2 miss; 3 read failure, 4 write failure.
inline constexpr std::uint8_t kDynaResetMatch = 1;
inline constexpr std::uint8_t kDynaResetMiss = 2;
inline constexpr std::uint8_t kDynaResetReadFailure = 3;
inline constexpr std::uint8_t kDynaResetWriteFailure = 4;
TypedNativeRoutine ExecuteTavroTypedDynaInteractionReset;

// Actor update record: 1 initialise, 2 clear; 3 read failure, 4 write failure.
inline constexpr std::uint8_t kActorUpdateRecordInitialize = 1;
inline constexpr std::uint8_t kActorUpdateRecordClear = 2;
inline constexpr std::uint8_t kActorUpdateRecordReadFailure = 3;
inline constexpr std::uint8_t kActorUpdateRecordWriteFailure = 4;
TypedNativeRoutine ExecuteTavroTypedActorUpdateRecord;

// Lock-on release: 1 released; 2 read failure, 3 write failure.
inline constexpr std::uint8_t kPlayerLockOnReleased = 1;
inline constexpr std::uint8_t kPlayerLockOnReadFailure = 2;
inline constexpr std::uint8_t kPlayerLockOnWriteFailure = 3;
TypedNativeRoutine ExecuteTavroTypedPlayerLockOn;

// Actor life cycle: 1 init callback dispatch, 2 init callback return, 3 update callback dispatch,
// 4 destroy callback dispatch, 5 resource cleanup dispatch, 6 destroy return; 7 decline,
// 8 read failure, 9 write failure.
inline constexpr std::uint8_t kLifecycleInitDispatch = 1;
inline constexpr std::uint8_t kLifecycleInitReturn = 2;
inline constexpr std::uint8_t kLifecycleUpdateDispatch = 3;
inline constexpr std::uint8_t kLifecycleDestroyDispatch = 4;
inline constexpr std::uint8_t kLifecycleCleanupDispatch = 5;
inline constexpr std::uint8_t kLifecycleDestroyReturn = 6;
inline constexpr std::uint8_t kLifecycleDecline = 7;
inline constexpr std::uint8_t kLifecycleReadFailure = 8;
inline constexpr std::uint8_t kLifecycleWriteFailure = 9;
TypedNativeRoutine ExecuteTavroTypedActorLifecycle;

// Audio request callback: 1 reference acquire dispatch, 2 status query dispatch, 3 reference
// cleanup dispatch, 4 callback return; 5 decline, 6 read failure, 7 write failure.
inline constexpr std::uint8_t kAudioRequestAcquireDispatch = 1;
inline constexpr std::uint8_t kAudioRequestStatusQueryDispatch = 2;
inline constexpr std::uint8_t kAudioRequestCleanupDispatch = 3;
inline constexpr std::uint8_t kAudioRequestReturn = 4;
inline constexpr std::uint8_t kAudioRequestDecline = 5;
inline constexpr std::uint8_t kAudioRequestReadFailure = 6;
inline constexpr std::uint8_t kAudioRequestWriteFailure = 7;
TypedNativeRoutine ExecuteTavroTypedAudioRequestCallback;

// Pause-menu alpha: 1 pause-state dispatch, 2 first step dispatch, 3 tail step dispatch, 4 return;
// 5 decline, 6 read failure, 7 write failure.
inline constexpr std::uint8_t kPauseUiAlphaPauseStateDispatch = 1;
inline constexpr std::uint8_t kPauseUiAlphaFirstStepDispatch = 2;
inline constexpr std::uint8_t kPauseUiAlphaTailStepDispatch = 3;
inline constexpr std::uint8_t kPauseUiAlphaReturn = 4;
inline constexpr std::uint8_t kPauseUiAlphaDecline = 5;
inline constexpr std::uint8_t kPauseUiAlphaReadFailure = 6;
inline constexpr std::uint8_t kPauseUiAlphaWriteFailure = 7;
TypedNativeRoutine ExecuteTavroTypedPauseUiAlpha;

}  // namespace TavroNativeGame
