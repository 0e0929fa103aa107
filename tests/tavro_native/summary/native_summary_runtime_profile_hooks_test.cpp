/*
 * Checks the hook part of the runtime profile summary: counters held by the hook runtimes, the
 * candidate dispatch state and the widescreen projection observer must come out as JSON under the
 * right keys. The fixture builds the runtimes over one guest memory and hangs them on the dispatch
 * state, so a test sets public fields and then has HookKeys write the section from them. No hook
 * has to run for this, as the values are put in directly. The last test stands apart from the
 * fixture and covers the arithmetic that turns sampled nanoseconds into estimated seconds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/object_bank_extension.h"
#include "tavro_native/hooks/topscreen_gameplay_runtime.h"
#include "tavro_native/hooks/topscreen_item_description_runtime.h"
#include "tavro_native/hooks/topscreen_pause_transactions.h"
#include "tavro_native/hooks/topscreen_rain_adapter.h"
#include "tavro_native/hooks/topscreen_wide_items_runtime.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/session/records/native_candidate_dispatch_state.h"
#include "tavro_native/session/records/native_widescreen_projection_state.h"
#include "tavro_native/summary/native_summary_runtime_profile.h"
#include "tavro_native/summary/native_summary_runtime_profile_hooks.h"

namespace {

using nlohmann::json;
using TavroA32Window::AddSummaryRuntimeProfileHookKeys;
using namespace TavroNativeGame;

// Starts from an empty object, so the size of the result counts hook keys alone, without the base
// section that BuildSummaryRuntimeProfile supplies. Either pointer is passed on as it is, null
// included.
json HookKeys(const TavroA32Window::NativeCandidateDispatchState* dispatch,
              const TavroA32Window::NativeWidescreenProjectionState* observer) {
    json section = json::object();
    AddSummaryRuntimeProfileHookKeys(section, dispatch, observer);
    return section;
}

// SetUp gives the dispatch state the addresses of sibling members, so those pointers hold only
// while the fixture lives. GoogleTest builds a new fixture for each test, so values set in one
// test cannot reach the next.
class RuntimeProfileHooks : public ::testing::Test {
protected:
    void SetUp() override {
        dispatch.pauseTransaction = &pause;
        dispatch.itemDescription = &description;
        dispatch.wideItems = &wide;
        dispatch.gameplay = &gameplay;
        dispatch.objectBank = &bank;
        dispatch.rainAdapter = &rain;
    }
    // Has to stay above the runtimes: they take it in their initialisers, and C++ initialises
    // members in declaration order.
    NativeA32Memory memory;
    TopScreenPauseTransactionRuntime pause{memory};
    TopScreenItemDescriptionRuntime description{memory};
    TopScreenWideItemsRuntime wide{memory};
    TopScreenGameplayRuntime gameplay{memory, std::filesystem::path()};
    ObjectBankExtension bank{memory};
    TopScreenRainAdapter rain{memory};
    TavroA32Window::NativeCandidateDispatchState dispatch;
    TavroA32Window::NativeWidescreenProjectionState observer;
};

TEST_F(RuntimeProfileHooks, TheSectionHoldsExactly163Keys) {
    // Default options and empty sources give the base section, whose 59 keys are the starting
    // point for the difference below.
    json section = TavroA32Window::BuildSummaryRuntimeProfile(TavroNativeGameLaunch{}, {});
    const std::size_t before = section.size();
    AddSummaryRuntimeProfileHookKeys(section, &dispatch, &observer);
    // The difference shows that the new keys do not collide with base keys: a hook key that reused
    // a base name would overwrite it, and the section would grow by less than the constant.
    EXPECT_EQ(section.size() - before, TavroA32Window::kSummaryRuntimeProfileHookKeyCount);
    // 59 base keys plus 104 hook keys. A key added on either side changes this total, and a new
    // hook key also changes the constant and the 104 below.
    EXPECT_EQ(section.size(), 163u);
    // Without the session's states every key is still written.
    EXPECT_EQ(HookKeys(nullptr, nullptr).size(), 104u);
    // The key is present with a null value, so a reader can tell "no inputs yet" from a renamed
    // key.
    EXPECT_TRUE(HookKeys(nullptr, nullptr)["topscreen_pause_last_inputs"].is_null());
}

// Gives the counters in the table different values, so two keys that were swapped in the writer
// fail by name instead of passing on equal numbers.
TEST_F(RuntimeProfileHooks, EveryHookRuntimeCounterGoesUnderItsOwnKey) {
    std::uint64_t next = 1;
    struct Row {
        const char* key;
        std::uint64_t* field;
    };
    // Pairs a JSON key with the field it must report. The two names often differ, as with
    // topscreen_wide_pages and pageProjections, or topscreen_camera_update_calls and
    // freeCameraBegins, so this table is the place to look up which field feeds a key.
    const Row rows[] = {
        {"topscreen_pause_last_page_opens", &pause.lastPageOpens},
        {"topscreen_pause_start_close_calls", &pause.startCloseCalls},
        {"topscreen_pause_system_open_calls", &pause.systemOpenCalls},
        {"topscreen_pause_select_save_calls", &pause.selectSaveCalls},
        {"topscreen_pause_retired_transactions", &pause.retiredTransactions},
        {"topscreen_item_description_toggles", &description.toggles},
        {"topscreen_item_description_redraws", &description.redraws},
        {"topscreen_wide_pages", &wide.pageProjections},
        {"topscreen_wide_items_draws", &wide.itemsDraws},
        {"topscreen_wide_items_cursor_draws", &wide.cursorDraws},
        {"topscreen_items_inset_updates", &wide.insetUpdates},
        {"topscreen_gear_model_draws", &wide.gearModelDraws},
        {"topscreen_quick_put_aways", &gameplay.quickPutAways},
        {"topscreen_landing_rolls", &gameplay.landingRolls},
        {"topscreen_landing_roll_returns", &gameplay.landingRollReturns},
        {"topscreen_landing_roll_web_breaks", &gameplay.landingRollWebBreaks},
        {"topscreen_dash_queries", &gameplay.dashQueries},
        {"topscreen_dash_frames", &gameplay.dashFrames},
        {"topscreen_dash_speed_applications", &gameplay.dashSpeedApplications},
        {"topscreen_dash_blends", &gameplay.dashBlends},
        {"topscreen_dash_blend_poses", &gameplay.dashBlendPoses},
        {"topscreen_jorv_ext_answers", &gameplay.jorvExtAnswers},
        {"topscreen_jorv_ext_entry_restores", &gameplay.jorvExtEntryRestores},
        {"topscreen_reticle_casts", &gameplay.reticleCasts},
        {"topscreen_reticle_hits", &gameplay.reticleHits},
        {"object_bank_lookups", &bank.lookups},
        {"object_bank_extra_hits", &bank.extraHits},
        {"object_bank_loads", &bank.loads},
        {"object_bank_load_failures", &bank.loadFailures},
        {"object_bank_frees", &bank.frees},
        {"object_bank_room_marks", &bank.roomMarks},
        {"object_bank_sweeps", &bank.sweeps},
        {"object_bank_native_calls", &bank.nativeCalls},
        {"object_bank_loading_cancels", &bank.loadingCancels},
        {"object_bank_deferred_queued", &bank.deferredQueued},
        {"object_bank_deferred_releases", &bank.deferredReleases},
        {"rain_draws", &rain.draws},
        {"rain_surface_draws", &rain.surfaceDraws},
        {"rain_queries", &rain.queries},
        {"rain_streaks_kept", &rain.streaksKept},
        {"rain_streaks_dropped", &rain.streaksDropped},
        {"rain_splashes_kept", &rain.splashesKept},
        {"rain_splashes_dropped", &rain.splashesDropped},
        {"topscreen_source_port_calls", &dispatch.sourcePortExecutions},
        {"topscreen_title_logo_fade_hold_calls", &dispatch.titleLogoHoldExecutions},
        {"topscreen_lower_composition_skips", &dispatch.gameplayCompositionExecutions},
        {"topscreen_gameplay_dpad_attempts", &dispatch.gameplayDpadAttempts},
        {"topscreen_yelm_view_activations", &dispatch.gameplayViewActivations},
        {"topscreen_velluna_queries", &dispatch.gameplayVellunaQueries},
        {"topscreen_velluna_activations", &dispatch.gameplayVellunaActivations},
        {"topscreen_camera_normal1_calls", &dispatch.cameraNormalExecutions},
        {"topscreen_camera_update_calls", &dispatch.freeCameraBegins},
        {"topscreen_camera_active_calls", &dispatch.freeCameraApplications},
        {"topscreen_item_query_entries", &dispatch.itemDispatch.query_entries},
        {"topscreen_slot_item_entries", &dispatch.itemDispatch.slot_item_entries},
        {"topscreen_slot_item_attempts", &dispatch.itemDispatch.slot_item_attempts},
        {"topscreen_slot_item_overrides", &dispatch.itemDispatch.slot_item_overrides},
        {"topscreen_slot_item_native_fallbacks", &dispatch.itemDispatch.slot_item_native_fallbacks},
        {"topscreen_items_selection_begins", &dispatch.itemDispatch.items_selection_begins},
        {"topscreen_items_selection_completions", &dispatch.itemDispatch.items_selection_completions},
        {"topscreen_items_selection_updates", &dispatch.itemDispatch.items_selection_updates},
        {"topscreen_pause_target_observations", &observer.pauseTargetObservations},
        {"topscreen_pause_target_commands", &observer.pauseTargetCommands},
        {"topscreen_pause_target_rewrites", &observer.pauseTargetRewrites},
        {"topscreen_pause_child_suppressions", &observer.pauseChildSuppressions},
        {"topscreen_pause_child_native_draws", &observer.pauseChildNativeDraws},
        {"topscreen_pause_page_composition_calls", &observer.pausePageCompositionCalls},
        {"topscreen_pause_page_redraws", &observer.pausePageRedraws},
        {"topscreen_pause_page_redraw_skips", &observer.pausePageRedrawSkips},
    };
    // The 69 rows get 1001 to 1069 in table order: lastPageOpens is 1001 and pausePageRedrawSkips
    // is 1069. None of these is 0, so a key that was left at its default also shows.
    for (const Row& row : rows) *row.field = 1000 + next++;
    // These fields are outside the table and get values of their own; 255 and 7 differ so that the
    // native count and the kept count of the rain cannot be exchanged unnoticed.
    pause.lastClosedPage = 3;
    pause.systemSourcePage = 4;
    rain.lastNativeCount = 255;
    rain.lastCount = 7;
    gameplay.jorvExtError = "cannot read jorv_ext.zar";
    // The two lists hold different numbers, and the numbers within a list differ too, so both a
    // swap of the lists and a change in element order would show.
    dispatch.itemDispatch.query_calls = {11, 12, 13, 14};
    dispatch.itemDispatch.query_true_results = {1, 2, 3, 4};

    const json keys = HookKeys(&dispatch, &observer);
    // at() throws on a key that is absent, which fails the test; the key is streamed so that a
    // wrong value names its row.
    for (const Row& row : rows) EXPECT_EQ(keys.at(row.key), *row.field) << row.key;
    // The document is const, so operator[] cannot insert a key here and needs the key to exist
    // already. Use at() for a key that may be absent.
    EXPECT_EQ(keys["topscreen_pause_last_closed_page"], 3);
    EXPECT_EQ(keys["topscreen_pause_system_source_page"], 4);
    EXPECT_EQ(keys["rain_last_native_count"], 255);
    EXPECT_EQ(keys["rain_last_count"], 7);
    EXPECT_EQ(keys["topscreen_jorv_ext_error"], "cannot read jorv_ext.zar");
    EXPECT_EQ(keys["object_bank_pending"], false);
    EXPECT_EQ(keys["topscreen_item_query_calls"], (json{11, 12, 13, 14}));
    EXPECT_EQ(keys["topscreen_item_query_true_results"], (json{1, 2, 3, 4}));
    // Nothing above assigns the sources of these keys, so they show the default: a plain 0, not
    // null and not a missing key.
    for (const char* key : {"topscreen_aim_projectile_cycle_attempts", "topscreen_input_zl_press_updates",
                            "candidate_calls", "candidate_samples", "unhandled_samples"}) {
        EXPECT_EQ(keys[key], 0) << key;
    }
    EXPECT_EQ(keys["candidate_estimated_seconds"], 0.0);
    // Only the type is checked. nlohmann compares 0 and 0.0 as equal, so an equality check alone
    // would not notice seconds that were written as an integer.
    EXPECT_TRUE(keys["true_aot_estimated_seconds"].is_number_float());
}

// Covers the records that are written as nested objects, with extreme values chosen to show
// whether a field is read as signed or unsigned.
TEST_F(RuntimeProfileHooks, ThePauseInputsAppearOnceReadAndSignedFieldsStayNegative) {
    // pauseInputsValid is still false here, so the key is null even though an observer is given.
    EXPECT_TRUE(HookKeys(&dispatch, &observer)["topscreen_pause_last_inputs"].is_null());
    observer.pauseInputsValid = true;
    observer.lastPauseInputs.has_scene = true;
    // The same bits, 0xFFFF, go into two fields with different outcomes: scene_sequence is written
    // as 65535, while the camera's scene below is read as a signed 16-bit number and becomes -1.
    observer.lastPauseInputs.scene_sequence = 0xFFFF;
    observer.lastPauseInputs.runtime_mode = 4;
    // The top bit is set, so a trip through a signed 32-bit type would turn 2147483648 into a
    // negative number.
    observer.lastPauseInputs.touch_button_state = 0x80000000u;
    observer.pauseRouteActive = 1;
    observer.pageRedrawState.delay_calls = 5;
    dispatch.freeCamera.last_input.cutscene_index = -1;
    dispatch.freeCamera.last_input.scene = 0xFFFF;
    dispatch.freeCamera.last_input.status = 7;
    dispatch.freeCamera.last_input.right_stick_x = -128;
    dispatch.freeCamera.blockers = 0x41;
    dispatch.rendererVisibilityRoute.fade_step = -3;
    // The three values land in previous_runtime_mode, transition_phase and remaining_calls, in
    // that order. The next record has the same shape but is reported inside the temporal state,
    // under the aot_route_ prefix.
    dispatch.pauseRoute = {2, 1, 900};
    dispatch.refreshPauseRoute = {4, 2, 17};
    // This step is reported as viewport_draw_phase, and the alternate one below as
    // overlay_viewport_draw_phase. They get 2 and 1 so that an exchange would show.
    dispatch.pauseEdgeStep = 2;
    dispatch.alternateViewportStep = 1;
    const json keys = HookKeys(&dispatch, &observer);
    // A reference into keys, valid because keys outlives it.
    const json& inputs = keys["topscreen_pause_last_inputs"];
    ASSERT_TRUE(inputs.is_object());
    EXPECT_EQ(inputs.size(), 16u);
    EXPECT_EQ(inputs["has_scene"], true);
    EXPECT_EQ(inputs["scene_sequence"], 0xFFFF);
    EXPECT_EQ(inputs["touch_button_state"], 0x80000000u);
    // The observer stores the number 1, but the document has a boolean.
    EXPECT_EQ(keys["topscreen_pause_last_route_active"], true);
    EXPECT_EQ(keys["topscreen_pause_route_state"],
              (json{{"previous_runtime_mode", 2}, {"transition_phase", 1}, {"remaining_calls", 900}}));
    const json& temporal = keys["topscreen_temporal_state"];
    EXPECT_EQ(temporal.size(), 22u);
    EXPECT_EQ(temporal["aot_route_previous_runtime_mode"], 4);
    EXPECT_EQ(temporal["aot_route_remaining_calls"], 17);
    EXPECT_EQ(temporal["viewport_draw_phase"], 2);
    EXPECT_EQ(temporal["overlay_viewport_draw_phase"], 1);
    EXPECT_EQ(temporal["renderer_visibility_fade_step"], -3);
    EXPECT_EQ(temporal["page_redraw_delay_calls"], 5);
    const json& ownership = keys["topscreen_camera_last_ownership"];
    EXPECT_EQ(ownership.size(), 12u);
    EXPECT_EQ(ownership["cutscene_index"], -1);
    EXPECT_EQ(ownership["scene"], -1);
    EXPECT_EQ(ownership["status"], 7);
    EXPECT_EQ(ownership["right_stick_x"], -128);
    // The blockers have a key of their own beside the ownership object, so they are not among its
    // 12 members. The bit mask is written as a plain number, 65.
    EXPECT_EQ(keys["topscreen_camera_last_blockers"], 0x41);
}

// Two entries with different addresses and outcomes show that the array follows the order of the
// trace and is not sorted: the first entry has the higher address.
TEST_F(RuntimeProfileHooks, TheItemQueryTraceIsWrittenInRecordingOrder) {
    TopScreenItemQueryTrace first;
    first.entry = 0x349504;
    first.return_pc = 0x2C4000;
    first.flags = 0x11;
    first.native = 0;
    first.result = 1;
    first.frame.zr_pressed = 1;
    first.frame.zl_held = 1;
    // Copying the first entry leaves the two alike except for the three fields changed below.
    TopScreenItemQueryTrace second = first;
    second.entry = 0x2C3950;
    second.native = 1;
    second.result = 0;
    dispatch.itemDispatch.trace = {first, second};
    // The summary object is a temporary, so the array is copied out of it here; a reference would
    // dangle after this statement.
    const json trace = HookKeys(&dispatch, &observer)["topscreen_item_query_trace"];
    ASSERT_EQ(trace.size(), 2u);
    // Comparing the whole object also rejects extra members. The 0 and 1 flags become booleans,
    // and the two buttons that were not set, zl_pressed and zr_held, read false.
    EXPECT_EQ(trace[0], (json{{"entry", 0x349504}, {"return_pc", 0x2C4000}, {"flags", 0x11}, {"native", false},
                              {"result", true}, {"zr_pressed", true}, {"zl_pressed", false}, {"zr_held", false},
                              {"zl_held", true}}));
    EXPECT_EQ(trace[1]["entry"], 0x2C3950);
    EXPECT_EQ(trace[1]["native"], true);
}

// The factor 64 is the inverse of the sampling rate, which the base section reports as
// sample_rate_denominator.
TEST(RuntimeProfileCandidateSeconds, SixtyFourTimesTheSampledNanosecondsWrappingInSixtyFourBits) {
    EXPECT_EQ(TavroA32Window::SummaryCandidateEstimatedSeconds(0), 0.0);
    EXPECT_EQ(TavroA32Window::SummaryCandidateEstimatedSeconds(1), 64.0 * 1e-9);
    // 2^58 times 64 is 2^64, which wraps to 0. The product is therefore formed in 64-bit integers
    // before the conversion to double; in floating point the result would be about 18.4 billion
    // seconds.
    EXPECT_EQ(TavroA32Window::SummaryCandidateEstimatedSeconds(std::uint64_t{1} << 58), 0.0);
    // Only the excess survives the wrap: 2 times 64 leaves 128 ns.
    EXPECT_EQ(TavroA32Window::SummaryCandidateEstimatedSeconds((std::uint64_t{1} << 58) + 2), 128.0 * 1e-9);
    // 15,625,000 ns times 64 is exactly 1,000,000,000 ns, one second.
    EXPECT_EQ(TavroA32Window::SummaryCandidateEstimatedSeconds(15'625'000), 1.0);
}

}  // namespace
