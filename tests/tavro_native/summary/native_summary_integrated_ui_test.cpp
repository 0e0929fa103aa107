/*
 * Checks the integrated UI section of the window summary in its two stages: gathering the sources
 * from the session's records, and turning those sources into JSON. Most value checks start from
 * one set of sources in which counters have numbers of their own, so a key wired to the wrong
 * field fails. The remaining tests cover the order of the override targets, what restarts after a
 * state load, a session with none of its parts, and the route of the frontend counters from their
 * records to their keys.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/session/records/native_pica_drain_counters.h"
#include "tavro_native/session/records/visual_presentation_counters.h"
#include "tavro_native/summary/native_a32_window_summary.h"
#include "tavro_native/summary/native_summary_integrated_ui.h"
#include "summary_json_keys.h"

namespace {

using nlohmann::json;
using TavroA32Window::BuildSummaryIntegratedUi;
using TavroA32Window::SummaryIntegratedUiSources;

using summary_test::KeyOrder;

// Every counter a value of its own, so a key reading the wrong field shows.
SummaryIntegratedUiSources DistinctSources() {
    // The hundreds digit tells the source group: 1xx bridge, 2xx and 3xx its call tables, 4xx
    // runtime, 6xx frontend, 7xx renderer, 8xx texture provider, 9xx overrides. A wrong number in
    // a failure thus points to the group it was read from.
    SummaryIntegratedUiSources s;
    s.profile = TavroNativeGame::TavroUiProfile::TopScreen;
    s.topScreenProfileActive = true;
    // The section does not report this count as a number. The 3 becomes the flag
    // topscreen_gameplay_composition_observed, expected true below.
    s.gameplayCompositionExecutions = 3;
    s.backendProfile = "varmo-integrated-shadow";
    auto& b = s.bridge;
    b.topscreen_velluna_frames = 101;
    b.topscreen_velluna_primitives = 102;
    b.topscreen_velluna_failures = 103;
    b.topscreen_velluna_error = "song browser geometry unreadable";
    b.matched_entries = 104;
    b.guest_routed_entries = 105;
    b.host_routed_entries = 106;
    b.state_captures = 107;
    b.fields_read = 108;
    b.fields_missing = 109;
    // Reported as a plain integer like the counters around it, not as a hexadecimal string.
    b.last_guest_entry = 0x2F8AF4;
    b.shadow_presentation_frames = 110;
    b.shadow_presentation_primitives = 111;
    b.topscreen_quest_hook_calls = 112;
    b.topscreen_quest_transforms = 113;
    b.topscreen_quest_hook_failures = 114;
    b.topscreen_native_touch_copy_frames = 115;
    b.topscreen_native_touch_copy_primitives = 116;
    b.topscreen_native_touch_visible_primitives = 117;
    b.topscreen_horse_stamina_visible_frames = 118;
    b.topscreen_horse_stamina_visible_primitives = 119;
    b.version_choice_captures = 120;
    b.version_choice_last_selection = 5;
    b.version_choice_reveals = 121;
    // The position in each table decides the name of the key: subsystem 0 is gameplay_hud with 200
    // and 9 is touch_controls with 209, while phase 0 is update with 300 and 9 is query with 309.
    // Reordering the tables without the names would shift these numbers.
    for (std::size_t i = 0; i < 10; ++i) {
        b.calls_by_subsystem[i] = 200 + i;
        b.calls_by_phase[i] = 300 + i;
    }
    auto& r = s.runtime;
    r.observed_states = 401;
    r.known_file_select_states = 402;
    r.active_file_select_states = 403;
    r.selected_slot_known = true;
    // Negative on purpose of the check: read as an unsigned 32-bit value it would come out as
    // 4294967294 instead of -2.
    r.selected_slot = -2;
    r.controller_state_known = true;
    r.controller_state = 404;
    r.known_name_entry_states = 405;
    r.active_name_entry_states = 406;
    r.name_entry_controller_state_known = true;
    r.name_entry_controller_state = 407;
    r.name_entry_keyboard_page_known = true;
    r.name_entry_keyboard_page = 408;
    r.name_entry_cursor_known = true;
    r.name_entry_cursor_column = 409;
    r.name_entry_cursor_row = 410;
    r.name_entry_length_known = false;  // known once, not in the latest observation
    // The value is still expected as 411 although its flag is false. The section reports flag and
    // value side by side, and a reader has to look at the flag before using the value as current.
    r.name_entry_length = 411;
    r.name_entry_action_choice_known = true;
    r.name_entry_action_choice = 412;
    r.name_entry_confirmation_choice_known = true;
    r.name_entry_confirmation_choice = 413;
    r.name_entry_save_commit_timer_known = true;
    r.name_entry_save_commit_timer = 414;
    s.songTextBuilds = 501;
    s.songTextReleases = 502;
    // Filled by position, so the order of the struct's fields matters. By the expected keys the
    // five are bottom presentations, backdrop draws omitted, clear draws omitted, active frames
    // and bottom transfer hits.
    s.frontend = {601, 602, 603, 604, 605};
    s.renderer.frames = 701;
    s.renderer.primitives_drawn = 702;
    s.renderer.texture_uploads = 703;
    s.renderer.texture_cache_hits = 704;
    s.renderer.native_texture_resolves = 705;
    s.renderer.native_texture_failures = 706;
    s.renderer.primitives_submitted = 9999;  // not reported
    s.provider.resolves = 801;
    s.provider.physical_reads = 802;
    s.provider.translated_guest_reads = 803;
    s.provider.bytes_read = 804;
    s.provider.decode_failures = 805;
    s.provider.override_checks = 806;
    s.provider.overrides_applied = 807;
    s.provider.overrides_already_applied = 808;
    s.provider.override_no_matches = 809;
    s.overridePackLoaded = true;
    // Also filled by position. The first number, 901, is expected under observe_calls and the
    // last, 907, under no_match, so a field inserted in between would shift the later ones.
    s.overrides = TavroNativeGame::TopScreenTextureOverrideStats{901, 902, 903, 904, 905, 906, 907};
    TavroNativeGame::TopScreenTextureOverrideTargetStats high;
    high.physical_address = 0x18400000;
    high.guest_surface_address = 0x14000000;
    high.byte_count = 0x8000;
    high.semantic_names = {"pause/b", "pause/a"};
    // A copy, so both targets share the guest surface address 0x14000000 and the byte count
    // 0x8000. They differ in physical address, which leaves that as the key to sort by.
    TavroNativeGame::TopScreenTextureOverrideTargetStats low = high;
    low.physical_address = 0x18000000;
    low.semantic_names = {"pause/c"};
    low.last_width = 64;
    low.last_height = 32;
    low.last_format = 13;
    // The top bit is set, so the hash has to stay an unsigned 64-bit number all the way into the
    // JSON; as a signed one it would turn negative.
    low.last_payload_hash = 0xCBF29CE484222325ull;
    // The outcomes add up to the checks: 1 applied, 2 already applied and 1 without a match make
    // 4.
    low.payload_checks = 4;
    low.applied = 1;
    low.already_applied = 2;
    low.no_match = 1;
    // The higher address goes in first, so a report that merely kept the incoming order would fail
    // the test of the target list.
    s.overrideTargets = {high, low};
    s.hdFontPackLoaded = true;
    s.hdFonts = {1001, 1002, 1003, 1004};
    s.hdFontStyleChoices = true;
    return s;
}

// A size check comes first because the loop below looks up expected keys and would not notice an
// additional one. A new key needs its entry in the table and a higher count here.
TEST(SummaryIntegratedUi, EightySevenKeysEachFromItsOwnCounter) {
    const json section = BuildSummaryIntegratedUi(DistinctSources());
    ASSERT_EQ(section.size(), 87u);
    const json expected = {
        {"selected_profile", "topscreen"}, {"topscreen_profile_active", true},
        {"topscreen_gameplay_composition_observed", true}, {"backend_profile", "varmo-integrated-shadow"},
        {"topscreen_velluna_frames", 101}, {"topscreen_velluna_primitives", 102}, {"topscreen_velluna_failures", 103},
        {"topscreen_velluna_error", "song browser geometry unreadable"}, {"matched_entries", 104},
        {"guest_routed_entries", 105}, {"host_routed_entries", 106}, {"state_captures", 107}, {"fields_read", 108},
        {"fields_missing", 109}, {"last_guest_entry", 0x2F8AF4}, {"shadow_presentation_frames", 110},
        {"shadow_presentation_primitives", 111}, {"topscreen_quest_hook_calls", 112},
        {"topscreen_quest_transforms", 113}, {"topscreen_quest_hook_failures", 114},
        {"topscreen_native_touch_copy_frames", 115}, {"topscreen_native_touch_copy_primitives", 116},
        {"topscreen_native_touch_visible_primitives", 117}, {"topscreen_horse_stamina_visible_frames", 118},
        {"topscreen_horse_stamina_visible_primitives", 119}, {"version_choice_captures", 120},
        {"version_choice_last_selection", 5}, {"version_choice_reveals", 121},
        {"calls_by_subsystem",
         {{"gameplay_hud", 200}, {"pause_shell", 201}, {"items", 202}, {"equipment", 203}, {"quest_status", 204},
          {"map", 205}, {"system_menu", 206}, {"file_select", 207}, {"name_entry", 208}, {"touch_controls", 209}}},
        {"calls_by_phase",
         {{"update", 300}, {"draw", 301}, {"submit", 302}, {"initialize", 303}, {"reset", 304}, {"input", 305},
          {"composite", 306}, {"helper", 307}, {"action", 308}, {"query", 309}}},
        {"observed_states", 401}, {"known_file_select_states", 402}, {"active_file_select_states", 403},
        {"selected_slot_known", true}, {"selected_slot", -2}, {"controller_state_known", true},
        {"controller_state", 404}, {"known_name_entry_states", 405}, {"active_name_entry_states", 406},
        {"name_entry_controller_state_known", true}, {"name_entry_controller_state", 407},
        {"name_entry_keyboard_page_known", true}, {"name_entry_keyboard_page", 408},
        {"name_entry_cursor_known", true}, {"name_entry_cursor_column", 409}, {"name_entry_cursor_row", 410},
        {"name_entry_length_known", false}, {"name_entry_length", 411}, {"name_entry_action_choice_known", true},
        {"name_entry_action_choice", 412}, {"name_entry_confirmation_choice_known", true},
        {"name_entry_confirmation_choice", 413}, {"name_entry_save_commit_timer_known", true},
        {"name_entry_save_commit_timer", 414}, {"topscreen_velluna_text_builds", 501},
        {"topscreen_velluna_text_releases", 502}, {"native_bottom_frontend_presentation_frames", 601},
        {"native_bottom_overlay_frames", 0}, {"native_menu_backdrop_draws_omitted", 602},
        {"native_menu_clear_draws_omitted", 603}, {"native_frontend_composition_draws", 0},
        {"native_frontend_presentation_active_frames", 604}, {"native_frontend_bottom_transfer_hits", 605},
        {"native_frontend_composed_output_hits", 0}, {"renderer_frames", 701}, {"renderer_primitives_drawn", 702},
        {"renderer_texture_uploads", 703}, {"renderer_texture_cache_hits", 704},
        {"renderer_native_texture_resolves", 705}, {"renderer_native_texture_failures", 706},
        {"native_texture_provider_resolves", 801}, {"native_texture_provider_physical_reads", 802},
        {"native_texture_provider_translated_guest_reads", 803}, {"native_texture_provider_bytes_read", 804},
        {"native_texture_provider_decode_failures", 805}, {"native_texture_provider_override_checks", 806},
        {"native_texture_provider_overrides_applied", 807},
        {"native_texture_provider_overrides_already_applied", 808},
        {"native_texture_provider_override_no_matches", 809}, {"topscreen_texture_override_pack_loaded", true},
        {"hd_font_pack_loaded", true}, {"hd_font_style_selections", 1001}, {"hd_font_native_blits", 1002},
        {"hd_font_atlas_rebuilds", 1003}, {"hd_font_texture_replacements", 1004}, {"hd_font_style_choices", true},
    };
    // Looking up key by key names the one that differs, where comparing the two objects would
    // print both in full. at() throws on a missing key, which also fails the test. Three keys,
    // native_bottom_overlay_frames, native_frontend_composition_draws and
    // native_frontend_composed_output_hits, are expected as 0 even though the sources hold nonzero
    // frontend counters.
    for (const auto& [key, value] : expected.items()) EXPECT_EQ(section.at(key), value) << key;
    EXPECT_EQ(expected.size() + 1, section.size());  // and the override report, below
    // nlohmann::json compares numbers by value, so 5.0 would equal 5 in the loop above. The type
    // needs a check of its own to keep these two from being written as floating point.
    EXPECT_TRUE(section["version_choice_last_selection"].is_number_integer());
    EXPECT_TRUE(section["selected_slot"].is_number_integer());
}

TEST(SummaryIntegratedUi, TheOverrideReportListsItsTargetsByPhysicalAddress) {
    // The indexed element is copied into report before the temporary section is destroyed at the
    // end of the statement. Binding a reference here would leave it dangling.
    const json report = BuildSummaryIntegratedUi(DistinctSources())["topscreen_texture_override_pica"];
    EXPECT_EQ(KeyOrder(report), (std::vector<std::string>{"already_applied", "applied", "identities_observed",
                                                       "no_match", "observe_calls", "payload_checks",
                                                       "target_bindings", "targets"}));
    // First and last of the values that were filled by position, which catches a shift of the
    // fields in between.
    EXPECT_EQ(report["observe_calls"], 901);
    EXPECT_EQ(report["no_match"], 907);
    // An assertion, because the lines below index both elements.
    ASSERT_EQ(report["targets"].size(), 2u);
    // This is the target that was put in second: 0x18000000 sorts before 0x18400000. All its
    // fields are compared, so the numbers are shown to move along with their address.
    EXPECT_EQ(report["targets"][0],
              (json{{"physical_address", 0x18000000}, {"guest_surface_address", 0x14000000}, {"byte_count", 0x8000},
                    {"semantic_names", {"pause/c"}}, {"last_width", 64}, {"last_height", 32}, {"last_format", 13},
                    {"last_payload_hash", 0xCBF29CE484222325ull}, {"payload_checks", 4}, {"applied", 1},
                    {"already_applied", 2}, {"no_match", 1}}));
    EXPECT_EQ(report["targets"][1]["physical_address"], 0x18400000);
    // Sorting applies to the targets and not to the names inside one, so "pause/b" stays ahead of
    // "pause/a".
    EXPECT_EQ(report["targets"][1]["semantic_names"], (json{"pause/b", "pause/a"}));

    // The statistics are optional. Without them the key stays in the section with the value null,
    // so the number of keys does not depend on whether a pack is loaded.
    SummaryIntegratedUiSources none = DistinctSources();
    none.overrides.reset();
    none.overrideTargets.clear();
    none.overridePackLoaded = false;
    const json section = BuildSummaryIntegratedUi(none);
    EXPECT_TRUE(section.contains("topscreen_texture_override_pica"));
    EXPECT_TRUE(section["topscreen_texture_override_pica"].is_null());
    EXPECT_EQ(section["topscreen_texture_override_pack_loaded"], false);
}

// A savestate load gives the bridge fresh statistics and a fresh integrated runtime; everything else
// of the section runs on.
TEST(SummaryIntegratedUi, AfterAStateLoadOnlyTheBridgeAndRuntimeKeysRestart) {
    TavroNativeGame::NativeA32Memory memory;
    TavroNativeGame::TavroNativeUiLifecycleBridge bridge(memory);
    // The reset bridge is the source of the fresh statistics. It is handed to the gathering step
    // through the inputs, so the test covers what gathering reads from it and not just
    // default-constructed structs.
    bridge.ResetAfterStateLoad(40);
    TavroA32Window::NativeA32WindowSummaryInputs inputs;
    inputs.uiLifecycleBridge = &bridge;
    const SummaryIntegratedUiSources gathered = TavroA32Window::GatherSummaryIntegratedUiSources(inputs, {});

    // Starts from the full set and replaces the three parts that gathering took from the bridge.
    // The other fields keep their numbers, which makes the comparison with the section built
    // before the load meaningful.
    SummaryIntegratedUiSources loaded = DistinctSources();
    loaded.bridge = gathered.bridge;
    loaded.runtime = gathered.runtime;
    loaded.backendProfile = gathered.backendProfile;
    const json before = BuildSummaryIntegratedUi(DistinctSources());
    const json after = BuildSummaryIntegratedUi(loaded);
    EXPECT_EQ(after["backend_profile"], "varmo-integrated-shadow");
    // A fresh selection reads -1 and not 0, so it is checked apart from the counters that restart
    // at zero.
    EXPECT_EQ(after["version_choice_last_selection"], -1);
    EXPECT_EQ(after["topscreen_velluna_error"], "");
    const char* restarted[] = {"matched_entries", "state_captures", "observed_states", "guest_routed_entries",
                               "known_file_select_states", "version_choice_reveals", "name_entry_length"};
    for (const char* key : restarted) EXPECT_EQ(after[key], 0) << key;
    for (const auto& [name, count] : after["calls_by_subsystem"].items()) EXPECT_EQ(count, 0) << name;
    // In the distinct sources these are nonzero, true, or a filled object or string, so a key that
    // was reset by mistake would differ from its earlier value.
    const char* kept[] = {"renderer_frames", "native_texture_provider_resolves", "topscreen_velluna_text_builds",
                          "native_frontend_presentation_active_frames", "topscreen_texture_override_pica",
                          "hd_font_native_blits", "topscreen_gameplay_composition_observed", "selected_profile"};
    for (const char* key : kept) EXPECT_EQ(after[key], before[key]) << key;
}

// The inputs are default-constructed, with no bridge or record assigned. Gathering has to cope
// with the absent parts, and the builder must still write the same 87 keys, with the override
// report null and both profile names filled in.
TEST(SummaryIntegratedUi, WithoutTheSessionsPartsEveryKeyIsStillWritten) {
    const TavroA32Window::NativeA32WindowSummaryInputs inputs;
    const json section = BuildSummaryIntegratedUi(TavroA32Window::GatherSummaryIntegratedUiSources(inputs, {}));
    EXPECT_EQ(section.size(), 87u);
    EXPECT_EQ(section["selected_profile"], "tavro");
    EXPECT_EQ(section["topscreen_profile_active"], false);
    EXPECT_EQ(section["backend_profile"], "varmo-integrated-shadow");
    EXPECT_TRUE(section["topscreen_texture_override_pica"].is_null());
    // The table keeps its ten named phases even when there is no bridge to count calls.
    EXPECT_EQ(section["calls_by_phase"].size(), 10u);
}

// The five frontend counts come from the session's drain and presentation records, each from its own field.
TEST(SummaryIntegratedUi, TheFrontendCountsAreTheSessionsDrainAndPresentationCounters) {
    TavroA32Window::NativePicaDrainCounters drain;
    // Drain counts are in the tens and presentation counts in the twenties, so mixing up the
    // records shows as well as mixing up fields. Names change on the way:
    // suppressedTargetInitDraws becomes clearDrawsOmitted, and bottomPresentationAttempts becomes
    // presentationActiveFrames.
    drain.suppressedBackdropDraws = 11;
    drain.suppressedTargetInitDraws = 12;
    TavroA32Window::VisualPresentationCounters visual;
    visual.bottomPresentations = 21;
    visual.bottomPresentationAttempts = 22;
    visual.bottomTransfersFound = 23;
    TavroA32Window::NativeA32WindowSummaryInputs inputs;
    inputs.picaDrainCounters = &drain;
    inputs.visualInterpolationCounters = &visual;
    const TavroA32Window::SummaryNativeFrontendCounters counters = TavroA32Window::SummaryFrontendCountersOf(inputs);
    EXPECT_EQ(counters.bottomFrontendPresentations, 21u);
    EXPECT_EQ(counters.presentationActiveFrames, 22u);
    EXPECT_EQ(counters.bottomTransferHits, 23u);
    EXPECT_EQ(counters.backdropDrawsOmitted, 11u);
    EXPECT_EQ(counters.clearDrawsOmitted, 12u);
    // The counters are a separate argument of the gathering step, although the inputs already
    // point at the records they came from. This second half checks that they arrive under their
    // keys, so a failure here with the checks above passing lies in gathering or building.
    const json section = BuildSummaryIntegratedUi(TavroA32Window::GatherSummaryIntegratedUiSources(inputs, counters));
    EXPECT_EQ(section["native_bottom_frontend_presentation_frames"], 21u);
    EXPECT_EQ(section["native_frontend_presentation_active_frames"], 22u);
    EXPECT_EQ(section["native_frontend_bottom_transfer_hits"], 23u);
    EXPECT_EQ(section["native_menu_backdrop_draws_omitted"], 11u);
    EXPECT_EQ(section["native_menu_clear_draws_omitted"], 12u);
}

}  // namespace
