// Effects.GlobalIllumination of the "Graphics" document.

#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_settings_document_readers.h"
#include "fast/tavro/settings/graphics_settings_document_sections.h"
#include "fast/tavro/settings/graphics_settings_document_values.h"

namespace Fast::Tavro::SettingsDocument {

using nlohmann::json;

// Converts the global illumination settings to and from the "GlobalIllumination" object inside the
// effects object. Writing builds the whole object anew and replaces whatever the key held before.
// Reading stores straight into result.Settings, so a member that is skipped keeps the value it had
// on entry. A missing section, missing optional members and retired members raise result.Changed,
// which tells the caller that the document differs from what the writer would produce. Both
// directions spell the keys by hand, so a renamed key has to change in the writer and the reader
// together.
void WriteGlobalIlluminationSection(const GlobalIlluminationSettings& gi, json& effectsObject) {
    const GlobalIlluminationScreenSpaceSettings& screen = gi.ScreenSpace;
    effectsObject["GlobalIllumination"] = {
        {"Mode", Name(kGlobalIlluminationNames, gi.Mode)},
        {"Resolution", Name(kGlobalIlluminationResolutionNames, gi.Resolution)},
        {"DiffuseIntensity", Float(gi.DiffuseIntensity)},
        {"Specular", gi.Specular},
        {"SpecularIntensity", Float(gi.SpecularIntensity)},
        {"SceneLight", Float(gi.SceneLight)},
        {"KeyLight", Float(gi.KeyLight)},
        {"DynamicLights", Float(gi.DynamicLights)},
        {"SkyLight", Float(gi.SkyLight)},
        {"ScreenSpace",
         {{"Sections", Unsigned(screen.Sections)},
          {"RadialCandidates", Unsigned(screen.RadialCandidates)},
          {"Sectors", Unsigned(screen.Sectors)},
          {"Radius", Float(screen.Radius)},
          {"Thickness", Float(screen.Thickness)},
          {"Temporal", screen.Temporal},
          {"FilterLevels", Unsigned(screen.FilterLevels)},
          {"Validation", screen.Validation},
          {"WorkScale", Name(kGlobalIlluminationResolutionNames, screen.WorkScale)},
          {"HighlightClamp", Float(screen.HighlightClamp)}}},
    };
}

namespace {

// Ends in a full stop so that a key can be appended directly: "SkyLight" gives
// "Graphics.Effects.GlobalIllumination.SkyLight".
constexpr const char* kPrefix = "Graphics.Effects.GlobalIllumination.";

// Present: read on its path; absent: only the rewrite mark.
template <typename T>
void ReadOptional(const json& section, const char* key, T& out, GraphicsSettingsLoadResult& result) {
    // On this exit out is not assigned, so the setting keeps the value it held before the read.
    if (FindMember(section, key) == nullptr) {
        result.Changed = true;
        return;
    }
    ReadScalar(section, key, out, std::string(kPrefix) + key, result);
}

// A missing or non-object "ScreenSpace" leaves the nested settings as they are and only sets the
// mark, whereas a missing outer section resets everything.
void ReadScreenSpace(const json& section, GraphicsSettingsLoadResult& result) {
    const json* screenObject = FindMember(section, "ScreenSpace");
    if (screenObject == nullptr || !screenObject->is_object()) {
        result.Changed = true;
        return;
    }
    const json& screen = *screenObject;
    // A reference into result itself: the values land in the loaded settings while the same result
    // is handed on to collect marks and issues.
    GlobalIlluminationScreenSpaceSettings& out = result.Settings.Effects.GlobalIllumination.ScreenSpace;
    // These members cannot go through ReadOptional, because its path is kPrefix plus the key and
    // would lack the "ScreenSpace." step.
    ReadScreenSpaceGiValue(screen, "Sections", out.Sections, result);
    ReadScreenSpaceGiValue(screen, "RadialCandidates", out.RadialCandidates, result);
    ReadScreenSpaceGiValue(screen, "Sectors", out.Sectors, result);
    ReadScreenSpaceGiValue(screen, "Radius", out.Radius, result);
    ReadScreenSpaceGiValue(screen, "Thickness", out.Thickness, result);
    ReadScreenSpaceGiValue(screen, "Temporal", out.Temporal, result);
    ReadScreenSpaceGiValue(screen, "FilterLevels", out.FilterLevels, result);
    ReadScreenSpaceGiValue(screen, "Validation", out.Validation, result);
    ReadScreenSpaceGiValue(screen, "HighlightClamp", out.HighlightClamp, result);
    // An enum stored by name, so it needs its own presence check. It shares the name table with
    // "Resolution", and a name added there becomes valid for both.
    if (FindMember(screen, "WorkScale") != nullptr) {
        ReadEnum(screen, "WorkScale", out.WorkScale, kGlobalIlluminationResolutionNames,
                 "Graphics.Effects.GlobalIllumination.ScreenSpace.WorkScale", result);
    } else {
        result.Changed = true;
    }
}

}  // namespace

void ReadGlobalIlluminationSection(const json& effectsObject, GraphicsSettingsLoadResult& result) {
    GlobalIlluminationSettings& gi = result.Settings.Effects.GlobalIllumination;
    const json* sectionObject = FindMember(effectsObject, "GlobalIllumination");
    if (sectionObject == nullptr || !sectionObject->is_object()) {
        // Resets the nested ScreenSpace settings too, so nothing the caller had stored in this
        // section survives.
        gi = GlobalIlluminationSettings{};
        result.Changed = true;
        return;
    }
    const json& section = *sectionObject;
    const std::string prefix = kPrefix;
    // Mode, Resolution and DiffuseIntensity are passed to their readers without a presence check,
    // unlike the members read through ReadOptional.
    ReadEnum(section, "Mode", gi.Mode, kGlobalIlluminationNames, prefix + "Mode", result);
    ReadEnum(section, "Resolution", gi.Resolution, kGlobalIlluminationResolutionNames, prefix + "Resolution", result);
    ReadScalar(section, "DiffuseIntensity", gi.DiffuseIntensity, prefix + "DiffuseIntensity", result);
    ReadOptional(section, "Specular", gi.Specular, result);
    ReadOptional(section, "SpecularIntensity", gi.SpecularIntensity, result);
    ReadOptional(section, "SceneLight", gi.SceneLight, result);
    ReadOptional(section, "KeyLight", gi.KeyLight, result);
    ReadOptional(section, "DynamicLights", gi.DynamicLights, result);
    ReadOptional(section, "SkyLight", gi.SkyLight, result);
    ReadScreenSpace(section, result);
    // Retired members are dropped by the next write.
    for (const char* retired : {"ReferenceRadius", "Additive", "BounceStrength", "OcclusionStrength"}) {
        // Presence alone counts: the old value is neither read nor converted. The writer never
        // emits these names, so a rewritten document no longer sets the mark here.
        if (FindMember(section, retired) != nullptr) {
            result.Changed = true;
        }
    }
}

}  // namespace Fast::Tavro::SettingsDocument
