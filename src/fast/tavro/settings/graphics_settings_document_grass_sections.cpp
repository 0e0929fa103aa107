// "Grass" and "GrassSavedPreset" in the "Graphics" document, and the title's rules that replace
// the grass rules of documents from another schema.

#include <nlohmann/json.hpp>
#include <string>

#include "fast/tavro/settings/grass_settings_document.h"
#include "fast/tavro/settings/graphics_settings_document_readers.h"
#include "fast/tavro/settings/graphics_settings_document_sections.h"
#include "fast/tavro/settings/title_grass_rule_defaults.h"

namespace Fast::Tavro::SettingsDocument {

using nlohmann::json;

namespace {

// The saved preset is stored from this schema on.
constexpr std::uint32_t kFirstSavedPresetSchema = 7;

constexpr const char* kGrassPath = "Graphics.Grass";
constexpr const char* kSavedPresetPath = "Graphics.GrassSavedPreset";

json RuleList(const json& defaults, std::string_view key) {
    const json* list = FindMember(defaults, key);
    return list != nullptr ? *list : json::array();
}

// One write and one read at the current schema, so every other field keeps its value and both
// rule lists become the title's.
void ReapplyTitleGrassRules(InteractiveGrassSettings& settings, std::string_view path, const json& defaults,
                            GraphicsSettingsLoadResult& result) {
    json block = SerializeInteractiveGrassSettings(settings);
    block["Sources"] = RuleList(defaults, "Sources");
    block["Masks"] = RuleList(defaults, "Masks");
    DeserializeInteractiveGrassSettings(block, settings, path, kCurrentSchemaVersion, result);
}

}  // namespace

void WriteGrassSections(const GraphicsSettings& settings, json& document) {
    document["Grass"] = SerializeInteractiveGrassSettings(settings.Grass);
    document["GrassSavedPreset"] = SerializeInteractiveGrassSettings(settings.GrassSavedPreset);
}

void ReadGrassSections(const json& document, std::uint32_t version, GraphicsSettingsLoadResult& result) {
    GraphicsSettings& settings = result.Settings;
    if (const json* grass = RequireObject(document, "Grass", kGrassPath, result)) {
        DeserializeInteractiveGrassSettings(*grass, settings.Grass, kGrassPath, version, result);
    }
    // A saved preset inherits whatever its own block lacks from the current settings.
    settings.GrassSavedPreset = settings.Grass;
    if (version >= kFirstSavedPresetSchema) {
        if (const json* preset = RequireObject(document, "GrassSavedPreset", kSavedPresetPath, result)) {
            DeserializeInteractiveGrassSettings(*preset, settings.GrassSavedPreset, kSavedPresetPath, version, result);
        }
    } else {
        Migrate(result, kSavedPresetPath, "current grass settings migrated as the saved preset");
    }
    if (version == kCurrentSchemaVersion) {
        return;
    }
    json defaults;
    if (!CopyTitleGrassRuleDefaults(defaults)) {
        return;
    }
    ReapplyTitleGrassRules(settings.Grass, kGrassPath, defaults, result);
    ReapplyTitleGrassRules(settings.GrassSavedPreset, kSavedPresetPath, defaults, result);
    Migrate(result, "Graphics.Grass.Sources", "grass source and mask rules replaced by the title's defaults");
}

}  // namespace Fast::Tavro::SettingsDocument
