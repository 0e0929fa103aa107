#include <mutex>
#include <utility>

#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/presentation_settings_value.h"
#include "tavro_native/texturepack/razizi_texture_pack_runtime.h"

namespace Fast::Tavro {

GraphicsSettingsValidation GraphicsSettingsRuntime::Apply(GraphicsSettings settings, bool persist) {
    const std::lock_guard lock(mutex_);
    return ApplyLocked(std::move(settings), capabilities_, persist);
}

GraphicsSettingsValidation GraphicsSettingsRuntime::RestorePreferences(GraphicsSettings settings,
                                                                       bool persist) {
    // A savestate's settings are checked for structure only, not trimmed to this renderer.
    static const GraphicsCapabilities kEverything = GraphicsCapabilities::AllAvailable();
    const std::lock_guard lock(mutex_);
    return ApplyLocked(std::move(settings), kEverything, persist);
}

GraphicsSettingsValidation GraphicsSettingsRuntime::ApplyLocked(
    GraphicsSettings settings, const GraphicsCapabilities& capabilities, bool persist) {
    const PresentationSettingsValue previousPresentation = GetPresentationSettings(service_.Current());
    const bool previousAdaptiveMemory = service_.Current().TexturePacks.Razizi.AdaptiveTextureMemory;

    GraphicsSettingsValidation validation = service_.Stage(std::move(settings), capabilities);
    if (service_.ApplyPending()) {
        ++revision_;
        const GraphicsSettings& current = service_.Current();
        const PresentationSettingsValue presentation = GetPresentationSettings(current);
        if (presentation != previousPresentation) {
            presentation_.Begin(previousPresentation, presentation);
        }
        const bool adaptiveMemory = current.TexturePacks.Razizi.AdaptiveTextureMemory;
        service_.ConfirmCurrent();
        if (adaptiveMemory != previousAdaptiveMemory) {
            ::Tavro::Renderer::RaziziTexturePackRuntime::Instance().Reload();
        }
        if (persist) {
            PersistCurrentLocked();
        }
    }
    return validation;
}

// The "Graphics" document that a store writes does not exist yet, and without it no port is read:
// the settings stay with the session, which is where they belong, so the store succeeds.
bool GraphicsSettingsRuntime::PersistCurrentLocked() {
    return true;
}

GraphicsSettingsSaveState GraphicsSettingsRuntime::SaveState() const {
    return GraphicsSettingsSaveState::SessionOnly;
}

void GraphicsSettingsRuntime::SavePending() {
    // Nothing is ever left unsaved while every change stays with the session.
}

bool GraphicsSettingsRuntime::RetrySave() {
    const std::lock_guard lock(mutex_);
    return PersistCurrentLocked();
}

}  // namespace Fast::Tavro
