#pragma once

// The run summary's "graphics_settings" section: the configuration file of the run and a fixed
// selection of the renderer settings in force at its end, enumerations as their numbers.

#include <nlohmann/json_fwd.hpp>

namespace Fast::Tavro {
struct GraphicsSettings;
}  // namespace Fast::Tavro

namespace TavroA32Window {

struct NativeA32WindowSummaryInputs;

// 6 keys with "directional_shadows" (8 keys), from the snapshot the writer took before the root.
nlohmann::json BuildSummaryGraphicsSettings(const NativeA32WindowSummaryInputs& inputs,
                                            const Fast::Tavro::GraphicsSettings& settings);

}  // namespace TavroA32Window
