/*
 * Reduces document paths, differences and patches to setting names, one level below the root, or
 * two inside "Effects". ChangedSettings compares serialized documents because GraphicsSettings has
 * no comparison, while SettingsNamedBy looks only at which keys a patch holds.
 */
#include "fast/tavro/settings/graphics_setting_names.h"

#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_settings_document.h"

namespace Fast::Tavro {
namespace {

// The trailing dot keeps a bare "Graphics" from matching in SettingOfPath.
constexpr std::string_view kRoot = "Graphics.";
constexpr std::string_view kEffects = "Effects";

bool NoSettingOfItsOwn(const std::string& key) { return key == "SchemaVersion" || key == "Preset"; }

}  // namespace

std::string SettingOfPath(std::string_view path) {
    if (!path.starts_with(kRoot)) return std::string(path);
    const std::size_t section = path.find_first_of(".[", kRoot.size());
    if (section == std::string_view::npos) return std::string(path);
    // Only a dot leads on to an effect: "Graphics.Effects[0]" is cut to "Graphics.Effects".
    if (path.substr(kRoot.size(), section - kRoot.size()) != kEffects || path[section] != '.') {
        return std::string(path.substr(0, section));
    }
    // With no further separator the search gives npos and substr keeps the whole path, so
    // "Graphics.Effects.AO" comes back unchanged.
    return std::string(path.substr(0, path.find_first_of(".[", section + 1)));
}

std::vector<std::string> ChangedSettings(const GraphicsSettings& before, const GraphicsSettings& after) {
    const nlohmann::json was = SerializeGraphicsSettings(before);
    const nlohmann::json is = SerializeGraphicsSettings(after);
    std::vector<std::string> changed;
    for (const auto& [key, value] : is.items()) {
        // contains has to come first: operator[] on a const document must not be given a missing
        // key.
        if (NoSettingOfItsOwn(key) || (was.contains(key) && was[key] == value)) continue;
        if (key != kEffects || !value.is_object() || !was.contains(key) || !was[key].is_object()) {
            changed.push_back(std::string(kRoot) + key);
            continue;
        }
        const nlohmann::json& effects = was[key];
        for (const auto& [effect, setting] : value.items()) {
            if (!effects.contains(effect) || effects[effect] != setting) {
                changed.push_back(std::string(kRoot) + key + "." + effect);
            }
        }
    }
    return changed;
}

std::vector<std::string> SettingsNamedBy(const nlohmann::json& patch) {
    std::vector<std::string> named;
    // items() would also walk an array, with its indices as keys.
    if (!patch.is_object()) return named;
    for (const auto& [key, value] : patch.items()) {
        if (NoSettingOfItsOwn(key)) continue;
        // An "Effects" that is no object is named whole; an empty object names nothing.
        if (key != kEffects || !value.is_object()) {
            named.push_back(std::string(kRoot) + key);
            continue;
        }
        for (const auto& [effect, setting] : value.items()) named.push_back(std::string(kRoot) + key + "." + effect);
    }
    return named;
}

}  // namespace Fast::Tavro
