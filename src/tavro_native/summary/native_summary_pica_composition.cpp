/*
 * Copies the composition tracker's statistics into a flat JSON object, one assignment for each key
 * and value pair in the entry list, and lists a default statistics object when the inputs hold no
 * tracker.
 */
#include "tavro_native/summary/native_summary_pica_composition.h"

#include <nlohmann/json.hpp>

#include "tavro_native/pica/composition/tavro_native_pica_composition_tracker.h"
#include "tavro_native/pica/composition/tavro_pica_composition_tracker_stats.h"
#include "tavro_native/summary/native_a32_window_summary.h"

namespace TavroA32Window {

nlohmann::json BuildSummaryPicaComposition(const NativeA32WindowSummaryInputs& inputs) {
    const TavroNativeGame::TavroPicaCompositionTrackerStats stats =
        inputs.compositionTracker != nullptr ? inputs.compositionTracker->Stats()
                                             : TavroNativeGame::TavroPicaCompositionTrackerStats{};
    nlohmann::json section = nlohmann::json::object();
    // Assignment by key means that a repeated key would overwrite the earlier value.
    for (const auto& [key, value] : TavroNativeGame::TavroPicaCompositionTrackerStatEntries(stats)) section[key] = value;
    return section;
}

}  // namespace TavroA32Window
