/*
 * Builds a window session from its launch options, up to the point where guest graphics commands
 * can reach the submission queue. Run calls the steps once, in a fixed order, and each fills
 * members of the shared session that later steps read or point to, so those objects must stay in
 * place for as long as the session runs. CollectSessionHookLists gathers the guest code addresses
 * from which the hook sites are built. Most failures leave as a std::runtime_error and end the
 * set-up; a broken HD font pack does not. Presentation set-up follows once these steps are done.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "fast/tavro/settings/title_grass_rule_defaults.h"
#include "fast/tavro/settings/unified_settings_requests.h"
#include "tavro_native/guest/aot/tavro_native_direct_aot.h"
#include "tavro_native/guest/auxiliary/tavro_native_a32_registry.h"
#include "tavro_native/guest/auxiliary/tavro_true_aot_block.h"
#include "tavro_native/guest/aot/tavro_native_compiled_functions.h"
#include "tavro_native/guest/gameplay/typed_gameplay_routines.h"
#include "tavro_native/hooks/native_actor_visibility.h"
#include "tavro_native/host/image/native_a32_process_image_mount.h"
#include "tavro_native/launcher/harness/frontend_settings.h"
#include "tavro_native/launcher/harness/game_language_detection.h"
#include "tavro_native/launcher/harness/native_a32_player_temporal_bridge.h"
#include "tavro_native/pica/composition/tavro_native_pica_composition_hooks.h"
#include "tavro_native/session/title_grass_rule_defaults.h"
#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_native/session/tavro_native_a32_window_setup_steps.h"
#include "tavro_native/ui/topscreen_verified_contracts.h"
#include "vorn/config/Config.h"
#include "vorn/Context.h"
#include "vorn/frontend/Frontend.h"

namespace TavroA32Window {

namespace {

using TavroNativeGame::TavroUiProfile;

// The two physical bases are paired with guest addresses from the manifest in
// CreatePhysicalMemoryView. They turn the physical addresses used by the graphics side into guest
// addresses.
constexpr std::uint32_t kLinearHeapPhysicalBase = 0x20000000;
constexpr std::uint32_t kVramPhysicalBase = 0x18000000;

// The overload with an error code returns false for a missing or unreadable path, where the other
// one could throw.
bool IsRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

// Set-up up to the PICA path, one step per function, in the order each hands its objects to the next.
class NativeA32WindowSetup {
public:
    // The profile flags read launch, and launch reads session, so the members must be initialized
    // in this order.
    explicit NativeA32WindowSetup(NativeA32WindowSession& session)
        : s(session), launch(session.launch), topScreen(launch.uiProfile == TavroUiProfile::TopScreen),
          halvoric(launch.uiProfile == TavroUiProfile::Halvoric) {}

    // The order carries dependencies that the calls do not show. Fonts are loaded before
    // BuildSites because the site options depend on them, the process needs the host services, and
    // the dispatch state must be in its final place before WireStates takes addresses inside it.
    void Run() {
        InstallGrassRuleDefaults();
        CheckRenderer();
        CreateConfigurationRuntimes();
        LoadManifest();
        SelectScenario();
        LoadHdFonts();
        LoadTextureOverrides();
        PreparePicaFrontend();
        DetectLanguages();
        LoadHalvoricTextureAliases();
        ConfigureHostServices();
        CreateSavestateLibrary();
        FillSavestateCompatibility();
        CreateHostServices();
        ResolveFrameRate();
        PrepareObserverState();
        BuildSites();
        CreateProcess();
        CreateUiBridge();
        BuildDispatchState();
        WireStates();
        InstallProcessCallbacks();
        MountProcessImage();
        CreatePhysicalMemoryView();
        CreateTextureOverrideRuntime();
        CreateSubmissionQueue();
        ObserveGuestWrites();
        InstallQueueHooks();
    }

private:
    void InstallGrassRuleDefaults() { Fast::Tavro::InstallTitleGrassRuleDefaults(TavroNativeGame::TavroTitleGrassRuleDefaults()); }

    void CheckRenderer() {
        const std::string& renderer = launch.args.renderer;
        // The names are compared exactly, so "OpenGL" with capitals is refused. The check comes
        // before the manifest or any pack is read.
        if (renderer != "nri" && renderer != "opengl" && renderer != "vulkan") {
            throw std::runtime_error("the native process requires the OpenGL or NRI/Vulkan backend");
        }
    }

    void CreateConfigurationRuntimes() {
        s.topScreenConfigRuntime =
            std::make_shared<TavroNativeGame::TopScreenUiConfigRuntime>(launch.topscreenConfig, launch.topscreenUi);
        s.controlConfigRuntime =
            std::make_shared<TavroNativeGame::NativeControlConfigRuntime>(launch.controlsConfig, launch.controls);
        // This is a copy of the configuration at this moment. Later changes in the runtime do not
        // reach it by themselves.
        s.topScreenConfig = s.topScreenConfigRuntime->Snapshot().config;
    }

    void LoadManifest() {
        // A failed load leaves the manifest empty and the reason in errorText. Language detection,
        // host services, savestate identity and the memory regions all read it later, so the run
        // cannot go on without it.
        s.manifest = TavroNativeGame::LoadNativeA32ProcessImageManifest(launch.processManifest, &s.errorText);
        if (!s.manifest) throw std::runtime_error(s.errorText);
    }

    void SelectScenario() {
        // Without a scenario name the catalog is not loaded, and scenarioBootstrap stays empty.
        if (launch.scenario.empty()) return;
        // The catalog is put into the session before the lookup, because the recipe is handled by
        // pointer and a temporary catalog would be gone too early.
        s.scenarioCatalog = TavroNativeGame::LoadNativeScenarioCatalog(launch.scenarioCatalog);
        const TavroNativeGame::NativeScenarioRecipe* recipe =
            TavroNativeGame::FindNativeScenarioRecipe(*s.scenarioCatalog, launch.scenario);
        if (!recipe) throw std::runtime_error("unknown structural scenario: " + launch.scenario);
        s.scenarioBootstrap.emplace(s.scenarioCatalog->runtime_contract, *recipe);
        std::printf("tavro_native_game: structural scenario %s selects %s entrance %u\n", recipe->id.c_str(),
                    recipe->scene_path.c_str(), static_cast<unsigned>(recipe->entrance_index));
    }

    void LoadHdFonts() {
        // Beside the manifest (or the override pack); without an override pack there is nothing to be
        // beside, and an empty path's parent would be the working folder.
        const std::filesystem::path& anchor = halvoric ? launch.processManifest : launch.topscreenTextureOverrides;
        const std::filesystem::path underRoot = launch.args.resourceRoot / "font_coverage.zip";
        // With an override pack at packs/top/pack.json, the first candidate is
        // packs/top/font_coverage.zip. If the anchor is empty, both candidates are the same file
        // under the resource root.
        const std::filesystem::path beside = anchor.empty() ? underRoot : anchor.parent_path() / "font_coverage.zip";
        const std::filesystem::path path = IsRegularFile(beside) ? beside : underRoot;
        // A missing pack is not an error. The step ends here, before the configuration is read or
        // a message printed.
        if (!IsRegularFile(path)) return;
        Vorn::Config config(launch.args.configFile);
        // Any value other than "regular" becomes "bold", so a misspelled setting still gives a
        // usable weight.
        const std::string weight =
            config.GetString("Interface.DialogueFontWeight", "bold") == "regular" ? "regular" : "bold";
        SondrelFrontend::ActiveDialogueFontWeight = weight;
        // A broken pack costs only the HD text: the run goes on with the title's own glyphs.
        try {
            // Load can fail by returning false or by throwing. Both ways end with hdFontsLoaded
            // false and a reason in errorText for the message below.
            s.hdFontsLoaded = s.hdFonts.Load(path, &s.errorText, weight);
        } catch (const std::exception& failure) {
            s.hdFontsLoaded = false;
            s.errorText = failure.what();
        }
        // The weight choice is offered only if the pack has loaded and also reports its dialogue
        // weights.
        SondrelFrontend::DialogueFontChoicesAvailable = s.hdFontsLoaded && s.hdFonts.DialogueWeightsAvailable();
        if (!s.hdFontsLoaded) {
            std::fprintf(stderr, "HD font coverage unavailable; re-run Gresk: %s\n", s.errorText.c_str());
        }
    }

    void LoadTextureOverrides() {
        // No path means no overrides. A path that was given but cannot be loaded ends the set-up,
        // unlike a broken font pack.
        if (launch.topscreenTextureOverrides.empty()) return;
        if (!s.textureOverridePack.Load(launch.topscreenTextureOverrides, &s.errorText)) {
            throw std::runtime_error("cannot load TopScreen texture overrides: " + s.errorText);
        }
        // CreateTextureOverrideRuntime checks this flag later, when the physical memory view it
        // needs exists.
        s.textureOverridesLoaded = true;
    }

    void PreparePicaFrontend() {
        s.picaFrontend.SetDiagnosticHistoryEnabled(false);
        // The marker gets a defined value before its address is handed to the host services, the
        // observer and the dispatcher.
        s.compositionMarker = TavroNativeGame::TavroPicaCompositionDomain::Unknown;
    }

    void DetectLanguages() {
        // The languages are looked up in the part of the image file given by the manifest's offset
        // and size, so the manifest must be loaded first.
        std::vector<TavroNativeGame::GameLanguage> languages = TavroNativeGame::DetectGameLanguages(
            s.manifest->romfs_image_path, s.manifest->romfs_service_offset, s.manifest->romfs_service_size);
        // The choice is stored beside the configuration file, not beside the manifest.
        s.languageSettings = std::make_shared<TavroNativeGame::GameLanguageSettings>(
            std::filesystem::path(launch.args.configFile).parent_path() / kGameLanguageFileName, std::move(languages));
    }

    void LoadHalvoricTextureAliases() {
        if (halvoric) SondrelFrontend::LoadTextureAliases(launch.processManifest);
    }

    void ConfigureHostServices() {
        // The configuration is filled in place in the session. CreateHostServices adds the last
        // two fields and then moves it away, so settings for the host services have to be made
        // before that step.
        TavroNativeGame::NativeA32CtrHostConfig& config = s.hostConfig;
        const TavroNativeGame::NativeA32ProcessImageManifest& manifest = *s.manifest;
        config.halvoric_frontend = halvoric;
        config.open_frontend_settings = [] { Fast::Tavro::RequestUnifiedSettings(); };
        config.show_pause_tab_hints = [] { SondrelFrontend::RequestTabHints(); };
        // The language settings must exist by now, which is why the languages are detected earlier
        // in the order.
        config.system_language = s.languageSettings->SystemId();
        // Limits and starting values share one index, the resource type, and become signed 64-bit
        // numbers here.
        for (std::size_t i = 0; i < TavroNativeGame::kResourceTypeCount; ++i) {
            config.limit_values[i] = static_cast<std::int64_t>(manifest.resource_limit_values[i]);
            config.current_values[i] = static_cast<std::int64_t>(manifest.resource_initial_values[i]);
        }
        config.linear_heap_base_address = manifest.linear_heap_base_address;
        config.linear_heap_size = manifest.linear_heap_size;
        config.heap_base_address = manifest.heap_base_address;
        config.heap_size = manifest.heap_size;
        config.romfs_image_path = manifest.romfs_image_path;
        config.romfs_service_offset = manifest.romfs_service_offset;
        config.romfs_service_size = manifest.romfs_service_size;
        // The host services receive plain pointers to these session members, so the members must
        // outlive them.
        config.pica_frontend = &s.picaFrontend;
        config.composition_domain = &s.compositionMarker;
        config.gsp_command_observer = &s.compositionTracker;
        s.compositionTracker.SetLightingProbe(&s.lightingProbe);
        // Without a save folder in the launch options, the saves go into a folder beside the
        // manifest.
        s.saveDataRoot = !launch.saveData.empty() ? launch.saveData
                                                  : launch.processManifest.parent_path() / "tavro_native_savedata";
        config.save_data_root = s.saveDataRoot;
        // The callback does nothing, but it gives the host services a callable target; an empty
        // std::function would throw when called.
        config.fs_request_callback = [] {};
    }

    void CreateSavestateLibrary() {
        const std::filesystem::path index =
            std::filesystem::path(launch.args.configFile).parent_path() / kSavestatePreferencesFileName;
        // The bundle path is read as UTF-8, so a folder name with non-ASCII letters also works
        // where the native path encoding differs.
        const std::filesystem::path folder =
            TavroNativeGame::DefaultSavestateDirectory(std::filesystem::u8path(Vorn::Context::GetAppBundlePath()));
        s.savestateLibrary = std::make_shared<TavroNativeGame::SavestateLibrary>(index, folder, launch.quickState);
        // A quick state named at launch takes the place of the library's folder as the savestate
        // location.
        s.savestateLocation = !launch.quickState.empty() ? launch.quickState : s.savestateLibrary->Directory();
    }

    // These fields identify the title and the translated code a savestate belongs to. The timing
    // mode is added in ResolveFrameRate, once it is known.
    void FillSavestateCompatibility() {
        s.savestateCompatibility.code_bin_sha256 = s.manifest->code_bin_sha256;
        s.savestateCompatibility.process_name = s.manifest->process_name;
        s.savestateCompatibility.a32_source_snapshot_id = TavroNativeGame::kA32SourceSnapshotId;
    }

    void CreateHostServices() {
        s.hostConfig.extended_diagnostics = launch.extendedDiagnostics;
        s.hostConfig.profile_a32_runtime = launch.profileA32Runtime;
        // After this move the contents of hostConfig are no longer defined, so later steps must
        // not read it.
        s.hostServices.emplace(std::move(s.hostConfig));
    }

    void ResolveFrameRate() {
        // The contract of the run's pacing, as the launcher resolved it when it checked the options.
        s.frameRateContract =
            TavroNativeGame::ResolveNativeFrameRateContract(launch.gameplayTiming, launch.presentationRate);
        // The mode is stored as a single byte, with a separate flag to tell a known mode from an
        // unset field.
        s.savestateCompatibility.gameplay_timing_mode = static_cast<std::uint8_t>(s.frameRateContract.mode);
        s.savestateCompatibility.has_gameplay_timing_mode = true;
        s.frameRatePolicy.emplace(s.frameRateContract);
        // The title reads its input once a game frame: a press lasts that many refreshes.
        s.controlPolling.tapRefreshes =
            std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(s.frameRateContract.native_update_rate)));
    }

    // The observer pointer and the site options both use this answer. They have to agree: hook
    // sites for a bridge whose pointer is null would have nothing to call.
    bool UsesPlayerTemporalBridge() const {
        return s.frameRateContract.mode == TavroNativeGame::GameplayTimingMode::Enhanced60;
    }

    // Fills the observer's view of the session with plain pointers. The frame rate policy is taken
    // out of its optional here, so ResolveFrameRate must have run.
    void PrepareObserverState() {
        NativeWidescreenProjectionState& state = s.projectionState;
        // Null tells the observer that there are no HD fonts; a loaded flag is not passed along
        // with it.
        state.hdFonts = s.hdFontsLoaded ? &s.hdFonts : nullptr;
        state.framePacing = &*s.frameRatePolicy;
        state.sceneViewProbe = &s.sceneViewProbe;
        state.playerTimingProbe = &s.playerTimingProbe;
        state.temporalLedger = &s.temporalLedger;
        state.playerTemporalBridge = UsesPlayerTemporalBridge() ? &s.playerTemporalBridge : nullptr;
        state.extendedDiagnostics = launch.extendedDiagnostics;
        state.blockProfileEnabled = launch.profileA32Blocks;
        // Tracing is on when a trace path was given. This flag later decides on the write
        // fingerprint in memory and on whether the observer is limited to its listed sites.
        state.blockTraceEnabled = !launch.traceA32Blocks.empty();
        s.blockTraceWriter.Configure(launch.traceA32Blocks, &state);
    }

    void BuildSites() {
        // Only the presence of the variable counts, so even a value of 0 turns the diagnostics on.
        s.projectionState.actorVisibility.diagnostics = std::getenv("TAVRO_ACTOR_VISIBILITY_DIAGNOSTICS") != nullptr;
        // This list and the two entry point lists below must be filled before
        // CollectSessionHookLists is called, since it copies them from the session.
        s.compositionHookPcs = TavroNativeGame::TavroNativePicaCompositionHookPcs();
        s.typedGameplayExitPcs = TavroNativeGame::TavroTypedGameplayObservableExitPoints();

        s.compiledFunctionsEnabled = true;
        s.wholeAotAvailable = TavroNativeGame::TavroWholeAotAvailable();
        // No other execution mode is set up here, so without the generated backend the run ends
        // before a process is created.
        if (!s.wholeAotAvailable) {
            throw std::runtime_error("whole-AOT product mode requires the audited generated backend");
        }
        s.wholeAotFunctionsEnabled = true;
        s.massAotBlocksEnabled = false;
        s.trueAotBlocksEnabled = false;
        s.manualCompiledFunctionsEnabled = true;
        s.trueAotBlockEntryPoints = TavroNativeGame::TavroTrueAotBlockEntryPoints();
        s.compiledFunctionEntryPoints = TavroNativeGame::TavroCompiledFunctionEntryPoints(true, true);
        s.typedGameplayEntryPoints = TavroNativeGame::TavroTypedGameplayEntryPoints();
        // The statistics are not held by the session, so they are cleared to make this run count
        // from zero.
        TavroNativeGame::ResetTavroTypedGameplayStats();
        TavroNativeGame::ResetTavroCompiledFunctionStats();
        TavroNativeGame::SetTavroCompiledFunctionProfilingEnabled(launch.profileA32Runtime);

        const SessionHookLists hooks = CollectSessionHookLists(s);
        const SessionSiteOptions options{launch.uiProfile, launch.extendedDiagnostics, s.hdFontsLoaded,
                                         UsesPlayerTemporalBridge()};
        s.sites = BuildSessionSiteLists(hooks, options);
        const std::span<const std::uint32_t> blockStarts = TavroNativeGame::TavroWholeAotEntryPoints();
        if (topScreen) {
            // Compares the addresses needed by the top-screen hooks with the entry points of the
            // generated backend. The object bank check below runs for every profile.
            RequireBlockStarts(TopScreenRequiredBlockStarts(hooks, s.sites.sourcePortPcs), blockStarts, "TopScreen");
        }
        RequireBlockStarts(ObjectBankRequiredBlockStarts(hooks), blockStarts, "object bank");
        // The candidates are registered last, after the required addresses have been checked.
        TavroNativeGame::ConfigureTavroNativeA32Candidates(s.sites.nativeCandidateSites);
    }

    void CreateProcess() {
        // The process takes a reference to the host services, so they must be built first and stay
        // alive as long as it does.
        s.process.emplace(TavroNativeGame::TavroNativeA32Registry(), *s.hostServices);
        TavroNativeGame::NativeA32Memory& memory = s.process->Memory();
        s.projectionState.memory = &memory;
        s.projectionState.actorVisibility.memory = &memory;
        // The fingerprint of guest writes is wanted only for block traces and stays off otherwise.
        memory.EnableWriteTraceFingerprint(s.projectionState.blockTraceEnabled);
    }

    void CreateUiBridge() {
        // The bridge works on the memory of the process, so it can be built only after
        // CreateProcess.
        s.uiBridge.emplace(s.process->Memory());
        s.uiBridge->SetTopScreenConfig(s.topScreenConfig);
        s.uiBridge->SetTopScreenActive(topScreen);
        NativeWidescreenProjectionState& state = s.projectionState;
        state.uiBridge = &*s.uiBridge;
        state.compositionMarker = &s.compositionMarker;
        state.compositionTracker = &s.compositionTracker;
        state.topScreenActive = topScreen;
        // The observer gets its own copy of the configuration, while the dispatcher gets a pointer
        // to the session's copy in WireStates. A later change has to reach both.
        state.topScreenConfig = s.topScreenConfig;
    }

    void BuildDispatchState() {
        // The state is built in a local and then moved over the session's one. The move replaces
        // every field, so anything set in dispatchState before this step would be lost.
        NativeCandidateDispatchState dispatch;
        dispatch.observer = &ApplyNativeWidescreenProjectionPolicy;
        dispatch.observerContext = &s.projectionState;
        // Profiling and tracing want every block.
        if (!launch.profileA32Blocks && !s.projectionState.blockTraceEnabled) dispatch.observedPcs = s.sites.observerSites;
        dispatch.memory = &s.process->Memory();
        s.dispatchState = std::move(dispatch);
        s.dispatchState.topScreenUiEnabled = topScreen;
        s.dispatchState.sourcePortPcs = s.sites.sourcePortPcs;
    }

    // Links observer and dispatcher by pointers into each other. It runs after both are in their
    // final place, because a later move or reassignment could leave one side with outdated values.
    void WireStates() {
        NativeWidescreenProjectionState& state = s.projectionState;
        NativeCandidateDispatchState& dispatch = s.dispatchState;
        state.observerSkipPc = &dispatch.observerSkipPc;
        state.observerSkipArmed = &dispatch.observerSkipArmed;
        // The observer keeps a raw pointer and a count, not the list. The list must not grow or be
        // replaced afterwards, or the pointer would refer to released storage.
        state.observableExitPcs = s.sites.nativeBlockSites.data();
        state.observableExitCount = s.sites.nativeBlockSites.size();
        // Both sides share one flag, so a savestate that restores pageRedrawActive also changes
        // what the dispatcher sees.
        dispatch.itemsPageForced = &state.pageRedrawActive;
        dispatch.uiBridge = &*s.uiBridge;
        dispatch.compositionMarker = &s.compositionMarker;
        dispatch.pauseProjection = &s.uiBridge->TopScreenPauseProjection();
        dispatch.topScreenConfig = &s.topScreenConfig;
        TavroNativeGame::ApplyTopScreenFreeCameraConfig(dispatch.freeCamera.state, s.topScreenConfig);
        // The free camera has just received the configuration, so the current revision is noted as
        // already applied.
        dispatch.appliedTopScreenConfigRevision = s.topScreenConfigRuntime->Snapshot().revision;
        state.extendedInputFrame = &dispatch.extendedInput;
        state.topScreenInputLatch = &s.topScreenInputLatch;
        state.itemDispatch = &dispatch.itemDispatch;
        // The route and the scene latch belong to the dispatcher; the observer works on the same
        // objects and has no copy to keep in step.
        state.pauseRoute = &dispatch.pauseRoute;
        state.sceneGateFlag = &dispatch.touchCoordinateRoute.runtime_scene_latch;
    }

    void InstallProcessCallbacks() {
        s.process->SetTimingEnabled(launch.profileA32Runtime);
        // The callback gets the dispatch state as its context pointer. That state is wired before
        // this step, so a block that runs later finds all its links in place.
        s.process->SetNativeBlockCallback(&ExecuteProductTopScreenHook, &s.dispatchState);
    }

    void MountProcessImage() {
        if (!TavroNativeGame::MountNativeA32ProcessImage(*s.process, *s.manifest, std::filesystem::path(), &s.errorText)) {
            throw std::runtime_error(s.errorText);
        }
    }

    void CreatePhysicalMemoryView() {
        // The list is rebuilt from empty, so the linear heap is its first entry. Order matters,
        // because address lookups take the first region that holds a span.
        s.physicalRegions.clear();
        s.physicalRegions.push_back(
            {kLinearHeapPhysicalBase, s.manifest->linear_heap_base_address, s.manifest->linear_heap_size});
        for (const TavroNativeGame::NativeA32ProcessSystemRegion& region : s.manifest->system_regions) {
            // Only the first region with this name is used. If the manifest has none, the list
            // holds the linear heap alone and addresses in video memory find no region.
            if (region.name == "ctr_vram") {
                s.physicalRegions.push_back({kVramPhysicalBase, region.address, region.mapped_size});
                break;
            }
        }
        // The view is created once the list is complete, since the texture overrides and the
        // submission queue both work through it.
        s.physicalMemoryView.emplace(s.process->Memory(), s.physicalRegions);
    }

    void CreateTextureOverrideRuntime() {
        // Without a loaded pack the optional stays empty, and InstallQueueHooks then installs no
        // payload transform.
        if (!s.textureOverridesLoaded) return;
        s.textureOverrideRuntime.emplace(s.textureOverridePack, *s.physicalMemoryView);
        s.projectionState.textureOverrides = &*s.textureOverrideRuntime;
    }

    // The queue must exist before the next two steps, which both dereference it.
    void CreateSubmissionQueue() { s.submissionQueue.emplace(*s.physicalMemoryView, true); }

    void ObserveGuestWrites() {
        TavroNativeGame::NativeA32Memory& memory = s.process->Memory();
        s.observesMemoryWrites = TavroNativeGame::TavroWholeAotPluginObservesMemoryWrites();
        // Writes are observed only if the generated code reports them. Otherwise the queue is not
        // bound, so it does not count on notices that would never come.
        if (s.observesMemoryWrites) {
            memory.SetWriteObserver(s.GuestWriteObserver());
            // The lambda refers to the memory object itself, not to the local reference, so it
            // stays valid as long as the process lives.
            s.submissionQueue->BindGuestWriteObservation(
                [&memory](std::uint32_t guest, std::uint64_t size) { return memory.ObserveWrites(guest, size); });
        }
        s.copyWriteObserverLifetime.emplace(memory);
    }

    void InstallQueueHooks() {
        TavroNativeGame::TavroNativePicaSubmissionQueue& queue = *s.submissionQueue;
        if (s.hdFontsLoaded) {
            // Plain pointers are copied into the lambda because it outlives this function. They
            // lead to session members that exist for as long as the queue is used.
            TavroNativeGame::NativeHdFontRuntime* fonts = &s.hdFonts;
            const TavroNativeGame::TavroPicaPhysicalMemoryView* view = &*s.physicalMemoryView;
            queue.texture_snapshot_resolver = [fonts, view](const TavroNativeGame::TavroPicaTextureState& state,
                                                            TavroNativeGame::TavroPicaResourceSnapshot& snapshot) {
                fonts->Resolve(*view, state, snapshot);
            };
        }
        if (s.textureOverrideRuntime) {
            TavroNativeGame::TopScreenTextureOverrideRuntime* overrides = &*s.textureOverrideRuntime;
            // The transform changes the texture bytes in place through the span; it returns
            // nothing and cannot change their length.
            queue.SetTexturePayloadTransform(
                [overrides](const TavroNativeGame::TavroPicaTextureState& state, std::span<std::uint8_t> bytes) {
                    overrides->Transform(state, bytes);
                });
        }
        queue.SetRuntimeProfilingEnabled(launch.profileA32Runtime);
        // The frontend is connected last, so the first packet already meets a queue with its
        // resolver and transform installed.
        s.picaFrontend.SetPacketSink(&queue);
    }

    // Members are initialized in the order they are declared, whatever the constructor's list
    // says. Moving launch below the flags would make them read an unset reference.
    NativeA32WindowSession& s;
    const TavroNativeGameLaunch& launch;
    const bool topScreen;
    const bool halvoric;
};

// Most lists come from static tables, but three are copied from the session, so BuildSites must
// have filled those before it calls this.
SessionHookLists CollectSessionHookLists(const NativeA32WindowSession& session) {
    SessionHookLists hooks;
    hooks.actorVisibilityHookPcs = TavroNativeGame::NativeActorVisibilityHookPcs();
    hooks.objectBankHookPcs = TavroNativeGame::ObjectBankExtension::HookPcs();
    hooks.objectBankResumePcs = TavroNativeGame::ObjectBankExtension::ResumePcs();
    hooks.objectBankNativeCallPcs = TavroNativeGame::ObjectBankExtension::NativeCallPcs();
    hooks.rainHookPcs = TavroNativeGame::TopScreenRainAdapter::HookPcs();
    hooks.rainResumePcs = TavroNativeGame::TopScreenRainAdapter::ResumePcs();
    hooks.rainNativeCallPcs = TavroNativeGame::TopScreenRainAdapter::NativeCallPcs();
    hooks.compositionHookPcs = session.compositionHookPcs;
    hooks.playerTemporalHookPcs = TavroNativeGame::NativeA32PlayerTemporalHookPcs();
    hooks.uiEntryPoints = TavroNativeGame::TavroNativeUiLifecycleBridge::GuestEntryPoints();
    // Sites and targets are two parallel lists: entry n of one belongs to entry n of the other, so
    // both must be extended together.
    for (const auto& contract : TavroNativeGame::TopScreenVerifiedControlFlowContracts()) {
        hooks.controlFlowSites.push_back(contract.address);
        hooks.controlFlowTargets.push_back(contract.target);
    }
    for (const auto& contract : TavroNativeGame::TopScreenVerifiedFloatLoadContracts()) {
        hooks.floatLoadSites.push_back(contract.address);
    }
    hooks.dungeonMapIconSites = TavroNativeGame::TopScreenDungeonMapIconCoordinateSites();
    hooks.itemDispatchEntries = TavroNativeGame::TopScreenItemDispatchEntries();
    hooks.gameplayHookPcs = TavroNativeGame::TopScreenGameplayRuntime::HookPcs();
    hooks.typedGameplayEntryPoints = session.typedGameplayEntryPoints;
    hooks.compiledFunctionEntryPoints = session.compiledFunctionEntryPoints;
    return hooks;
}

// The set-up object is a temporary and is gone after its steps. That works because the callbacks
// it installs hold pointers to session members and not to the object itself.
void NativeA32WindowSession::Setup() {
    NativeA32WindowSetup(*this).Run();
    // Presentation is set up second because it builds on the session members the steps above have
    // filled; an exception there skips it.
    SetupPresentationAndFirstRun(*this);
}

}  // namespace TavroA32Window
