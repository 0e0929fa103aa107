/*
 * Assembles the summary document in two steps. BuildSummaryPrelude gathers sections from the
 * services, the process and the guest traces; BuildSummaryRoot then walks the key table and takes
 * the value for a name from an input scalar, a section builder or that prelude. Where this code
 * reads an optional input itself, a missing one becomes zero, false, null, an empty list or
 * default options. Building the root moves the display-transfer and draw event lists out of their
 * owners, so a second root from the same inputs would show both as empty.
 */
#include "tavro_native/summary/native_summary_root.h"

#include <cstdint>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "fast/rendering/gfx_rendering_api.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"
#include "tavro_native/launcher/harness/native_scenario_bootstrap.h"
#include "tavro_native/summary/native_a32_window_summary.h"
#include "tavro_native/summary/native_summary_code_caches.h"
#include "tavro_native/summary/native_summary_compiled_functions.h"
#include "tavro_native/summary/native_summary_dsp_audio.h"
#include "tavro_native/summary/native_summary_guest_snapshot.h"
#include "tavro_native/summary/native_summary_guest_traces.h"
#include "tavro_native/summary/native_summary_hid_input.h"
#include "tavro_native/summary/native_summary_integrated_ui.h"
#include "tavro_native/summary/native_summary_projection.h"
#include "tavro_native/summary/native_summary_renderer_command_queue.h"
#include "tavro_native/summary/native_summary_runtime_profile_hooks.h"
#include "tavro_native/summary/native_summary_topscreen_settings.h"
#include "tavro_native/summary/native_summary_ui_primitives.h"
#include "tavro_native/summary/native_summary_runtime_profile.h"
#include "tavro_native/summary/native_summary_benchmark.h"
#include "tavro_native/summary/native_summary_frame_rate.h"
#include "tavro_native/summary/native_summary_gpu_path.h"
#include "tavro_native/summary/native_summary_graphics_settings.h"
#include "tavro_native/summary/native_summary_pica_composition.h"
#include "tavro_native/summary/native_summary_phase_timing.h"
#include "tavro_native/summary/native_summary_preparation.h"
#include "tavro_native/summary/native_summary_probes.h"
#include "tavro_native/summary/native_summary_realtime.h"
#include "tavro_native/summary/native_summary_savestates.h"
#include "tavro_native/summary/native_summary_temporal_ledger.h"
#include "tavro_native/summary/native_summary_visual_interpolation.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"

