#include "tavro_native/input/top_screen_start_routing.h"

namespace TavroNativeGame {

void ApplyTopScreenStartRouting(NativeA32InputFrame&, bool, bool, bool, bool, TopScreenStartRoutingState&) {}

void ReleaseTopScreenStartRoutingLatch(bool, TopScreenStartRoutingState&) {}

void ObserveTopScreenStartRoutingPage(bool, bool, bool, TopScreenStartRoutingState&) {}

void MarkTopScreenStartCloseGestureConsumed(TopScreenStartRoutingState&) {}

bool ApplyTopScreenVersionChoiceReveal(NativeA32InputFrame&, bool, bool, TopScreenVersionChoiceRevealState&) {
    return false;
}

}  // namespace TavroNativeGame
