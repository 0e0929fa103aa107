#include "fast/tavro/settings/graphics_settings_document.h"

#include <limits>
#include <optional>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "fast/tavro/settings/capability_rules.h"
#include "fast/tavro/settings/graphics_capabilities.h"
#include "fast/tavro/settings/graphics_settings_document_normalize.h"
#include "fast/tavro/settings/graphics_settings_document_readers.h"
#include "fast/tavro/settings/graphics_settings_document_sections.h"
#include "fast/tavro/settings/graphics_settings_replaced_values.h"
#include "fast/tavro/settings/graphics_settings_service.h"

namespace Fast::Tavro {
namespace {

using nlohmann::json;
using namespace SettingsDocument;

// The schema version, or nothing when it is missing, not an integer or outside 32 bits. A
// negative or wider number is not wrapped: -1 would read as a newer schema and freeze the block.
std::optional<std::uint32_t> SchemaVersionOf(const json& document) {
    const json* member = FindMember(document, "SchemaVersion");
    if (member == nullptr) {
        return std::nullopt;
    }
    if (member->is_number_unsigned()) {
        const auto value = member->get<std::uint64_t>();
        if (value <= std::numeric_limits<std::uint32_t>::max()) {
            return static_cast<std::uint32_t>(value);
        }
        return std::nullopt;
    }
    if (member->is_number_integer()) {
        const auto value = member->get<std::int64_t>();
        if (value >= 0 && value <= std::numeric_limits<std::uint32_t>::max()) {
            return static_cast<std::uint32_t>(value);
        }
    }
    return std::nullopt;
}

GraphicsCapabilities EveryCapability() {
    GraphicsCapabilities everything;
    for (unsigned id = 0; id < kGraphicsCapabilityCount; ++id) {
        everything.Set(static_cast<GraphicsCapability>(id), true, {});
    }
    return everything;
}

// A hand-edited document, or a change merged into Authentic settings, that names no "Preset" reads as
// Authentic, whose reset drops what was edited in the look's sections; the user is told which, and how
// to keep them. True when that was said.
bool NoteAuthenticReset(const json& edit, GraphicsSettingsLoadResult& result) {
    if (FindMember(edit, "Preset") != nullptr || result.Settings.Preset != GraphicsPreset::Authentic) {
        return false;
    }
    const GraphicsCapabilities everything = EveryCapability();
    const auto asCustom = [&everything](GraphicsSettings settings) {
        settings.Preset = GraphicsPreset::Custom;
        return SerializeGraphicsSettings(GraphicsSettingsService::Validate(std::move(settings), everything).Settings);
    };
    // The reset's defaults validated as the kept values are, so that a section left as it was compares equal.
    const json kept = asCustom(result.Settings);
    const json reset = asCustom(GraphicsSettingsService::Validate(result.Settings, everything).Settings);
    // Both written by one serializer, so they hold the same members.
    std::string sections;
    const auto name = [&sections](const std::string& section) {
        sections += (sections.empty() ? "" : ", ") + section;
    };
    for (const auto& [key, value] : kept.items()) {
        const json& replaced = reset.at(key);
        if (key == "Preset" || value.dump() == replaced.dump()) continue;
        if (key != "Effects") {
            name(key);
            continue;
        }
        // Named by its parts: one edited effect should not read as all of them.
        for (const auto& [part, setting] : value.items()) {
            if (setting.dump() != replaced.at(part).dump()) name("Effects." + part);
        }
    }
    if (sections.empty()) return false;
    Correct(result, "Graphics.Preset",
            "read as Authentic, whose reset replaced the edited " + sections +
                " with defaults; \"Preset\": \"Custom\" keeps them");
    return true;
}

// `edit` is what the user wrote: the block itself, or the change merged into it.
GraphicsSettingsLoadResult DecodeGraphicsSettings(const json& block, const json& edit, GraphicsSettings base,
                                                  bool normalize) {
    GraphicsSettingsLoadResult result;
    result.Settings = std::move(base);
    result.Loaded = true;
    if (!block.is_object()) {
        Correct(result, "Graphics", "graphics settings block is not an object");
        if (normalize) {
            Normalize(result, false);
        }
        return result;
    }

    std::uint32_t version = 0;
    if (const std::optional<std::uint32_t> stored = SchemaVersionOf(block)) {
        version = *stored;
        if (version > kCurrentSchemaVersion) {
            result.PreservedNewerSchema = true;
            result.Issues.push_back({"Graphics.SchemaVersion", "newer schema preserved without loading", false});
            return result;
        }
        if (version < kCurrentSchemaVersion) {
            result.Changed = true;
        }
    } else {
        Correct(result, "Graphics.SchemaVersion", "missing or invalid schema version");
    }

    ReadTopLevelSections(block, version, result);
    ReadGrassSections(block, version, result);
    if (const json* effects = RequireObject(block, "Effects", "Graphics.Effects", result)) {
        ReadLightingAndShadowSections(*effects, version, result);
        ReadGlobalIlluminationSection(*effects, result);
        ReadAmbientOcclusionSection(*effects, version, result);
        ReadReflectionSection(*effects, result);
        ReadToonSection(*effects, version, result);
    }
    if (normalize) {
        const bool resetSaid = NoteAuthenticReset(edit, result);
        Normalize(result, resetSaid);
    }
    return result;
}

}  // namespace

namespace SettingsDocument {

void Normalize(GraphicsSettingsLoadResult& result, bool authenticResetSaid) {
    const GraphicsCapabilities everything = EveryCapability();
    // Compared as text: a NaN that validation left alone is unequal to itself as a JSON number, but
    // is written the same both times.
    const std::string before = SerializeGraphicsSettings(result.Settings).dump();
    // Changes that correct no value: the lighting model taken as its physically based form (the same
    // choice), and an Authentic reset the user was already told of.
    GraphicsSettings uncorrected = result.Settings;
    if (uncorrected.Preset != GraphicsPreset::Authentic) {
        Validation::UpgradeSurfaceLighting(uncorrected.Effects, everything);
    } else if (authenticResetSaid) {
        uncorrected = GraphicsSettingsService::WithAuthenticLook(std::move(uncorrected));
    }
    const std::uint8_t writtenSamples = result.Settings.AA.MsaaSamples;
    GraphicsSettingsValidation validation = GraphicsSettingsService::Validate(result.Settings, everything);
    result.Settings = std::move(validation.Settings);
    // Which counts run is the device's to say: under MSAA the count written is carried to the check made
    // once the renderer has said what it offers, and said there with what it offers.
    if (result.Settings.AA.Mode == AntiAliasingMode::MSAA && result.Settings.AA.MsaaSamples != writtenSamples) {
        result.Settings.AA.MsaaSamples = writtenSamples;
        std::erase_if(validation.Issues,
                      [](const GraphicsSettingsIssue& issue) { return issue.Path == "Graphics.AA.MsaaSamples"; });
    }
    const json used = SerializeGraphicsSettings(result.Settings);
    const std::string after = used.dump();
    const json read = SerializeGraphicsSettings(uncorrected);
    if (after != read.dump()) {
        Correct(result, "Graphics", "out-of-range settings normalized");
        // Each value replaced is named too: the ranges alone tell an out-of-range value from one the
        // Authentic look resets.
        GraphicsSettings ranged = uncorrected;
        ranged.Preset = GraphicsPreset::Custom;
        ranged = GraphicsSettingsService::Validate(std::move(ranged), everything).Settings;
        ranged.Preset = uncorrected.Preset;
        if (ranged.AA.Mode == AntiAliasingMode::MSAA) ranged.AA.MsaaSamples = writtenSamples;
        for (GraphicsSettingsIssue& issue :
             ReplacedValueIssues(read, SerializeGraphicsSettings(ranged), used, validation.Issues)) {
            result.Issues.push_back(std::move(issue));
        }
    } else if (after != before) {
        result.Changed = true;  // written in the form it is read as
    }
    if (!validation.Issues.empty()) {
        result.Changed = true;
        for (GraphicsSettingsIssue& issue : validation.Issues) {
            result.Issues.push_back(std::move(issue));
        }
    }
}

}  // namespace SettingsDocument

json SerializeGraphicsSettings(const GraphicsSettings& settings) {
    json document = json::object();
    document["SchemaVersion"] = kCurrentSchemaVersion;
    WriteTopLevelSections(settings, document);
    WriteGrassSections(settings, document);
    json effects = json::object();
    WriteLightingAndShadowSections(settings.Effects, effects);
    WriteGlobalIlluminationSection(settings.Effects.GlobalIllumination, effects);
    WriteAmbientOcclusionSection(settings.Effects.AO, effects);
    WriteReflectionSection(settings.Effects.Reflections, effects);
    WriteToonSection(settings.Effects.Toon, effects);
    document["Effects"] = std::move(effects);
    return document;
}

GraphicsSettingsLoadResult DeserializeGraphicsSettings(const json& document, GraphicsSettings base) {
    return DecodeGraphicsSettings(document, document, std::move(base), true);
}

GraphicsSettingsLoadResult DeserializeGraphicsSettingsChange(const json& document, const json& change,
                                                             GraphicsSettings base) {
    return DecodeGraphicsSettings(document, change, std::move(base), true);
}

GraphicsSettingsLoadResult DeserializeGraphicsSettingsFields(const json& document, GraphicsSettings defaults) {
    return DecodeGraphicsSettings(document, document, std::move(defaults), false);
}

bool ShouldPersistGraphicsSettings(bool preservedNewerSchema, bool overridesActive) {
    return !preservedNewerSchema && !overridesActive;
}

}  // namespace Fast::Tavro
