/*
 * Reports compiled-code activity in two steps: one function copies the statistics into a plain
 * record, the other turns that record into JSON. The same options and flags should go to both
 * steps, because each of them decides part of what counts as enabled. The second step takes its
 * numbers from the record and goes back to the guest layer only for the names of the typed
 * gameplay counters. Those names are matched to values by position, so the two lists must keep the
 * same order.
 */
#include "tavro_native/summary/native_summary_compiled_functions.h"

#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/gameplay/typed_gameplay_stats_list.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"

namespace TavroA32Window {

using Json = nlohmann::json;

namespace {

// The timed calls are one external call in 64.
constexpr double kSampledNanosecondsToSeconds = 64.0 / 1e9;

// The counters in the same order as their names.
std::vector<std::uint64_t> TypedGameplayValues(const TavroNativeGame::TavroTypedGameplayStats& stats) {
    // The table macro applies the helper macro to its entries, so an entry `x` becomes `stats.x,`
    // in this initializer list. A counter added to the table therefore shows up here without an
    // edit. The helper is undefined again straight after use.
    return {
#define TAVRO_SUMMARY_TYPED_VALUE(name) stats.name,
        TAVRO_TYPED_GAMEPLAY_STATS(TAVRO_SUMMARY_TYPED_VALUE)
#undef TAVRO_SUMMARY_TYPED_VALUE
    };
}

// Shared by the gathering and the building step, so both apply the same rule.
bool MassAotRuledOut(const TavroNativeGameLaunch& options) {
    return options.disableCompiledFunctions || options.massAotDisabled;
}

}  // namespace

SummaryCompiledCodeCounters GatherSummaryCompiledCodeCounters(const TavroNativeGameLaunch& options,
                                                              const SummaryCompiledCodeFlags& flags) {
    SummaryCompiledCodeCounters counters;
    // One call per record: the builder later reads many fields of each copy, and separate calls
    // could mix values from different moments of a running session.
    counters.compiled = TavroNativeGame::GetTavroCompiledFunctionStats();
    counters.externalTargets = TavroNativeGame::GetTavroWholeAotExternalTargets(kSummaryExternalTargetLimit);
    counters.typedGameplay = TavroNativeGame::GetTavroTypedGameplayStats();
    counters.massAot = TavroNativeGame::GetTavroMassAotStats();
    counters.typedGameplayEntryPoints = TavroNativeGame::TavroTypedGameplayEntryPoints().size();
    // The order of the operands matters: when the options rule mass blocks out, && stops before
    // the availability query is made. The entry point and exclusion counts below are taken in
    // either case.
    counters.massAotAvailable = !MassAotRuledOut(options) && TavroNativeGame::TavroMassAotAvailable();
    counters.massAotEntryPoints = TavroNativeGame::TavroMassAotBlockEntryPoints().size();
    counters.massAotExcludedBoundaryEntries = TavroNativeGame::TavroMassAotExcludedBoundaryCount();
    // Hand-compiled entries are asked for only when compiled functions are active and the manual
    // ones are enabled. These are session flags, not options, so the count describes what the
    // session runs.
    counters.entryPoints = TavroNativeGame::TavroCompiledFunctionEntryPoints(
                               flags.wholeAotEnabled, flags.compiledFunctionsActive && flags.manualCompiledFunctionsEnabled)
                               .size();
    return counters;
}

Json BuildSummaryCompiledFunctions(const TavroNativeGameLaunch& options, const SummaryCompiledCodeFlags& flags,
                                   const SummaryCompiledCodeCounters& counters) {
    const bool disabled = options.disableCompiledFunctions;
    Json section = Json::object();
    // The options as given, even where the session runs compiled code regardless.
    section["enabled"] = !disabled;
    // Needs both switches clear. The availability and enabled keys that follow copy the session
    // flags unmasked, so they can differ from what was requested.
    section["whole_aot_requested"] = !disabled && !options.disableWholeAot;
    section["whole_aot_available"] = flags.wholeAotAvailable;
    section["whole_aot_enabled"] = flags.wholeAotEnabled;
    section["manual_compiled_functions_enabled"] = !disabled && flags.manualCompiledFunctionsEnabled;
    section["entry_points"] = counters.entryPoints;
    // Brace initialization rejects a narrowing conversion at compile time, so the budget reaches
    // the document with its value intact.
    section["whole_aot_block_budget"] = std::uint64_t{options.wholeAotBlockBudget};

    const TavroNativeGame::TavroManualCompiledFunctionCounters& manual = counters.compiled.manual;
    section["calls"] = manual.calls;
    section["bytes_processed"] = manual.bytes_processed;
    section["retained_arm_fallbacks"] = manual.retained_arm_fallbacks;
    section["memcpy_overlap_fallbacks"] = manual.memcpy_overlap_fallbacks;
    section["memcpy_overlap_bytes"] = manual.memcpy_overlap_bytes;
    section["memcpy_destination_after_source_fallbacks"] = manual.memcpy_destination_after_source_fallbacks;
    section["memcpy_destination_before_source_fallbacks"] = manual.memcpy_destination_before_source_fallbacks;
    section["mtx3x4_fast_calls"] = manual.mtx3x4_fast_calls;
    section["mtx3x4_soft_calls"] = manual.mtx3x4_soft_calls;
    section["mtx3x4_validation_calls"] = manual.mtx3x4_validation_calls;
    section["mtx3x4_value_mismatches"] = manual.mtx3x4_value_mismatches;
    section["mtx3x4_flag_mismatches"] = manual.mtx3x4_flag_mismatches;

    const auto& whole = counters.compiled.whole_aot;
    section["whole_aot_calls"] = whole.calls;
    section["whole_aot_direct_calls"] = whole.direct_calls;
    section["whole_aot_indirect_calls"] = whole.indirect_calls;
    section["whole_aot_resolved_indirect_calls"] = whole.resolved_indirect_calls;
    section["whole_aot_external_calls"] = whole.external_calls;
    section["whole_aot_svc_exits"] = whole.svc_exits;
    section["whole_aot_block_limit_exits"] = whole.block_limit_exits;
    section["whole_aot_memory_faults"] = whole.memory_faults;
    section["whole_aot_unsupported_exits"] = whole.unsupported_exits;
    Json targets = Json::array();
    // Scales the sampled time up to an estimate for the calls as a whole: 1,000,000 ns of timed
    // calls gives 1,000,000 x 64 / 1e9 = 0.064 seconds. With no targets the key still holds an
    // empty array.
    for (const TavroNativeGame::TavroWholeAotExternalTarget& target : counters.externalTargets) {
        targets.push_back({{"entry", target.entry},
                           {"calls", target.calls},
                           {"manual_compiled_calls", target.manual_compiled_calls},
                           {"timing_samples", target.timing_samples},
                           {"estimated_seconds",
                            static_cast<double>(target.timing_nanoseconds) * kSampledNanosecondsToSeconds}});
    }
    section["whole_aot_external_targets"] = std::move(targets);

    // The options are tested again although gathering already did so. A record gathered under
    // other options, or filled by hand, then cannot report mass blocks as enabled against the
    // options given here.
    section["mass_aot_enabled"] = counters.massAotAvailable && !MassAotRuledOut(options);
    section["mass_aot_entry_points"] = counters.massAotEntryPoints;
    section["mass_aot_excluded_boundary_entries"] = counters.massAotExcludedBoundaryEntries;
    const TavroNativeGame::TavroMassAotStats& mass = counters.massAot;
    section["mass_aot_calls"] = mass.calls;
    section["mass_aot_blocks"] = mass.blocks;
    section["mass_aot_region_exits"] = mass.region_exits;
    section["mass_aot_svc_exits"] = mass.svc_exits;
    section["mass_aot_block_limit_exits"] = mass.block_limit_exits;
    section["mass_aot_memory_faults"] = mass.memory_faults;
    section["mass_aot_missing_blocks"] = mass.missing_blocks;
    section["mass_aot_fallback_exits"] = mass.fallback_exits;
    section["mass_aot_unsupported_exits"] = mass.unsupported_exits;

    // One key per counter of the typed gameplay table, less the game-state counters.
    section["typed_gameplay_entry_points"] = counters.typedGameplayEntryPoints;
    const std::span<const char* const> names = TavroNativeGame::TavroTypedGameplayStatNames();
    const std::vector<std::uint64_t> values = TypedGameplayValues(counters.typedGameplay);
    // Stops at the shorter list, so a difference in length cannot read past the end of either one.
    for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
        const std::string_view name = names[i];
        // Skipping a name still advances the index, which keeps the later names paired with their
        // own values.
        if (name.starts_with("game_state_")) continue;
        // A string_view has to become a std::string before it can be joined to the prefix.
        section["typed_gameplay_" + std::string(name)] = values[i];
    }
    return section;
}

}  // namespace TavroA32Window
