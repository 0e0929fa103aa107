/*
 * Carries out the second half of session set-up as a fixed sequence of steps on one session
 * object. It starts the host framework, looks up the window, renderer and GUI that this brings
 * into being, and builds the UI, shader, DSP and audio pieces on top of them. Then it either runs
 * the guest to its first wait or loads a saved state, and sets up pacing from the current graphics
 * settings. Last it gives the renderer access to guest memory and, if chosen, moves render
 * commands to a worker. Results are left in the session, and most steps use what earlier ones
 * stored there, so their order matters.
 */
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

#include "fast/rendering/gfx_rendering_api.h"
#include "fast/rendering/pica_render_backend.h"
#include "fast/rendering/pica_program_preparation_backend.h"
#include "fast/rendering/title_render_backend.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/opengl_settings_limits.h"
#include "fast/window/fast3d_gui.h"
#include "fast/window/fast3d_window.h"
#include "tavro_native/guest/crash/whole_aot_crash_diagnostics.h"
#include "tavro_native/guest/gameplay/typed_gameplay_routines.h"
#include "tavro_native/guest/process/native_a32_run_until_wait.h"
#include "tavro_native/launcher/harness/frontend_settings.h"
#include "tavro_native/launcher/harness/file_write_report.h"
#include "tavro_native/launcher/harness/frontend_startup_settings.h"
#include "tavro_native/launcher/harness/game_language_settings.h"
#include "tavro_native/launcher/harness/tavro_demo_host_context.h"
#include "tavro_native/planning/tavro_pica_native_program_artifacts.h"
#include "tavro_native/savestate/native_a32_savestate_io.h"
#include "tavro_native/savestate/savestate_leftovers.h"
#include "tavro_native/session/native_presentation_timing.h"
#include "tavro_native/session/native_session_environment.h"
#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_native/session/tavro_native_a32_window_framework.h"
#include "tavro_native/session/tavro_native_a32_window_setup_steps.h"
#include "tavro_native/texturepack/razizi_texture_pack_runtime.h"
#include "vorn/Context.h"
#include "vorn/audio/Audio.h"
#include "vorn/frontend/Frontend.h"
#include "vorn/window/Window.h"
#include "vorn/window/gui/Gui.h"

