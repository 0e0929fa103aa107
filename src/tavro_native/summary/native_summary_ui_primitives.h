#pragma once

// The run summary's "topscreen_presentations" (every UI subsystem's primitives of the last host frame
// that built it) and "topscreen_gameplay_primitives" (the gameplay HUD's list again), through one
// primitive-list builder.

#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/summary/native_a32_window_summary.h"

namespace TavroA32Window {

// One object per primitive in list order, its floats widened exactly; no sorting, no limit.
nlohmann::json BuildSummaryUiPrimitiveList(const std::vector<tavro::ui::UiPrimitive>& primitives);

// The ten subsystem keys, each present; every list empty without the session's lists.
nlohmann::json BuildSummaryTopScreenPresentations(const InterfacePrimitiveLists* lists);

// The gameplay HUD list, built a second time.
nlohmann::json BuildSummaryTopScreenGameplayPrimitives(const InterfacePrimitiveLists* lists);

}  // namespace TavroA32Window
