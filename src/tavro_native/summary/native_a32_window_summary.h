#pragma once

// The run summary document, written once at the end of a run from views of the session's parts:
// the machine-readable record by which one run is compared with another.

#include <array>
#include <cstdint>
#include <vector>

struct HostFramePhaseTimes;
struct TavroNativeGameLaunch;

namespace Fast {
class Fast3dWindow;
class GfxRenderingAPI;
}  // namespace Fast

namespace tavro::ui {
struct UiPrimitive;
}  // namespace tavro::ui

namespace TavroNativeGame {
class GameLanguageSettings;
class NativeA32CtrHostServices;
class NativeA32InputTimeline;
class NativeA32Process;
class NativeControlConfigRuntime;
class NativeFrameRatePolicy;
class NativeHdFontRuntime;
class NativePreparationScreen;
class NativePresentationScheduler;
class NativeRealtimeRefreshPacer;
class NativeScenarioBootstrap;
class NativeVisualSampleCadence;
class TavroNativePicaCompositionTracker;
class TavroNativeUiLifecycleBridge;
class TavroPicaPresentationScheduler;
class TopScreenGameplayRuntime;
class TopScreenUiConfigRuntime;
class TopScreenVellunaTextRuntime;
class TopScreenWideItemsRuntime;
struct TavroPicaVulkanShaderSourceCache;
class TavroNativePicaSubmissionQueue;
struct HostFrameBenchmark;
struct NativeA32InputDiagnostics;
struct NativeA32ProcessRunResult;
struct NativeSavestateStatistics;
struct TopScreenUiConfig;
}  // namespace TavroNativeGame

namespace TavroA32Window {

struct NativeGuestRefreshClock;
struct NativePcmStatistics;
class NativeInputConsumerDiagnostics;

inline constexpr std::size_t kInterfacePrimitiveListCount = 10;
using InterfacePrimitiveLists = std::array<std::vector<tavro::ui::UiPrimitive>, kInterfacePrimitiveListCount>;

// Views of the session's parts; a part the session does not have stays null.
struct NativeA32WindowSummaryInputs {
    const TavroNativeGameLaunch* launch = nullptr;
    const TavroNativeGame::TopScreenUiConfigRuntime* topScreenConfigRuntime = nullptr;
    const TavroNativeGame::NativeControlConfigRuntime* controlConfigRuntime = nullptr;
    const TavroNativeGame::TopScreenUiConfig* topScreenConfig = nullptr;
    const TavroNativeGame::NativeScenarioBootstrap* scenario = nullptr;
    const TavroNativeGame::NativeHdFontRuntime* hdFonts = nullptr;
    const TavroNativeGame::GameLanguageSettings* languageSettings = nullptr;
    const TavroNativeGame::NativeA32CtrHostServices* services = nullptr;
    // Not const: the thread list reads guest words and fingerprinting resolves deferred reads.
    TavroNativeGame::NativeA32Process* process = nullptr;
    const TavroNativeGame::TavroNativeUiLifecycleBridge* uiBridge = nullptr;
    const TavroNativeGame::TopScreenVellunaTextRuntime* vellunaTextRuntime = nullptr;
    const TavroNativeGame::TopScreenWideItemsRuntime* wideItemsRuntime = nullptr;
    const TavroNativeGame::TopScreenGameplayRuntime* gameplayRuntime = nullptr;
    const Fast::Fast3dWindow* window = nullptr;
    const Fast::GfxRenderingAPI* renderingApi = nullptr;
    const TavroNativeGame::NativeA32InputTimeline* inputTimeline = nullptr;
    const HostFramePhaseTimes* phaseTimes = nullptr;
    const TavroNativeGame::NativeA32InputDiagnostics* inputDiagnostics = nullptr;
    const NativeInputConsumerDiagnostics* inputConsumerDiagnostics = nullptr;
    const TavroNativeGame::NativeA32ProcessRunResult* lastRunResult = nullptr;
    // The session's execution-mode flags.
    const bool* compiledFunctionsActive = nullptr;
    const bool* wholeAotAvailable = nullptr;
    const bool* wholeAotEnabled = nullptr;
    const bool* manualCompiledFunctionsEnabled = nullptr;
    const TavroNativeGame::TavroPicaVulkanShaderSourceCache* shaderSourceCache = nullptr;
    const TavroNativeGame::TavroNativePicaSubmissionQueue* submissionQueue = nullptr;
    const std::uint32_t* guestRefreshFrames = nullptr;
    const std::uint32_t* runFrames = nullptr;
    const std::uint64_t* presentationFrames = nullptr;
    const TavroNativeGame::NativePresentationScheduler* presentationScheduler = nullptr;
    const TavroNativeGame::NativeVisualSampleCadence* visualCadence = nullptr;
    const TavroNativeGame::NativeFrameRatePolicy* pacingPolicy = nullptr;
    const TavroNativeGame::NativeRealtimeRefreshPacer* pacer = nullptr;
    const std::vector<std::int16_t>* pcmDump = nullptr;
    const bool* screenshotWritten = nullptr;
    const std::uint64_t* publishedSceneViews = nullptr;
    const TavroNativeGame::NativeSavestateStatistics* savestateStatistics = nullptr;
    const TavroNativeGame::HostFrameBenchmark* benchmark = nullptr;
    const TavroNativeGame::TavroNativePicaCompositionTracker* compositionTracker = nullptr;
    const TavroNativeGame::NativePreparationScreen* preparationScreen = nullptr;
    const InterfacePrimitiveLists* interfacePrimitives = nullptr;
    const TavroNativeGame::TavroPicaPresentationScheduler* visualPresentationScheduler = nullptr;
    // The refresh's own counters, read by key.
    const NativeGuestRefreshClock* guestClock = nullptr;
    const NativePcmStatistics* pcmStatistics = nullptr;
    const std::uint64_t* dspFramesMixed = nullptr;
    const std::uint64_t* dspFramesSuppressed = nullptr;
    const std::uint64_t* vblanks = nullptr;
    const std::uint64_t* displayTransfersSubmitted = nullptr;
    // The PICA drain's counters.
    const std::uint64_t* drawsSubmitted = nullptr;
    const std::uint64_t* refreshesWithDraws = nullptr;
    const std::uint64_t* completionsRecorded = nullptr;
    const std::uint64_t* p3dCompletions = nullptr;
    const std::uint64_t* ppfCompletions = nullptr;
    const std::uint64_t* drainPasses = nullptr;
    const std::uint64_t* maxDrainPasses = nullptr;
};

// Prints the file-system request summary line; then, when the launch names an `--output` path,
// builds the document and writes it there. Throws when a builder or the writing fails.
void WriteNativeA32WindowRuntimeSummary(const NativeA32WindowSummaryInputs& inputs);

}  // namespace TavroA32Window
