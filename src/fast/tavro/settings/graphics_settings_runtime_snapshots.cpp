/*
 * Hands out copies of the current settings: plain, with their revision, or prepared for drawing a
 * frame. The prepared copy has its enhancements switched off while the native override is on.
 * Otherwise it loses the modes the device cannot run, and gains the scene's lighting where
 * per-pixel lighting uses it. These changes touch the copy alone, so the player's choices stay in
 * the service and a dropped mode returns once its capability does.
 */
#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>

#include "fast/tavro/settings/graphics_settings_runtime.h"

namespace Fast::Tavro {
namespace {

using Fast::Renderer3ds::PicaEnvironmentLighting;

bool IsPerPixel(SurfaceLightingMode mode) {
    return mode == SurfaceLightingMode::PerPixel || mode == SurfaceLightingMode::PerPixelPBR;
}

// Renders the title as it is.
void SwitchOffEnhancements(GraphicsSettings& settings) {
    EffectsSettings& effects = settings.Effects;
    settings.Grass.Quality = GrassQuality::Off;
    effects.Toon.Mode = ToonMode::Off;
    // The outline has a flag of its own, so it is cleared along with the toon mode.
    effects.Toon.OutlineEnabled = false;
    effects.AO.Mode = AmbientOcclusionMode::Off;
    effects.Reflections.Mode = ReflectionMode::Off;
    effects.SurfaceLighting = SurfaceLightingMode::Native;
    effects.DirectionalShadows.Mode = DirectionalShadowMode::Off;
    effects.PointShadows.Mode = PointShadowMode::Off;
    effects.GlobalIllumination.Mode = GlobalIlluminationMode::Off;
}

// Capabilities may arrive after the settings were validated; modes that depend on them are checked
// again for every frame.
void DropUnavailableModes(EffectsSettings& effects, const GraphicsCapabilities& capabilities) {
    // A reference into effects, so each assignment to gi below changes the caller's settings.
    GlobalIlluminationMode& gi = effects.GlobalIllumination.Mode;
    // Each global illumination mode is judged by its own capability, and one never stands in for
    // the other: BrixelizerGI without its capability becomes Off, even where ScreenSpaceGI is
    // available.
    if (IsPerPixel(effects.SurfaceLighting)) {
        if ((gi == GlobalIlluminationMode::BrixelizerGI &&
             !capabilities.Has(GraphicsCapability::GlobalIllumination)) ||
            (gi == GlobalIlluminationMode::ScreenSpaceGI &&
             !capabilities.Has(GraphicsCapability::ScreenSpaceGlobalIllumination))) {
            gi = GlobalIlluminationMode::Off;
        }
    } else {
        // Shadows and bounced light need the per-pixel lighting.
        effects.DirectionalShadows.Mode = DirectionalShadowMode::Off;
        effects.PointShadows.Mode = PointShadowMode::Off;
        gi = GlobalIlluminationMode::Off;
    }

    // Outside the branch above, because ambient occlusion is kept with any surface lighting mode.
    AmbientOcclusionMode& ao = effects.AO.Mode;
    if ((ao == AmbientOcclusionMode::MXAO && !capabilities.Has(GraphicsCapability::Mxao)) ||
        (ao == AmbientOcclusionMode::CACAO && !capabilities.Has(GraphicsCapability::Cacao))) {
        ao = AmbientOcclusionMode::Off;
    }
}

// A disabled environment still steers the scene's own point lights and the shadow casters.
PicaEnvironmentLighting EnvironmentForRendering(const PicaEnvironmentLighting& stored) {
    if (stored.enabled) {
        return stored;
    }
    // Starts from defaults and takes over three fields, so the rest of the disabled environment
    // does not reach the renderer.
    PicaEnvironmentLighting environment;
    environment.scopeIdentity = stored.scopeIdentity;
    environment.scenePointLightGroups = stored.scenePointLightGroups;
    environment.shadowCasterFaces = stored.shadowCasterFaces;
    return environment;
}

// A mode that stays off frame after frame is logged when it starts to be, not every frame.
void ReportDrops(std::vector<DroppedEffectMode> drops, std::vector<DroppedEffectMode>& reported) {
    for (const DroppedEffectMode& dropped : drops) {
        if (std::find(reported.begin(), reported.end(), dropped) == reported.end()) {
            SPDLOG_WARN("{}", DescribeDroppedEffectMode(dropped));
        }
    }
    // The list is replaced, not added to. A mode dropped in frames 1 and 2 is logged in frame 1;
    // if it works in frame 3 it leaves the list, and a drop in frame 4 is logged again.
    reported = std::move(drops);
}

}  // namespace

GraphicsSettings GraphicsSettingsRuntime::Snapshot() const {
    const std::lock_guard lock(mutex_);
    return service_.Current();
}

VersionedGraphicsSettings GraphicsSettingsRuntime::SnapshotWithRevision() const {
    const std::lock_guard lock(mutex_);
    return {service_.Current(), revision_, {}};
}

VersionedGraphicsSettings GraphicsSettingsRuntime::SnapshotForRendering() const {
    const std::lock_guard lock(mutex_);
    VersionedGraphicsSettings snapshot{service_.Current(), revision_, {}};
    GraphicsSettings& settings = snapshot.Settings;
    if (nativePresentationOverride_) {
        SwitchOffEnhancements(settings);
    } else {
        DropUnavailableModes(settings.Effects, capabilities_);
        // Compares the untouched settings with the trimmed copy, so it has to follow
        // DropUnavailableModes. The list of reported drops changes even in this const method,
        // under the lock.
        ReportDrops(DroppedEffectModes(service_.Current().Effects, settings.Effects, capabilities_), reportedDrops_);
        if (settings.Preset != GraphicsPreset::Authentic &&
            IsPerPixel(settings.Effects.SurfaceLighting)) {
            // The Authentic preset and surface lighting that is not per-pixel keep the default
            // environment, as does the native override.
            snapshot.Environment = EnvironmentForRendering(sceneEnvironment_);
        }
    }
    // Values left in a disabled rim light are reset to their defaults before the snapshot goes
    // out.
    if (!snapshot.Environment.rimLight.enabled) {
        snapshot.Environment.rimLight = {};
    }
    return snapshot;
}

}  // namespace Fast::Tavro
