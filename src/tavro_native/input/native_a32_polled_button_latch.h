#pragma once

// Keeps a tap of a polled host button (START) that starts and ends between two guest refreshes, so
// the guest still sees it once.

#include <cstdint>

namespace TavroNativeGame {

struct NativeA32PolledButtonLatch {
    bool last_held = false;
    bool edge_pending = false;
    // The button as the poll saw it, before anything took the press for itself.
    bool last_seen = false;
    // Over the whole run.
    std::uint64_t edges_observed = 0;
    std::uint64_t short_presses_recovered = 0;
    // Later refreshes the last press still reads as held for.
    std::uint32_t refreshes_left = 0;
};

// A state load: the press in progress belongs to the guest that was left, while the counts are the
// run's and stay.
void ForgetNativeA32PolledButtonPress(NativeA32PolledButtonLatch& latch);

// Every host frame: a press edge arms the latch.
void ObserveNativeA32PolledButton(bool held, NativeA32PolledButtonLatch& latch);
// The same where the host may take the button before the guest (the settings button): every press edge
// of `seen`, the button as polled, is counted; only one of `held`, what is left for the guest, arms.
void ObserveNativeA32PolledButton(bool seen, bool held, NativeA32PolledButtonLatch& latch);

// At each guest refresh: an armed latch is disarmed and reads as held for `tapRefreshes` refreshes (the
// title's read period), so a title reading every second refresh sees a tap on either parity.
bool ResolveNativeA32PolledButton(bool held, NativeA32PolledButtonLatch& latch, std::uint32_t tapRefreshes = 1);

}  // namespace TavroNativeGame
