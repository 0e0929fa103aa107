// Effects.AO of the "Graphics" document.

#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_settings_document_readers.h"
#include "fast/tavro/settings/graphics_settings_document_sections.h"
#include "fast/tavro/settings/graphics_settings_document_values.h"

namespace Fast::Tavro::SettingsDocument {

using nlohmann::json;

// MxaoDebugView is never stored: only the environment sets it.
void WriteAmbientOcclusionSection(const AmbientOcclusionSettings& ao, json& effectsObject) {
    const MxaoSettings& mxao = ao.Mxao;
    // Every element is a pair starting with a string, which is what makes the library build an
    // object; one element of another shape would turn the list into an array. The keys and name
    // tables are those ReadAmbientOcclusionSection and ReadMxao use, so a change to either has to
    // be made on both sides.
    effectsObject["AO"] = {
        {"Mode", Name(kAoNames, ao.Mode)},
        {"Quality", Unsigned(ao.Quality)},
        {"Radius", Float(ao.Radius)},
        {"DetailRadius", Float(ao.DetailRadius)},
        {"Strength", Float(ao.Strength)},
        {"ShadowPower", Float(ao.ShadowPower)},
        {"ShadowClamp", Float(ao.ShadowClamp)},
        {"HorizonAngleThreshold", Float(ao.HorizonAngleThreshold)},
        {"BlurPassCount", Unsigned(ao.BlurPassCount)},
        {"FadeOutFrom", Float(ao.FadeOutFrom)},
        {"FadeOutTo", Float(ao.FadeOutTo)},
        {"Sharpness", Float(ao.Sharpness)},
        {"DetailStrength", Float(ao.DetailStrength)},
        {"Mxao",
         {{"Method", Name(kMxaoMethodNames, mxao.Method)},
          {"Quality", Unsigned(mxao.Quality)},
          {"Filter", Unsigned(mxao.Filter)},
          {"Temporal", mxao.Temporal},
          {"Normals", Name(kMxaoNormalNames, mxao.Normals)},
          {"ShadingRate", Unsigned(mxao.ShadingRate)},
          {"IncreaseRadiusWithDistance", mxao.IncreaseRadiusWithDistance},
          {"ScreenRadius", Float(mxao.ScreenRadius)},
          {"OriginalFade", mxao.OriginalFade},
          {"FadeDistance", Float(mxao.FadeDistance)}}},
        {"TextureRelief", Name(kAoReliefNames, ao.TextureRelief)},
    };
}

namespace {

constexpr const char* kMxaoPrefix = "Graphics.Effects.AO.Mxao.";

// Reads a member that may be absent. A document without "Temporal", for example, keeps the base
// value and gets no issue, only the Changed mark; a member that is there goes through ReadScalar,
// with its full path for any issue.
template <typename T>
void ReadOptionalMxao(const json& mxaoObject, const char* key, T& out, GraphicsSettingsLoadResult& result) {
    if (FindMember(mxaoObject, key) == nullptr) {
        result.Changed = true;
        return;
    }
    ReadScalar(mxaoObject, key, out, std::string(kMxaoPrefix) + key, result);
}

void ReadMxao(const json& section, GraphicsSettingsLoadResult& result) {
    const json* mxaoObject = FindMember(section, "Mxao");
    // A missing "Mxao" and one of the wrong type are treated alike: all its fields keep their base
    // values, and the result is marked changed without an issue from here.
    if (mxaoObject == nullptr || !mxaoObject->is_object()) {
        result.Changed = true;
        return;
    }
    const json& object = *mxaoObject;
    MxaoSettings& mxao = result.Settings.Effects.AO.Mxao;
    const std::string prefix = kMxaoPrefix;
    // These three go straight to the readers, so their absence is handled there and not by the
    // quiet path the later members take.
    ReadEnum(object, "Method", mxao.Method, kMxaoMethodNames, prefix + "Method", result);
    ReadScalar(object, "Quality", mxao.Quality, prefix + "Quality", result);
    ReadScalar(object, "Filter", mxao.Filter, prefix + "Filter", result);
    ReadOptionalMxao(object, "Temporal", mxao.Temporal, result);
    // The same rule as ReadOptionalMxao, written out because an enum needs ReadEnum and its name
    // table.
    if (FindMember(object, "Normals") != nullptr) {
        ReadEnum(object, "Normals", mxao.Normals, kMxaoNormalNames, prefix + "Normals", result);
    } else {
        result.Changed = true;
    }
    ReadOptionalMxao(object, "ShadingRate", mxao.ShadingRate, result);
    ReadOptionalMxao(object, "IncreaseRadiusWithDistance", mxao.IncreaseRadiusWithDistance, result);
    ReadOptionalMxao(object, "ScreenRadius", mxao.ScreenRadius, result);
    ReadOptionalMxao(object, "OriginalFade", mxao.OriginalFade, result);
    ReadOptionalMxao(object, "FadeDistance", mxao.FadeDistance, result);
}

}  // namespace

// Decodes over the values already in the result, so a member that is not read leaves the base
// value standing. The version decides only where DetailRadius comes from; the other members are
// looked up the same way for every schema.
void ReadAmbientOcclusionSection(const json& effectsObject, std::uint32_t version,
                                 GraphicsSettingsLoadResult& result) {
    const json* sectionObject = RequireObject(effectsObject, "AO", "Graphics.Effects.AO", result);
    // Without a usable "AO" object the whole section keeps its base values, Mxao included, and the
    // older-schema rule for DetailRadius is not applied either.
    if (sectionObject == nullptr) {
        return;
    }
    const json& section = *sectionObject;
    AmbientOcclusionSettings& ao = result.Settings.Effects.AO;
    const std::string prefix = "Graphics.Effects.AO.";
    ReadEnum(section, "Mode", ao.Mode, kAoNames, prefix + "Mode", result);
    ReadScalar(section, "Quality", ao.Quality, prefix + "Quality", result);
    ReadScalar(section, "Radius", ao.Radius, prefix + "Radius", result);
    // Has to follow the read of Radius, since the older form is derived from it: a stored Radius
    // of 80 gives a DetailRadius of 20, and without a readable Radius the base radius is used. A
    // "DetailRadius" member in a document below version 13 is ignored. A document with a missing
    // or invalid schema version is decoded as version 0 and so takes the derived value too.
    if (version >= 13) {
        ReadScalar(section, "DetailRadius", ao.DetailRadius, prefix + "DetailRadius", result);
    } else {
        // Before the fine-contact radius was stored it was a quarter of the broad one.
        ao.DetailRadius = 0.25f * ao.Radius;
    }
    // This function does not compare values with each other, such as FadeOutFrom with FadeOutTo.
    // Validation runs in Normalize after all sections are read, and
    // DeserializeGraphicsSettingsFields leaves it out.
    ReadScalar(section, "Strength", ao.Strength, prefix + "Strength", result);
    ReadScalar(section, "ShadowPower", ao.ShadowPower, prefix + "ShadowPower", result);
    ReadScalar(section, "ShadowClamp", ao.ShadowClamp, prefix + "ShadowClamp", result);
    ReadScalar(section, "HorizonAngleThreshold", ao.HorizonAngleThreshold, prefix + "HorizonAngleThreshold", result);
    ReadScalar(section, "BlurPassCount", ao.BlurPassCount, prefix + "BlurPassCount", result);
    ReadScalar(section, "FadeOutFrom", ao.FadeOutFrom, prefix + "FadeOutFrom", result);
    ReadScalar(section, "FadeOutTo", ao.FadeOutTo, prefix + "FadeOutTo", result);
    ReadScalar(section, "Sharpness", ao.Sharpness, prefix + "Sharpness", result);
    ReadScalar(section, "DetailStrength", ao.DetailStrength, prefix + "DetailStrength", result);
    ReadMxao(section, result);
    // Absence is accepted at any version: the base value stays and the result is marked changed,
    // with no issue added here.
    if (FindMember(section, "TextureRelief") != nullptr) {
        ReadEnum(section, "TextureRelief", ao.TextureRelief, kAoReliefNames, prefix + "TextureRelief", result);
    } else {
        result.Changed = true;
    }
}

}  // namespace Fast::Tavro::SettingsDocument
