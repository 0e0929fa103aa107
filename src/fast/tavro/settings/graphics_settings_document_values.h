#pragma once

// How the writers put values into the document: unsigned integers, floats widened exactly, names.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>

#include "fast/tavro/settings/graphics_settings_document_names.h"

namespace Fast::Tavro::SettingsDocument {

nlohmann::json Unsigned(std::uint64_t value);

nlohmann::json Float(float value);

nlohmann::json NameValue(NameTable table, std::uint8_t value);

// J stays dependent so that the header needs no complete JSON type; the call goes through a pointer of
// J's type so that it is dependent too (a compiler may check a non-dependent call at the definition).
template <typename E, typename J = nlohmann::json>
J Name(NameTable table, E value) {
    J (*const name)(NameTable, std::uint8_t) = &NameValue;
    return name(table, static_cast<std::uint8_t>(value));
}

nlohmann::json FloatList(std::span<const float> values);

// Exactly 16 lower-case hexadecimal digits.
std::string HashText(std::uint64_t hash);

}  // namespace Fast::Tavro::SettingsDocument
