#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "fast/tavro/settings/graphics_capabilities.h"
#include "fast/tavro/settings/graphics_settings.h"

namespace SettingsUi {

struct EffectModeField {
    std::function<std::uint8_t(const Fast::Tavro::GraphicsSettings&)> get;
    std::function<void(Fast::Tavro::GraphicsSettings&, std::uint8_t)> set;
};

struct EffectModeOption {
    const char* label;
    std::uint8_t value;
};

// A mode combo whose options are offered only when the settings with that mode pass validation
// against the capabilities and keep it; a refused option is disabled and its hover names the issues.
// `mode` reads and writes the mode field of a settings value. True when the user picked an option.
bool DrawEffectModeCombo(const char* label, const char* preview, std::span<const EffectModeOption> options,
                         Fast::Tavro::GraphicsSettings& settings, const Fast::Tavro::GraphicsCapabilities& capabilities,
                         const EffectModeField& mode);

}  // namespace SettingsUi