namespace TavroA32Window {

namespace {

using Clock = std::chrono::steady_clock;
using TavroNativeGame::TavroUiProfile;

// One frame of 160 samples at 32728 Hz lasts about 4.9 ms, so the 3273 buffered samples below hold
// a little over 20 frames.
constexpr std::uint32_t kDspSampleRate = 32728;
constexpr std::uint32_t kDspFrameSamples = 160;
constexpr std::uint32_t kDspBufferedSamples = 3273;  // 100 ms at the DSP rate, rounded up
constexpr const char* kHdUiAtlasTexture = "tavro/topscreen/3.0/ui_atlas";

const char* Environment(const char* name) { return std::getenv(name); }

// Copies the text, because the pointer from getenv may stop being valid once the environment
// changes. An unset variable gives nullopt, while one set to nothing gives an empty string.
std::optional<std::string> EnvironmentValue(const char* name) {
    const char* value = Environment(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// Never holds null: it begins with the default starter, and the setter below swaps null for that
// default. StartFramework can therefore call it without a test.
std::atomic<NativeFrameworkStarter> frameworkStarter{&InitContextForDemo};

void StartFramework(const Args& args) { frameworkStarter.load()(args); }

// The interface's custom textures: the texture pack first, then the HD atlas in place of the pack's
// native atlas texture.
TavroNativeGame::TavroNativeUiCustomTexture ResolveCustomUiTexture(
    const TavroNativeGame::TavroNativeUiCustomTextureRequest& request,
    const std::optional<TavroNativeGame::TopScreenHdUiAtlas>& atlas, const std::vector<std::uint8_t>& nativeAtlas) {
    using TavroNativeGame::TavroNativeUiCustomTexture;
    // The pack receives the native bytes as well as the decoded pixels, together with the native
    // size and format.
    Tavro::Renderer::RaziziTextureRequest packRequest;
    packRequest.width = request.nativeWidth;
    packRequest.height = request.nativeHeight;
    packRequest.format = static_cast<std::uint8_t>(request.format);
    packRequest.nativeBytes = request.nativeBytes;
    packRequest.rgba8Bytes = request.decodedPixels;
    const Tavro::Renderer::RaziziTextureResolveResult pack =
        Tavro::Renderer::RaziziTexturePackRuntime::Instance().ResolveOrQueue(packRequest);
    TavroNativeUiCustomTexture answer;
    // A Ready status alone is not enough. A replacement without pixels falls through, so the HD
    // atlas still gets its chance below.
    if (pack.status == Tavro::Renderer::RaziziResolveStatus::Ready && pack.replacement && pack.replacement->rgba8 &&
        !pack.replacement->rgba8->empty()) {
        answer.state = TavroNativeUiCustomTexture::State::Ready;
        answer.width = pack.replacement->width;
        answer.height = pack.replacement->height;
        answer.pixels = pack.replacement->rgba8;
        return answer;
    }
    // Returned before the atlas is tried, so the HD atlas is not shown briefly and then replaced
    // when the pack's texture arrives.
    if (pack.status == Tavro::Renderer::RaziziResolveStatus::Pending) {
        answer.state = TavroNativeUiCustomTexture::State::Pending;
        return answer;
    }
    // The atlas is recognised by comparing its full contents, not by name or address. The test on
    // atlas comes first because nativeAtlas is empty when no HD atlas was loaded, and an empty
    // request would otherwise compare equal.
    if (atlas && std::ranges::equal(request.nativeBytes, nativeAtlas)) {
        answer.state = TavroNativeUiCustomTexture::State::Ready;
        answer.width = atlas->width;
        answer.height = atlas->height;
        answer.pixels = atlas->pixels;
    }
    return answer;
}

}  // namespace

// Hands back the previous starter so that a caller can restore it later; passing null brings back
// the default. The exchange is atomic, so two callers cannot both receive the same old value for
// one change.
NativeFrameworkStarter SetNativeFrameworkStarter(NativeFrameworkStarter starter) {
    return frameworkStarter.exchange(starter != nullptr ? starter : &InitContextForDemo);
}

NativeFrameworkStarter CurrentNativeFrameworkStarter() { return frameworkStarter.load(); }

// The second half of set-up, one step per function.
class NativeA32WindowPresentationSetup {
public:
    explicit NativeA32WindowPresentationSetup(NativeA32WindowSession& session)
        : s(session), launch(session.launch), halvoric(launch.uiProfile == TavroUiProfile::Halvoric) {}

    // The framework has to start before the window can be found, and the window leads to the
    // renderer, which the UI steps need. Scene values and the block observer are in place before
    // the guest runs its first block. The worker starts last, so everything before it can use the
    // renderer from this thread.
    void Run() {
        CopyArgs();
        CreateSceneEnvironmentAndSettingsPages(s);
        StartFramework(s.args);
        SayStartFileProblems();
        InstallCrashDiagnostics();
        FindWindow();
        FindRendererAndPreparePrograms();
        StartPreparationScreen();
        ConfigureRenderer();
        FindGui();
        CreateUiTextureProvider();
        CreateHookRuntimes(s);
        CreateUiRenderer();
        LoadScripts();
        s.UpdateScenePresentation();
        InstallObserver();
        ConfigureShaderSourceCache();
        ConfigureRawDrawRecord();
        BeginSemanticTrace();
        CreateDsp();
        PrepareFrontend();
        FindAudio();
        // Taken just ahead of the guest run, because both the guest phase time and the state load
        // time are measured from it.
        s.runStart = Clock::now();
        CreateRefreshScheduler();
        s.guestRangeWatchInstalled = InstallGuestRangeWatch(Environment("CORVANE_WATCH_GUEST_RANGE"),
                                                            s.process->Memory(), s.guestRangeWatch, stderr);
        RunGuestOrLoadState();
        ConfigurePresentationTiming();
        GiveRendererGuestMemory();
        StartPresentationWorker();
    }

private:
    // What set-up found wrong with the save-state preferences and the game-language file, before the
    // log was up: said once the log and the window are, before any state is saved. Then what saves
    // killed on the way left in the state folder, which only the one copy on the data folder may take,
    // as it does the folder's own temporaries.
    void SayStartFileProblems() {
        if (s.savestateLibrary) TavroNativeGame::SayFileNotice(s.savestateLibrary->StartNotice());
        if (const auto since = DataFolderHeldAloneSinceForDemo(); since && s.savestateLibrary) {
            for (const std::filesystem::path& state :
                 TavroNativeGame::ClearKilledSaveLeftovers(s.savestateLibrary->Directory(), *since)) {
                TavroNativeGame::SayFileWrite({false, TavroNativeGame::DescribeRecoveredState(state)});
            }
        }
        if (s.languageSettings) {
            TavroNativeGame::SayFileNotice(s.languageSettings->StartNotice());
            TavroNativeGame::SayFileWrite(s.languageSettings->StartWriteReport());
        }
    }

    // Sample rate and length are forced to the DSP's values, while the buffer size is only raised:
    // a request for 2000 becomes 3273, and one for 8000 stays. The launch arguments keep their
    // original values, so later steps must read s.args for audio.
    void CopyArgs() {
        s.args = launch.args;
        s.args.audioSampleRate = kDspSampleRate;
        s.args.audioSampleLength = kDspFrameSamples;
        s.args.audioDesiredBuffered = std::max(s.args.audioDesiredBuffered, kDspBufferedSamples);
    }

    void InstallCrashDiagnostics() {
        std::string text;
        if (!TavroNativeGame::InstallWholeAotCrashDiagnostics(s.saveDataRoot / "crashes", &text)) {
            throw std::runtime_error("whole-AOT crash diagnostics failed: " + text);
        }
    }

    // The window is used without a null test, so StartFramework must have run by now.
    void FindWindow() {
        s.window = GetActiveFast3dWindowForDemo();
        // The refresh pacer paces instead; with a frame limit the framework's own target stays.
        if (s.args.throughputBenchmark || s.args.frames == 0) s.window->SetTargetFps(0);
    }

    void FindRendererAndPreparePrograms() {
        s.renderingApi = GetActiveRenderingApiForDemo(*s.window);
        // The cast gives null for a renderer that cannot prepare programs. Then
        // alwaysAvailablePrograms stays false, and the shader cache and the raw draw recorder are
        // configured on that basis later.
        s.preparationBackend = dynamic_cast<Fast::Renderer3ds::PicaProgramPreparationBackend*>(s.renderingApi);
        s.alwaysAvailablePrograms = false;
        if (s.preparationBackend == nullptr) return;
        s.alwaysAvailablePrograms = s.preparationBackend->UsesAlwaysAvailablePrograms();
        s.preparationBackend->RegisterTitlePassPrograms(TavroNativeGame::NativePicaTitlePassPrograms());
        const auto family = TavroNativeGame::NativePicaVertexProgramFamily();
        // The vertex family is prepared ahead only when parametric TEV was asked for or the
        // backend keeps its programs always available. In other runs only the title pass programs
        // are registered here.
        if (!family.empty() && (launch.picaParametricTev || s.alwaysAvailablePrograms)) {
            s.preparationBackend->PrepareNativePicaPrograms(family);
        }
    }

    // The clock reading given here starts the preparation screen before the guest has run.
    void StartPreparationScreen() {
        s.preparationScreen.emplace(Clock::now(), TavroNativeGame::ParsePreparationFirstFrames(
                                                      Environment(TavroNativeGame::kPreparationFirstFramesVariable)));
    }

    void ConfigureRenderer() {
        // The launch option names the off state, hence the negation.
        s.renderingApi->SetNativePicaGeometryCacheEnabled(!launch.disableOpenglPicaGeometryCache);
        // Null for a renderer without the title interface; LoadInitialState tests it before
        // resetting title state.
        s.titleRenderer = dynamic_cast<Fast::Tavro::TitleRenderBackend*>(s.renderingApi);
    }

    // Follows context, window and GUI with a test at each link, so a gap anywhere ends in the one
    // error below and not in a null dereference.
    void FindGui() {
        Vorn::Context* context = Vorn::Context::GetRawInstance();
        std::shared_ptr<Vorn::Window> window = context != nullptr ? context->GetWindow() : nullptr;
        s.gui = window != nullptr ? window->GetGui() : nullptr;
        if (!s.gui) throw std::runtime_error("native PICA host has no renderer GUI");
    }

    void CreateUiTextureProvider() {
        // Null tells the provider that there are no overrides. Otherwise it points into the
        // session, so textureOverridePack must stay in place as long as the provider does.
        const TavroNativeGame::TopScreenTextureOverridePack* pack =
            s.textureOverridesLoaded ? &s.textureOverridePack : nullptr;
        s.uiTextureProvider.emplace(*s.physicalMemoryView, pack);
        std::vector<std::uint8_t> nativeAtlas;
        if (!launch.topscreenUiAtlasHd.empty()) {
            // The pack's own atlas is needed even though the HD one replaces it: its size goes to
            // the loader, and its payload is what ResolveCustomUiTexture later compares requests
            // with.
            const TavroNativeGame::TopScreenProfileTextureAsset* texture =
                pack != nullptr ? pack->FindProfileTexture(kHdUiAtlasTexture) : nullptr;
            if (texture == nullptr) {
                throw std::runtime_error("--topscreen-ui-atlas-hd needs the Unicadre 3.0 atlas in the TopScreen pack");
            }
            s.hdUiAtlas = TavroNativeGame::LoadTopScreenHdUiAtlas(launch.topscreenUiAtlasHd, texture->width,
                                                                 texture->height);
            nativeAtlas = texture->payload;
        }
        // The closure owns its copies of the atlas and the native bytes, so later changes to
        // s.hdUiAtlas do not reach it.
        s.uiTextureProvider->SetCustomTextureSource(
            {[atlas = s.hdUiAtlas, nativeAtlas = std::move(nativeAtlas)](
                 const TavroNativeGame::TavroNativeUiCustomTextureRequest& request) {
                 return ResolveCustomUiTexture(request, atlas, nativeAtlas);
             },
             [] { return Tavro::Renderer::RaziziTexturePackRuntime::Instance().Generation(); }});
        if (s.hdFontsLoaded) {
            // The resolver keeps pointers to the session's font runtime and memory view. A state
            // load resets the fonts in place, so the pointer stays valid.
            TavroNativeGame::NativeHdFontRuntime* fonts = &s.hdFonts;
            const TavroNativeGame::TavroPicaPhysicalMemoryView* view = &*s.physicalMemoryView;
            s.uiTextureProvider->fontTextureResolver = [fonts, view](const TavroNativeGame::TavroPicaTextureState& state,
                                                                     TavroNativeGame::TavroPicaResourceSnapshot& snapshot) {
                fonts->Resolve(*view, state, snapshot);
            };
        }
    }

    // The renderer is built on the backend and holds a pointer to the texture provider, so
    // CreateUiTextureProvider must come first. Emplacing either of those anew would require
    // rebuilding the renderer as well.
    void CreateUiRenderer() {
        s.uiRenderBackend.emplace(*s.renderingApi);
        s.uiRenderer.emplace(*s.uiRenderBackend, &*s.uiTextureProvider);
        s.window->SetTextureFilter(Fast::FilteringMode::Linear);
    }

    void LoadScripts() {
        s.inputTimeline = TavroNativeGame::NativeA32InputTimeline::LoadFile(s.args.inputTimeline);
        s.graphicsSchedule = TavroNativeGame::GraphicsSettingsSchedule::LoadFile(s.args.graphicsSettingsSchedule);
        if (s.launch.args.renderer == "opengl") {
            // One report for the run: a setting the variables ask for is not said again for a schedule step.
            s.openGlSettingsReport = std::make_shared<Fast::Tavro::OpenGlSettingsReport>();
            Fast::Tavro::SayOverridesNotRunOnOpenGl(Fast::Tavro::GraphicsSettingsRuntime::Instance().OverrideAsks(),
                                                    *s.openGlSettingsReport);
        }
    }

    void InstallObserver() {
        // Profiling and tracing want every block.
        const bool everyBlock = launch.profileA32Blocks || s.projectionState.blockTraceEnabled;
        // An empty list asks for a callback on every block, so an empty observerSites would do the
        // same as tracing. The callback receives a pointer to projectionState, which means later
        // changes to that state take effect without installing it again.
        const std::span<const std::uint32_t> sites =
            everyBlock ? std::span<const std::uint32_t>() : std::span<const std::uint32_t>(s.sites.observerSites);
        s.process->SetBlockEntryCallback(&ApplyNativeWidescreenProjectionPolicy, &s.projectionState, sites);
    }

    void ConfigureShaderSourceCache() {
        s.shaderSourceCache.tev_mode = launch.picaParametricTev ? TavroNativeGame::TavroPicaTevMode::Parametric
                                                                : TavroNativeGame::TavroPicaTevMode::Specialized;
        // Uses the flag found by FindRendererAndPreparePrograms, so it has to run after that step.
        s.shaderSourceCache.uber_fragments_enabled = s.alwaysAvailablePrograms;
    }

    void ConfigureRawDrawRecord() {
        const char* path = Environment("TAVRO_PICA_RAW_DRAWS");
        // Unset and empty both mean no recording. Once a path is given, failure to set it up ends
        // the run with an error.
        if (path == nullptr || *path == '\0') return;
        std::string text;
        if (!s.rawDrawRecorder.Configure(path, launch.picaParametricTev, s.alwaysAvailablePrograms, &text)) {
            throw std::runtime_error(text);
        }
    }

    void BeginSemanticTrace() {
        s.semanticTrace = TavroNativeGame::TavroPicaSemanticTraceWriter(launch.picaSemanticTrace);
        s.semanticTrace.BeginSession(s.args.renderer, TavroNativeGame::GameplayTimingModeName(launch.gameplayTiming),
                                     TavroNativeGame::TavroUiProfileName(launch.uiProfile));
    }

    // Needed before RunGuestOrLoadState, because loading a state restores into this object.
    void CreateDsp() { s.dsp.emplace(TavroNativeGame::BuildNativeA32DspPhysicalRegions(*s.manifest)); }

    void PrepareFrontend() {
        // May be null; FindAudio tests it before use.
        s.framework = Vorn::Context::GetRawInstance();
        // Every profile's settings window offers and saves the menu size and the audio output.
        SondrelFrontend::InitializeTouch();
        if (!halvoric) return;
        SondrelFrontend::Current().Initialize(launch.processManifest);
        SondrelFrontend::NativeFrontendEnabled.exchange(true);
        // A run that resumes a state or counts its frames has no player to press "Start game": held
        // frames do not count, so a start screen would hold a counted run for ever.
        SondrelFrontend::StartupVisible = launch.loadState.empty() && launch.args.frames == 0;
    }

    // Missing audio is not an error here: either link being absent leaves audioPlayer null and
    // set-up goes on.
    void FindAudio() {
        s.audio = s.framework != nullptr ? s.framework->GetAudio() : nullptr;
        s.audioPlayer = s.audio ? s.audio->GetAudioPlayer() : nullptr;
    }

    void CreateRefreshScheduler() {
        using TavroNativeGame::NativeSimulationCatchUpPolicy;
        const bool enhanced60 = s.frameRateContract.mode == TavroNativeGame::GameplayTimingMode::Enhanced60;
        // Halvoric and Enhanced60 defer their backlog, while the remaining combinations drop the
        // excess. The last argument depends on the profile alone: Enhanced60 outside Halvoric
        // defers but still passes 2, and Halvoric passes 4.
        const NativeSimulationCatchUpPolicy policy = halvoric || enhanced60 ? NativeSimulationCatchUpPolicy::DeferBacklog
                                                                            : NativeSimulationCatchUpPolicy::DropExcess;
        s.refreshScheduler.emplace(s.frameRateContract.simulation_hz, policy, halvoric ? 4u : 2u);
    }

    void RunGuestOrLoadState() {
        if (launch.loadState.empty()) {
            // On a fresh start the layout goes in before the first guest block runs, so the guest
            // never works with the old one. The load path applies it itself once memory has been
            // restored.
            s.ApplySelectedUiProfile();
            s.lastRunResult = TavroNativeGame::RunUntilGuestWait(*s.process, launch.wholeAotBlockBudget);
            s.phaseTimes[HostFramePhase::Guest] +=
                std::chrono::duration<double>(Clock::now() - s.runStart).count();
            TavroNativeGame::RequireRunnableGuest(s.lastRunResult);
        } else {
            LoadInitialState();
        }
        s.lastPresentTime = Clock::now();
        // Zeroed after the first run or load, so the count covers only what follows set-up.
        s.presentCount = 0;
    }

    // Replaces the guest first, then clears host state that belongs to the time before the load,
    // then takes over the clocks, and finally resets the renderer and refills it from the record.
    // Any failure throws, so the session never continues from a half-loaded state.
    void LoadInitialState() {
        TavroNativeGame::NativeA32SavestateRuntimeState record;
        TavroNativeGame::NativeA32SavestateIoResult result;
        std::string text;
        if (!TavroNativeGame::LoadNativeA32State(launch.loadState, s.savestateCompatibility, record, *s.process,
                                                 *s.hostServices, s.picaFrontend, *s.submissionQueue, *s.dsp,
                                                 &result, &text, s.SavestateAdmission(launch.loadStateWithSettings))) {
            throw std::runtime_error("native savestate load failed: " + text);
        }
        s.ApplyLoadedSavestateSettings(record, launch.loadStateWithSettings);
        // Kept only when the record carries host settings; otherwise loadedSavestateSettings stays
        // as it was.
        if (record.has_host_settings) s.loadedSavestateSettings = record.host_settings;

        TavroNativeGame::ResetTavroTypedGameplayTransientState();
        s.hdFonts.Reset();
        // The last accelerometer sample came back with the host services, so virtual motion
        // resumes from the gravity the guest last saw. Mouse movement gathered before the load is
        // dropped for the same reason.
        const std::array<std::int16_t, 3> accelerometer = s.hostServices->HidRuntimeProfile().last_accelerometer;
        s.controlPolling.virtualMotion.RestoreGravity({static_cast<float>(accelerometer[0]),
                                                       static_cast<float>(accelerometer[1]),
                                                       static_cast<float>(accelerometer[2])});
        s.controlPolling.mouseAccumX = 0;
        s.controlPolling.mouseAccumY = 0;
        s.compositionTracker.Reset();

        // Frame count, tick remainder and next vblank tick are taken together, so the guest's
        // refresh goes on at the phase it was saved in. Taking over only some of them would shift
        // the next vblank.
        s.refreshCount = record.frame_count;
        s.guestClock.vblankTickRemainder = record.refresh_tick_remainder;
        s.guestClock.nextVblankTick = record.next_vblank_tick;
        // The guest does not run on this path, so its last run status has to come from the record.
        s.lastRunResult.status = static_cast<std::uint8_t>(record.process_run_kind);

        s.RestoreSavestateTiming(record);
        s.ApplySelectedUiProfile();
        // Both resets must precede the restore calls below, or they would throw away the textures,
        // targets and presentation state just put back.
        if (!s.PresentationRenderer().ResetPicaState(&text)) {
            throw std::runtime_error("native PICA reset before initial savestate restore failed: " + text);
        }
        if (s.titleRenderer != nullptr && !s.titleRenderer->ResetTitleState(&text)) {
            throw std::runtime_error("TAVRO renderer reset before initial savestate restore failed: " + text);
        }
        s.RestoreSavestatePicaTextureCache(record);
        s.RestoreSavestatePicaColorTargets(record);
        s.RestoreSavestatePicaPresentationState(record);
        s.RestoreSavestatePicaVisualReplayState(record);
        s.RestoreSavestateTopScreenTemporalState(record);

        ++s.savestateStats.load_count;
        s.savestateStats.load_bytes += result.file_bytes;
        // Counts everything since runStart, including the renderer restore, so it can exceed the
        // sum of the read, decode and restore times added below.
        s.savestateStats.load_seconds += std::chrono::duration<double>(Clock::now() - s.runStart).count();
        s.savestateStats.read_seconds += result.file_seconds;
        s.savestateStats.decode_seconds += result.decode_seconds;
        s.savestateStats.restore_seconds += result.restore_seconds;
        std::printf("tavro_native_game: loaded initial state at frame %u from %s\n", s.refreshCount,
                    launch.loadState.string().c_str());
        std::fflush(stdout);
    }

    void ConfigurePresentationTiming() {
        const Fast::Tavro::GraphicsSettings settings = Fast::Tavro::GraphicsSettingsRuntime::Instance().Snapshot();
        // Pacing, composition, cadence and interpolation all come from this one result, so they
        // describe the same frame rate mode.
        const NativePresentationTiming timing =
            ResolveNativePresentationTiming(static_cast<std::uint8_t>(settings.FrameRate.Mode), s.frameRateContract);
        s.pacingPolicy = timing.pacing;
        s.frameCompositionPolicy = timing.composition;
        s.visualCadence.Configure(timing.cadenceSamples);
        const bool benchmark = s.args.throughputBenchmark;
        // Without a frame limit or the benchmark the run is shown in real time.
        const bool realTime = s.args.frames == 0 && !benchmark;
        s.refreshPacer.emplace(realTime, timing.pacing.targetRateHz);
        // A benchmark is never paced, whatever the settings say. A run with a frame limit still
        // follows the pacing policy, although realTime is false for it.
        s.refreshPacer->Configure(timing.pacing.paced && !benchmark, timing.pacing.targetRateHz);
        s.visualInterpolationEnabled = timing.interpolation;
        // The cached copies begin equal to the live values set above.
        s.cachedCompositionPolicy = timing.composition;
        s.cachedVisualInterpolation = timing.interpolation;
        s.pacingStamp = Clock::now();
        // The host frame's clocks start together; the first frame's time step is measured from here.
        const std::int64_t frameClock = WindowDemoSteadyNanoseconds();
        // Both stamps take the same reading and the step starts at 0.0.
        s.windowTiming = {frameClock, frameClock, 0.0};
        // A run shown in real time shows a notice for its seconds, however slowly its frames come: a host
        // step of 5 ms at 30 frames a second would stretch an error's 8 seconds to almost a minute. A run to a
        // frame limit under a fixed step times it by the host frames, so every run of it shows it alike.
        if (s.args.fixedDeltaSeconds > 0.0 && !realTime) {
            using NoticeClock = Fast::Tavro::HostNoticeClock;
            // Reads windowTiming by reference, so this clock moves only when lastFrameNanoseconds
            // is updated and stands still within a frame. It must not outlive the session.
            s.noticeTime.emplace([&timing = s.windowTiming] {
                const std::chrono::nanoseconds frame(timing.lastFrameNanoseconds);
                return NoticeClock::time_point(std::chrono::duration_cast<NoticeClock::duration>(frame));
            });
        }
        // Made from the frameClock reading and not from a new one, so it agrees with windowTiming.
        s.lastFrameTime = Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(frameClock)));
        s.lastFrameEnd = Clock::now();
        s.presentationScheduler.SetTimingEnabled(s.launch.extendedDiagnostics);
    }

