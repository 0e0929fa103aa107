#pragma once

// The native block callback's state: one record owned by the session, the callback's context.
// Members are added here in their order as the native blocks are built.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "tavro_native/guest/native_a32_host_services.h"
#include "tavro_native/input/native_a32_polled_button_latch.h"
#include "tavro_native/input/quarrow_axis_input_accumulator.h"
#include "tavro_native/input/top_screen_start_routing.h"
#include "tavro_native/ui/topscreen_free_camera.h"
#include "tavro_native/ui/topscreen_gameplay_actions.h"
#include "tavro_native/ui/topscreen_hud_inputs.h"
#include "tavro_native/ui/topscreen_item_dispatch.h"
#include "tavro_native/ui/topscreen_pause_child_suppression.h"
#include "tavro_native/ui/topscreen_pause_controller.h"
#include "tavro_native/ui/topscreen_pause_renderer_visibility.h"
#include "tavro_native/ui/topscreen_pause_routing.h"
#include "tavro_native/ui/topscreen_ui_config.h"

namespace TavroNativeGame {
enum class TavroPicaCompositionDomain : std::uint8_t;
class NativeA32Memory;
class ObjectBankExtension;
class TopScreenRainAdapter;
class TavroNativeUiLifecycleBridge;
class TopScreenVellunaTextRuntime;
class TopScreenPauseTransactionRuntime;
class TopScreenSystemPageRuntime;
class TopScreenItemDescriptionRuntime;
class TopScreenWideItemsRuntime;
class TopScreenGameplayRuntime;
struct TopScreenPauseProjectionState;
}  // namespace TavroNativeGame

namespace TavroA32Window {

using NativeBlockObserver = void (*)(std::uint32_t pc, tavro::recomp::a32::GuestState& state,
                                     tavro::recomp::a32::MemoryBus& memory, void* context);

struct NativeCandidateDispatchState {
    NativeBlockObserver observer = nullptr;
    void* observerContext = nullptr;
    // Empty: the observer wants every block.
    std::span<const std::uint32_t> observedPcs;
    TavroNativeGame::NativeA32Memory* memory = nullptr;
    bool topScreenUiEnabled = false;
    // The guest refresh's input state, carried from refresh to refresh.
    Quarrow::Input::AxisInputAccumulator freeCameraAxes;
    std::uint32_t previousGuestButtons = 0;  // guest buttons of the previous refresh, for press edges
    TavroNativeGame::NativeA32PolledButtonLatch startLatch;
    TavroNativeGame::TopScreenStartRoutingState startRouting;
    TavroNativeGame::TopScreenVersionChoiceRevealState versionChoiceReveal;
    bool refreshPauseRouteActive = false;
    // The refresh's pause routing: the B countdown and the route of the refresh path.
    TavroNativeGame::TopScreenPauseSystemOpenState systemOpenState;
    TavroNativeGame::TopScreenPauseRouteState refreshPauseRoute;
    std::uint64_t gameplayDpadAttempts = 0;
    std::uint64_t gameplayViewActivations = 0;
    std::uint64_t gameplayVellunaQueries = 0;
    std::uint64_t gameplayVellunaActivations = 0;
    // Written by the block-entry observer; its first two bytes (ZR, ZL pressed) block direct items.
    TavroNativeGame::TopScreenExtendedInputFrame extendedInput;
    TavroNativeGame::TopScreenDirectItemRuntime gameplayActionConsumer;
    TavroNativeGame::TopScreenGameplayActionConsumerStats gameplayActionStats;
    // Its direct slot item mirrors the consumer's active item after every refresh.
    TavroNativeGame::TopScreenItemDispatchRuntime itemDispatch;
    std::uint32_t observerSkipPc = 0;
    bool observerSkipArmed = false;
    TavroNativeGame::ObjectBankExtension* objectBank = nullptr;
    TavroNativeGame::TopScreenRainAdapter* rainAdapter = nullptr;
    std::vector<std::uint32_t> sourcePortPcs;
    // First word: the current route; 24 selects the auxiliary game-over draw.
    TavroNativeGame::TopScreenRendererVisibilityRouteState rendererVisibilityRoute;
    TavroNativeGame::TopScreenTouchCoordinateRouteState touchCoordinateRoute;
    std::uint32_t gameOverStep = 0;  // 0 to 4
    std::array<std::uint32_t, 4> gameOverSavedArguments{};
    std::uint32_t gameOverSavedReturn = 0;
    TavroNativeGame::TopScreenPauseChildState gameOverChildState;
    std::uint64_t sourcePortExecutions = 0;
    std::uint64_t gameplayCompositionExecutions = 0;
    TavroNativeGame::TavroPicaCompositionDomain* compositionMarker = nullptr;
    TavroNativeGame::TavroNativeUiLifecycleBridge* uiBridge = nullptr;
    bool* itemsPageForced = nullptr;
    TavroNativeGame::TopScreenPauseProjectionState* pauseProjection = nullptr;
    const TavroNativeGame::TopScreenUiConfig* topScreenConfig = nullptr;
    // Revision of the top-screen configuration last applied by the session.
    std::uint64_t appliedTopScreenConfigRevision = 0;
    // The hook runtimes, owned by the session.
    TavroNativeGame::TopScreenVellunaTextRuntime* songText = nullptr;
    TavroNativeGame::TopScreenPauseTransactionRuntime* pauseTransaction = nullptr;
    TavroNativeGame::TopScreenSystemPageRuntime* systemPage = nullptr;
    TavroNativeGame::TopScreenItemDescriptionRuntime* itemDescription = nullptr;
    TavroNativeGame::TopScreenWideItemsRuntime* wideItems = nullptr;
    TavroNativeGame::TopScreenGameplayRuntime* gameplay = nullptr;
    // The source-port blocks' own state; every step member goes back to 0 at the end of its sequence.
    TavroNativeGame::TopScreenPauseRouteState pauseRoute;
    std::uint8_t alternateViewportStep = 0;
    std::uint32_t alternateViewportSavedR0 = 0;
    std::uint8_t pauseEdgeStep = 0;
    std::uint8_t touchCoordinateStep = 0;
    TavroNativeGame::TopScreenAlternateRendererState alternateRendererState;
    bool alternateRendererActive = false;
    TavroNativeGame::TopScreenPauseControllerState pauseController;
    std::uint8_t pauseControllerStep = 0;
    std::array<std::uint32_t, 2> alternateRenderers{};
    TavroNativeGame::TopScreenFreeCameraGuestRuntime freeCamera;
    std::uint8_t freeCameraApplied = 0;
    TavroNativeGame::TopScreenCameraFovOwnership cameraFovOwner;
    std::uint64_t titleLogoHoldExecutions = 0;
    std::uint64_t cameraNormalExecutions = 0;
    std::uint64_t freeCameraBegins = 0;
    std::uint64_t freeCameraApplications = 0;
};

}  // namespace TavroA32Window
