/*
 * Overlays one JSON value on another in place: null erases a member, scalars and arrays replace it
 * whole, and objects recurse with one level fewer.
 */
#include "fast/tavro/settings/graphics_settings_document_merge_patch.h"

#include <nlohmann/json.hpp>

namespace Fast::Tavro::SettingsDocument {

void MergePatch(nlohmann::json& target, const nlohmann::json& patch, std::size_t levels) {
    if (!patch.is_object()) {
        target = patch;
        return;
    }
    if (!target.is_object()) {
        target = nlohmann::json::object();
    }
    for (auto member = patch.begin(); member != patch.end(); ++member) {
        const nlohmann::json& value = member.value();
        if (value.is_null()) {
            target.erase(member.key());
        } else if (!value.is_object()) {
            target[member.key()] = value;
        } else if (levels > 1) {
            // A missing key becomes null here, and the nested call turns that null into an empty
            // object before filling it.
            MergePatch(target[member.key()], value, levels - 1);
        }
        // Deeper objects are dropped: nothing below the rule's own shape is read.
    }
}

}  // namespace Fast::Tavro::SettingsDocument