namespace TavroA32Window {

using Json = nlohmann::json;

// This table decides which keys the document has: a prelude entry whose name is not listed here is
// dropped. Its length must match kSummaryRootKeyCount. One name too many fails to compile, but one
// too few leaves an empty string_view at the end, which would add a root key with an empty name.
const std::array<std::string_view, kSummaryRootKeyCount> kSummaryRootKeys = {
    "schema", "structural_scenario", "frames", "run_frames", "guest_refresh_frames", "presentation_frames",
    "pica_composition", "topscreen_gameplay_primitives", "topscreen_presentations", "vblanks", "savestates",
    "realtime_pacing", "guest_clock", "initial_preparation", "benchmark_window", "frame_rate",
    "temporal_event_ledger", "player_timing", "native_scene_view", "hid_input", "dsp_audio", "draws_submitted",
    "refreshes_with_native_draws", "display_transfers_submitted", "gpu_completions_queued",
    "pica_completions_recorded", "p3d_completions_delivered", "ppf_completions_delivered",
    "pending_gpu_completions", "pica_drain_passes", "maximum_pica_drain_passes_per_refresh", "pending_draws",
    "pending_completion_markers", "pending_display_transfers", "process_run_kind", "ui_profile",
    "graphics_settings", "topscreen_config", "topscreen_settings", "process_state_fingerprint",
    "memory_state_fingerprint", "memory_content_fingerprint", "system_ticks", "lcd_force_black",
    "top_framebuffer", "bottom_framebuffer", "display_transfer_events", "draw_events", "recent_svc_events",
    "filesystem_svc_events", "ipc_svc_events", "last_svc_by_thread", "threads", "screenshot_written",
    "visual_interpolation", "tulvo_trace", "ui_lifecycle_trace", "game_state_trace", "varmo_integrated_ui",
    "renderer_queue_events", "renderer_queue_call_counts", "renderer_command_queue_state",
    "widescreen_projection", "a32_block_profile", "compiled_functions", "true_aot_blocks",
    "a32_runtime_profile", "phase_timing", "shader_source_cache", "authority",
};

namespace {

// T is deduced from the pointer, so a missing counter becomes a zero of its own type and a missing
// flag becomes false, which keeps the JSON kind of the key the same with or without the input.
template <typename T>
T ValueOr(const T* value, T fallback = T{}) {
    return value != nullptr ? *value : fallback;
}

// The recorded events are moved into the document, not copied; the session's value is left null.
Json TakeEventArray(Json* events) {
    // A value that is null or of another kind gives [] and is left untouched, so the key is an
    // array in every case.
    if (events == nullptr || !events->is_array()) return Json::array();
    // The source is set to null explicitly instead of being left in its moved-from state. A later
    // call then fails the array test above and returns [].
    Json taken = std::move(*events);
    *events = nullptr;
    return taken;
}

}  // namespace

// Must run before BuildSummaryRoot, which receives the result by value and empties it. The
// returned object is keyed by root key names, since the root looks its sections up by name.
Json BuildSummaryPrelude(const NativeA32WindowSummaryInputs& inputs) {
    // Without services the same builder runs over an empty event vector, so the SVC list keys come
    // from one place whether or not there was anything to record. Its result is also the object
    // that the sections below are added to.
    Json prelude = BuildSummarySvcEventLists(inputs.services != nullptr ? inputs.services->SvcEvents()
                                                                        : std::vector<TavroNativeGame::NativeA32CtrSvcEvent>{});
    // A framebuffer has no empty form here, so a session without services writes null, while the
    // thread list below falls back to an empty array.
    prelude["top_framebuffer"] =
        inputs.services != nullptr ? SummaryFramebufferJson(inputs.services->TopFramebuffer()) : Json(nullptr);
    prelude["bottom_framebuffer"] =
        inputs.services != nullptr ? SummaryFramebufferJson(inputs.services->BottomFramebuffer()) : Json(nullptr);
    prelude["threads"] = inputs.process != nullptr ? BuildSummaryThreadList(*inputs.process) : Json::array();
    Json traces = TakeSummaryGuestTraces(inputs.widescreenProjection);
    // The trace sections are moved in one by one under their own names. A trace with the same name
    // as a section set above would replace it.
    for (auto& [key, value] : traces.items()) prelude[key] = std::move(value);
    return prelude;
}

// Walks the table once and picks one branch per name. The branches are tested from the top, so a
// name handled by an earlier one never reaches the prelude lookup at the end. The pacer, player
// timing, scene view and graphics values come from the preparation passed in, whereas the
// fingerprints and most counters are read at the moment their key is reached.
Json BuildSummaryRoot(const NativeA32WindowSummaryInputs& inputs, Json prelude, const SummaryPreparation& preparation) {
    Json root = Json::object();
    for (std::string_view name : kSummaryRootKeys) {
        const std::string key(name);
        // Starts as null for each name, so nothing carries over from the key before.
        Json value;
        if (key == "schema") {
            value = kSummarySchema;
        } else if (key == "authority") {
            value = kSummaryAuthority;
        } else if (key == "structural_scenario") {
            // There are two ways to have no scenario: a null pointer, or a pointer to an optional
            // that holds nothing. Both are tested before the double dereference and both give
            // null.
            value = inputs.scenarioBootstrap != nullptr && inputs.scenarioBootstrap->has_value()
                        ? Json((*inputs.scenarioBootstrap)->ToJson())
                        : Json(nullptr);
        } else if (key == "frames" || key == "guest_refresh_frames") {
            // Both names are filled from the same counter, so "frames" equals
            // "guest_refresh_frames" and differs from "run_frames" and "presentation_frames",
            // which have counters of their own.
            value = ValueOr(inputs.guestRefreshFrames);
        } else if (key == "run_frames") {
            value = ValueOr(inputs.runFrames);
        } else if (key == "presentation_frames") {
            value = ValueOr(inputs.presentationFrames);
        } else if (key == "vblanks") {
            value = ValueOr(inputs.vblanks);
        } else if (key == "process_state_fingerprint") {
            value = inputs.process != nullptr ? inputs.process->StateFingerprint() : std::uint64_t{0};
        } else if (key == "memory_state_fingerprint") {
            value = inputs.process != nullptr ? inputs.process->Memory().StateFingerprint() : std::uint64_t{0};
        } else if (key == "memory_content_fingerprint") {
            value = inputs.process != nullptr ? inputs.process->Memory().ContentFingerprint() : std::uint64_t{0};
        } else if (key == "system_ticks") {
            value = inputs.services != nullptr ? inputs.services->SystemTicks() : std::uint64_t{0};
        } else if (key == "lcd_force_black") {
            // The && stops at a null services pointer, so the key is a plain false then and the
            // call is not made.
            value = inputs.services != nullptr && inputs.services->LcdForceBlack();
        } else if (key == "screenshot_written") {
            value = ValueOr(inputs.screenshotWritten);
        } else if (key == "compiled_functions") {
            // Missing options are replaced by a default launch. Holding a copy gives both cases
            // one local object that lives through the calls below.
            const TavroNativeGameLaunch options = inputs.options != nullptr ? *inputs.options : TavroNativeGameLaunch{};
            // The flags are filled by position, so their order here has to follow the order of the
            // fields in SummaryCompiledCodeFlags; swapping two flags would still compile.
            const SummaryCompiledCodeFlags flags{ValueOr(inputs.compiledFunctionsActive), ValueOr(inputs.wholeAotAvailable),
                                                 ValueOr(inputs.wholeAotEnabled),
                                                 ValueOr(inputs.manualCompiledFunctionsEnabled)};
            // The counters are gathered with the same options and flags that the builder gets, so
            // the figures and the settings printed beside them describe one configuration.
            value = BuildSummaryCompiledFunctions(options, flags, GatherSummaryCompiledCodeCounters(options, flags));
        } else if (key == "true_aot_blocks") {
            const TavroNativeGameLaunch options = inputs.options != nullptr ? *inputs.options : TavroNativeGameLaunch{};
            value = BuildSummaryTrueAotBlocks(options, TavroNativeGame::GetTavroTrueAotBlockStats(),
                                              TavroNativeGame::TavroTrueAotBlockEntryPoints().size());
        } else if (key == "a32_runtime_profile") {
            const TavroNativeGameLaunch options = inputs.options != nullptr ? *inputs.options : TavroNativeGameLaunch{};
            // Starts from default statistics and overwrites the parts whose owner exists. A
            // session without a process but with services therefore still reports its service
            // figures, next to default timing values.
            SummaryRuntimeProfileSources sources;
            if (inputs.process != nullptr) sources.timing = inputs.process->TimingStats();
            if (inputs.services != nullptr) {
                sources.services = inputs.services->RuntimeProfile();
                // Borrowed, not copied: the services' map has to stay alive and unchanged until
                // BuildSummaryRuntimeProfile returns, which it does within this branch.
                sources.ipcNameCounts = &inputs.services->IpcNameCounts();
                sources.svcEventCount = inputs.services->SvcEventCount();
            }
            if (inputs.submissionQueue != nullptr) sources.submission = inputs.submissionQueue->RuntimeProfile();
            if (inputs.renderingApi != nullptr) sources.backend = inputs.renderingApi->GetNativePicaBackendStats();
            value = BuildSummaryRuntimeProfile(options, sources);
            // Runs after the base section is built, because it adds its keys to that object and
            // would replace a key of the same name. Either pointer may be null.
            AddSummaryRuntimeProfileHookKeys(value, inputs.candidateDispatch, inputs.widescreenProjection);
        } else if (key == "display_transfer_events") {
            // Empties the session's list. Anything that needs these events has to read them before
            // the root is built.
            value = TakeEventArray(inputs.displayTransferEvents);
        } else if (key == "draw_events") {
            value = TakeEventArray(inputs.drawEvents);
        } else if (key == "dsp_audio") { value = BuildSummaryDspAudio(inputs);
        } else if (key == "hid_input") { value = BuildSummaryHidInput(inputs);
        } else if (key == "topscreen_config") { value = BuildSummaryTopScreenConfig(inputs);
        } else if (key == "topscreen_settings") { value = BuildSummaryTopScreenSettings(inputs);
        } else if (key == "topscreen_presentations") { value = BuildSummaryTopScreenPresentations(inputs.uiPrimitives);
        } else if (key == "topscreen_gameplay_primitives") { value = BuildSummaryTopScreenGameplayPrimitives(inputs.uiPrimitives);
        } else if (key == "varmo_integrated_ui") { value = BuildSummaryIntegratedUi(GatherSummaryIntegratedUiSources(inputs, SummaryFrontendCountersOf(inputs)));
        } else if (key == "renderer_command_queue_state") { value = BuildSummaryRendererCommandQueueState(inputs.process != nullptr ? &inputs.process->Memory() : nullptr);
        } else if (key == "a32_block_profile") { value = BuildSummaryBlockProfile(inputs.options != nullptr ? *inputs.options : TavroNativeGameLaunch{}, inputs.widescreenProjection);
        } else if (key == "widescreen_projection") { value = BuildSummaryWidescreenProjection(inputs.widescreenProjection);
        } else if (key == "shader_source_cache") {
            value = BuildSummaryShaderSourceCache(inputs.shaderSourceCache);
        } else if (key == "savestates") { value = BuildSummarySavestates(inputs);
        } else if (key == "realtime_pacing") { value = BuildSummaryRealtimePacing(inputs, preparation.pacerStats);
        } else if (key == "guest_clock") { value = BuildSummaryGuestClock(inputs);
        } else if (key == "initial_preparation") { value = BuildSummaryInitialPreparation(inputs);
        } else if (key == "benchmark_window") { value = BuildSummaryBenchmarkWindow(inputs, preparation);
        } else if (key == "frame_rate") { value = BuildSummaryFrameRate(inputs);
        } else if (key == "temporal_event_ledger") { value = BuildSummaryTemporalEventLedger(inputs);
        } else if (key == "player_timing") { value = BuildSummaryPlayerTiming(inputs, preparation.playerTiming);
        } else if (key == "native_scene_view") { value = BuildSummarySceneView(inputs, preparation.sceneView);
        } else if (key == "phase_timing") { value = BuildSummaryPhaseTiming(inputs);
        } else if (key == "graphics_settings") { value = BuildSummaryGraphicsSettings(inputs, preparation.graphicsSettings);
        } else if (key == "pica_composition") { value = BuildSummaryPicaComposition(inputs);
        } else if (IsSummaryGpuPathKey(key)) { value = BuildSummaryGpuPathValue(inputs, key);
        } else if (key == "visual_interpolation") { value = BuildSummaryVisualInterpolation(inputs);
        } else if (const auto gathered = prelude.find(key); gathered != prelude.end()) {
            // The prelude is this function's own copy, so its sections can be moved out. Since
            // this is the last branch, a prelude entry that shares a name with a key handled above
            // is ignored.
            value = std::move(*gathered);
        }
        // Every root key has its builder above or in the prelude; a new key without one stays null.
        root[key] = std::move(value);
    }
    return root;
}

}  // namespace TavroA32Window
