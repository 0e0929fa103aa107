// Effects.Reflections of the "Graphics" document, with its list of material rules.

#include <algorithm>
#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_settings_document_readers.h"
#include "fast/tavro/settings/graphics_settings_document_sections.h"
#include "fast/tavro/settings/graphics_settings_document_values.h"

namespace Fast::Tavro::SettingsDocument {

using nlohmann::json;

namespace {

// Caps how many array elements ReadMaterials looks at, not how many rules it keeps, since a
// discarded element also counts. The truncation message there spells out 256 as text, so the two
// have to change together.
constexpr std::size_t kMaximumRules = 256;

// Builds one element of the Materials array; its keys have to match those ReadRule looks up.
// ContentHash goes out as hexadecimal text, which keeps all 64 bits even for JSON tools that hold
// numbers as doubles: hash 0xAB becomes "00000000000000ab".
json RuleObject(const ReflectionMaterialRule& rule) {
    return {
        {"RuleId", Unsigned(rule.RuleId)},
        {"Target",
         {{"ContentHash", HashText(rule.Target.ContentHash)},
          {"Width", Unsigned(rule.Target.Width)},
          {"Height", Unsigned(rule.Target.Height)},
          {"MapperSlotMask", Unsigned(rule.Target.MapperSlotMask)}}},
        {"Profile", Name(kMaterialProfileNames, rule.Profile)},
        {"Reflectivity", Float(rule.Reflectivity)},
        {"Roughness", Float(rule.Roughness)},
    };
}

// Starts from a default-constructed rule and lets each reader work on one field in place, so a
// rule comes back even when parts of the object are unusable. The prefix is the element's own
// path, such as "Graphics.Effects.Reflections.Materials[3]", and leads every issue path.
ReflectionMaterialRule ReadRule(const json& object, const std::string& prefix, GraphicsSettingsLoadResult& result) {
    ReflectionMaterialRule rule;
    ReadScalar(object, "RuleId", rule.RuleId, prefix + ".RuleId", result);
    // Without a usable Target the four fields keep their defaults, and reading goes on with
    // Profile.
    if (const json* target = RequireObject(object, "Target", prefix + ".Target", result)) {
        ReadHash(*target, "ContentHash", rule.Target.ContentHash, prefix + ".Target.ContentHash", result);
        ReadScalar(*target, "Width", rule.Target.Width, prefix + ".Target.Width", result);
        ReadScalar(*target, "Height", rule.Target.Height, prefix + ".Target.Height", result);
        ReadScalar(*target, "MapperSlotMask", rule.Target.MapperSlotMask, prefix + ".Target.MapperSlotMask", result);
    }
    ReadEnum(object, "Profile", rule.Profile, kMaterialProfileNames, prefix + ".Profile", result);
    ReadScalar(object, "Reflectivity", rule.Reflectivity, prefix + ".Reflectivity", result);
    ReadScalar(object, "Roughness", rule.Roughness, prefix + ".Roughness", result);
    return rule;
}

void ReadMaterials(const json& section, GraphicsSettingsLoadResult& result) {
    const char* path = "Graphics.Effects.Reflections.Materials";
    const json* list = FindMember(section, "Materials");
    // Tested before the array check, because is_array() is false for null and the list would
    // otherwise be reported as invalid.
    if (list != nullptr && list->is_null()) {  // an empty list, as the configuration file stores one
        result.Settings.Effects.Reflections.Materials.clear();
        return;
    }
    // The list is left untouched here, so the defaults the message speaks of are whatever
    // result.Settings held on entry.
    if (list == nullptr || !list->is_array()) {
        Correct(result, path, "missing or invalid materials array restored from defaults");
        return;
    }
    std::vector<ReflectionMaterialRule>& rules = result.Settings.Effects.Reflections.Materials;
    // Cleared only once the array is known to be usable; the stored rules replace the earlier ones
    // instead of being appended to them.
    rules.clear();
    // Cut before any per-rule work, so that a long list costs no more than a full one.
    const std::size_t count = std::min(list->size(), kMaximumRules);
    rules.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The index is the position in the document, not in rules. If element 0 is discarded,
        // element 1 is still reported as [1] although it is stored at rules[0].
        const std::string prefix = std::string(path) + "[" + std::to_string(i) + "]";
        const json& element = (*list)[i];
        if (!element.is_object()) {
            Correct(result, prefix, "non-object rule discarded");
            continue;
        }
        rules.push_back(ReadRule(element, prefix, result));
    }
    // Compares the document's size rather than rules.size(), which discarded elements make
    // smaller. Exactly 256 elements raise no issue; 257 do, after the issues of the single rules.
    if (list->size() > kMaximumRules) {
        Correct(result, path, "reflection rules truncated to 256 entries");
    }
}

}  // namespace

void WriteReflectionSection(const ReflectionSettings& reflections, json& effectsObject) {
    // Made an array explicitly because a default json value is null; with no rules the document
    // then holds [] instead of null. ReadMaterials takes both as an empty list.
    json materials = json::array();
    for (const ReflectionMaterialRule& rule : reflections.Materials) {
        materials.push_back(RuleObject(rule));
    }
    effectsObject["Reflections"] = {
        {"Mode", Name(kReflectionNames, reflections.Mode)},
        {"Strength", Float(reflections.Strength)},
        {"MaxDistance", Float(reflections.MaxDistance)},
        {"Thickness", Float(reflections.Thickness)},
        {"EdgeFade", Float(reflections.EdgeFade)},
        {"MaxSteps", Unsigned(reflections.MaxSteps)},
        {"RoughnessBias", Float(reflections.RoughnessBias)},
        {"DebugView", Unsigned(reflections.DebugView)},
        {"Water", reflections.Water},
        {"Materials", std::move(materials)},
    };
}

// When the section is not a usable object, the whole of Reflections, its rules included, stays as
// it was on entry.
void ReadReflectionSection(const json& effectsObject, GraphicsSettingsLoadResult& result) {
    const json* sectionObject =
        RequireObject(effectsObject, "Reflections", "Graphics.Effects.Reflections", result);
    if (sectionObject == nullptr) {
        return;
    }
    const json& section = *sectionObject;
    ReflectionSettings& reflections = result.Settings.Effects.Reflections;
    const std::string prefix = "Graphics.Effects.Reflections.";
    ReadEnum(section, "Mode", reflections.Mode, kReflectionNames, prefix + "Mode", result);
    ReadScalar(section, "Strength", reflections.Strength, prefix + "Strength", result);
    ReadScalar(section, "MaxDistance", reflections.MaxDistance, prefix + "MaxDistance", result);
    ReadScalar(section, "Thickness", reflections.Thickness, prefix + "Thickness", result);
    ReadScalar(section, "EdgeFade", reflections.EdgeFade, prefix + "EdgeFade", result);
    ReadScalar(section, "MaxSteps", reflections.MaxSteps, prefix + "MaxSteps", result);
    ReadScalar(section, "RoughnessBias", reflections.RoughnessBias, prefix + "RoughnessBias", result);
    ReadScalar(section, "DebugView", reflections.DebugView, prefix + "DebugView", result);
    ReadScalar(section, "Water", reflections.Water, prefix + "Water", result);
    // Reaches the same ReflectionSettings through result, and runs last so that rule issues follow
    // those of the plain members.
    ReadMaterials(section, result);
}

}  // namespace Fast::Tavro::SettingsDocument
