#pragma once

// The object that owns one run of the title: every runtime part of the run, built in a fixed order by
// set-up and torn down in reverse declaration order. Its parts are spread over the session's files
// (set-up, callbacks, host frame, refresh, presentation), so its members are open to them.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fast/records/pica_physical_memory_write.h"
#include "fast/records/pica_raw_copy_span.h"
#include "fast/tavro/settings/host_notice.h"
#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/hooks/topscreen_gameplay_runtime.h"
#include "tavro_native/host/image/native_a32_process_manifest.h"
#include "tavro_native/host/native_a32_ctr_host_config.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"
#include "tavro_native/hooks/object_bank_extension.h"
#include "tavro_native/hooks/topscreen_rain_adapter.h"
#include "tavro_native/input/native_control_config_runtime.h"
#include "tavro_native/launcher/harness/game_language_settings.h"
#include "tavro_native/launcher/harness/graphics_settings_schedule.h"
#include "tavro_native/launcher/harness/native_a32_input_timeline.h"
#include "tavro_native/launcher/harness/native_a32_player_temporal_bridge.h"
#include "tavro_native/launcher/harness/native_a32_timing_probes.h"
#include "tavro_native/launcher/harness/native_frame_rate_policy.h"
#include "tavro_native/launcher/harness/native_gameplay_timing.h"
#include "tavro_native/launcher/harness/native_scenario_bootstrap.h"
#include "tavro_native/launcher/harness/native_scenario_catalog.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/pica/composition/tavro_native_pica_composition_tracker.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/scene/lights/native_a32_lighting_probe.h"
#include "tavro_native/pica/tavro_native_pica_frontend.h"
#include "tavro_native/pica/tavro_pica_physical_memory_view.h"
#include "tavro_native/savestate/savestate_library.h"
#include "tavro_native/savestate/savestate_records.h"
#include "tavro_native/savestate/savestate_stats.h"
#include "tavro_native/session/native_extended_transfer_diagnostics.h"
#include "tavro_native/session/host_frame_timing.h"
#include "tavro_native/session/native_candidate_dispatch_state.h"
#include "tavro_native/session/native_pica_drain.h"
#include "tavro_native/session/native_render_command_stream.h"
#include "tavro_native/session/records/native_cpu_phase_probe.h"
#include "tavro_native/session/native_widescreen_projection_state.h"
#include "tavro_native/session/tavro_native_a32_window_sites.h"
#include "tavro_native/input/native_a32_input_diagnostics.h"
#include "tavro_native/launcher/harness/native_pcm_dump.h"
#include "tavro_native/planning/tavro_pica_presentation_scheduler.h"
#include "tavro_native/session/tavro_native_a32_window_frame_refresh_services.h"
#include "tavro_native/session/tavro_native_a32_window_input.h"
#include "tavro_native/summary/native_a32_window_diagnostics.h"
#include "tavro_native/session/topscreen_input_latch.h"
#include "tavro_native/ui/native_hd_font_runtime.h"
#include "tavro_native/ui/tavro_native_ui_lifecycle_bridge.h"
#include "tavro_native/ui/topscreen_texture_overrides.h"
#include "tavro_native/ui/topscreen_ui_config_runtime.h"
#include "fast/records/presentation_pacing_policy.h"
#include "tavro_native/audio/native_a32_dsp_hle.h"
#include "tavro_native/hooks/topscreen_ui_runtimes.h"
#include "tavro_native/launcher/harness/native_presentation_scheduler.h"
#include "tavro_native/launcher/harness/native_refresh_pacer.h"
#include "tavro_native/planning/tavro_pica_vulkan_shader_source_cache.h"
#include "tavro_native/scene/scene_environment_runtime.h"
#include "tavro_native/session/native_preparation_screen.h"
#include "tavro_native/trace/tavro_pica_raw_draw_recorder.h"
#include "tavro_native/trace/tavro_pica_semantic_trace_writer.h"
#include "tavro_native/ui/tavro_native_a32_ui_texture_provider.h"
#include "tavro_native/ui/tavro_ui_renderer.h"
#include "tavro_native/ui/topscreen_hd_ui_atlas.h"
#include "fast/records/pica_frame_composition_policy.h"
#include "fast/records/pica_frame_temporal_sample.h"
#include "tavro_native/planning/tavro_pica_presentation_scheduler.h"
#include "tavro_native/planning/tavro_pica_visual_continuity_tracker.h"
#include "tavro_native/planning/tavro_pica_visual_transition.h"
#include "tavro_native/session/visual_presentation_command.h"
#include "tavro_native/session/visual_presentation_counters.h"
#include "tavro_native/session/visual_presentation_selection.h"
#include "tavro_native/launcher/harness/tavro_demo_host_context.h"
#include "tavro_native/launcher/harness/tavro_demo_host_window_timing.h"
#include "tavro_native/session/host_frame_steps.h"