    // Installed after the first guest run or state load. Each callback leads to a session method
    // that starts with RequireStoppedGuest, so a call during a command that is not synchronous
    // throws. The callbacks hold the session by reference, so the backend must not use them once
    // it is gone.
    void GiveRendererGuestMemory() {
        Fast::Renderer3ds::PicaRenderBackend& backend = *s.renderingApi;
        backend.SetPicaPhysicalMemoryAccess(
            [&session = s](std::uint32_t address, std::span<std::uint8_t> out) {
                return session.ReadPicaPhysicalMemory(address, out);
            },
            [&session = s](std::span<const Fast::Renderer3ds::PicaPhysicalMemoryWrite> writes) {
                return session.WritePicaPhysicalMemory(writes);
            },
            [&session = s](std::span<const Fast::Renderer3ds::PicaRawCopySpan> spans,
                           Fast::Renderer3ds::PicaPhysicalMemoryReader copy) {
                return session.RegisterPicaRawCopies(spans, std::move(copy));
            },
            [&session = s](std::uint64_t argument) { return session.SignalPicaPpfInterrupt(argument); },
            [&session = s] { return session.FlushPicaDeferredWrites(); });
        // Created after the access has been set, to tie that access to the session's lifetime.
        s.physicalMemoryAccessLifetime.emplace(backend);
    }

