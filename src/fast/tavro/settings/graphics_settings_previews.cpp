#include "fast/tavro/settings/graphics_settings_previews.h"

#include "fast/tavro/settings/graphics_settings_runtime.h"

namespace Fast::Tavro {

void EndGraphicsSettingsPreviews() {}

void ToggleGraphicsNativePresentation() {
    GraphicsSettingsRuntime::Instance().ToggleNativePresentationOverride();
    EndGraphicsSettingsPreviews();
}

}  // namespace Fast::Tavro
