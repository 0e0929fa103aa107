/*
 * Keeps the user's named graphics presets and converts them to and from JSON. Names are trimmed
 * and compared without ASCII case, so one name stands for one preset in lookups, saves and loads.
 * Settings pass through PresetPart when saved, which puts the host-owned parts at their defaults.
 * Serialize then leaves those parts out, and Deserialize fills them in again before reading.
 * Entries from a newer schema travel through as raw text, and a block that cannot be read yields
 * an empty library with readOnlyReason set.
 */
#include "fast/tavro/settings/graphics_preset_library.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "fast/tavro/settings/graphics_presets.h"
#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/graphics_settings_service.h"

namespace Fast::Tavro {
namespace {

using nlohmann::json;

// Counted in bytes after trimming: 21 characters of two UTF-8 bytes each make 42 and are refused.
constexpr std::size_t kMaxNameBytes = 40;
constexpr const char* kNewerLibrary = "The graphics presets were saved by a newer version of Corvane.";

// Folds only ASCII letters and ignores the locale. Bytes of multi-byte UTF-8 characters pass
// unchanged, so accented letters that differ in case make different names.
char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return Fold(x) == Fold(y);
           });
}

// Built on the first call and then reused, as WithHostOwnedDefaults needs it for each preset that
// is read.
const json& DefaultsDocument() {
    static const json defaults = SerializeGraphicsSettings(GraphicsSettings{});
    return defaults;
}

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

void Warn(std::vector<std::string>* warnings, std::string text) {
    if (warnings != nullptr) warnings->push_back(std::move(text));
}

// A block that is there but cannot be read holds presets nobody can see: writing an empty library
// over it would drop them all, so it is frozen with the warning as the reason.
GraphicsPresetLibrary Unreadable(std::vector<std::string>* warnings, const char* text) {
    GraphicsPresetLibrary library;
    library.readOnlyReason = text;
    Warn(warnings, text);
    return library;
}

}  // namespace

// Strips spaces and tabs at both ends and keeps inner ones. A blank name gives an empty string,
// which ValidateName reports as Empty.
std::string GraphicsPresetLibrary::NormalizeName(std::string_view name) {
    const std::size_t first = name.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const std::size_t last = name.find_last_not_of(" \t");
    return std::string(name.substr(first, last - first + 1));
}