    void StartPresentationWorker() {
        // The default for runs without a worker; worker mode switches to its own set below, so the
        // two threads do not add to the same totals.
        s.currentPhaseTimes = &s.phaseTimes;
        s.renderCommandsModeLifetime.Engage(s.renderCommands);
        const Clock::time_point now = Clock::now();
        s.intervalStamp = now;
        s.threadCpuRequested = false;

        // The text is kept in the session, and the calls below get null when the variable is
        // unset, which keeps that case apart from an empty value.
        s.pacingTraceValue = EnvironmentValue("CORVANE_PACING_TRACE");
        s.pacingTrace = PacingTraceEnabled(s.pacingTraceValue ? s.pacingTraceValue->c_str() : nullptr);
        s.benchmark = std::move(*TavroNativeGame::CreateHostFrameBenchmark(
            now, s.pacingTraceValue ? s.pacingTraceValue->c_str() : nullptr, s.args.throughputBenchmark));
        s.traceStamp = now;

        s.parallelPresentationValue = EnvironmentValue("CORVANE_PARALLEL_PRESENTATION");
        s.workerPresentation = ResolveWorkerPresentation(
            s.parallelPresentationValue ? s.parallelPresentationValue->c_str() : nullptr, launch.parallelPresentation);

        // Null when the GUI is of another type; the worker can still start, but no routing is
        // installed.
        auto* gui = dynamic_cast<Fast::Fast3dGui*>(s.gui.get());
        if (s.workerPresentation) {
            s.currentPhaseTimes = &s.workerPhaseTimes;
            // An OpenGL window's context is current on one thread at a time: it follows the commands.
            if (SDL_GLContext context = SDL_GL_GetCurrentContext(); context != nullptr) {
                // Captures the window and context that are current on this thread, so this must
                // happen before the worker takes over. The second hook passes a null context,
                // which releases it so that another thread can make it current. A renderer without
                // an OpenGL context gets no hooks.
                SDL_Window* window = SDL_GL_GetCurrentWindow();
                s.renderCommands.SetContextHooks([window, context] { SDL_GL_MakeCurrent(window, context); },
                                                 [window] { SDL_GL_MakeCurrent(window, nullptr); });
            }
            // Switched on only after the hooks are set, so the first command on the worker already
            // has a way to claim the context.
            s.renderCommands.SetMode(TavroNativeGame::NativeRenderCommandStream::Mode::Worker);
            if (gui != nullptr) {
                // From here on the GUI may not call the renderer directly, since the context
                // follows the commands. Its calls go through the same stream, either by Run or by
                // Submit.
                TavroNativeGame::NativeRenderCommandStream* stream = &s.renderCommands;
                gui->SetRendererRouting({[stream](std::function<void()> call) { stream->Run(std::move(call)); },
                                         [stream](std::function<void()> call) { stream->Submit(std::move(call), false); }});
            }
        }
        // Given null when no routing was installed.
        s.rendererRoutingLifetime.Engage(s.workerPresentation ? gui : nullptr);
    }

    NativeA32WindowSession& s;
    // Refers into the session and keeps the arguments as launched, whereas s.args carries the
    // audio values changed by CopyArgs.
    const TavroNativeGameLaunch& launch;
    // Must stay declared after launch: members are initialised in declaration order, and the
    // constructor reads launch to set this one.
    const bool halvoric;
};

// The helper lives for this one call and only holds references, so all that set-up produces must
// be stored in the session.
void SetupPresentationAndFirstRun(NativeA32WindowSession& session) { NativeA32WindowPresentationSetup(session).Run(); }

// Uses the same frameRateContract as ConfigurePresentationTiming, so a policy resolved later is
// judged against the same simulation rate.
Fast::Renderer3ds::PicaFrameCompositionPolicy NativeA32WindowSession::ResolveFrameCompositionPolicy(
    const Fast::Tavro::PresentationPacingPolicy& policy) const {
    return ResolveNativeFrameCompositionPolicy(policy, frameRateContract);
}

}  // namespace TavroA32Window
