#pragma once

#include <optional>

#include "fast/tavro/settings/graphics_capabilities.h"
#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/settings/graphics_settings_validation.h"

namespace Fast::Tavro {

// The settings in use, a validated change waiting to become current, and the last settings known
// to work. It holds no policy and no lock: its owner decides, under its own lock, when to stage,
// apply and confirm.
class GraphicsSettingsService {
public:
    // Corrects the settings against the ranges and the capabilities the renderer published, one
    // issue per reported correction in step order. Never rejects: every result is accepted.
    static GraphicsSettingsValidation Validate(GraphicsSettings settings,
                                               const GraphicsCapabilities& capabilities);
    // Validation's last step alone: the look of the Authentic preset over these settings, the host's own
    // settings and the rule lists kept.
    static GraphicsSettings WithAuthenticLook(GraphicsSettings settings);
    // The settings of a built-in preset; a value outside the table gives the defaults carrying it.
    static GraphicsSettings Preset(GraphicsPreset preset);
    // A preset applied over the current settings: the host-owned settings stay, and Custom keeps
    // everything and only marks it Custom.
    static GraphicsSettings PresetForCurrent(GraphicsPreset preset, const GraphicsSettings& current);
    // `preset` with every host-owned setting (window, output, VSync, texture packs, grass rule
    // lists, saved grass preset, reflection rules) copied from `current`.
    static GraphicsSettings KeepHostOwnedSettings(GraphicsSettings preset, const GraphicsSettings& current);

    // Current and last known good both start as the given settings; nothing is pending.
    explicit GraphicsSettingsService(GraphicsSettings settings);

    // References into the service, valid until it next changes.
    const GraphicsSettings& Current() const { return current_; }
    const std::optional<GraphicsSettings>& Pending() const { return pending_; }
    const GraphicsSettings& LastKnownGood() const { return lastKnownGood_; }

    // Validates the settings and keeps the result as pending when it is accepted, replacing what
    // was pending. Returns the validation either way.
    GraphicsSettingsValidation Stage(GraphicsSettings settings,
                                     const GraphicsCapabilities& capabilities);
    // The staging half of Stage, for a validation already made.
    GraphicsSettingsValidation StageValidated(GraphicsSettingsValidation validation);

    // Makes the pending settings current; false when nothing was pending.
    bool ApplyPending();
    void ConfirmCurrent();
    // Back to the last known good settings; the pending ones are dropped.
    void Rollback();

private:
    GraphicsSettings current_;
    GraphicsSettings lastKnownGood_;
    std::optional<GraphicsSettings> pending_;
};

}  // namespace Fast::Tavro
