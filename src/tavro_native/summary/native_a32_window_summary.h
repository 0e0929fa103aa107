#pragma once

// The run summary document, written once at the end of a run from views of the session's parts:
// the machine-readable record by which one run is compared with another.

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct Args;
struct HostFramePhaseTimes;
struct TavroNativeGameLaunch;
struct WindowDemoTimingState;

namespace Fast {
class Fast3dWindow;
class GfxRenderingAPI;
namespace Renderer {
struct FrameTimeDistribution;
}  // namespace Renderer
namespace Renderer3ds {
struct PicaFrameCompositionPolicy;
}  // namespace Renderer3ds
}  // namespace Fast

namespace Vorn {
class AudioPlayer;
}  // namespace Vorn

namespace tavro::ui {
struct UiPrimitive;
class VarmoUiFast3dRenderer;
}  // namespace tavro::ui

namespace TavroNativeGame {
class NativeA32CtrHostServices;
class NativeA32InputTimeline;
class NativeA32PlayerTemporalBridge;
class NativeA32PlayerTimingProbe;
class NativeA32Process;
class NativeA32SceneViewProbe;
class NativeControlConfigRuntime;
class NativeFrameRatePolicy;
class NativeHdFontRuntime;
class NativePcmContinuityDiagnostics;
class NativePreparationScreen;
class NativePresentationScheduler;
class NativeRealtimeRefreshPacer;
class NativeScenarioBootstrap;
class NativeTemporalEventLedger;
class NativeVisualSampleCadence;
class TavroNativeA32UiTextureProvider;
class TavroNativePicaCompositionTracker;
class TavroNativePicaSubmissionQueue;
class TavroNativeUiLifecycleBridge;
class TavroPicaPresentationScheduler;
class TopScreenTextureOverridePack;
class TopScreenTextureOverrideRuntime;
class TopScreenVellunaTextRuntime;
struct HostFrameBenchmark;
struct NativeA32InputDiagnostics;
struct NativeA32ProcessRunResult;
struct NativeSavestateStatistics;
struct TavroPicaVisualInterpolationTiming;
struct TavroPicaVulkanShaderSourceCache;
struct TopScreenUiConfig;
}  // namespace TavroNativeGame

