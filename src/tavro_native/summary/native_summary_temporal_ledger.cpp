/*
 * Writes the temporal event ledger into the run summary: counts, two fingerprints, then the stored
 * events one by one. Without a ledger the counts come from a default-constructed stats object,
 * both fingerprints are the FNV-1a offset basis, which is the hash of no input, and the event list
 * is empty.
 */
#include "tavro_native/summary/native_summary_temporal_ledger.h"

#include <string>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/memory/fnv1a64.h"
#include "tavro_native/launcher/harness/native_a32_timing_probes.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/summary/native_a32_window_summary.h"

namespace TavroA32Window {

using Json = nlohmann::json;

Json BuildSummaryTemporalEventLedger(const NativeA32WindowSummaryInputs& inputs) {
    const TavroNativeGame::NativeTemporalEventLedger* ledger = inputs.temporalEventLedger;
    const TavroNativeGame::NativeTemporalEventLedgerStats stats =
        ledger != nullptr ? ledger->Stats() : TavroNativeGame::NativeTemporalEventLedgerStats{};
    Json section = Json::object();
    // Taken from the launch options, not from the ledger, so it tells whether extended diagnostics
    // were asked for and not whether a ledger was passed in.
    section["enabled"] = inputs.options != nullptr && inputs.options->extendedDiagnostics;
    section["source"] = "a32_player_semantic_transition_probe";
    section["player_observations"] = stats.player_observations;
    section["player_identity_changes"] = stats.player_identity_changes;
    section["events_observed"] = stats.events_observed;
    section["events_recorded"] = stats.events_recorded;
    section["events_dropped"] = stats.events_dropped;
    section["baseline_fingerprint"] =
        ledger != nullptr ? ledger->BaselineFingerprint() : TavroNativeGame::Fnv1a64::kOffsetBasis;
    section["event_fingerprint"] = ledger != nullptr ? ledger->EventFingerprint() : TavroNativeGame::Fnv1a64::kOffsetBasis;
    // Starts as an array because a default Json is null; with no events the key then holds [] and
    // not null.
    Json events = Json::array();
    if (ledger != nullptr) {
        for (const TavroNativeGame::NativeTemporalEvent& event : ledger->Events()) {
            // nlohmann turns a braced list into an object only if every element is a pair that
            // starts with a string; one entry of another shape would make the event an array.
            events.push_back({{"sequence", event.sequence},
                              {"simulation_tick", event.simulation_tick},
                              {"logical_frame", event.logical_frame},
                              {"logical_frame_index", event.logical_frame_index},
                              {"kind", std::string(TavroNativeGame::NativeTemporalEventKindName(event.kind))},
                              {"subject_address", event.subject_address},
                              {"previous_value", event.previous_value},
                              {"current_value", event.current_value}});
        }
    }
    section["events"] = std::move(events);
    return section;
}

}  // namespace TavroA32Window
