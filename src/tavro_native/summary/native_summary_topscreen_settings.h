#pragma once

// The run summary's "topscreen_config" (the top-screen configuration file the run started with) and
// "topscreen_settings" (the top-screen options in force at the end, where they came from and the
// gameplay action counters).

#include <nlohmann/json_fwd.hpp>

namespace TavroNativeGame {
struct TopScreenUiConfig;
}  // namespace TavroNativeGame

namespace TavroA32Window {

struct NativeA32WindowSummaryInputs;

// The HUD scale as the document shows it: rounded to two decimals in double, halves away from zero.
double SummaryHudScale(float scale);

// The `--topscreen-config` path as text; null when none was given.
nlohmann::json BuildSummaryTopScreenConfig(const NativeA32WindowSummaryInputs& inputs);

// The session's live options (the built-in defaults without a record) with "source" and
// "gameplay_actions".
nlohmann::json BuildSummaryTopScreenSettings(const NativeA32WindowSummaryInputs& inputs);

}  // namespace TavroA32Window
