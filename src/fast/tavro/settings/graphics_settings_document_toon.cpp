// Effects.Toon of the "Graphics" document.

#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_settings_document_readers.h"
#include "fast/tavro/settings/graphics_settings_document_sections.h"
#include "fast/tavro/settings/graphics_settings_document_values.h"
#include "fast/tavro/settings/toon_light_band_profile.h"

namespace Fast::Tavro::SettingsDocument {

using nlohmann::json;

// Writes the section as one new object, replacing any earlier Toon member. The light band levels
// and thresholds go out even when CustomLightBands is false, because the reader expects them from
// version 2 on, whatever that flag says.
void WriteToonSection(const ToonSettings& toon, json& effectsObject) {
    effectsObject["Toon"] = {
        {"Mode", Name(kToonNames, toon.Mode)},
        {"LightBands", Unsigned(toon.LightBands)},
        {"CustomLightBands", toon.CustomLightBands},
        {"LightBandLevels", FloatList(toon.LightBandLevels)},
        {"LightBandThresholds", FloatList(toon.LightBandThresholds)},
        {"BandSoftness", Float(toon.BandSoftness)},
        {"Saturation", Float(toon.Saturation)},
        {"ShadowTint", FloatList(toon.ShadowTint)},
        {"ShadowStrength", Float(toon.ShadowStrength)},
        {"RimStrength", Float(toon.RimStrength)},
        {"RimWidth", Float(toon.RimWidth)},
        {"RimTint", FloatList(toon.RimTint)},
        {"OutlineEnabled", toon.OutlineEnabled},
        {"OutlineWidth", Float(toon.OutlineWidth)},
        {"OutlineSoftness", Float(toon.OutlineSoftness)},
        {"OutlineDepthSensitivity", Float(toon.OutlineDepthSensitivity)},
        {"OutlineNormalSensitivity", Float(toon.OutlineNormalSensitivity)},
        {"OutlineTint", FloatList(toon.OutlineTint)},
        {"OutlineOpacity", Float(toon.OutlineOpacity)},
    };
}

// Reads the section in place into result.Settings; the version matters only for the light band
// profile. Members are handled one after another, so an unusable one does not keep the later ones
// from being read.
void ReadToonSection(const json& effectsObject, std::uint32_t version, GraphicsSettingsLoadResult& result) {
    const json* sectionObject = RequireObject(effectsObject, "Toon", "Graphics.Effects.Toon", result);
    // This return comes before the version check, so a version 1 document without a usable Toon
    // object keeps the profile already in the settings and does not have it reset.
    if (sectionObject == nullptr) {
        return;
    }
    const json& section = *sectionObject;
    ToonSettings& toon = result.Settings.Effects.Toon;
    const std::string prefix = "Graphics.Effects.Toon.";
    ReadEnum(section, "Mode", toon.Mode, kToonNames, prefix + "Mode", result);
    // Has to be read before the version branch, since the reset there builds the profile from the
    // band count. Read afterwards, an old document would get the profile of the count held on
    // entry, not of its own.
    ReadScalar(section, "LightBands", toon.LightBands, prefix + "LightBands", result);
    // Version 0, an unusable version, takes this branch as well. Any profile members such a
    // document does contain are ignored without an issue.
    if (version < 2) {
        // Before the profile was stored it was always the even one of the band count.
        toon.CustomLightBands = false;
        ResetToonLightBandProfile(toon);
    } else {
        // From version 2 on the profile is read as stored. Nothing here recomputes it, even when
        // CustomLightBands is false, and nothing here compares it with LightBands.
        ReadScalar(section, "CustomLightBands", toon.CustomLightBands, prefix + "CustomLightBands", result);
        ReadFloatArray(section, "LightBandLevels", toon.LightBandLevels, prefix + "LightBandLevels", result);
        ReadFloatArray(section, "LightBandThresholds", toon.LightBandThresholds, prefix + "LightBandThresholds",
                       result);
    }
    // From here on the members are the same for every version, so they stay outside the branch
    // above.
    ReadScalar(section, "BandSoftness", toon.BandSoftness, prefix + "BandSoftness", result);
    ReadScalar(section, "Saturation", toon.Saturation, prefix + "Saturation", result);
    ReadFloatArray(section, "ShadowTint", toon.ShadowTint, prefix + "ShadowTint", result);
    ReadScalar(section, "ShadowStrength", toon.ShadowStrength, prefix + "ShadowStrength", result);
    ReadScalar(section, "RimStrength", toon.RimStrength, prefix + "RimStrength", result);
    ReadScalar(section, "RimWidth", toon.RimWidth, prefix + "RimWidth", result);
    ReadFloatArray(section, "RimTint", toon.RimTint, prefix + "RimTint", result);
    ReadScalar(section, "OutlineEnabled", toon.OutlineEnabled, prefix + "OutlineEnabled", result);
    ReadScalar(section, "OutlineWidth", toon.OutlineWidth, prefix + "OutlineWidth", result);
    ReadScalar(section, "OutlineSoftness", toon.OutlineSoftness, prefix + "OutlineSoftness", result);
    ReadScalar(section, "OutlineDepthSensitivity", toon.OutlineDepthSensitivity, prefix + "OutlineDepthSensitivity",
               result);
    ReadScalar(section, "OutlineNormalSensitivity", toon.OutlineNormalSensitivity,
               prefix + "OutlineNormalSensitivity", result);
    ReadFloatArray(section, "OutlineTint", toon.OutlineTint, prefix + "OutlineTint", result);
    ReadScalar(section, "OutlineOpacity", toon.OutlineOpacity, prefix + "OutlineOpacity", result);
}

}  // namespace Fast::Tavro::SettingsDocument
