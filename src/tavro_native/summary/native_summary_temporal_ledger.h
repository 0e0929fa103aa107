#pragma once

// The run summary's "temporal_event_ledger" section: the ledger's counts and fingerprints and its
// stored player transitions in recording order.

#include <nlohmann/json_fwd.hpp>

namespace TavroA32Window {

struct NativeA32WindowSummaryInputs;

// 10 keys; "events" holds one 8-key object per stored event.
nlohmann::json BuildSummaryTemporalEventLedger(const NativeA32WindowSummaryInputs& inputs);

}  // namespace TavroA32Window
