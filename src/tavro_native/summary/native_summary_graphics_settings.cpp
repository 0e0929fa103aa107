/*
 * Copies a fixed choice of renderer settings, with the path of the configuration file, into one
 * JSON object. The settings come in as a separate argument instead of being looked up here, so the
 * values are those of the caller's snapshot.
 */
#include "tavro_native/summary/native_summary_graphics_settings.h"

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_settings.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/summary/native_a32_window_summary.h"

namespace TavroA32Window {

using Json = nlohmann::json;

Json BuildSummaryGraphicsSettings(const NativeA32WindowSummaryInputs& inputs, const Fast::Tavro::GraphicsSettings& settings) {
    const Fast::Tavro::DirectionalShadowSettings& shadows = settings.Effects.DirectionalShadows;
    // Only mode number 1 counts as enabled. A mode of 2, for example, gives "enabled" false while
    // "mode" still shows 2, so a reader who needs the exact mode should use the number.
    const auto shadowMode = static_cast<std::uint64_t>(shadows.Mode);
    Json section = Json::object();
    // Null arguments give an empty path, so the key is present either way.
    section["configuration_path"] = inputs.args != nullptr ? inputs.args->configFile : std::string();
    // Single-precision settings widen exactly.
    section["directional_shadows"] = {
        {"depth_bias_constant", static_cast<double>(shadows.DepthBiasConstant)},
        {"depth_bias_slope", static_cast<double>(shadows.DepthBiasSlope)},
        {"enabled", shadowMode == 1},
        {"maximum_distance", static_cast<double>(shadows.MaximumDistance)},
        {"mode", shadowMode},
        {"pcf_radius", static_cast<std::uint64_t>(shadows.PcfRadius)},
        {"resolution", static_cast<std::uint64_t>(shadows.Resolution)},
        {"strength", static_cast<double>(shadows.Strength)},
    };
    // Widening keeps the stored float and not the decimal it was typed as: 1.1f appears as about
    // 1.100000023841858.
    section["fov_multiplier"] = static_cast<double>(settings.Camera.FovMultiplier);
    section["frame_rate_mode"] = static_cast<std::uint64_t>(settings.FrameRate.Mode);
    section["preset"] = static_cast<std::uint64_t>(settings.Preset);
    section["toon_mode"] = static_cast<std::uint64_t>(settings.Effects.Toon.Mode);
    return section;
}

}  // namespace TavroA32Window