namespace Fast {
class Fast3dGui;
class Fast3dWindow;
class GfxRenderingAPI;
namespace Renderer3ds {
class PicaProgramPreparationBackend;
class PicaRenderBackend;
}  // namespace Renderer3ds
namespace Tavro {
class TitleRenderBackend;
class GraphicsSettingsPanelTab;
}  // namespace Tavro
}  // namespace Fast

namespace Vorn {
class Audio;
class AudioPlayer;
class Context;
class Gui;
}  // namespace Vorn

namespace TavroA32Window {

// Writes the block trace as "tavro_a32_block_trace_v2" JSON lines: a header line, then one line per
// record, oldest first. Goes through a temporary file beside the target, so a failed write leaves an
// earlier trace in place. Throws on failure.
void WriteA32BlockTrace(const std::filesystem::path& path, const NativeWidescreenProjectionState& state);

// Writes the block trace once: by the session's finish step, or on tear-down after a failure, so the
// trace covers the blocks up to the failure.
class ScopedA32BlockTraceWriter {
public:
    ScopedA32BlockTraceWriter() = default;
    ScopedA32BlockTraceWriter(const ScopedA32BlockTraceWriter&) = delete;
    ScopedA32BlockTraceWriter& operator=(const ScopedA32BlockTraceWriter&) = delete;
    // Never throws: a failure is reported on standard error.
    ~ScopedA32BlockTraceWriter();

    // An empty path writes nothing.
    void Configure(std::filesystem::path path, const NativeWidescreenProjectionState* state);
    // Writes unless already written or the path is empty; a failure propagates and leaves the trace
    // unwritten.
    void Write();
    bool Written() const { return written_; }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    const NativeWidescreenProjectionState* state_ = nullptr;
    bool written_ = false;
};

// Empties the guest memory's write observer when the session lets go of the queue it feeds.
class CopyWriteObserverLifetime {
public:
    explicit CopyWriteObserverLifetime(TavroNativeGame::NativeA32Memory& memory) : memory_(&memory) {}
    CopyWriteObserverLifetime(const CopyWriteObserverLifetime&) = delete;
    CopyWriteObserverLifetime& operator=(const CopyWriteObserverLifetime&) = delete;
    ~CopyWriteObserverLifetime();

private:
    TavroNativeGame::NativeA32Memory* memory_;
};

// Leaves worker mode on destruction, which drains the queue and joins the presentation worker.
class RenderCommandStreamModeLifetime {
public:
    explicit RenderCommandStreamModeLifetime(TavroNativeGame::NativeRenderCommandStream& stream) : stream_(&stream) {}
    RenderCommandStreamModeLifetime(const RenderCommandStreamModeLifetime&) = delete;
    RenderCommandStreamModeLifetime& operator=(const RenderCommandStreamModeLifetime&) = delete;
    ~RenderCommandStreamModeLifetime();

    // Switches the stream held so far to inline mode, ignoring a failure of that switch, then holds
    // `stream`.
    void Engage(TavroNativeGame::NativeRenderCommandStream& stream);

private:
    TavroNativeGame::NativeRenderCommandStream* stream_;
};

// Detaches the renderer from guest PICA memory on destruction.
class PhysicalMemoryAccessLifetime {
public:
    explicit PhysicalMemoryAccessLifetime(Fast::Renderer3ds::PicaRenderBackend& backend) : backend_(&backend) {}
    PhysicalMemoryAccessLifetime(const PhysicalMemoryAccessLifetime&) = delete;
    PhysicalMemoryAccessLifetime& operator=(const PhysicalMemoryAccessLifetime&) = delete;
    ~PhysicalMemoryAccessLifetime();

private:
    Fast::Renderer3ds::PicaRenderBackend* backend_;
};

// Gives the GUI's renderer calls back to the GUI on destruction: an empty routing means direct calls.
class RendererRoutingLifetime {
public:
    RendererRoutingLifetime() = default;
    RendererRoutingLifetime(const RendererRoutingLifetime&) = delete;
    RendererRoutingLifetime& operator=(const RendererRoutingLifetime&) = delete;
    ~RendererRoutingLifetime();

