#include "tavro_native/summary/native_summary_runtime_profile_hooks.h"

#include <cstdint>
#include <filesystem>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/object_bank_extension.h"
#include "tavro_native/hooks/topscreen_gameplay_runtime.h"
#include "tavro_native/hooks/topscreen_item_description_runtime.h"
#include "tavro_native/hooks/topscreen_pause_transactions.h"
#include "tavro_native/hooks/topscreen_rain_adapter.h"
#include "tavro_native/hooks/topscreen_wide_items_runtime.h"
#include "tavro_native/session/records/native_candidate_dispatch_state.h"
#include "tavro_native/session/records/native_widescreen_projection_state.h"

namespace TavroA32Window {

using Json = nlohmann::json;

namespace {

// A runtime the session does not hold counts nothing: its keys read a fresh one.
TavroNativeGame::NativeA32Memory& NoMemory() {
    // Created on first use and shared by all the fresh runtimes below. Because it is completed
    // while the first of them is still being constructed, it is destroyed after them at exit, so a
    // runtime that keeps a reference to it does not outlive it.
    static TavroNativeGame::NativeA32Memory memory;
    return memory;
}

// Lets the key code read one reference without a null test per key. It also means the empty values
// come from the runtime's own defaults and not from a second list of zeros that would have to be
// kept in step.
template <typename Runtime>
const Runtime& OrFresh(const Runtime* runtime) {
    if (runtime != nullptr) return *runtime;
    // The gameplay runtime is built from a memory and a path, the others from a memory alone. The
    // choice has to be made with if constexpr: with a plain if, both constructor calls would be
    // compiled for every runtime type, and a type lacking one of them would not build.
    if constexpr (std::is_same_v<Runtime, TavroNativeGame::TopScreenGameplayRuntime>) {
        static const Runtime fresh(NoMemory(), std::filesystem::path());
        return fresh;
    } else {
        // One instance exists per Runtime type, since each instantiation of the template has its
        // own static. It is const, so this code cannot advance its counters between summaries.
        static const Runtime fresh(NoMemory());
        return fresh;
    }
}

// Six blocks, one per runtime, so that the name p can be reused with a different type and cannot
// be read past its own block. A new runtime needs a pointer in the dispatch state and a
// constructor that OrFresh can call.
void AddHookRuntimeKeys(Json& s, const NativeCandidateDispatchState& d) {
    {
        const TavroNativeGame::TopScreenPauseTransactionRuntime* p = &OrFresh(d.pauseTransaction);
        s["topscreen_pause_last_page_opens"] = p->lastPageOpens;
        s["topscreen_pause_start_close_calls"] = p->startCloseCalls;
        s["topscreen_pause_system_open_calls"] = p->systemOpenCalls;
        s["topscreen_pause_select_save_calls"] = p->selectSaveCalls;
        s["topscreen_pause_retired_transactions"] = p->retiredTransactions;
        // The braces allow widening but not a sign change. If the field became a signed type, this
        // line would stop compiling instead of writing -1 as a huge number.
        s["topscreen_pause_last_closed_page"] = std::uint64_t{p->lastClosedPage};
        s["topscreen_pause_system_source_page"] = std::uint64_t{p->systemSourcePage};
    }
    {
        const TavroNativeGame::TopScreenItemDescriptionRuntime* p = &OrFresh(d.itemDescription);
        s["topscreen_item_description_toggles"] = p->toggles;
        s["topscreen_item_description_redraws"] = p->redraws;
    }
    {
        const TavroNativeGame::TopScreenWideItemsRuntime* p = &OrFresh(d.wideItems);
        s["topscreen_wide_pages"] = p->pageProjections;
        s["topscreen_wide_items_draws"] = p->itemsDraws;
        s["topscreen_wide_items_cursor_draws"] = p->cursorDraws;
        s["topscreen_items_inset_updates"] = p->insetUpdates;
        s["topscreen_gear_model_draws"] = p->gearModelDraws;
    }
    {
        const TavroNativeGame::TopScreenGameplayRuntime* p = &OrFresh(d.gameplay);
        s["topscreen_quick_put_aways"] = p->quickPutAways;
        s["topscreen_landing_rolls"] = p->landingRolls;
        s["topscreen_landing_roll_returns"] = p->landingRollReturns;
        s["topscreen_landing_roll_web_breaks"] = p->landingRollWebBreaks;
        s["topscreen_dash_queries"] = p->dashQueries;
        s["topscreen_dash_frames"] = p->dashFrames;
        s["topscreen_dash_speed_applications"] = p->dashSpeedApplications;
        s["topscreen_dash_blends"] = p->dashBlends;
        s["topscreen_dash_blend_poses"] = p->dashBlendPoses;
        s["topscreen_jorv_ext_answers"] = p->jorvExtAnswers;
        s["topscreen_jorv_ext_entry_restores"] = p->jorvExtEntryRestores;
        s["topscreen_reticle_casts"] = p->reticleCasts;
        s["topscreen_reticle_hits"] = p->reticleHits;
        s["topscreen_jorv_ext_error"] = p->jorvExtError;
    }
    {
        const TavroNativeGame::ObjectBankExtension* p = &OrFresh(d.objectBank);
        s["object_bank_lookups"] = p->lookups;
        s["object_bank_extra_hits"] = p->extraHits;
        s["object_bank_loads"] = p->loads;
        s["object_bank_load_failures"] = p->loadFailures;
        s["object_bank_frees"] = p->frees;
        s["object_bank_room_marks"] = p->roomMarks;
        s["object_bank_sweeps"] = p->sweeps;
        s["object_bank_native_calls"] = p->nativeCalls;
        s["object_bank_loading_cancels"] = p->loadingCancels;
        s["object_bank_deferred_queued"] = p->deferredQueued;
        s["object_bank_deferred_releases"] = p->deferredReleases;
        // The one value here that comes from a call and not from a field. It is evaluated now,
        // also on a fresh runtime when the session has no object bank.
        s["object_bank_pending"] = p->Pending();
    }
    {
        const TavroNativeGame::TopScreenRainAdapter* p = &OrFresh(d.rainAdapter);
        s["rain_draws"] = p->draws;
        s["rain_surface_draws"] = p->surfaceDraws;
        s["rain_queries"] = p->queries;
        s["rain_streaks_kept"] = p->streaksKept;
        s["rain_streaks_dropped"] = p->streaksDropped;
        s["rain_splashes_kept"] = p->splashesKept;
        s["rain_splashes_dropped"] = p->splashesDropped;
        s["rain_last_native_count"] = std::uint64_t{p->lastNativeCount};
        s["rain_last_count"] = std::uint64_t{p->lastCount};
    }
}

// The nested braces become a JSON object because each inner pair starts with a string; an entry of
// another shape would turn the whole value into an array. AddPauseRoutingKeys calls this after
// checking that the inputs are valid.
Json PauseInputsJson(const TavroNativeGame::TopScreenPauseDrawInputs& i) {
    return {{"has_scene", i.has_scene},
            {"scene_mode", std::uint64_t{i.scene_mode}},
            {"scene_variant", std::uint64_t{i.scene_variant}},
            {"scene_sequence", std::uint64_t{i.scene_sequence}},
            {"runtime_mode", i.runtime_mode},
            {"native_transition_active", i.native_transition_active},
            {"alternate_path_ready", i.alternate_path_ready},
            {"alternate_path_visible", i.alternate_path_visible},
            {"suppression_override", i.suppression_override},
            {"any_page_gate_active", i.any_page_gate_active},
            {"gear_state", i.gear_state},
            {"items_state", i.items_state},
            {"dungeon_map_state", i.dungeon_map_state},
            {"system_state", i.system_state},
            {"selector_state", i.selector_state},
            {"touch_button_state", i.touch_button_state}};
}

// Used for d.pauseRoute. The second route, d.refreshPauseRoute, has the same three fields but is
// written flat by TemporalJson under "aot_route_" names, so a field added here may be wanted there
// too.
Json RouteJson(const TavroNativeGame::TopScreenPauseRouteState& r) {
    return {{"previous_runtime_mode", r.previous_runtime_mode},
            {"transition_phase", std::uint64_t{r.transition_phase}},
            {"remaining_calls", std::uint64_t{r.remaining_calls}}};
}

// Reads the projection state alone. Without an observer, w is a default state and these keys show
// its initial values.
void AddPauseRoutingKeys(Json& s, const NativeWidescreenProjectionState& w) {
    s["topscreen_pause_target_observations"] = w.pauseTargetObservations;
    s["topscreen_pause_target_commands"] = w.pauseTargetCommands;
    s["topscreen_pause_target_rewrites"] = w.pauseTargetRewrites;
    s["topscreen_pause_child_suppressions"] = w.pauseChildSuppressions;
    s["topscreen_pause_child_native_draws"] = w.pauseChildNativeDraws;
    s["topscreen_pause_page_composition_calls"] = w.pausePageCompositionCalls;
    s["topscreen_pause_page_redraws"] = w.pausePageRedraws;
    s["topscreen_pause_page_redraw_skips"] = w.pausePageRedrawSkips;
    // The comparison turns a stored number into a JSON true or false, so a reader does not see 0
    // or 1 here.
    s["topscreen_pause_last_route_active"] = w.pauseRouteActive != 0;
    s["topscreen_pause_last_children_suppressed"] = w.pauseChildrenSuppressed;
    // Null separates "no inputs were captured" from captured inputs that happen to be all zero or
    // false, which would otherwise look the same.
    s["topscreen_pause_last_inputs"] = w.pauseInputsValid ? PauseInputsJson(w.lastPauseInputs) : Json(nullptr);
}

// Combines step counters and latches from both states into one object, so either may be a default
// state while the other is live. Nothing is reset by reading it.
Json TemporalJson(const NativeCandidateDispatchState& d, const NativeWidescreenProjectionState& w) {
    // Integer latches are compared with 0 to become booleans. The fade step and its delay stay
    // signed so that a negative value remains visible, while the page redraw delay is cut to its
    // low 16 bits and written unsigned: a stored -1 appears as 65535.
    return {
        {"viewport_draw_phase", std::uint64_t{d.pauseEdgeStep}},
        {"overlay_viewport_draw_phase", std::uint64_t{d.alternateViewportStep}},
        {"touch_coordinate_update_phase", std::uint64_t{d.touchCoordinateStep}},
        {"alternate_renderer_restore", d.alternateRendererActive},
        {"aot_route_previous_runtime_mode", d.refreshPauseRoute.previous_runtime_mode},
        {"aot_route_transition_phase", std::uint64_t{d.refreshPauseRoute.transition_phase}},
        {"aot_route_remaining_calls", std::uint64_t{d.refreshPauseRoute.remaining_calls}},
        {"touch_runtime_scene_latch", d.touchCoordinateRoute.runtime_scene_latch != 0},
        {"renderer_visibility_fade_step", std::int64_t{d.rendererVisibilityRoute.fade_step}},
        {"renderer_visibility_delay_calls", std::int64_t{d.rendererVisibilityRoute.delay_calls}},
        {"renderer_visibility_conflict", d.rendererVisibilityRoute.conflict},
        {"pause_controller_routed_latch", d.pauseController.routed_latch != 0},
        {"pause_controller_draw_phase", std::uint64_t{d.pauseControllerStep}},
        {"pending_items_selection", d.itemDispatch.pending_items_selection},
        {"pending_target", w.pauseTargetPending},
        {"pending_target_renderer", w.pauseTargetBase},
        {"draw_native_transition_latched", w.pauseDrawRouting.native_transition_latched != 0},
        {"draw_suppression_delay_armed", w.pauseDrawRouting.suppression_delay_armed != 0},
        {"draw_suppression_delay_commands", std::uint64_t{w.pauseDrawRouting.suppression_delay_commands}},
        {"page_redraw_delay_calls", std::uint64_t{static_cast<std::uint16_t>(w.pageRedrawState.delay_calls)}},
        {"page_redraw_active", w.pageRedrawActive},
        {"pending_child_restore", w.childSuppressionActive},
    };
}

// The camera runtime is part of the dispatch state and not behind a pointer, so it needs no
// OrFresh. The three call counts come from the dispatch state itself, the rest from the camera.
void AddCameraKeys(Json& s, const NativeCandidateDispatchState& d) {
    const TavroNativeGame::TopScreenFreeCameraGuestRuntime& camera = d.freeCamera;
    // This is the input last stored in the camera runtime, not one worked out for the summary. Its
    // scene, status and setting pass through a signed 16-bit cast below, so a stored 0xFFFF is
    // written as -1 and not 65535.
    const TavroNativeGame::TopScreenFreeCameraOwnershipInput& o = camera.last_input;
    s["topscreen_camera_normal1_calls"] = d.cameraNormalExecutions;
    s["topscreen_camera_update_calls"] = d.freeCameraBegins;
    s["topscreen_camera_active_calls"] = d.freeCameraApplications;
    s["topscreen_camera_enabled"] = camera.state.enabled != 0;
    s["topscreen_camera_varmo_style_zoom"] = camera.state.zoom_active;
    s["topscreen_camera_last_blockers"] = camera.blockers;
    // The 16-bit fields are the guest's signed halfwords.
    s["topscreen_camera_last_ownership"] = {
        {"game_mode", std::int64_t{o.game_mode}},
        {"entrance_index", std::int64_t{o.entrance_index}},
        {"cutscene_index", std::int64_t{o.cutscene_index}},
        {"scene", std::int64_t{static_cast<std::int16_t>(o.scene)}},
        {"is_main_camera", o.is_main_camera},
        {"has_player", o.has_player},
        {"player_state_flags_1", o.player_state_flags_1},
        {"player_state_flags_2", o.player_state_flags_2},
        {"status", std::int64_t{static_cast<std::int16_t>(o.status)}},
        {"setting", std::int64_t{static_cast<std::int16_t>(o.setting)}},
        {"right_stick_x", std::int64_t{o.right_stick_x}},
        {"right_stick_y", std::int64_t{o.right_stick_y}},
    };
}

Json ItemQueryTraceJson(const TavroNativeGame::TopScreenItemDispatchRuntime& items) {
    // Starts as an array so that an empty trace is written as [] and not as null.
    Json trace = Json::array();
    // Entries keep the order of the stored trace. The button bits come from the frame saved with
    // each query, so they show the input that query was recorded with and not the current one.
    for (const TavroNativeGame::TopScreenItemQueryTrace& t : items.trace) {
        trace.push_back({{"entry", t.entry},
                         {"return_pc", t.return_pc},
                         {"flags", t.flags},
                         {"native", t.native != 0},
                         {"result", t.result != 0},
                         {"zr_pressed", t.frame.zr_pressed != 0},
                         {"zl_pressed", t.frame.zl_pressed != 0},
                         {"zr_held", t.frame.zr_held != 0},
                         {"zl_held", t.frame.zl_held != 0}});
    }
    return trace;
}

// Writes the remaining dispatch counters, then those of the item dispatch runtime, which is held
// by value like the camera. Counters are written as totals and are not cleared.
void AddDispatchCounterKeys(Json& s, const NativeCandidateDispatchState& d) {
    s["topscreen_source_port_calls"] = d.sourcePortExecutions;
    s["topscreen_title_logo_fade_hold_calls"] = d.titleLogoHoldExecutions;
    s["topscreen_lower_composition_skips"] = d.gameplayCompositionExecutions;
    s["topscreen_gameplay_dpad_attempts"] = d.gameplayDpadAttempts;
    s["topscreen_yelm_view_activations"] = d.gameplayViewActivations;
    s["topscreen_velluna_queries"] = d.gameplayVellunaQueries;
    s["topscreen_velluna_activations"] = d.gameplayVellunaActivations;
    // Counters no part of the system advances.
    for (const char* key : {"topscreen_aim_projectile_cycle_attempts", "topscreen_aim_projectile_cycle_updates",
                            "topscreen_aim_projectile_cycle_sound_calls", "topscreen_input_native_updates",
                            "topscreen_input_zr_press_updates", "topscreen_input_zl_press_updates"}) {
        // The explicit type makes this an unsigned JSON number, the same kind that an unsigned
        // counter produces.
        s[key] = std::uint64_t{0};
    }
    const TavroNativeGame::TopScreenItemDispatchRuntime& items = d.itemDispatch;
    s["topscreen_item_query_entries"] = items.query_entries;
    s["topscreen_item_query_calls"] = items.query_calls;
    s["topscreen_item_query_true_results"] = items.query_true_results;
    s["topscreen_item_query_trace"] = ItemQueryTraceJson(items);
    s["topscreen_slot_item_entries"] = items.slot_item_entries;
    s["topscreen_slot_item_attempts"] = items.slot_item_attempts;
    s["topscreen_slot_item_overrides"] = items.slot_item_overrides;
    s["topscreen_slot_item_native_fallbacks"] = items.slot_item_native_fallbacks;
    s["topscreen_items_selection_begins"] = items.items_selection_begins;
    s["topscreen_items_selection_completions"] = items.items_selection_completions;
    s["topscreen_items_selection_updates"] = items.items_selection_updates;
}

// The session samples no candidate dispatches; the keys keep their formula over zero totals.
void AddCandidateKeys(Json& s) {
    // Pairs the two key names of a category so that one loop writes both. A further category needs
    // just a new row, and its time then enters the total as well.
    struct Category {
        const char* samples;
        const char* seconds;
    };
    constexpr Category kCategories[] = {{"typed_gameplay_samples", "typed_gameplay_estimated_seconds"},
                                        {"compiled_samples", "compiled_estimated_seconds"},
                                        {"true_aot_samples", "true_aot_estimated_seconds"},
                                        {"unhandled_samples", "unhandled_estimated_seconds"}};
    std::uint64_t total = 0;
    for (const Category& c : kCategories) {
        const std::uint64_t samples = 0;
        const std::uint64_t nanoseconds = 0;
        // Sums raw sampled nanoseconds and leaves the scaling to the last line. Adding the scaled
        // seconds instead would apply the rounding of a double once per category.
        total += nanoseconds;
        s[c.samples] = samples;
        s[c.seconds] = SummaryCandidateEstimatedSeconds(nanoseconds);
    }
    s["candidate_calls"] = std::uint64_t{0};
    s["candidate_samples"] = std::uint64_t{0};
    // Scaled by the same function as the parts, so the total and the category estimates stay
    // consistent.
    s["candidate_estimated_seconds"] = SummaryCandidateEstimatedSeconds(total);
}

}  // namespace

// Scales sampled time up to an estimate for all calls. The shift by 6 multiplies by 64, the rate
// written as "sample_rate_denominator": 1,000,000 ns sampled gives 64,000,000 ns, or 0.064 s. The
// shift is done on the integer, so the argument has to stay below 2^58 ns, roughly nine years, to
// keep its top bits.
double SummaryCandidateEstimatedSeconds(std::uint64_t sampledNanoseconds) {
    return static_cast<double>(sampledNanoseconds << 6) * 1e-9;
}

// The section must be an object, or null, which becomes one on the first insertion; assigning by
// key to any other JSON kind throws. Both states are read and not changed.
void AddSummaryRuntimeProfileHookKeys(Json& section, const NativeCandidateDispatchState* dispatch,
                                      const NativeWidescreenProjectionState* observer) {
    // Named locals and not temporaries in the conditional, so that d and w can bind to the
    // caller's state without copying it and the defaults live until the function returns.
    const NativeCandidateDispatchState noDispatch;
    const NativeCandidateDispatchState& d = dispatch != nullptr ? *dispatch : noDispatch;
    const NativeWidescreenProjectionState noObserver;
    const NativeWidescreenProjectionState& w = observer != nullptr ? *observer : noObserver;
    // Every key first at its empty value, so a runtime the session lacks still leaves the key.
    Json keys = Json::object();
    // The helpers write distinct top-level keys and do not read each other's results, so their
    // order has no effect on the output. A new helper that reused a name would replace the earlier
    // value without notice.
    AddHookRuntimeKeys(keys, d);
    AddPauseRoutingKeys(keys, w);
    keys["topscreen_pause_route_state"] = RouteJson(d.pauseRoute);
    keys["topscreen_temporal_state"] = TemporalJson(d, w);
    AddCameraKeys(keys, d);
    AddDispatchCounterKeys(keys, d);
    AddCandidateKeys(keys);
    // Existing keys of the section are kept unless a name matches, in which case the value from
    // here wins. The section is not touched before this loop, so an exception in a helper leaves
    // it as the caller passed it.
    for (auto& [key, value] : keys.items()) section[key] = std::move(value);
}

}  // namespace TavroA32Window
