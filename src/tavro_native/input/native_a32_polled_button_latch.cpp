#include "tavro_native/input/native_a32_polled_button_latch.h"

namespace TavroNativeGame {

void ObserveNativeA32PolledButton(bool held, NativeA32PolledButtonLatch& latch) {
    if (held && !latch.last_held) {
        latch.edge_pending = true;
        ++latch.edges_observed;
    }
    latch.last_held = held;
}

bool ResolveNativeA32PolledButton(bool held, NativeA32PolledButtonLatch& latch) {
    if (!latch.edge_pending) return held;
    latch.edge_pending = false;
    if (!held) ++latch.short_presses_recovered;
    return true;
}

}  // namespace TavroNativeGame
