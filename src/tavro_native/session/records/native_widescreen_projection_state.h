#pragma once

// The block-entry observer's state: one record owned by the session, whose address is the observer's
// context for the whole run. Every pointer is borrowed; a null pointer switches its concern off.
// Members are added here in their order as the observer's concerns are built.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/hooks/native_actor_visibility.h"
#include "tavro_native/session/records/native_diagnostic_document_log.h"
#include "tavro_native/session/records/topscreen_input_latch.h"
#include "tavro_native/ui/topscreen_hud_inputs.h"
#include "tavro_native/ui/topscreen_pause_child_suppression.h"
#include "tavro_native/ui/topscreen_pause_routing.h"
#include "tavro_native/ui/topscreen_pause_targets.h"
#include "tavro_native/ui/topscreen_ui_config.h"

namespace TavroNativeGame {
enum class TavroPicaCompositionDomain : std::uint8_t;
class NativeA32Memory;
class NativeHdFontRuntime;
class TavroNativeUiLifecycleBridge;
class TavroNativePicaCompositionTracker;
class NativeFrameRatePolicy;
class NativeA32SceneViewProbe;
class NativeA32PlayerTimingProbe;
class NativeTemporalEventLedger;
class NativeA32PlayerTemporalBridge;
class TopScreenTextureOverrideRuntime;
class TopScreenVellunaTextRuntime;
class TopScreenPauseTransactionRuntime;
class TopScreenSystemPageRuntime;
class TopScreenItemDescriptionRuntime;
class TopScreenWideItemsRuntime;
class TopScreenGameplayRuntime;
class ObjectBankExtension;
class TopScreenRainAdapter;
struct TopScreenItemDispatchRuntime;
}  // namespace TavroNativeGame

namespace TavroA32Window {

// Bits of 5/3 in single precision.
inline constexpr float kTopScreenNativeAspect = 1.6666666f;

struct NativeSceneProjectionState {
    struct CallsiteStats {
        std::uint64_t calls = 0;
        float firstLeft = 0.0f;
        float firstRight = 0.0f;
        std::array<float, 6> lastFrustum{};
    };

    float nativeAspect = kTopScreenNativeAspect;
    float outputAspect = kTopScreenNativeAspect;
    float horizontalExpansion = 1.0f;
    float verticalExpansion = 1.0f;
    std::uint8_t aspectExtension = 0;  // 0 none, 1 horizontal, 2 vertical
    std::uint8_t outputAspectValid = 0;
    float fovMultiplier = 1.0f;
    std::uint64_t frustumCalls = 0;
    std::uint64_t orthographicCalls = 0;
    // Keyed by (pc, return address).
    std::map<std::pair<std::uint32_t, std::uint32_t>, CallsiteStats> callsites;
};

struct NativeWidescreenProjectionState {
    // One traced block entry: 280 bytes of state.
    struct A32BlockTraceRecord {
        std::uint32_t hostFrame = 0;
        std::uint32_t pc = 0;
        std::uint64_t memoryWriteGeneration = 0;
        std::uint64_t memoryWriteFingerprint = 0;
        std::uint64_t fastReadMismatchCount = 0;
        std::uint32_t lastFastReadMismatchAddress = 0;
        std::uint64_t lastFastReadMismatchValue = 0;
        std::uint64_t lastCheckedReadMismatchValue = 0;
        std::array<std::uint32_t, 16> r{};
        std::uint32_t cpsr = 0;
        std::uint32_t fpscr = 0;
        std::uint32_t threadPointer = 0;
        std::array<std::uint32_t, 32> vfp{};
        std::uint32_t exclusiveAddress = 0;
        std::uint64_t exclusiveToken = 0;
        std::uint8_t exclusiveSize = 0;
        bool exclusiveValid = false;
    };

    // The game-state machine as the game-state trace last read it.
    struct GameStateSample {
        std::uint32_t stateAddress = 0;
        std::uint32_t main = 0;
        std::uint32_t nextInit = 0;
        std::uint32_t nativeGameMode = 0;
        std::uint8_t running = 0;
        std::uint8_t transitionTrigger = 0;
        std::uint8_t transitionType = 0;
        std::uint8_t transitionState = 0;
        bool valid = false;
    };

    static constexpr std::size_t kBlockTraceCapacity = 65536;
    static constexpr std::size_t kPlayerEventCapacity = 4096;
    static constexpr std::size_t kPauseProjectionEventCapacity = 64;
    static constexpr std::uint32_t kBlockProfileInitialSeed = 0x6D2B79F5u;
    // One block entry in this many is sampled, on average.
    static constexpr std::uint32_t kBlockProfileSampleRate = 64;