    // Empties the routing of the GUI held so far, then holds `gui` (may be null).
    void Engage(Fast::Fast3dGui* gui);
    Fast::Fast3dGui* Gui() const { return gui_; }

private:
    Fast::Fast3dGui* gui_ = nullptr;
};

// Aspect correction of the window against the title's 5:3 top screen, in single precision.
struct SceneAspectCorrection {
    float aspect = kTopScreenNativeAspect;
    float horizontalFactor = 1.0f;
    float verticalFactor = 1.0f;
    std::uint8_t mode = 0;  // 0 none, 1 wider, 2 taller
    bool valid = false;
};

// Zero sizes count as 1.
SceneAspectCorrection ResolveSceneAspectCorrection(std::uint32_t width, std::uint32_t height);

// What a save came to: written, put off because a guest-hook operation is half done (nothing was
// written; retry on a later frame), or failed with the reason in the status text.
enum class SaveStateOutcome : std::uint8_t {
    Saved = 0,
    Deferred = 1,
    Failed = 2,
};

class NativeA32WindowSession {
public:
    explicit NativeA32WindowSession(const TavroNativeGameLaunch& launch);
    NativeA32WindowSession(const NativeA32WindowSession&) = delete;
    NativeA32WindowSession& operator=(const NativeA32WindowSession&) = delete;
    ~NativeA32WindowSession();

    // Throws std::runtime_error; the destructor tears down whatever was built.
    void Setup();
    // Set-up, the optional savestate conversion (no frame runs then), the frame loop and Finish.
    // A fatal error propagates and skips Finish.
    void Run();
    // Joins the presentation worker, then writes the run's outputs and checks the strict scenario.
    void Finish();

    // --- Session operations set-up, the host frame and the savestate glue call ---
    void ApplySelectedUiProfile();
    void UpdateScenePresentation();
    // The scene presentation update for a window of this size.
    void UpdateScenePresentation(std::uint32_t width, std::uint32_t height);
    void ApplyTopScreenRainConfig();
    void ApplyTopScreenConfigSnapshot();
    void SetTopScreenSessionMinimapVisible(bool visible);
    // Takes the song browser's pending guide sound and plays it; throws when the call fails.
    void PlayPendingVellunaGuideSound();
    Fast::Renderer3ds::PicaFrameCompositionPolicy ResolveFrameCompositionPolicy(
        const Fast::Tavro::PresentationPacingPolicy& policy) const;

    // --- Savestates (main thread; the render command stream is drained first) ---
    // Serves at most one request of the savestate library.
    void ServiceSavestateRequests();
    // Always writes `path`. `settingsText`, when given, is stored unchanged as the settings block.
    SaveStateOutcome SaveState(const std::filesystem::path& path, bool withSettings, const std::string* settingsText);
    // False changes nothing and leaves the reason in the status text; a failure after the guest was
    // restored throws std::runtime_error.
    bool LoadState(const std::filesystem::path& path, bool withSettings);
    void ApplyLoadedSavestateSettings(const TavroNativeGame::NativeA32SavestateRuntimeState& state, bool withSettings);
    TavroNativeGame::SavestateSettingsOwners SavestateSettingsOwners() const;
    SaveStateOutcome FailSave(std::string message);
    // A guest-hook operation is mid-way: a state taken now would cut it in half.
    bool SavestateHookWorkInFlight() const;
    // Re-encodes the renderer's guest framebuffers into guest formats as overlays of the record;
    // false after FailSave.
    bool CaptureSavestateGuestFramebuffers(TavroNativeGame::NativeA32SavestateRuntimeState& state);
    // Asked before a load touches anything: false, with the renderer's reason, for a state whose
    // colour targets the renderer cannot restore under the settings the load leaves in force (the
    // state's own with `withSettings`).
    bool AdmitSavestateRestore(const TavroNativeGame::NativeA32SavestateRuntimeState& state, bool withSettings,
                               std::string* error);
    TavroNativeGame::NativeA32SavestateAdmission SavestateAdmission(bool withSettings);
    // The restores after a load; each throws std::runtime_error on failure.
    void RestoreSavestateTiming(const TavroNativeGame::NativeA32SavestateRuntimeState& state);
    void RestoreSavestateTopScreenTemporalState(const TavroNativeGame::NativeA32SavestateRuntimeState& state);
    void RestoreSavestatePicaTextureCache(const TavroNativeGame::NativeA32SavestateRuntimeState& state);
    void RestoreSavestatePicaColorTargets(const TavroNativeGame::NativeA32SavestateRuntimeState& state);
    void RestoreSavestatePicaPresentationState(const TavroNativeGame::NativeA32SavestateRuntimeState& state);
    void RestoreSavestatePicaVisualReplayState(const TavroNativeGame::NativeA32SavestateRuntimeState& state);
    // The host frame's savestate steps: the scripted actions of this frame, the request service and
    // the automatic save.
    void RunSavestateFrameSteps();
    // Whether RunSavestateFrameSteps of this host frame will load a state: a load asked for by a key or
    // the settings window, or a scripted one of this frame.
    bool LoadFollowsThisFrame() const;

