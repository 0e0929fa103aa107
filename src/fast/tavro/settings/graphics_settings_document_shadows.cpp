// Effects.SurfaceLighting, Effects.DirectionalShadows (with its contact shadows) and
// Effects.PointShadows of the "Graphics" document.

#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_settings_document_readers.h"
#include "fast/tavro/settings/graphics_settings_document_sections.h"
#include "fast/tavro/settings/graphics_settings_document_values.h"

namespace Fast::Tavro::SettingsDocument {

using nlohmann::json;

// Adds three members to the Effects object, replacing any already there under the same keys. The
// key names form a contract with the readers below: renaming one on this side alone makes the
// stored value unreachable on load.
void WriteLightingAndShadowSections(const EffectsSettings& effects, json& effectsObject) {
    // A plain name directly in Effects, not an object of its own, which is why the reader looks it
    // up without opening a section.
    effectsObject["SurfaceLighting"] = Name(kSurfaceLightingNames, effects.SurfaceLighting);

    const DirectionalShadowSettings& directional = effects.DirectionalShadows;
    const ContactShadowSettings& contact = directional.ContactShadows;
    // Contact shadows are nested inside this section, so they can be read only when
    // DirectionalShadows itself is a usable object.
    effectsObject["DirectionalShadows"] = {
        {"Mode", Name(kDirectionalShadowNames, directional.Mode)},
        {"Resolution", Unsigned(directional.Resolution)},
        {"MaximumDistance", Float(directional.MaximumDistance)},
        {"DepthBiasConstant", Float(directional.DepthBiasConstant)},
        {"DepthBiasSlope", Float(directional.DepthBiasSlope)},
        {"Strength", Float(directional.Strength)},
        {"PcfRadius", Unsigned(directional.PcfRadius)},
        {"NormalBias", Float(directional.NormalBias)},
        {"ContactShadows",
         {{"Enabled", contact.Enabled},
          {"Length", Unsigned(contact.Length)},
          {"SurfaceThickness", Float(contact.SurfaceThickness)},
          {"Opacity", Float(contact.Opacity)},
          {"Blur", Float(contact.Blur)},
          {"HalfResolution", contact.HalfResolution}}},
    };

    const PointShadowSettings& point = effects.PointShadows;
    effectsObject["PointShadows"] = {
        {"Mode", Name(kPointShadowNames, point.Mode)},
        {"Resolution", Unsigned(point.Resolution)},
        {"MaxLights", Unsigned(point.MaxLights)},
        {"Range", Float(point.Range)},
        {"Strength", Float(point.Strength)},
    };
}

namespace {

// The fixed section that documents from before directional shadows existed load with.
DirectionalShadowSettings EarliestDirectionalShadows() {
    // The values are spelled out here instead of being left to the struct's defaults, so a later
    // change of those defaults does not alter how these old documents load.
    DirectionalShadowSettings shadows;
    shadows.Mode = DirectionalShadowMode::Off;
    shadows.Resolution = 2048;
    shadows.MaximumDistance = 65536.0f;
    shadows.DepthBiasConstant = 1.25f;
    shadows.DepthBiasSlope = 1.75f;
    shadows.Strength = 0.8f;
    shadows.PcfRadius = 1;
    shadows.NormalBias = 1.0f;
    // These values are positional, so reordering or inserting members in ContactShadowSettings can
    // change what each of them sets.
    shadows.ContactShadows = ContactShadowSettings{false, 1, 0.01f, 1.0f, 1.0f, true};
    return shadows;
}

// Expects an object, which the caller has checked. The contact parameter refers into
// result.Settings, so values land in the final settings directly, while result is passed along for
// the issues.
void ReadContactShadows(const json& contactObject, ContactShadowSettings& contact,
                        GraphicsSettingsLoadResult& result) {
    const std::string prefix = "Graphics.Effects.DirectionalShadows.ContactShadows.";
    ReadScalar(contactObject, "Enabled", contact.Enabled, prefix + "Enabled", result);
    ReadScalar(contactObject, "Length", contact.Length, prefix + "Length", result);
    ReadScalar(contactObject, "SurfaceThickness", contact.SurfaceThickness, prefix + "SurfaceThickness", result);
    ReadScalar(contactObject, "Opacity", contact.Opacity, prefix + "Opacity", result);
    ReadScalar(contactObject, "Blur", contact.Blur, prefix + "Blur", result);
    ReadScalar(contactObject, "HalfResolution", contact.HalfResolution, prefix + "HalfResolution", result);
}

// Treats documents by age: below version 3 the section is fixed, from 3 to 11 it is read and then
// adjusted, and from 12 on it is taken as read unless it carries the old mode name.
void ReadDirectionalShadows(const json& effectsObject, std::uint32_t version, GraphicsSettingsLoadResult& result) {
    DirectionalShadowSettings& shadows = result.Settings.Effects.DirectionalShadows;
    // Also catches version 0, the mark of an unusable version. Returning here means a
    // DirectionalShadows section in such a document is ignored without an issue.
    if (version < 3) {
        shadows = EarliestDirectionalShadows();
        return;
    }
    const json* section =
        RequireObject(effectsObject, "DirectionalShadows", "Graphics.Effects.DirectionalShadows", result);
    if (section == nullptr) {
        return;
    }
    const std::string prefix = "Graphics.Effects.DirectionalShadows.";
    // Remembered separately because, once mapped, Mode is the same as for a document that stored
    // virtual shadow maps under their present name, and the adjustment at the end has to tell them
    // apart.
    bool legacyName = false;
    const json* mode = FindMember(*section, "Mode");
    // The is_string() test has to come before get_ref, which throws for a value of another type; a
    // numeric Mode goes to ReadEnum instead.
    if (mode != nullptr && mode->is_string() && mode->get_ref<const std::string&>() == "SingleCascade") {
        shadows.Mode = DirectionalShadowMode::VirtualShadowMaps;
        legacyName = true;
    } else {
        ReadEnum(*section, "Mode", shadows.Mode, kDirectionalShadowNames, prefix + "Mode", result);
    }
    ReadScalar(*section, "Resolution", shadows.Resolution, prefix + "Resolution", result);
    ReadScalar(*section, "MaximumDistance", shadows.MaximumDistance, prefix + "MaximumDistance", result);
    ReadScalar(*section, "DepthBiasConstant", shadows.DepthBiasConstant, prefix + "DepthBiasConstant", result);
    ReadScalar(*section, "DepthBiasSlope", shadows.DepthBiasSlope, prefix + "DepthBiasSlope", result);
    ReadScalar(*section, "Strength", shadows.Strength, prefix + "Strength", result);
    ReadScalar(*section, "PcfRadius", shadows.PcfRadius, prefix + "PcfRadius", result);
    // A document without NormalBias is accepted as it is: the value already in the settings stays
    // and no issue is recorded.
    if (FindMember(*section, "NormalBias") != nullptr) {
        ReadScalar(*section, "NormalBias", shadows.NormalBias, prefix + "NormalBias", result);
    }
    // Absence is accepted silently, an object is read member by member, and any other type records
    // one issue for the whole group and leaves the contact settings as they were.
    if (const json* contact = FindMember(*section, "ContactShadows")) {
        if (contact->is_object()) {
            ReadContactShadows(*contact, shadows.ContactShadows, result);
        } else {
            Correct(result, prefix + "ContactShadows.*", "non-object value restored from defaults");
        }
    }
    // Single-cascade maps and maps before version 12 covered a shorter distance at a lower size.
    if (legacyName || version < 12) {
        // Has to follow the reads above, which would otherwise put the stored values back. The
        // stored distance is dropped whatever it was, while the resolution is only raised: version
        // 11 with distance 20000 and resolution 1024 ends at 65536 and 2048, but a resolution of
        // 4096 stays.
        shadows.MaximumDistance = 65536.0f;
        if (shadows.Resolution <= 2048) {
            shadows.Resolution = 2048;
        }
        // Set even when both values already matched, and without a call to Correct.
        result.Changed = true;
    }
}

// Unlike directional shadows, a missing or non-object section is passed over without an issue, and
// the point shadow settings keep what they held on entry.
void ReadPointShadows(const json& effectsObject, GraphicsSettingsLoadResult& result) {
    const json* section = FindMember(effectsObject, "PointShadows");
    if (section == nullptr || !section->is_object()) {
        return;
    }
    PointShadowSettings& point = result.Settings.Effects.PointShadows;
    const std::string prefix = "Graphics.Effects.PointShadows.";
    ReadEnum(*section, "Mode", point.Mode, kPointShadowNames, prefix + "Mode", result);
    ReadScalar(*section, "Resolution", point.Resolution, prefix + "Resolution", result);
    ReadScalar(*section, "MaxLights", point.MaxLights, prefix + "MaxLights", result);
    ReadScalar(*section, "Range", point.Range, prefix + "Range", result);
    ReadScalar(*section, "Strength", point.Strength, prefix + "Strength", result);
}

}  // namespace

// Runs the parts in a fixed order, which is also the order of their issues. Only directional
// shadows depend on the version.
void ReadLightingAndShadowSections(const json& effectsObject, std::uint32_t version,
                                   GraphicsSettingsLoadResult& result) {
    EffectsSettings& effects = result.Settings.Effects;
    if (FindMember(effectsObject, "SurfaceLighting") != nullptr) {
        ReadEnum(effectsObject, "SurfaceLighting", effects.SurfaceLighting, kSurfaceLightingNames,
                 "Graphics.Effects.SurfaceLighting", result);
    } else {
        // A missing member selects Native explicitly instead of keeping the value the settings
        // came in with; a member that is present but unusable is left to ReadEnum.
        effects.SurfaceLighting = SurfaceLightingMode::Native;
    }
    ReadDirectionalShadows(effectsObject, version, result);
    ReadPointShadows(effectsObject, result);
}

}  // namespace Fast::Tavro::SettingsDocument
