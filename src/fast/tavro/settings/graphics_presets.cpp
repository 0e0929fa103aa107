/*
 * Builds the settings of the built-in presets and carries the host-owned settings across a switch
 * of preset. PresetForCurrent is the full path: Preset makes a fresh value from the defaults, the
 * Toon overrides or the Enhanced document, and KeepHostOwnedSettings then copies the host-owned
 * fields from the current settings. The Enhanced document is decoded on first use and shared by
 * later calls, which copy it.
 */
#include "fast/tavro/settings/graphics_presets.h"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <utility>

#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/graphics_settings_service.h"

namespace Fast::Tavro {
namespace EmbeddedText {
// Declared without a bound, so the length has to come from EnhancedPresetSize.
extern const unsigned char EnhancedPreset[];
extern const std::size_t EnhancedPresetSize;
}  // namespace EmbeddedText

namespace {

GraphicsSettings DecodeEnhanced() {
    // Malformed text throws here, and the exception leaves through EnhancedPresetSettings and
    // Preset.
    const nlohmann::json document = nlohmann::json::parse(EnhancedPresetDocument());
    // The issues only name the sections the document leaves at their defaults.
    GraphicsSettings settings = DeserializeGraphicsSettings(document, GraphicsSettings{}).Settings;
    // Set after decoding, so the label is Enhanced whatever "Preset" the document holds.
    settings.Preset = GraphicsPreset::Enhanced;
    return settings;
}

void ApplyToonOverrides(GraphicsSettings& s) {
    s.AA.Mode = AntiAliasingMode::FXAA;
    s.FrameRate.Mode = FrameRateMode::Interpolated2x;
    s.Effects.DirectionalShadows.Mode = DirectionalShadowMode::VirtualShadowMaps;
    s.Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    s.Effects.AO.Quality = 1;
    s.Effects.Toon.Mode = ToonMode::PostProcessPreview;
    InteractiveGrassSettings& grass = s.Grass;
    grass.Quality = GrassQuality::Medium;
    grass.Performance.FrustumCulling = true;
    grass.Budget.MaxInstancesPerRoom = 75000;
    grass.Budget.DrawDistance = 1200.0f;
    grass.Performance.LodReferenceDistance = 1200.0f;
    grass.Performance.CullingClusterSize = 300.0f;
    // These fractions of LodReferenceDistance agree with the segment distances below: 0.45 * 1200
    // = 540 and 0.8 * 1200 = 960. Change them together to keep that.
    grass.Performance.LodStartFraction = 0.45f;
    grass.Performance.LodEndFraction = 0.8f;
    grass.Performance.SegmentLodStartDistance = 540.0f;
    grass.Performance.SegmentLodEndDistance = 960.0f;
    grass.Performance.FarDensity = 0.3f;
    grass.Performance.FarBladeSegments = 1;
    grass.Wind.DirectionDegrees = 35.0f;
    grass.Wind.Strength = 0.35f;
    grass.Wind.Speed = 1.2f;
}

}  // namespace

std::string_view EnhancedPresetDocument() {
    return {reinterpret_cast<const char*>(EmbeddedText::EnhancedPreset), EmbeddedText::EnhancedPresetSize};
}

const GraphicsSettings& EnhancedPresetSettings() {
    // A throwing initialiser leaves the static unset, so the next call decodes again.
    static const GraphicsSettings enhanced = DecodeEnhanced();
    return enhanced;
}

GraphicsSettings GraphicsSettingsService::Preset(GraphicsPreset preset) {
    GraphicsSettings settings;
    settings.Preset = preset;
    switch (preset) {
        case GraphicsPreset::Toon: ApplyToonOverrides(settings); break;
        // Replaces the whole value, the label set above included; DecodeEnhanced has already set
        // the same one.
        case GraphicsPreset::Enhanced: settings = EnhancedPresetSettings(); break;
        // Authentic and Custom get the plain defaults under their own label, so a caller wanting
        // the user's Custom values must use PresetForCurrent.
        default: break;
    }
    return settings;
}

GraphicsSettings GraphicsSettingsService::PresetForCurrent(GraphicsPreset preset, const GraphicsSettings& current) {
    if (preset == GraphicsPreset::Custom) {
        GraphicsSettings settings = current;
        settings.Preset = GraphicsPreset::Custom;
        return settings;
    }
    return KeepHostOwnedSettings(Preset(preset), current);
}

// Works on its own copy of the preset. A new host-owned setting needs a line here and, for
// documents, a path in kHostOwnedPaths.
GraphicsSettings GraphicsSettingsService::KeepHostOwnedSettings(GraphicsSettings preset,
                                                                const GraphicsSettings& current) {
    // Self-assignment of the lists is safe, so passing the same value twice returns it unchanged.
    preset.Window.Mode = current.Window.Mode;
    preset.Window.Display = current.Window.Display;
    preset.Output = current.Output;
    preset.Presentation.VSync = current.Presentation.VSync;
    preset.TexturePacks.Razizi = current.TexturePacks.Razizi;
    preset.Grass.Sources = current.Grass.Sources;
    preset.Grass.Masks = current.Grass.Masks;
    preset.GrassSavedPreset = current.GrassSavedPreset;
    preset.Effects.Reflections.Materials = current.Effects.Reflections.Materials;
    return preset;
}

}  // namespace Fast::Tavro