    // Throws when the calling thread runs a render command during which the guest may be running.
    void RequireStoppedGuest(const char* what) const;

    // --- The renderer's access to guest PICA memory, in installation order ---
    bool ReadPicaPhysicalMemory(std::uint32_t physicalAddress, std::span<std::uint8_t> out);
    // Checks every write against the guest's writable pages before writing any.
    bool WritePicaPhysicalMemory(std::span<const Fast::Renderer3ds::PicaPhysicalMemoryWrite> writes);
    // Defers the guest ranges behind the spans; `copy` later produces their bytes on the renderer.
    bool RegisterPicaRawCopies(std::span<const Fast::Renderer3ds::PicaRawCopySpan> spans,
                               std::function<bool(std::uint32_t, std::span<std::uint8_t>)> copy);
    bool SignalPicaPpfInterrupt(std::uint64_t unused);
    bool FlushPicaDeferredWrites();

    // Makes a guest write visible through its physical aliases, then tells the submission queue.
    TavroNativeGame::NativeA32Memory::WriteObserver GuestWriteObserver();

    // --- Listeners of the wide items page: previews of the configuration with one field changed ---
    void PreviewItemsShortcutOrder(const std::array<std::uint8_t, 4>& order);
    void PreviewDpadAssignments(bool child, const std::array<TavroNativeGame::TopScreenDpadAction, 4>& actions);

    // --- Guest refresh: its input frame, its OS-service steps and the guest copies to keep pinned ---
    // For refresh 0 of a host frame the three values come from the host frame. False on a quit request
    // (the window is closed).
    bool SampleGuestRefreshInput(const std::uint32_t& refreshIndex, bool& touchEnabled, std::uint32_t& gateWord,
                                 bool& gameplayActive, TavroNativeGame::NativeA32InputFrame& polledFrame,
                                 TavroNativeGame::NativeA32InputFrame& refreshFrame);
    // False when the run must end now (the window has been closed). Throws for a failed step.
    bool UpdateGuestServicesForRefresh(bool& gameplayActive, TavroNativeGame::NativeA32InputFrame& refreshFrame);
    // Runs the guest until it waits, keeps the result as the last run result and throws for a fault;
    // a timed run is guest time of its own and the last run start.
    void RunGuestUntilWait(bool timed);
    void MixDspAudioFrame(TavroNativeGame::NativeA32Memory& memory);
    // Step 5.7 of the refresh: START closes an open tab, a remembered page is opened, B leaves a tab
    // for the System page; then the refresh path's pause route.
    void RoutePauseForRefresh(TavroNativeGame::NativeA32Memory& memory, std::uint32_t pressed,
                              TavroNativeGame::NativeA32InputFrame& refreshFrame);
    std::vector<Fast::Renderer3ds::PicaTextureCopyReference> CollectGuestCopyReferences();