namespace TavroA32Window {

class NativeAudioOutputDiagnostics;
class NativeInputConsumerDiagnostics;
struct NativeCandidateDispatchState;
struct NativeControlPollingState;
struct NativePcmStatistics;
struct NativePicaDrainCounters;
struct NativeThreadCpuLedger;
struct NativeWidescreenProjectionState;
struct VisualPresentationCounters;
struct VisualTransitionRecord;

inline constexpr std::size_t kInterfacePrimitiveListCount = 10;
using InterfacePrimitiveLists = std::array<std::vector<tavro::ui::UiPrimitive>, kInterfacePrimitiveListCount>;

// Views of the session's parts, filled by the finish step just before the call; a part the session
// does not have stays null. Non-const members are parts the writer takes data out of (the event
// arrays are moved into the document and left null) or lets refresh their caches.
struct NativeA32WindowSummaryInputs {
    const TavroNativeGameLaunch* options = nullptr;
    const std::shared_ptr<TavroNativeGame::NativeControlConfigRuntime>* controlConfig = nullptr;
    const TavroNativeGame::TopScreenUiConfig* topScreenConfig = nullptr;
    const std::optional<TavroNativeGame::NativeScenarioBootstrap>* scenarioBootstrap = nullptr;
    const TavroNativeGame::NativeHdFontRuntime* hdFonts = nullptr;
    const bool* hdFontsLoaded = nullptr;
    const std::filesystem::path* quickStatePath = nullptr;
    const TavroNativeGame::NativeA32CtrHostServices* services = nullptr;
    const TavroNativeGame::NativeFrameRatePolicy* frameRatePolicy = nullptr;
    TavroNativeGame::NativeA32SceneViewProbe* sceneViewProbe = nullptr;
    TavroNativeGame::NativeA32PlayerTimingProbe* playerTimingProbe = nullptr;
    const TavroNativeGame::NativeTemporalEventLedger* temporalEventLedger = nullptr;
    const TavroNativeGame::NativeA32PlayerTemporalBridge* playerTemporalBridge = nullptr;
    NativeWidescreenProjectionState* widescreenProjection = nullptr;
    const bool* compiledFunctionsActive = nullptr;
    const bool* wholeAotAvailable = nullptr;
    const bool* wholeAotEnabled = nullptr;
    const bool* manualCompiledFunctionsEnabled = nullptr;
    // Not const: the thread list reads guest words and fingerprinting resolves deferred reads.
    TavroNativeGame::NativeA32Process* process = nullptr;
    const TavroNativeGame::TavroNativeUiLifecycleBridge* uiLifecycleBridge = nullptr;
    const NativeCandidateDispatchState* candidateDispatch = nullptr;
    const TavroNativeGame::TavroNativePicaSubmissionQueue* submissionQueue = nullptr;
    const Args* args = nullptr;
    // Not const: the window's frame-rate limit has no const reader.
    Fast::Fast3dWindow* window = nullptr;
    const Fast::GfxRenderingAPI* renderingApi = nullptr;
    const std::optional<TavroNativeGame::TavroNativeA32UiTextureProvider>* uiTextureProvider = nullptr;
    const TavroNativeGame::TopScreenVellunaTextRuntime* songTextRuntime = nullptr;
    const tavro::ui::VarmoUiFast3dRenderer* uiRenderer = nullptr;
    const TavroNativeGame::NativeA32InputTimeline* inputTimeline = nullptr;
    const HostFramePhaseTimes* phaseTiming = nullptr;
    const TavroNativeGame::NativeA32InputDiagnostics* inputDiagnostics = nullptr;
    NativeInputConsumerDiagnostics* inputConsumerDiagnostics = nullptr;
    const NativeControlPollingState* controlPolling = nullptr;
    const TavroNativeGame::TavroPicaVulkanShaderSourceCache* shaderSourceCache = nullptr;
    const std::shared_ptr<Vorn::AudioPlayer>* audioPlayer = nullptr;
    const TavroNativeGame::NativeA32ProcessRunResult* lastRunResult = nullptr;
    const std::uint32_t* guestRefreshFrames = nullptr;
    const std::uint32_t* runFrames = nullptr;
    const std::uint64_t* presentationFrames = nullptr;
    const std::uint64_t* nextVBlankTick = nullptr;
    const std::uint64_t* lateVBlankDeadlines = nullptr;
    const std::uint64_t* maxVBlankDeadlineOvershootTicks = nullptr;
    const TavroNativeGame::NativeSavestateStatistics* savestateStatistics = nullptr;
    const TavroNativeGame::NativePresentationScheduler* presentationScheduler = nullptr;
    const TavroNativeGame::NativeVisualSampleCadence* visualSampleCadence = nullptr;
    const std::uint64_t* visualContinuityEpoch = nullptr;
    const NativePicaDrainCounters* picaDrainCounters = nullptr;
    const VisualPresentationCounters* visualInterpolationCounters = nullptr;
    const TavroNativeGame::TavroPicaVisualInterpolationTiming* visualInterpolationTiming = nullptr;
    const std::uint64_t* vblanks = nullptr;
    const NativePcmStatistics* dspAudioCounters = nullptr;
    nlohmann::json* displayTransferEvents = nullptr;
    nlohmann::json* drawEvents = nullptr;
    // The session's transition records; the writer turns them into the document's array and leaves
    // the session's list empty.
    std::deque<VisualTransitionRecord>* recentTransitions = nullptr;
    const WindowDemoTimingState* windowTiming = nullptr;
    const Fast::Renderer3ds::PicaFrameCompositionPolicy* visualInterpolationConfig = nullptr;
    const std::optional<TavroNativeGame::NativeRealtimeRefreshPacer>* refreshPacer = nullptr;
    const bool* visualInterpolationActive = nullptr;
    NativeAudioOutputDiagnostics* audioOutputDiagnostics = nullptr;
    const TavroNativeGame::NativePcmContinuityDiagnostics* pcmContinuity = nullptr;
    const std::vector<std::int16_t>* pcmDumpSamples = nullptr;
    const bool* screenshotWritten = nullptr;
    const std::uint64_t* sceneViewsPublished = nullptr;
    const std::optional<std::uint32_t>* automatedSaveRunFrame = nullptr;
    const std::optional<std::uint32_t>* automatedSaveGuestFrame = nullptr;
    const TavroNativeGame::HostFrameBenchmark* benchmarkTimers = nullptr;
    const Fast::Renderer::FrameTimeDistribution* frameTimeSamples = nullptr;
    const bool* threadCpuRequested = nullptr;
    const NativeThreadCpuLedger* threadCpuLedger = nullptr;
    const TavroNativeGame::TavroNativePicaCompositionTracker* compositionTracker = nullptr;
    const TavroNativeGame::TopScreenTextureOverridePack* const* textureOverridePack = nullptr;
    const std::optional<TavroNativeGame::TopScreenTextureOverrideRuntime>* textureOverrideRuntime = nullptr;
    const TavroNativeGame::NativePreparationScreen* preparationScreen = nullptr;
    const InterfacePrimitiveLists* uiPrimitives = nullptr;
    const TavroNativeGame::TavroPicaPresentationScheduler* picaPresentationScheduler = nullptr;
    const bool* parallelPresentation = nullptr;
};

// Prints the file-system request summary line; then, when the launch names an `--output` path,
// builds the document and writes it there. Throws when a builder or the writing fails.
void WriteNativeA32WindowRuntimeSummary(const NativeA32WindowSummaryInputs& inputs);

}  // namespace TavroA32Window
