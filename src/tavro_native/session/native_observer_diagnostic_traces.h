#pragma once

// The observer's probes into the title's own control flow: bounded records of the game-state machine,
// the file-select activation, the pause and file-select interface calls, the renderer's queues and
// interrupt callbacks, and the title screen's logo actor. None of them changes guest state.

#include <cstdint>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/memory_bus.h"

namespace TavroNativeGame {
struct NativeA32PlayerTimingSnapshot;
}  // namespace TavroNativeGame

namespace TavroA32Window {

struct NativeWidescreenProjectionState;

// One player update's timing record; false (and the overflow flag set) once 4,096 are held.
bool AppendPlayerTimingRecord(NativeWidescreenProjectionState& state,
                              const TavroNativeGame::NativeA32PlayerTimingSnapshot& snapshot);

// The extended-diagnostics traces of one block entry (the caller checks the switch). True when the
// entry's record ends the observer call (file-select activation, interface and renderer queue calls).
bool ApplyObserverDiagnosticTraces(NativeWidescreenProjectionState& state, std::uint32_t pc,
                                   const tavro::recomp::a32::GuestState& guest, tavro::recomp::a32::MemoryBus& bus);

// The title-logo actor trace, kept with or without extended diagnostics.
void ApplyTitleLogoActorTrace(NativeWidescreenProjectionState& state, std::uint32_t pc,
                              const tavro::recomp::a32::GuestState& guest, tavro::recomp::a32::MemoryBus& bus);

}  // namespace TavroA32Window