    // --- Members, in declaration order ---
    const TavroNativeGameLaunch& launch;
    std::shared_ptr<TavroNativeGame::TopScreenUiConfigRuntime> topScreenConfigRuntime;
    std::shared_ptr<TavroNativeGame::NativeControlConfigRuntime> controlConfigRuntime;
    TavroNativeGame::TopScreenUiConfig topScreenConfig;
    std::string errorText;
    std::optional<TavroNativeGame::NativeA32ProcessImageManifest> manifest;
    std::optional<TavroNativeGame::NativeScenarioCatalog> scenarioCatalog;
    std::optional<TavroNativeGame::NativeScenarioBootstrap> scenarioBootstrap;
    TavroNativeGame::TopScreenTextureOverridePack textureOverridePack;
    TavroNativeGame::NativeHdFontRuntime hdFonts;
    TavroNativeGame::TavroNativePicaFrontend picaFrontend;
    // Declared first so it outlives the tracker that holds its address.
    TavroNativeGame::NativeA32LightingProbe lightingProbe;
    TavroNativeGame::TavroNativePicaCompositionTracker compositionTracker;
    TavroNativeGame::NativeA32CtrHostConfig hostConfig;
    std::shared_ptr<TavroNativeGame::GameLanguageSettings> languageSettings;
    std::shared_ptr<TavroNativeGame::SavestateLibrary> savestateLibrary;
    std::string savestateStatus;
    TavroNativeGame::NativeA32SavestateCompatibility savestateCompatibility;
    TavroNativeGame::NativeSavestateStatistics savestateStats;
    // The automatic save of --save-state: done (with its frames) or given up after a failure.
    bool autoSaveDone = false;
    std::optional<std::string> autoSaveFailure;  // why the --save-state checkpoint was not written
    std::uint32_t autoSaveFrame = 0;
    std::uint32_t autoSaveRefresh = 0;
    // Built from the configuration at set-up.
    std::optional<TavroNativeGame::NativeA32CtrHostServices> hostServices;
    std::optional<TavroNativeGame::NativeFrameRatePolicy> frameRatePolicy;
    TavroNativeGame::NativeTemporalEventLedger temporalLedger;
    TavroNativeGame::NativeA32SceneViewProbe sceneViewProbe;
    // Set by a state load until the probe captures the loaded game's view, or the game draws without one.
    bool sceneAwaitedAfterLoad = false;
    TavroNativeGame::NativeA32PlayerTimingProbe playerTimingProbe;
    // Fed by the block-entry observer in the "enhanced60" gameplay timing only.
    TavroNativeGame::NativeA32PlayerTemporalBridge playerTemporalBridge;
    NativeWidescreenProjectionState projectionState;
    ScopedA32BlockTraceWriter blockTraceWriter;
    std::optional<TavroNativeGame::NativeA32Process> process;
    NativeCandidateDispatchState dispatchState;
    std::optional<TavroNativeGame::TavroNativeUiLifecycleBridge> uiBridge;
    std::optional<TavroNativeGame::TavroPicaPhysicalMemoryView> physicalMemoryView;
    std::optional<TavroNativeGame::TopScreenTextureOverrideRuntime> textureOverrideRuntime;
    std::optional<TavroNativeGame::TavroNativePicaSubmissionQueue> submissionQueue;
    std::optional<CopyWriteObserverLifetime> copyWriteObserverLifetime;
    Args args;
    Fast::Fast3dWindow* window = nullptr;
    Fast::GfxRenderingAPI* renderingApi = nullptr;
    // --- Framework, presentation and interface parts (second half of set-up) ---
    std::shared_ptr<TavroNativeGame::SceneEnvironmentRuntime> sceneEnvironment;
    Fast::Renderer3ds::PicaProgramPreparationBackend* preparationBackend = nullptr;
    Fast::Tavro::TitleRenderBackend* titleRenderer = nullptr;
    bool alwaysAvailablePrograms = false;
    std::optional<TavroNativeGame::NativePreparationScreen> preparationScreen;
    std::vector<std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab>> settingsPanels;
    std::shared_ptr<Vorn::Gui> gui;
    std::optional<TavroNativeGame::TavroNativeA32UiTextureProvider> uiTextureProvider;
    std::optional<TavroNativeGame::TopScreenHdUiAtlas> hdUiAtlas;
    std::optional<TavroNativeGame::TopScreenVellunaTextRuntime> songText;
    std::optional<TavroNativeGame::TopScreenPauseTransactionRuntime> pauseTransactions;
    std::optional<TavroNativeGame::TopScreenSystemPageRuntime> systemPage;
    std::optional<TavroNativeGame::TopScreenItemDescriptionRuntime> itemDescription;
    std::optional<TavroNativeGame::TopScreenWideItemsRuntime> wideItems;
    std::optional<TavroNativeGame::ObjectBankExtension> objectBank;
    std::optional<TavroNativeGame::TopScreenRainAdapter> rainAdapter;
    std::optional<tavro::ui::Fast3dUiRenderBackend> uiRenderBackend;
    std::optional<tavro::ui::VarmoUiFast3dRenderer> uiRenderer;
    TavroNativeGame::TavroPicaVulkanShaderSourceCache shaderSourceCache;
    TavroNativeGame::TavroPicaSemanticTraceWriter semanticTrace;
    TavroNativeGame::TavroPicaRawDrawRecorder rawDrawRecorder;
    std::optional<TavroNativeGame::NativeA32DspHle> dsp;
    Vorn::Context* framework = nullptr;
    std::shared_ptr<Vorn::Audio> audio;
    std::shared_ptr<Vorn::AudioPlayer> audioPlayer;
    std::optional<TavroNativeGame::NativePresentationScheduler> refreshScheduler;
    std::optional<TavroNativeGame::NativeRealtimeRefreshPacer> refreshPacer;
    std::vector<TavroNativeGame::NativeA32Memory::WatchRange> guestRangeWatch;
    bool guestRangeWatchInstalled = false;
    // Extended diagnostics: the drain's recent draw and display-transfer documents.
    NativeDiagnosticDocumentLog drawEvents{kDrawDocumentCapacity};
    NativeDiagnosticDocumentLog displayTransferEvents{kDisplayTransferDocumentCapacity};
    std::chrono::steady_clock::time_point runStart;
    Fast::Tavro::PresentationPacingPolicy pacingPolicy;
    std::optional<std::string> pacingTraceValue;
    bool pacingTrace = false;
    std::optional<std::string> parallelPresentationValue;
    bool workerPresentation = false;
    HostFramePhaseTimes workerPhaseTimes;
    std::chrono::steady_clock::time_point lastPresentTime;
    std::uint64_t presentCount = 0;
    std::chrono::steady_clock::time_point pacingStamp;
    std::chrono::steady_clock::time_point intervalStamp;
    std::chrono::steady_clock::time_point traceStamp;
    Fast::Renderer3ds::PicaFrameCompositionPolicy frameCompositionPolicy;
    bool visualInterpolationEnabled = false;
    HostFramePhaseTimes* currentPhaseTimes = &phaseTimes;
    std::optional<TavroNativeGame::TopScreenGameplayRuntime> gameplayRuntime;
    TavroNativeGame::NativeA32InputTimeline inputTimeline;
    TavroNativeGame::GraphicsSettingsSchedule graphicsSchedule;
    NativeControlPollingState controlPolling;
    HostFramePhaseTimes phaseTimes;
    TavroNativeGame::NativeA32ProcessRunResult lastRunResult;
    TavroNativeGame::NativeVisualSampleCadence visualCadence;
    std::vector<std::int16_t> pcmDumpSamples;  // interleaved stereo
    TavroNativeGame::NativeRenderCommandStream renderCommands;
    std::optional<PhysicalMemoryAccessLifetime> physicalMemoryAccessLifetime;
    RenderCommandStreamModeLifetime renderCommandsModeLifetime;
    std::optional<std::string> loadedSavestateSettings;
    TavroNativeGame::HostFrameBenchmark benchmark;
    // Nothing requests the per-thread CPU ledger, so the copy keeps its zeros.
    bool threadCpuRequested = false;
    NativeThreadCpuLedger threadCpuLedger;
    RendererRoutingLifetime rendererRoutingLifetime;

