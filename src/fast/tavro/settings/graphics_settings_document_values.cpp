/*
 * Turns settings values into JSON values for the section writers; lists go through the same float
 * conversion as single numbers.
 */
#include "fast/tavro/settings/graphics_settings_document_values.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace Fast::Tavro::SettingsDocument {

nlohmann::json Unsigned(std::uint64_t value) { return nlohmann::json(value); }

nlohmann::json Float(float value) { return nlohmann::json(static_cast<double>(value)); }

nlohmann::json NameValue(NameTable table, std::uint8_t value) {
    return nlohmann::json(std::string(WrittenName(table, value)));
}

nlohmann::json FloatList(std::span<const float> values) {
    // Starts as an array so that an empty span gives [] and not null.
    nlohmann::json list = nlohmann::json::array();
    for (const float value : values) {
        list.push_back(Float(value));
    }
    return list;
}

std::string HashText(std::uint64_t hash) {
    // Sixteen digits plus the terminating null; smaller hashes are padded with zeros.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace Fast::Tavro::SettingsDocument
