#include "fast/tavro/settings/graphics_settings_replaced_values.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace Fast::Tavro::SettingsDocument {
namespace {

using nlohmann::json;

// A value as the player would write it: numbers short, names quoted, a list by its length.
std::string Shown(const json& value) {
    if (value.is_number_float()) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value.get<double>());
        return text;
    }
    if (value.is_array()) return "a list of " + std::to_string(value.size());
    if (value.is_object()) return "an object";
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Whether an issue already says what became of the value at `path`: one on the value itself or on a
// block or list that holds it.
bool Covered(std::string_view path, const std::vector<GraphicsSettingsIssue>& named) {
    for (const GraphicsSettingsIssue& issue : named) {
        const std::string_view at = issue.Path;
        if (at == "Graphics" || !path.starts_with(at)) continue;
        if (path.size() == at.size() || path[at.size()] == '.' || path[at.size()] == '[') return true;
    }
    return false;
}

struct Walk {
    const std::vector<GraphicsSettingsIssue>& named;
    std::vector<GraphicsSettingsIssue> issues;

    void Visit(const json& read, const json* ranged, const json& used, const std::string& path) {
        if (read.is_object() && used.is_object()) {
            for (const auto& [key, value] : used.items()) {
                const auto was = read.find(key);
                if (was == read.end()) continue;
                const json* range = ranged != nullptr && ranged->is_object() && ranged->contains(key)
                                        ? &ranged->at(key)
                                        : nullptr;
                Visit(*was, range, value, path + "." + key);
            }
            return;
        }
        if (read.is_array() && used.is_array() && read.size() == used.size()) {
            const bool sameLength = ranged != nullptr && ranged->is_array() && ranged->size() == used.size();
            for (std::size_t i = 0; i < used.size(); ++i) {
                Visit(read[i], sameLength ? &(*ranged)[i] : nullptr, used[i], path + "[" + std::to_string(i) + "]");
            }
            return;
        }
        // Compared as text: a NaN is unequal to itself as a JSON number.
        const std::string now = used.dump();
        if (now == read.dump() || Covered(path, named)) return;
        // What the ranges alone leave as it was, the Authentic look reset.
        const bool outOfRange = ranged == nullptr || ranged->dump() != read.dump();
        const char* replacedBy = outOfRange ? " out of range replaced by " : " replaced by the Authentic look's ";
        issues.push_back({path, "value " + Shown(read) + replacedBy + Shown(used), true});
    }
};

}  // namespace

std::vector<GraphicsSettingsIssue> ReplacedValueIssues(const json& read, const json& ranged, const json& used,
                                                       const std::vector<GraphicsSettingsIssue>& named) {
    Walk walk{named, {}};
    walk.Visit(read, &ranged, used, "Graphics");
    return std::move(walk.issues);
}

}  // namespace Fast::Tavro::SettingsDocument