    // --- Set-up state ---
    std::filesystem::path saveDataRoot;
    std::filesystem::path savestateLocation;
    bool hdFontsLoaded = false;
    bool textureOverridesLoaded = false;
    // The composition marker byte the observer, the native blocks and the OS services share.
    TavroNativeGame::TavroPicaCompositionDomain compositionMarker = TavroNativeGame::TavroPicaCompositionDomain::Unknown;
    TavroNativeGame::NativeFrameRateContract frameRateContract;
    bool compiledFunctionsEnabled = false;
    bool wholeAotAvailable = false;
    bool wholeAotFunctionsEnabled = false;
    bool massAotBlocksEnabled = false;
    bool trueAotBlocksEnabled = false;
    bool manualCompiledFunctionsEnabled = false;
    bool observesMemoryWrites = false;
    SessionSiteLists sites;
    std::span<const std::uint32_t> compositionHookPcs;
    std::span<const std::uint32_t> typedGameplayExitPcs;
    std::span<const std::uint32_t> trueAotBlockEntryPoints;
    std::span<const std::uint32_t> compiledFunctionEntryPoints;
    std::span<const std::uint32_t> typedGameplayEntryPoints;
    std::vector<TavroNativeGame::TavroPicaPhysicalMemoryRegion> physicalRegions;

