/*
 * Observing sets edge_pending and resolving consumes it, so several presses between two guest
 * refreshes merge into one.
 */
#include "tavro_native/input/native_a32_polled_button_latch.h"

namespace TavroNativeGame {

void ForgetNativeA32PolledButtonPress(NativeA32PolledButtonLatch& latch) {
    NativeA32PolledButtonLatch forgotten;
    forgotten.edges_observed = latch.edges_observed;
    forgotten.short_presses_recovered = latch.short_presses_recovered;
    latch = forgotten;
}

void ObserveNativeA32PolledButton(bool held, NativeA32PolledButtonLatch& latch) {
    ObserveNativeA32PolledButton(held, held, latch);
}

void ObserveNativeA32PolledButton(bool seen, bool held, NativeA32PolledButtonLatch& latch) {
    if (seen && !latch.last_seen) ++latch.edges_observed;
    latch.last_seen = seen;
    if (held && !latch.last_held) latch.edge_pending = true;
    latch.last_held = held;
}

bool ResolveNativeA32PolledButton(bool held, NativeA32PolledButtonLatch& latch, std::uint32_t tapRefreshes) {
    if (!latch.edge_pending) {
        if (latch.refreshes_left == 0) return held;
        --latch.refreshes_left;
        return true;
    }
    latch.edge_pending = false;
    // The current refresh is the first of the tap, so 2 leaves one more, while 0 and 1 leave none.
    latch.refreshes_left = tapRefreshes > 1 ? tapRefreshes - 1 : 0;
    // Already released, so without the latch this refresh would have read as not held.
    if (!held) ++latch.short_presses_recovered;
    return true;
}

}  // namespace TavroNativeGame
