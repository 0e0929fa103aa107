/*
 * Checks three groups of summary values: the GPU path keys, the graphics settings and the picture
 * composition counters. Each test fills a source record with distinct values, builds the JSON from
 * it and compares key by key, so that two swapped fields cannot pass unnoticed. The GPU path
 * values are looked up one key at a time and then checked again inside the whole root document.
 * The inputs records only point at their sources, which must outlive the calls that build from
 * them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_settings.h"
#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/pica/composition/tavro_native_pica_composition_tracker.h"
#include "tavro_native/pica/composition/tavro_pica_composition_tracker_stats.h"
#include "tavro_native/session/records/native_pica_drain_counters.h"
#include "tavro_native/summary/native_a32_window_summary.h"
#include "tavro_native/summary/native_summary_gpu_path.h"
#include "tavro_native/summary/native_summary_graphics_settings.h"
#include "tavro_native/summary/native_summary_pica_composition.h"
#include "tavro_native/summary/native_summary_preparation.h"
#include "tavro_native/summary/native_summary_root.h"

namespace {

using nlohmann::json;
using TavroA32Window::NativeA32WindowSummaryInputs;

// The inputs leave the submission queue unset, so the keys that depend on it are checked for their
// fallback as well.
TEST(SummaryGpuPath, TheDrainRecordsCountersMapToTheirKeys) {
    TavroA32Window::NativePicaDrainCounters drain;
    // The eight counters are filled by position, starting at drawsSubmitted: the first gets 1000
    // and the last 1007. The order of the record's members is thus part of what is tested.
    std::uint64_t* counters = &drain.drawsSubmitted;
    for (std::uint64_t i = 0; i < 8; ++i) counters[i] = 1000 + i;
    TavroNativeGame::NativeA32ProcessRunResult last;
    last.status = 2;
    TavroNativeGameLaunch launch;
    NativeA32WindowSummaryInputs inputs;
    inputs.picaDrainCounters = &drain;
    inputs.lastRunResult = &last;
    inputs.options = &launch;
    // Listed in the order of the record's members, since the index gives the expected value:
    // pica_completions_recorded is at index 3 and must read 1003.
    const char* counted[] = {"draws_submitted", "refreshes_with_native_draws", "display_transfers_submitted",
                             "pica_completions_recorded", "p3d_completions_delivered", "ppf_completions_delivered",
                             "pica_drain_passes", "maximum_pica_drain_passes_per_refresh"};
    for (std::size_t i = 0; i < std::size(counted); ++i) {
        ASSERT_TRUE(TavroA32Window::IsSummaryGpuPathKey(counted[i])) << counted[i];
        const json value = TavroA32Window::BuildSummaryGpuPathValue(inputs, counted[i]);
        // Equality alone would accept a signed or floating-point number of the same value, so the
        // unsigned type is checked separately.
        EXPECT_TRUE(value.is_number_unsigned()) << counted[i];
        EXPECT_EQ(value, 1000 + i) << counted[i];
    }
    // These two are constants with no counter behind them. The test compares type() because
    // is_number_integer() is also true for unsigned values and could not tell the two apart.
    for (const char* key : {"gpu_completions_queued", "pending_gpu_completions"}) {
        const json value = TavroA32Window::BuildSummaryGpuPathValue(inputs, key);
        EXPECT_EQ(value.type(), json::value_t::number_integer) << key;
        EXPECT_EQ(value, 0) << key;
    }
    // No submission queue: nothing pending.
    for (const char* key : {"pending_draws", "pending_completion_markers", "pending_display_transfers"}) {
        EXPECT_EQ(TavroA32Window::BuildSummaryGpuPathValue(inputs, key), 0) << key;
    }
    EXPECT_EQ(TavroA32Window::BuildSummaryGpuPathValue(inputs, "process_run_kind"), 2);

    // Profile values 3 and 255 have no name of their own and must fall back to "tavro", the same
    // name as 0.
    const std::pair<std::uint8_t, const char*> profiles[] = {{0, "tavro"}, {1, "topscreen"}, {2, "halvoric"}, {3, "tavro"},
                                                             {255, "tavro"}};
    for (const auto& [profile, name] : profiles) {
        // The inputs hold a pointer to launch, so changing the profile here is enough for the next
        // lookup to see it.
        launch.uiProfile = static_cast<TavroNativeGame::TavroUiProfile>(profile);
        EXPECT_EQ(TavroA32Window::BuildSummaryGpuPathValue(inputs, "ui_profile"), name) << int(profile);
    }
    // The fifteen keys are root keys, and only these.
    int gpuKeys = 0;
    // Fifteen is the sum of the keys used above: eight counters, two constants, three pending
    // counts, process_run_kind and ui_profile. A new GPU path key in the root list changes this
    // count.
    for (std::string_view key : TavroA32Window::kSummaryRootKeys) gpuKeys += TavroA32Window::IsSummaryGpuPathKey(key) ? 1 : 0;
    EXPECT_EQ(gpuKeys, 15);
    EXPECT_FALSE(TavroA32Window::IsSummaryGpuPathKey("vblanks"));

    // In the document the writer builds, the two constant keys are signed integers.
    const json root = TavroA32Window::BuildSummaryRoot(inputs, TavroA32Window::BuildSummaryPrelude(inputs),
                                                       TavroA32Window::SummaryPreparation{});
    for (const char* key : {"gpu_completions_queued", "pending_gpu_completions"}) {
        EXPECT_EQ(root.at(key).type(), json::value_t::number_integer) << key;
        EXPECT_EQ(root.at(key), 0) << key;
    }
    // Two samples show that the root document takes its values from the same inputs as the
    // single-key lookups.
    EXPECT_EQ(root.at("draws_submitted"), 1000);
    EXPECT_EQ(root.at("process_run_kind"), 2);
}

// Each setting gets a value that is easy to recognise in the output, and the section is compared
// as a whole, so an extra or missing key fails too.
TEST(SummaryGraphicsSettings, TheSnapshotsSelectionAsNumbers) {
    Fast::Tavro::GraphicsSettings settings;
    settings.Preset = Fast::Tavro::GraphicsPreset::Toon;
    settings.FrameRate.Mode = static_cast<Fast::Tavro::FrameRateMode>(2);
    // A float widened to double keeps its rounding: 0.7f becomes about 0.699999988, not 0.7, and
    // the expected JSON has to say so. Values such as 2.25 and 1500.5 are exact in binary and stay
    // as written.
    settings.Camera.FovMultiplier = 0.7f;
    settings.Effects.Toon.Mode = static_cast<Fast::Tavro::ToonMode>(2);
    auto& shadows = settings.Effects.DirectionalShadows;
    shadows.Mode = Fast::Tavro::DirectionalShadowMode::Off;
    shadows.Resolution = 4096;
    shadows.MaximumDistance = 1500.5f;
    shadows.DepthBiasConstant = 0.7f;
    shadows.DepthBiasSlope = 2.25f;
    shadows.Strength = 0.3f;
    shadows.PcfRadius = 3;
    Args args;
    // The ".." part is there to show that the path is written as given, without being normalised.
    args.configFile = "configs/../run.json";
    NativeA32WindowSummaryInputs inputs;
    inputs.args = &args;
    const json section = TavroA32Window::BuildSummaryGraphicsSettings(inputs, settings);
    EXPECT_EQ(section, (json{{"configuration_path", "configs/../run.json"},
                             {"directional_shadows",
                              {{"depth_bias_constant", 0.699999988079071}, {"depth_bias_slope", 2.25}, {"enabled", false},
                               {"maximum_distance", 1500.5}, {"mode", 0}, {"pcf_radius", 3}, {"resolution", 4096},
                               {"strength", static_cast<double>(0.3f)}}},
                             {"fov_multiplier", 0.699999988079071},
                             {"frame_rate_mode", 2},
                             {"preset", 2},
                             {"toon_mode", 2}}));
    // Mode 0 gave enabled false above, and mode 1 must give true.
    shadows.Mode = static_cast<Fast::Tavro::DirectionalShadowMode>(1);
    EXPECT_EQ(TavroA32Window::BuildSummaryGraphicsSettings(inputs, settings).at("directional_shadows").at("enabled"), true);
    // A value outside its range is written as its number.
    shadows.Mode = static_cast<Fast::Tavro::DirectionalShadowMode>(7);
    const json odd = TavroA32Window::BuildSummaryGraphicsSettings(inputs, settings).at("directional_shadows");
    EXPECT_EQ(odd.at("mode"), 7);
    // The flag is not simply "mode differs from 0": the unlisted mode 7 is reported as a number
    // but does not count as enabled.
    EXPECT_EQ(odd.at("enabled"), false);
}

// The counters are filled by position and read back by name, which ties the order of the record's
// members to the list of keys below.
TEST(SummaryPicaComposition, EachOfTheThirtySevenCountersHasItsOwnKey) {
    TavroNativeGame::TavroPicaCompositionTrackerStats stats;
    std::uint64_t* counters = &stats.ui_scope_entries;
    for (std::uint64_t i = 0; i < TavroNativeGame::kTavroPicaCompositionTrackerStatCount; ++i) {
        counters[i] = (std::uint64_t{1} << 60) + 1000 + i;  // above 2^53, written exactly
    }
    const auto entries = TavroNativeGame::TavroPicaCompositionTrackerStatEntries(stats);
    json expected = json::object();
    // A JSON object holds each key once, so a name used for two counters would leave fewer than 37
    // entries and fail the size check that follows.
    for (const auto& [key, value] : entries) expected[key] = value;
    ASSERT_EQ(expected.size(), 37u);
    // The record's members in order, each under its key.
    const char* keys[] = {
        "ui_scope_entries", "ui_scope_exits", "ui_command_spans", "cmb_opaque_pass_entries",
        "cmb_transparent_pass_entries", "cmb_pass_exits", "invalid_cmb_pass_entries", "invalid_cmb_return_addresses",
        "atmosphere_scope_entries", "atmosphere_scope_exits", "atmosphere_packet_spans", "direct_atmosphere_spans",
        "direct_atmosphere_bytes", "nested_atmosphere_scope_entries", "invalid_atmosphere_command_ranges",
        "recovered_atmosphere_packet_spans", "invalid_atmosphere_return_addresses",
        "ignored_unrelated_command_list_executions", "atmosphere_selector_read_failures", "primitive_packet_entries",
        "primitive_packet_exits", "primitive_packet_spans", "primitive_packet_bytes", "nested_primitive_packet_entries",
        "invalid_primitive_packet_return_addresses", "invalid_primitive_packet_ranges",
        "unmatched_primitive_packet_exits", "mesh_packet_entries", "recorded_packet_spans", "coalesced_packet_spans",
        "unattributed_packet_spans", "invalid_packet_spans", "overlapping_packet_spans", "consumed_packet_spans",
        "partially_overlapping_submissions", "evicted_packet_spans", "read_failures"};
    // Stops the test on a length mismatch before the loop uses one index for both lists.
    ASSERT_EQ(std::size(keys), entries.size());
    for (std::uint64_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(std::string(entries[i].first), keys[i]) << i;
        EXPECT_EQ(entries[i].second, (std::uint64_t{1} << 60) + 1000 + i) << keys[i];
    }

    // Without a tracker, 37 zeros.
    const json zeros = TavroA32Window::BuildSummaryPicaComposition(NativeA32WindowSummaryInputs{});
    // The equal size, together with the check that each expected key is present, proves that the
    // key set without a tracker is the same as with one.
    ASSERT_EQ(zeros.size(), 37u);
    for (const auto& [key, value] : zeros.items()) EXPECT_EQ(value, 0) << key;
    for (const auto& [key, value] : expected.items()) EXPECT_TRUE(zeros.contains(key)) << key;
}

}  // namespace