    // --- Visual frame presentation ---
    // Main thread: selects the top-screen transfer, closes its visual frames and submits the
    // presentation commands. Returns the visual presentation seconds of the main phase record.
    double PresentVisualFrame(const VisualPresentationInputs& inputs, const double& frameSeconds, const float& alpha);
    // Inside presentation commands: publishes the temporal sample, pins the copies and executes.
    // Returns the visual replay seconds of the current phase record.
    double ExecuteVisualSample(const TavroNativeGame::TavroPicaVisualFrameViewSample& sample,
                               TavroNativeGame::TavroPicaPresentationExecutionKind kind, bool presents,
                               const Fast::Renderer3ds::PicaFrameTemporalSample& temporalSample, std::uint64_t key);
    void PinGpuCopyResources(const TavroNativeGame::TavroPicaVisualFrameViewSample& sample);
    // The two commands' bodies, on the presentation worker (or inline).
    void ExecuteTopScreenPresentation(TopScreenPresentationCommand& command);
    void ExecuteBottomScreenPresentation(const TavroNativeGame::TavroPicaDisplayTransferSubmission& transfer,
                                         Fast::Renderer3ds::PicaRenderBackend& renderer);
    // The rendering API as the PICA backend; throws without one.
    Fast::Renderer3ds::PicaRenderBackend& PresentationRenderer() const;

    // Selection state (main thread).
    TavroNativeGame::TavroPicaPresentationScheduler presentationScheduler;
    std::uint64_t lastPresentedTopTransfer = 0;
    std::vector<std::uint32_t> recentScanoutDestinations;  // oldest first
    // Interpolation history and execution state (commands; the main thread only under Run or
    // after Drain).
    TavroNativeGame::TavroPicaVisualFrameViewSample viewSample;
    std::optional<TavroNativeGame::TavroPicaVisualFrame> latestVisualFrame;
    std::optional<TavroNativeGame::TavroPicaVisualFrame> previousVisualFrame;
    TavroNativeGame::TavroPicaPreparedVisualTransition visualTransition;
    TavroNativeGame::TavroPicaVisualContinuityTracker continuityTracker;
    TavroNativeGame::TavroPicaVisualInterpolationTiming interpolationTiming;
    bool lastTransitionContinuous = false;
    std::uint64_t historyEpoch = 1;
    std::vector<Fast::Renderer3ds::PicaTextureCopyReference> retainedCopyReferences;
    std::vector<Fast::Renderer3ds::PicaTextureCopyReference> pinnedCopyReferences;
    std::optional<Fast::Renderer3ds::PicaFrameTemporalSample> lastPresentedTemporalSample;
    std::deque<VisualTransitionRecord> visualTransitionRecords;  // extended diagnostics only
    VisualPresentationCounters presentationCounters;
    // Set by the host frame's framebuffer-begin command.
    bool frameNotStarted = false;
    bool texturePackLimitReported = false;  // under OpenGL
    // Under OpenGL: what of the settings schedule steps set it does not run, said once per setting.
    std::shared_ptr<Fast::Tavro::OpenGlSettingsReport> openGlSettingsReport;
    std::string presentationError;
    // --- Guest refresh: input sampling, the OS-service steps, display transfers and memory fills ---
    // The host frame's counters.
    std::uint64_t hostFrameNumber = 0;
    std::uint32_t refreshCount = 0;
    std::uint32_t framesPresented = 0;
    TavroNativeGame::NativeA32InputDiagnostics inputDiagnostics;
    NativeInputConsumerDiagnostics inputConsumerDiagnostics;
    std::chrono::steady_clock::time_point lastRunStart;
    NativeGuestRefreshClock guestClock;
    std::vector<std::int16_t> refreshSamples;  // the samples mixed in this refresh, interleaved stereo
    NativePcmStatistics pcmStatistics;
    std::uint64_t vblanksSignalled = 0;
    TavroNativeGame::NativePcmContinuityDiagnostics pcmContinuity;
    NativeAudioOutputDiagnostics audioOutputDiagnostics;
    // The latest display transfer written to each output guest address.
    std::map<std::uint32_t, TavroNativeGame::TavroPicaDisplayTransferSubmission> latestDisplayTransfers;
    TopScreenInputLatch topScreenInputLatch;
    // --- PICA drain and scene view ---
    std::vector<TavroNativeGame::TavroPicaDrawSubmission> pendingDraws;  // reused from pass to pass
    // Also counts the transfers, fills and the renderer's PPF interrupts.
    NativePicaDrainCounters picaDrain;
    // The submission id of the last draw handled; 0 after construction and a savestate load.
    std::uint64_t lastDrawSubmissionId = 0;
    // The revision of the last scene view the renderer accepted; read and written by its command.
    std::uint64_t lastPublishedSceneView = 0;
    std::uint64_t publishedSceneViews = 0;

