#pragma once

// The native block callback's state: one record owned by the session, the callback's context.
// Members are added here in their order as the native blocks are built.

#include <cstdint>
#include <span>
#include <vector>

#include "tavro_native/guest/native_a32_host_services.h"
#include "tavro_native/input/native_a32_polled_button_latch.h"
#include "tavro_native/input/quarrow_axis_input_accumulator.h"
#include "tavro_native/input/top_screen_start_routing.h"
#include "tavro_native/ui/topscreen_gameplay_actions.h"
#include "tavro_native/ui/topscreen_hud_inputs.h"
#include "tavro_native/ui/topscreen_item_dispatch.h"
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
    std::uint64_t sourcePortExecutions = 0;
    std::uint64_t gameplayCompositionExecutions = 0;
    TavroNativeGame::TavroPicaCompositionDomain* compositionMarker = nullptr;
    TavroNativeGame::TavroNativeUiLifecycleBridge* uiBridge = nullptr;
    bool* itemsPageForced = nullptr;
    const TavroNativeGame::TopScreenPauseProjectionState* pauseProjection = nullptr;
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
};

// The native block callback. Nothing is registered natively in this build: it takes no block.
bool ExecuteProductTopScreenHook(std::uint32_t pc, tavro::recomp::a32::GuestState& state,
                                 tavro::recomp::a32::MemoryBus& memory, tavro::recomp::a32::ExecutionResult* result,
                                 std::uint32_t blockBudget, std::uint32_t* blocksExecuted, void* context);

// The block-entry observer. Of its concerns this build keeps the block trace.
void ApplyNativeWidescreenProjectionPolicy(std::uint32_t pc, tavro::recomp::a32::GuestState& state,
                                           tavro::recomp::a32::MemoryBus& memory, void* context);

}  // namespace TavroA32Window
