/*
 * Builds the integrated UI section in three steps. The frontend counters are picked out of the
 * interpolation and drain records first, because the gathering step takes them as an argument.
 * That step then copies statistics from whichever UI objects exist into one plain struct, and the
 * last step formats the struct without touching the live objects. An object that is absent leaves
 * its part of the struct at the defaults, so the set of keys in the section does not depend on how
 * the run was configured.
 */
#include "tavro_native/summary/native_summary_integrated_ui.h"

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/session/records/native_candidate_dispatch_state.h"
#include "tavro_native/session/records/native_pica_drain_counters.h"
#include "tavro_native/session/records/visual_presentation_counters.h"
#include "tavro_native/summary/native_a32_window_summary.h"
#include "tavro_native/ui/ui_model.h"

namespace TavroA32Window {

using Json = nlohmann::json;

namespace {

// Turns an array indexed by an enumeration into an object keyed by name. The `name` callable must
// give a different name for each index below N: with a repeated name the later count would replace
// the earlier one.
template <typename Name, std::size_t N>
Json CountsByName(const std::array<std::uint64_t, N>& counts, Name name) {
    Json object = Json::object();
    for (std::size_t i = 0; i < N; ++i) object[name(i)] = counts[i];
    return object;
}

// Null means that no override runtime existed, which differs from an object full of zeros, where
// one existed but had nothing to do.
Json OverrideJson(const SummaryIntegratedUiSources& s) {
    if (!s.overrides.has_value()) return nullptr;
    // A copy is sorted because the sources are const.
    std::vector<TavroNativeGame::TopScreenTextureOverrideTargetStats> targets = s.overrideTargets;
    // Ordering by address makes the output independent of the order in which targets were stored,
    // and the stable sort keeps entries with equal addresses in their given order. Addresses 0x30,
    // 0x10, 0x30 come out as 0x10, then the first 0x30, then the second.
    std::stable_sort(targets.begin(), targets.end(), [](const auto& a, const auto& b) {
        return a.physical_address < b.physical_address;
    });
    Json list = Json::array();
    for (const TavroNativeGame::TopScreenTextureOverrideTargetStats& t : targets) {
        list.push_back({{"physical_address", t.physical_address},
                        {"guest_surface_address", t.guest_surface_address},
                        {"byte_count", t.byte_count},
                        {"semantic_names", t.semantic_names},
                        {"last_width", t.last_width},
                        {"last_height", t.last_height},
                        {"last_format", t.last_format},
                        {"last_payload_hash", t.last_payload_hash},
                        {"payload_checks", t.payload_checks},
                        {"applied", t.applied},
                        {"already_applied", t.already_applied},
                        {"no_match", t.no_match}});
    }
    // Safe to dereference only because of the has_value test at the top. The totals are the
    // runtime's own figures and are not summed from the target list.
    const TavroNativeGame::TopScreenTextureOverrideStats& o = *s.overrides;
    return {{"observe_calls", o.observe_calls},   {"identities_observed", o.identities_observed},
            {"target_bindings", o.target_bindings}, {"payload_checks", o.payload_checks},
            {"applied", o.applied},               {"already_applied", o.already_applied},
            {"no_match", o.no_match},             {"targets", std::move(list)}};
}

}  // namespace

// The two groups are filled independently, so a run with only one of the records reports real
// values for that one and defaults for the other.
SummaryNativeFrontendCounters SummaryFrontendCountersOf(const NativeA32WindowSummaryInputs& inputs) {
    SummaryNativeFrontendCounters counters;
    // The active frame count comes from the presentation attempts and the presentation count from
    // bottomPresentations, so the two can differ.
    if (inputs.visualInterpolationCounters != nullptr) {
        counters.bottomFrontendPresentations = inputs.visualInterpolationCounters->bottomPresentations;
        counters.presentationActiveFrames = inputs.visualInterpolationCounters->bottomPresentationAttempts;
        counters.bottomTransferHits = inputs.visualInterpolationCounters->bottomTransfersFound;
    }
    if (inputs.picaDrainCounters != nullptr) {
        counters.backdropDrawsOmitted = inputs.picaDrainCounters->suppressedBackdropDraws;
        counters.clearDrawsOmitted = inputs.picaDrainCounters->suppressedTargetInitDraws;
    }
    return counters;
}

// Copies values out of the inputs, so that formatting can work from the returned struct alone. A
// pointer is tested before its block is read, and a failed test leaves the struct's defaults in
// place.
SummaryIntegratedUiSources GatherSummaryIntegratedUiSources(const NativeA32WindowSummaryInputs& inputs,
                                                            const SummaryNativeFrontendCounters& frontend) {
    SummaryIntegratedUiSources s;
    if (inputs.options != nullptr) s.profile = inputs.options->uiProfile;
    if (inputs.candidateDispatch != nullptr) {
        s.topScreenProfileActive = inputs.candidateDispatch->topScreenUiEnabled;
        s.gameplayCompositionExecutions = inputs.candidateDispatch->gameplayCompositionExecutions;
    }
    // The profile id and the runtime statistics are both taken from the runtime that the bridge
    // owns or refers to, so they describe the same backend.
    if (inputs.uiLifecycleBridge != nullptr) {
        s.bridge = inputs.uiLifecycleBridge->Stats();
        s.backendProfile = inputs.uiLifecycleBridge->Runtime().Profile().id;
        s.runtime = inputs.uiLifecycleBridge->Runtime().Stats();
    } else {
        // Without a bridge a temporary runtime is constructed just to ask for its profile id,
        // which keeps "backend_profile" filled while the bridge and runtime statistics stay at
        // their defaults.
        s.backendProfile = tavro::ui::VarmoIntegratedUiRuntime().Profile().id;
    }
    if (inputs.songTextRuntime != nullptr) {
        s.songTextBuilds = inputs.songTextRuntime->builds;
        s.songTextReleases = inputs.songTextRuntime->releases;
    }
    s.frontend = frontend;
    if (inputs.uiRenderer != nullptr) s.renderer = inputs.uiRenderer->Stats();
    // Two levels have to be tested: the pointer to the optional, and then whether the optional
    // holds a provider.
    if (inputs.uiTextureProvider != nullptr && inputs.uiTextureProvider->has_value()) {
        s.provider = (*inputs.uiTextureProvider)->Stats();
    }
    // Tells only whether a pack is present. It is independent of the override runtime below, so
    // the section can show a loaded pack beside a null "topscreen_texture_override_pica".
    s.overridePackLoaded = inputs.textureOverridePack != nullptr && *inputs.textureOverridePack != nullptr;
    // The totals and the target list are set together, which is why OverrideJson can test the
    // totals alone and then use both.
    if (inputs.textureOverrideRuntime != nullptr && inputs.textureOverrideRuntime->has_value()) {
        s.overrides = (*inputs.textureOverrideRuntime)->Stats();
        s.overrideTargets = (*inputs.textureOverrideRuntime)->TargetStats();
    }
    // The loaded flag is separate from the font object: it can be false while the statistics below
    // are still copied from an existing object.
    s.hdFontPackLoaded = inputs.hdFontsLoaded != nullptr && *inputs.hdFontsLoaded;
    if (inputs.hdFonts != nullptr) {
        s.hdFonts = inputs.hdFonts->Stats();
        s.hdFontStyleChoices = inputs.hdFonts->StyleChoice();
    }
    return s;
}

// Depends on nothing but `s`, so the same sources give the same section, and a new value needs
// both a field in the struct and an entry here.
Json BuildSummaryIntegratedUi(const SummaryIntegratedUiSources& s) {
    const TavroNativeGame::TavroNativeUiLifecycleStats& b = s.bridge;
    const tavro::ui::VarmoIntegratedUiRuntimeStats& r = s.runtime;
    // The cast relies on the counts being stored by the numeric value of the enumeration, starting
    // at 0. The same holds for the phase names below.
    const auto subsystemName = [](std::size_t i) {
        return tavro::ui::UiSubsystemName(static_cast<tavro::ui::UiSubsystem>(i));
    };
    const auto phaseName = [](std::size_t i) { return tavro::ui::UiSeamPhaseName(static_cast<tavro::ui::UiSeamPhase>(i)); };
    // Three keys use this constant: the bottom overlay frames, the composition draws and the
    // composed output hits. Writing 0 keeps them in the document for readers that expect them.
    constexpr std::uint64_t kNotBuilt = 0;  // frontend paths this build does not have
    // Values with a matching "_known" flag are written whether or not the flag is set, so a reader
    // must check the flag before using the number. One flag, "name_entry_cursor_known", covers
    // both the cursor column and the row. Selections, slots and states are widened as signed
    // integers, so a negative value such as -1 survives. "topscreen_gameplay_composition_observed"
    // reduces a count to a yes or no: 0 executions give false, and 1 or 500 give true.
    return {
        // Profile.
        {"selected_profile", TavroNativeGame::TavroUiProfileName(s.profile)},
        {"topscreen_profile_active", s.topScreenProfileActive},
        {"topscreen_gameplay_composition_observed", s.gameplayCompositionExecutions != 0},
        {"backend_profile", s.backendProfile},
        // Bridge.
        {"matched_entries", b.matched_entries},
        {"guest_routed_entries", b.guest_routed_entries},
        {"host_routed_entries", b.host_routed_entries},
        {"last_guest_entry", b.last_guest_entry},
        {"calls_by_subsystem", CountsByName(b.calls_by_subsystem, subsystemName)},
        {"calls_by_phase", CountsByName(b.calls_by_phase, phaseName)},
        {"state_captures", b.state_captures},
        {"fields_read", b.fields_read},
        {"fields_missing", b.fields_missing},
        {"shadow_presentation_frames", b.shadow_presentation_frames},
        {"shadow_presentation_primitives", b.shadow_presentation_primitives},
        {"topscreen_quest_hook_calls", b.topscreen_quest_hook_calls},
        {"topscreen_quest_transforms", b.topscreen_quest_transforms},
        {"topscreen_quest_hook_failures", b.topscreen_quest_hook_failures},
        {"topscreen_velluna_frames", b.topscreen_velluna_frames},
        {"topscreen_velluna_primitives", b.topscreen_velluna_primitives},
        {"topscreen_velluna_failures", b.topscreen_velluna_failures},
        {"topscreen_velluna_error", b.topscreen_velluna_error},
        {"topscreen_native_touch_copy_frames", b.topscreen_native_touch_copy_frames},
        {"topscreen_native_touch_copy_primitives", b.topscreen_native_touch_copy_primitives},
        {"topscreen_native_touch_visible_primitives", b.topscreen_native_touch_visible_primitives},
        {"topscreen_horse_stamina_visible_frames", b.topscreen_horse_stamina_visible_frames},
        {"topscreen_horse_stamina_visible_primitives", b.topscreen_horse_stamina_visible_primitives},
        {"version_choice_captures", b.version_choice_captures},
        {"version_choice_last_selection", std::int64_t{b.version_choice_last_selection}},
        {"version_choice_reveals", b.version_choice_reveals},
        // Integrated runtime.
        {"observed_states", r.observed_states},
        {"known_file_select_states", r.known_file_select_states},
        {"active_file_select_states", r.active_file_select_states},
        {"selected_slot_known", r.selected_slot_known},
        {"selected_slot", std::int64_t{r.selected_slot}},
        {"controller_state_known", r.controller_state_known},
        {"controller_state", std::int64_t{r.controller_state}},
        {"known_name_entry_states", r.known_name_entry_states},
        {"active_name_entry_states", r.active_name_entry_states},
        {"name_entry_controller_state_known", r.name_entry_controller_state_known},
        {"name_entry_controller_state", std::int64_t{r.name_entry_controller_state}},
        {"name_entry_keyboard_page_known", r.name_entry_keyboard_page_known},
        {"name_entry_keyboard_page", std::int64_t{r.name_entry_keyboard_page}},
        {"name_entry_cursor_known", r.name_entry_cursor_known},
        {"name_entry_cursor_column", std::int64_t{r.name_entry_cursor_column}},
        {"name_entry_cursor_row", std::int64_t{r.name_entry_cursor_row}},
        {"name_entry_length_known", r.name_entry_length_known},
        {"name_entry_length", std::int64_t{r.name_entry_length}},
        {"name_entry_action_choice_known", r.name_entry_action_choice_known},
        {"name_entry_action_choice", std::int64_t{r.name_entry_action_choice}},
        {"name_entry_confirmation_choice_known", r.name_entry_confirmation_choice_known},
        {"name_entry_confirmation_choice", std::int64_t{r.name_entry_confirmation_choice}},
        {"name_entry_save_commit_timer_known", r.name_entry_save_commit_timer_known},
        {"name_entry_save_commit_timer", std::int64_t{r.name_entry_save_commit_timer}},
        // Song text.
        {"topscreen_velluna_text_builds", s.songTextBuilds},
        {"topscreen_velluna_text_releases", s.songTextReleases},
        // Native frontend.
        {"native_bottom_frontend_presentation_frames", s.frontend.bottomFrontendPresentations},
        {"native_bottom_overlay_frames", kNotBuilt},
        {"native_menu_backdrop_draws_omitted", s.frontend.backdropDrawsOmitted},
        {"native_menu_clear_draws_omitted", s.frontend.clearDrawsOmitted},
        {"native_frontend_composition_draws", kNotBuilt},
        {"native_frontend_presentation_active_frames", s.frontend.presentationActiveFrames},
        {"native_frontend_bottom_transfer_hits", s.frontend.bottomTransferHits},
        {"native_frontend_composed_output_hits", kNotBuilt},
        // UI renderer.
        {"renderer_frames", s.renderer.frames},
        {"renderer_primitives_drawn", s.renderer.primitives_drawn},
        {"renderer_texture_uploads", s.renderer.texture_uploads},
        {"renderer_texture_cache_hits", s.renderer.texture_cache_hits},
        {"renderer_native_texture_resolves", s.renderer.native_texture_resolves},
        {"renderer_native_texture_failures", s.renderer.native_texture_failures},
        // UI texture provider.
        {"native_texture_provider_resolves", s.provider.resolves},
        {"native_texture_provider_physical_reads", s.provider.physical_reads},
        {"native_texture_provider_translated_guest_reads", s.provider.translated_guest_reads},
        {"native_texture_provider_bytes_read", s.provider.bytes_read},
        {"native_texture_provider_decode_failures", s.provider.decode_failures},
        {"native_texture_provider_override_checks", s.provider.override_checks},
        {"native_texture_provider_overrides_applied", s.provider.overrides_applied},
        {"native_texture_provider_overrides_already_applied", s.provider.overrides_already_applied},
        {"native_texture_provider_override_no_matches", s.provider.override_no_matches},
        // Override pack and HD fonts.
        {"topscreen_texture_override_pack_loaded", s.overridePackLoaded},
        {"topscreen_texture_override_pica", OverrideJson(s)},
        {"hd_font_pack_loaded", s.hdFontPackLoaded},
        {"hd_font_style_selections", s.hdFonts.style_selections},
        {"hd_font_native_blits", s.hdFonts.native_blits},
        {"hd_font_atlas_rebuilds", s.hdFonts.atlas_rebuilds},
        {"hd_font_texture_replacements", s.hdFonts.texture_replacements},
        {"hd_font_style_choices", s.hdFontStyleChoices},
    };
}

}  // namespace TavroA32Window
