#pragma once

#include <string>

#include "fast/tavro/settings/anti_aliasing_settings.h"
#include "fast/tavro/settings/graphics_capabilities.h"

// What the display path reports when a planned upscaler produced no frame.
namespace Fast::Renderer3ds {

struct PicaUpscalerWithdrawal {
    const char* name = "NIS";
    Tavro::GraphicsCapability capability = Tavro::GraphicsCapability::UpscalerNis;
    bool withdrawn = true;  // the provider is unavailable: its capability goes
    std::string reason;
    std::string key;      // name: reason
    bool report = false;  // the key differs from the last one reported
};

// `available` and `reason` are the provider's own; an available provider only lacked inputs this frame.
// XeSS is never offered by this backend; any other value is taken as NIS without a reason.
PicaUpscalerWithdrawal ResolvePicaUpscalerWithdrawal(Tavro::UpscalerProvider provider, bool available,
                                                     const std::string& reason, const std::string& lastKey);

}  // namespace Fast::Renderer3ds
