#pragma once

// The per-frame blocks and whole-function routines the typed gameplay dispatcher performs, by
// family (not part of the public surface). A routine works on a piece and returns one of the
// block codes; the dispatcher counts `calls`, the fallbacks and the failures, the routine its
// category and family counters (only once its piece committed).

#include <cstdint>

#include "tavro_native/guest/gameplay/step_arithmetic.h"
#include "tavro_native/guest/gameplay/typed_gameplay_routines.h"
#include "tavro_native/guest/gameplay/typed_routine_piece.h"

namespace TavroNativeGame {

inline constexpr std::uint8_t kBlockDone = 1;
inline constexpr std::uint8_t kBlockDecline = 2;       // counted as a fallback
inline constexpr std::uint8_t kBlockReadFailure = 3;
inline constexpr std::uint8_t kBlockWriteFailure = 4;
inline constexpr std::uint8_t kBlockUncounted = 5;     // declines without counting anything

// The title's random-number routine that several blocks call.
inline constexpr std::uint32_t kTitleRandomRoutine = 0x3702C8;

using TypedBlockRoutine = std::uint8_t (*)(std::uint32_t pc, Piece& piece,
                                          tavro::recomp::a32::ExecutionResult* result,
                                          const TavroTypedGameplayContext& context);

// The process-wide statistics the routines count into.
TavroTypedGameplayStats& TypedGameplayStatsStorage();
// The process-wide transient state; routines change it only after their piece committed.
TavroTypedGameplayTransientState& TypedGameplayTransientStorage();

// Commits a block that continues at target (detail = the entry PC).
inline std::uint8_t FinishBlock(Piece& piece, tavro::recomp::a32::ExecutionResult* result, std::uint32_t pc,
                                std::uint32_t target) {
    return Finish(piece, result, target, pc, kBlockDone, kBlockWriteFailure);
}

// Adds a timed block's entry and its logical-advance or intermediate-hold counter.
inline void CountTimedBlock(const tavro::gameplay::TimeContext& time, std::uint64_t& blockCalls,
                            std::uint64_t& logicalAdvances, std::uint64_t& intermediateHolds) {
    ++blockCalls;
    ++(time.nativeFrameCrossed ? logicalAdvances : intermediateHolds);
}

// The title's sine-table row of a binary angle and its interpolation scale, read through the
// routine's table-pointer and scale words; false when unreadable or not finite.
bool ReadAngleRow(const Piece& piece, std::uint32_t tableWord, std::uint32_t scaleWord, std::uint16_t angle,
                  tavro::gameplay::AngleTableEntry* row, float* scale);

// The title's sine (or cosine) of a binary angle as its own angle routines compute it; false when
// the table row or scale is unreadable or not finite.
bool TitleAngleValue(const Piece& piece, bool sine, std::uint16_t angle, float* out);

// The routine of each family for pc, or null.
TypedBlockRoutine CameraBlockFor(std::uint32_t pc);
TypedBlockRoutine ActorUpdateBlockFor(std::uint32_t pc);
TypedBlockRoutine MathRoutineFor(std::uint32_t pc);
TypedBlockRoutine ActorAuthoredBlockFor(std::uint32_t pc);
TypedBlockRoutine PlayerBlockFor(std::uint32_t pc);
TypedBlockRoutine ActorPrimitiveFor(std::uint32_t pc);
TypedBlockRoutine CameraQuakeBlockFor(std::uint32_t pc);
TypedBlockRoutine CutsceneBlockFor(std::uint32_t pc);
TypedBlockRoutine AnimationRoutineFor(std::uint32_t pc);
TypedBlockRoutine MeshPacketRoutineFor(std::uint32_t pc);

}  // namespace TavroNativeGame
