/*
 * Works out the input frame for one refresh from either live polling or a scripted timeline, and
 * decides whether touch input is on. Neither function keeps state of its own: the latch and the
 * routing state come in by reference, so the caller must pass the same objects on each refresh.
 */
#include "tavro_native/launcher/harness/native_a32_input_timeline.h"
#include "tavro_native/input/native_a32_input_ownership.h"
#include "tavro_native/session/tavro_native_a32_window_input.h"
#include "tavro_native/ui/tavro_native_ui_lifecycle_bridge.h"

namespace TavroA32Window {

TavroNativeGame::NativeA32InputFrame ResolveNativeA32GuestInput(
    const TavroNativeGame::NativeA32InputFrame& polled, const TavroNativeGame::NativeA32InputTimeline& timeline,
    std::uint32_t refreshIndex, std::uint32_t timelineFrame, bool touchInputEnabled, bool gameplayEntry,
    bool topScreenUiEnabled, TavroNativeGame::NativeA32PolledButtonLatch& startLatch,
    TavroNativeGame::TopScreenStartRoutingState& startRouting, std::uint32_t tapRefreshes) {
    TavroNativeGame::NativeA32InputFrame result = polled;
    // A scripted frame replaces the polled one whole, and the Start latch is neither read nor
    // advanced while the timeline is enabled.
    if (timeline.Enabled()) {
        result = timeline.Sample(refreshIndex, timelineFrame);
        // Closing the window stays with the player.
        result.close_requested = polled.close_requested;
    } else {
        const bool start = Quarrow::Input::IsButtonHeld(result, Quarrow::Input::Button::Start);
        Quarrow::Input::SetButtonHeld(result, Quarrow::Input::Button::Start,
                                      TavroNativeGame::ResolveNativeA32PolledButton(start, startLatch, tapRefreshes));
    }
    // Runs last for both sources, so scripted Start presses are routed too, and live ones are seen
    // after the latch has settled them.
    TavroNativeGame::ApplyTopScreenStartRouting(result, topScreenUiEnabled, gameplayEntry, touchInputEnabled, true,
                                                startRouting);
    return result;
}

bool ResolveNativeA32TouchInputEnabled(TavroNativeGame::NativeA32Memory& /*memory*/,
                                       const TavroNativeGame::TavroNativeUiLifecycleBridge& bridge,
                                       bool topScreenUiEnabled) {
    // The pause page's touch gate comes from the pause draw inputs, which this build cannot read yet
    // (the read always fails), so no pause page takes touch.
    const bool pageTakesTouch = false;
    // Either state alone counts as a reveal, whether or not the top-screen UI is enabled.
    const bool reveal = bridge.NativeFrontendPresentationActive() || bridge.NativeVersionChoiceAwaitingReveal();
    return TavroNativeGame::ResolveNativeA32TouchInputEnabled(topScreenUiEnabled, bridge.NativeTouchPresentationActive(),
                                                             reveal, topScreenUiEnabled && pageTakesTouch);
}

}  // namespace TavroA32Window
