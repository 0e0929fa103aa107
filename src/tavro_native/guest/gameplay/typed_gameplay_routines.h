#pragma once

// Native-block dispatcher of the typed gameplay routines: the entry and observable-exit lists
// handed to the session at set-up, the process-wide transient state and the statistics.

#include <cstdint>
#include <span>

#include "tavro_native/guest/gameplay/time_context.h"
#include "tavro_native/guest/gameplay/typed_gameplay_stats_list.h"
#include "tavro_native/guest/guest_state.h"

namespace TavroNativeGame {

class NativeA32Memory;

struct TavroTypedGameplayContext {
    float updateRate = 0.0f;                              // 60/rate, as in the time context
    const tavro::gameplay::TimeContext* time = nullptr;  // null: every timed routine declines
};

struct TavroTypedGameplayStats {
#define TAVRO_TYPED_GAMEPLAY_STAT_FIELD(name) std::uint64_t name = 0;
    TAVRO_TYPED_GAMEPLAY_STATS(TAVRO_TYPED_GAMEPLAY_STAT_FIELD)
#undef TAVRO_TYPED_GAMEPLAY_STAT_FIELD
};

static_assert(sizeof(TavroTypedGameplayStats) == 1456);

// The counter names in storage order (182 of them).
std::span<const char* const> TavroTypedGameplayStatNames();

struct MainCutsceneCameraBinding {
    std::uint32_t owner = 0;
    std::uint32_t camera = 0;
    std::uint32_t defaults = 0;
    std::uint32_t animation = 0;
    std::int32_t frame = 0;
    bool bound = false;
};

struct ActorCutsceneCameraBinding {
    std::uint32_t owner = 0;
    bool bound = false;
    std::uint32_t defaults = 0;
    std::uint32_t animation = 0;
    std::int32_t frame = 0;
    std::int32_t frameLimit = -1;  // -1 while unbound
    bool primed = false;
};

struct CameraQuakeSignalSlot {
    std::uint32_t headWord = 0;
    std::uint16_t countdown = 0;  // after the last logical step
    std::uint32_t requestWord = 0;
    std::uint8_t type = 0;
    float first = 0.0f;
    float second = 0.0f;
    bool factorsValid = false;
    bool present = false;
};

struct CameraQuakePendingReturn {
    std::uint32_t request = 0;
    std::int32_t value = 0;
    bool pending = false;
};

struct TavroTypedGameplayTransientState {
    MainCutsceneCameraBinding mainCutsceneCamera;
    ActorCutsceneCameraBinding actorCutsceneCamera;
    CameraQuakeSignalSlot quakeSignals[4];
    CameraQuakePendingReturn quakePendingReturn;
};

// The 131 guest PCs the dispatcher recognises, strictly ascending.
std::span<const std::uint32_t> TavroTypedGameplayEntryPoints();
// The 76 of them at which compiled code must leave, ascending.
std::span<const std::uint32_t> TavroTypedGameplayObservableExitPoints();

// Called at set-up and after every savestate load.
void ResetTavroTypedGameplayTransientState();
// Called at set-up; also clears the transient state.
void ResetTavroTypedGameplayStats();
TavroTypedGameplayStats GetTavroTypedGameplayStats();
TavroTypedGameplayTransientState GetTavroTypedGameplayTransientState();

// Performs the block (or whole title function) at pc natively and returns true, or declines so
// that the title's compiled code runs it. A decline leaves guest registers and memory untouched.
bool ExecuteTavroTypedGameplay(std::uint32_t pc, tavro::recomp::a32::GuestState& state,
                               NativeA32Memory& memory, tavro::recomp::a32::ExecutionResult* result,
                               const TavroTypedGameplayContext& context, std::uint32_t* blocksRun);

}  // namespace TavroNativeGame