    NativeSceneProjectionState scene;
    TavroNativeGame::NativeActorVisibilityState actorVisibility;
    bool extendedDiagnostics = false;
    std::uint32_t hostFrame = 0;
    std::uint32_t tulvoInitCalls = 0;
    std::uint32_t tulvoUpdateCalls = 0;
    std::uint32_t tulvoDrawCalls = 0;
    NativeDiagnosticDocumentLog tulvoEvents{256};
    std::map<std::string, std::uint64_t> uiLifecycleCallCounts;
    NativeDiagnosticDocumentLog uiLifecycleEvents{256};
    NativeDiagnosticDocumentLog gameStateEvents{128};
    std::uint64_t gameStateUpdateCalls = 0;
    GameStateSample lastGameState;
    NativeDiagnosticDocumentLog rendererQueueEvents{512};
    std::map<std::string, std::uint64_t> rendererQueueCallCounts;
    bool blockProfileEnabled = false;
    std::uint64_t blockEntries = 0;
    std::uint32_t blockProfileSeed = kBlockProfileInitialSeed;
    std::unordered_map<std::uint32_t, std::uint64_t> sampledBlocks;
    bool blockTraceEnabled = false;
    bool blockTraceTruncated = false;
    std::uint64_t blockTraceObserved = 0;
    TavroNativeGame::NativeA32Memory* memory = nullptr;
    TavroNativeGame::NativeHdFontRuntime* hdFonts = nullptr;
    std::deque<A32BlockTraceRecord> blockTrace;
    TavroNativeGame::TavroNativeUiLifecycleBridge* uiBridge = nullptr;
    // The hook runtimes, owned by the session.
    TavroNativeGame::TopScreenVellunaTextRuntime* songText = nullptr;
    TavroNativeGame::TopScreenPauseTransactionRuntime* pauseTransactions = nullptr;
    TavroNativeGame::TopScreenSystemPageRuntime* systemPage = nullptr;
    TavroNativeGame::TopScreenItemDescriptionRuntime* itemDescription = nullptr;
    TavroNativeGame::TopScreenWideItemsRuntime* wideItems = nullptr;
    TavroNativeGame::TavroPicaCompositionDomain* compositionMarker = nullptr;
    TavroNativeGame::TavroNativePicaCompositionTracker* compositionTracker = nullptr;
    bool topScreenActive = false;
    TavroNativeGame::TopScreenUiConfig topScreenConfig;
    TavroNativeGame::TopScreenExtendedInputFrame* extendedInputFrame = nullptr;
    TopScreenInputLatch* topScreenInputLatch = nullptr;
    TavroNativeGame::TopScreenItemDispatchRuntime* itemDispatch = nullptr;
    TavroNativeGame::TopScreenGameplayRuntime* gameplay = nullptr;
    TavroNativeGame::ObjectBankExtension* objectBank = nullptr;
    TavroNativeGame::TopScreenRainAdapter* rainAdapter = nullptr;
    TavroNativeGame::TopScreenTextureOverrideRuntime* textureOverrides = nullptr;
    // Sorted ascending.
    const std::uint32_t* observableExitPcs = nullptr;
    std::size_t observableExitCount = 0;
    // The native block callback's one-shot observer skip (pc, armed).
    std::uint32_t* observerSkipPc = nullptr;
    bool* observerSkipArmed = nullptr;
    // The pause target plan and the pause draw routing of the top-screen pause hooks.
    TavroNativeGame::TopScreenPauseTargetPlan pauseTarget;
    bool pauseTargetPending = false;
    std::uint32_t pauseTargetBase = 0;
    std::uint64_t pauseTargetObservations = 0;
    std::uint64_t pauseTargetCommands = 0;
    std::uint64_t pauseTargetRewrites = 0;
    std::uint64_t pauseChildSuppressions = 0;
    std::uint64_t pauseChildNativeDraws = 0;
    bool pauseInputsValid = false;
    std::uint8_t pauseRouteActive = 0;
    bool pauseChildrenSuppressed = false;
    TavroNativeGame::TopScreenPauseDrawInputs lastPauseInputs;
    TavroNativeGame::TopScreenPausePageRedrawState pageRedrawState;
    // The dispatch state's touch-coordinate latch byte, which only a savestate load changes.
    const std::uint8_t* sceneGateFlag = nullptr;
    // Set while the last pause draw pass redraws the page; the dispatch state points at it.
    bool pageRedrawActive = false;
    std::uint64_t pausePageCompositionCalls = 0;
    std::uint64_t pausePageRedraws = 0;
    std::uint64_t pausePageRedrawSkips = 0;
    std::uint64_t pauseProjectionCalls = 0;
    std::uint64_t pauseProjectionFailures = 0;
    // The first 64 pause projections of the run.
    NativeDiagnosticDocumentLog pauseProjectionEvents{kPauseProjectionEventCapacity};
    TavroNativeGame::TopScreenPauseRouteState* pauseRoute = nullptr;
    TavroNativeGame::TopScreenPauseDrawRoutingState pauseDrawRouting;
    TavroNativeGame::TopScreenPauseChildState childState;
    bool childSuppressionActive = false;
    TavroNativeGame::NativeFrameRatePolicy* framePacing = nullptr;
    TavroNativeGame::NativeA32SceneViewProbe* sceneViewProbe = nullptr;
    TavroNativeGame::NativeA32PlayerTimingProbe* playerTimingProbe = nullptr;
    TavroNativeGame::NativeTemporalEventLedger* temporalLedger = nullptr;
    TavroNativeGame::NativeA32PlayerTemporalBridge* playerTemporalBridge = nullptr;
    // Player timing records: the first 4,096 are kept and a refused one sets the overflow flag.
    NativeDiagnosticDocumentLog playerEvents{kPlayerEventCapacity};
    bool playerEventsOverflow = false;
};

// Counts one block entry and samples its pc into the histogram when the generator's low six bits are
// all zero: a fixed seed gives the same histogram for the same run.
void SampleA32BlockProfile(NativeWidescreenProjectionState& state, std::uint32_t pc);

// Records one block entry into the ring: the oldest record goes once 65,536 are held.
void RecordA32BlockTrace(NativeWidescreenProjectionState& state, std::uint32_t pc,
                         const tavro::recomp::a32::GuestState& guest);

}  // namespace TavroA32Window