GraphicsPresetNameError GraphicsPresetLibrary::ValidateName(std::string_view name) {
    const std::string trimmed = NormalizeName(name);
    if (trimmed.empty()) return GraphicsPresetNameError::Empty;
    if (trimmed.size() > kMaxNameBytes) return GraphicsPresetNameError::TooLong;
    const bool control = std::any_of(trimmed.begin(), trimmed.end(), [](char c) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the < 0x20
        // test as control characters; the cast prevents that.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    // ImGui does not display the part of a label from "##" on, so such a name would be shown cut
    // short.
    if (control || trimmed.find("##") != std::string::npos) return GraphicsPresetNameError::InvalidCharacter;
    for (const std::string_view reserved : {"Authentic", "Enhanced", "Toon", "Custom"}) {
        // Compared without case, so "toon" is refused as well as "Toon".
        if (SameName(trimmed, reserved)) return GraphicsPresetNameError::Reserved;
    }
    return GraphicsPresetNameError::None;
}

const char* GraphicsPresetLibrary::DescribeNameError(GraphicsPresetNameError error) {
    switch (error) {
        case GraphicsPresetNameError::None: return "";
        case GraphicsPresetNameError::Empty: return "Enter a preset name.";
        case GraphicsPresetNameError::TooLong: return "The name is longer than 40 characters.";
        case GraphicsPresetNameError::InvalidCharacter: return "The name contains a control character or \"##\".";
        case GraphicsPresetNameError::Reserved: return "Built-in presets cannot be changed: choose another name.";
    }
    return "Invalid preset name.";
}

// Searches only the readable presets, not the preserved ones. The pointer refers to an element of
// the list, so it must not be kept across Save or Remove.
const UserGraphicsPreset* GraphicsPresetLibrary::Find(std::string_view name) const {
    const std::string trimmed = NormalizeName(name);
    for (const UserGraphicsPreset& preset : presets) {
        if (SameName(preset.name, trimmed)) return &preset;
    }
    return nullptr;
}

// Does not validate the name; that is up to the caller, as Deserialize does before calling it. An
// existing preset keeps its place in the list but takes the new spelling and settings.
void GraphicsPresetLibrary::Save(std::string_view name, const GraphicsSettings& settings) {
    std::string trimmed = NormalizeName(name);
    // A preserved entry of the same name gives way to the new preset, otherwise Serialize would
    // write the name twice and the next load would skip one as a duplicate.
    std::erase_if(preserved, [&](const PreservedPreset& entry) { return SameName(entry.name, trimmed); });
    GraphicsSettings part = PresetPart(settings);
    for (UserGraphicsPreset& preset : presets) {
        if (SameName(preset.name, trimmed)) {
            preset.name = std::move(trimmed);
            preset.settings = std::move(part);
            return;
        }
    }
    presets.push_back({std::move(trimmed), std::move(part)});
}

bool GraphicsPresetLibrary::Remove(std::string_view name) {
    const std::string trimmed = NormalizeName(name);
    const auto found = std::find_if(presets.begin(), presets.end(),
                                    [&](const UserGraphicsPreset& preset) { return SameName(preset.name, trimmed); });
    if (found == presets.end()) return false;
    presets.erase(found);
    return true;
}

const UserGraphicsPreset* GraphicsPresetLibrary::Match(const GraphicsSettings& current) const {
    // PresetPart marks both sides as Custom, so without this test settings that came from a
    // built-in preset could match a user preset.
    if (current.Preset != GraphicsPreset::Custom || presets.empty()) return nullptr;
    // A candidate takes its host-owned settings from the current ones, so those parts of the two
    // documents are equal by construction; comparing both with the host-owned parts at their
    // defaults decides the same and leaves the rule lists out of every comparison.
    const json currentDocument = SerializeGraphicsSettings(PresetPart(current));
    for (const UserGraphicsPreset& preset : presets) {
        GraphicsSettings candidate = PresetPart(preset.settings);
        // Comparing documents covers whatever is serialized without a field-by-field list. The
        // first match in list order wins.
        if (SerializeGraphicsSettings(candidate) == currentDocument) return &preset;
    }
    return nullptr;
}

json GraphicsPresetLibrary::Serialize() const {
    json list = json::array();
    for (const UserGraphicsPreset& preset : presets) {
        json document = SerializeGraphicsSettings(preset.settings);
        for (const std::string_view path : kHostOwnedPaths) {
            const json::json_pointer pointer{std::string(path)};
            // The path is checked first because at() throws when it does not exist. Erasing by key
            // needs an object, hence the second check on the parent.
            if (!document.contains(pointer)) continue;
            json& parent = document.at(pointer.parent_pointer());
            if (parent.is_object()) parent.erase(pointer.back());
        }
        list.push_back({{"Name", preset.name}, {"Graphics", std::move(document)}});
    }
    for (const PreservedPreset& entry : preserved) {
        // Relies on the stored text being valid JSON, which dump() in Deserialize provides.
        // Preserved entries are written after the readable ones, so their position in the list can
        // change.
        list.push_back({{"Name", entry.name}, {"Graphics", json::parse(entry.graphics)}});
    }
    return {{"SchemaVersion", 1}, {"Presets", std::move(list)}};
}

// A null block means nothing was saved yet and gives an empty, writable library. Faults of the
// block as a whole freeze the library, while a fault in a single preset only skips that preset
// with a warning.
GraphicsPresetLibrary GraphicsPresetLibrary::Deserialize(const json& block, std::vector<std::string>* warnings) {
    GraphicsPresetLibrary library;
    if (block.is_null()) return library;
    if (!block.is_object()) return Unreadable(warnings, "GraphicsPresets is not an object");
    const auto version = block.find("SchemaVersion");
    // A value built in memory may hold a non-negative integer as signed.
    const bool whole = version != block.end() &&
                       (version->is_number_unsigned() ||
                        (version->is_number_integer() && version->get<std::int64_t>() >= 0));
    if (!whole) return Unreadable(warnings, "GraphicsPresets.SchemaVersion is missing");
    // Versions 0 and 1 are read. From 2 on no preset is loaded, and the reason marks the library
    // read-only so that the newer block is not overwritten.
    if (version->get<std::uint64_t>() >= 2) {
        library.readOnlyReason = kNewerLibrary;
        Warn(warnings, std::string("GraphicsPresets: ") + kNewerLibrary);
        return library;
    }
    const auto list = block.find("Presets");
    // A null list counts as empty, but a missing one counts as unreadable.
    if (list != block.end() && list->is_null()) return library;
    if (list == block.end() || !list->is_array()) return Unreadable(warnings, "GraphicsPresets.Presets is not a list");
    for (const json& element : *list) {
        // Stays empty when the element is not an object or has no string name. ValidateName then
        // rejects it, so the find("Graphics") below only runs on objects.
        std::string name;
        if (element.is_object()) {
            const auto found = element.find("Name");
            if (found != element.end() && found->is_string()) name = found->get<std::string>();
        }
        const GraphicsPresetNameError error = ValidateName(name);
        if (error != GraphicsPresetNameError::None) {
            Warn(warnings, "GraphicsPresets: skipped preset " + Quoted(name) + ": " + DescribeNameError(error));
            continue;
        }
        const std::string trimmed = NormalizeName(name);
        // Both lists are searched, so the first entry of a name wins whether it was readable or
        // preserved.
        const bool keptNewer = std::any_of(library.preserved.begin(), library.preserved.end(),
                                           [&](const PreservedPreset& entry) { return SameName(entry.name, trimmed); });
        if (library.Find(trimmed) != nullptr || keptNewer) {
            Warn(warnings, "GraphicsPresets: skipped duplicate preset " + Quoted(name));
            continue;
        }
        const auto graphics = element.find("Graphics");
        if (graphics == element.end() || !graphics->is_object()) {
            Warn(warnings, "GraphicsPresets: skipped preset " + Quoted(name) + ": no settings");
            continue;
        }
        const GraphicsSettingsLoadResult read =
            DeserializeGraphicsSettings(WithHostOwnedDefaults(*graphics), GraphicsSettings{});
        if (read.PreservedNewerSchema) {
            Warn(warnings, "GraphicsPresets: preset " + Quoted(name) + " was saved by a newer version; kept, not offered");
            // Taken from the original element, not from the copy with defaults filled in, so no
            // host-owned values are added. The replace handler substitutes invalid UTF-8 where
            // dump() would otherwise throw.
            library.preserved.push_back({trimmed, graphics->dump(-1, ' ', false, json::error_handler_t::replace)});
            continue;
        }
        for (const GraphicsSettingsIssue& issue : read.Issues) {
            Warn(warnings, "GraphicsPresets " + Quoted(name) + " " + issue.Path + ": " + issue.Message);
        }
        library.Save(name, read.Settings);
    }
    return library;
}

GraphicsSettings PresetPart(const GraphicsSettings& settings) {
    // Shared by all calls and never changed; it supplies the host-owned values of the result.
    static const GraphicsSettings defaults;
    GraphicsSettings part = GraphicsSettingsService::KeepHostOwnedSettings(settings, defaults);
    part.Preset = GraphicsPreset::Custom;
    return part;
}

// Works on its own copy, so the caller's document stays as it was.
json WithHostOwnedDefaults(json document) {
    const json& defaults = DefaultsDocument();
    for (const std::string_view path : kHostOwnedPaths) {
        const json::json_pointer pointer{std::string(path)};
        // A parent that is not an object cannot hold the member; the reader reports that parent.
        json::json_pointer parent = pointer.parent_pointer();
        bool blocked = false;
        // Checks each ancestor below the root: for /A/B/C that is /A/B and then /A. An existing
        // ancestor that is not an object, null included, blocks the write. A missing one does not,
        // since the assignment below creates it.
        for (json::json_pointer at = parent; !at.empty(); at = at.parent_pointer()) {
            if (document.contains(at) && !document.at(at).is_object()) blocked = true;
        }
        if (blocked || !document.is_object()) continue;
        // An explicit null is treated like a missing member, while other values are left for the
        // reader to judge.
        if (!document.contains(pointer) || document.at(pointer).is_null()) document[pointer] = defaults.at(pointer);
    }
    return document;
}

}  // namespace Fast::Tavro
