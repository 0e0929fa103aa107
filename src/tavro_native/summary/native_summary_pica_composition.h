#pragma once

// The run summary's "pica_composition" section: the composition tracker's 37 counters, copied flat
// under their keys.

#include <nlohmann/json_fwd.hpp>

namespace TavroA32Window {

struct NativeA32WindowSummaryInputs;

nlohmann::json BuildSummaryPicaComposition(const NativeA32WindowSummaryInputs& inputs);

}  // namespace TavroA32Window