    // --- Host frame ---
    // One host frame on the main thread; false when a quit request ends the run. Throws for a fatal
    // problem. Held frames return true without counting.
    bool RunFrame();
    // The work of one guest refresh after its OS-service steps: the guest's run and the PICA drain.
    void RunGuestRefresh();
    // Executes the current visual frame's dependency work synchronously on the render command
    // stream; true when work was executed. Throws "native PICA dependency flush failed: ...".
    bool FlushNativeDependencies();
    // Captures the scene view from guest memory and submits its publication as an uncounted command.
    void PublishNativeSceneView();
    // The visual presentation of the frame from the session's transfers, counters and copies.
    double PresentVisualFrame(const double& frameSeconds, const float& alpha);
    // The frame's render commands. Each carries its data by value and reaches back only into the
    // fields the presentation worker may touch.
    std::function<void()> ApplyPacingPolicyCommand(const Fast::Tavro::PresentationPacingPolicy& policy,
                                                   const Fast::Renderer3ds::PicaFrameCompositionPolicy& composition,
                                                   bool interpolation, bool compositionChanged);
    std::function<void()> ObservePresentationCommand(std::chrono::steady_clock::time_point presentation);
    std::function<void()> WindowFrameStartCommand();
    std::function<void()> FramebufferBeginCommand(std::uint32_t width, std::uint32_t height, std::uint64_t hostFrame);
    std::function<void()> WindowEndFrameCommand();
    std::function<void()> ResetPacerDeadlineCommand();
    std::function<void()> InterfaceSubsystemCommand(std::vector<tavro::ui::UiPrimitive> primitives,
                                                    tavro::ui::UiPreparedTextures prepared, std::uint32_t width,
                                                    std::uint32_t height);
    std::function<void()> EndOfFrameCommand(std::uint32_t width, std::uint32_t height, std::uint64_t hostFrame,
                                            std::filesystem::path screenshotPath);
    // Hands a command to the stream (queued, or run synchronously) and notes it in the frame's log.
    void QueueFrameCommand(HostFrameCommand command, std::function<void()> body, bool counted);
    void RunFrameCommand(HostFrameCommand command, std::function<void()> body);

    WindowDemoTimingState windowTiming;
    // Under a fixed host step the notice follows the host frame clock above, not the real one.
    std::optional<Fast::Tavro::ScopedHostNoticeTimeSource> noticeTime;
    std::chrono::steady_clock::time_point lastFrameTime;
    std::chrono::steady_clock::time_point lastFrameEnd;
    std::chrono::steady_clock::time_point frameStart;
    HostFramePhaseTimes frameStartPhaseTimes;  // the main record when the frame began
    // With `pacingPolicy`, what the frame last handed to the apply-pacing-policy command.
    Fast::Renderer3ds::PicaFrameCompositionPolicy cachedCompositionPolicy;
    bool cachedVisualInterpolation = false;
    // The last host frame held the guest (true until a frame runs it): a save key says "not yet".
    bool guestHeld = true;
    SavestateHotkeyQueue savestateHotkeys;
    bool settingsButtonHeld = false;
    // Set by a framebuffer begin that found no frame; the next frame begins synchronously.
    std::atomic<bool> forceSynchronousFrameBegin{false};
    FramebufferBeginKey cachedFramebufferBegin;
    std::uint32_t windowHeight = 0;
    std::filesystem::path pendingScreenshotPath;
    FramebufferScreenshotState screenshotState;
    std::array<std::vector<tavro::ui::UiPrimitive>, kUiSubsystemCount> uiPrimitives;
    std::uint64_t interfaceBytesQueued = 0;  // primitive and prepared-texture bytes copied into commands
    std::vector<HostFrameCommandRecord> frameCommandLog;  // this frame's commands
};

// The hook addresses of the session's runtimes and of the title module set-up fetched.
SessionHookLists CollectSessionHookLists(const NativeA32WindowSession& session);

}  // namespace TavroA32Window
