#pragma once

// The steps of the block-entry observer, split by concern: the observable-exit decision, and the
// top-screen input latch and pause hooks. ApplyNativeWidescreenProjectionPolicy runs them in order.

#include <cstdint>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/session/native_widescreen_projection_state.h"

namespace TavroA32Window {

// The six gates of an observable exit at pc; moduleActive is the title module's execution state.
bool ObservableExitGatesOpen(NativeWidescreenProjectionState& observer, std::uint32_t pc,
                             const tavro::recomp::a32::GuestState& state, bool moduleActive);
// With the gates open: whether pc has work for the native block callback and may be left here.
bool ObservableExitWanted(const NativeWidescreenProjectionState& observer, std::uint32_t pc);

// At the guest's input copy point (0x41E988): hands the latched extended buttons to the guest and
// prepares the touch copies, the view alpha and the song text. Throws on a failed native update.
void ApplyTopScreenInputLatch(NativeWidescreenProjectionState& observer, const tavro::recomp::a32::GuestState& state);
// At 0x419830: ends a pause child suppression begun at the pause draw pass.
void EndObserverPauseChildSuppression(NativeWidescreenProjectionState& observer);
// The pause projection, icon build, target plan, word read, viewport rewrite and draw pass hooks.
void ApplyTopScreenPauseHooks(NativeWidescreenProjectionState& observer, std::uint32_t pc,
                              tavro::recomp::a32::GuestState& state);

}  // namespace TavroA32Window
