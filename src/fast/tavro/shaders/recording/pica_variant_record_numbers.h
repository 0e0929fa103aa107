#pragma once

// Reading a recorded number into its field, for the record readers' own files only.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace Fast::Tavro::VariantRecordNumbers {

// A number that fits the field, never narrowed: a negative, fractional or too large value throws
// "<member> is out of range". Anything but a number gets the library's conversion and its type error.
// Defined for the four unsigned widths.
template <typename Unsigned>
Unsigned Read(const nlohmann::json& value, std::string_view member);

extern template std::uint8_t Read<std::uint8_t>(const nlohmann::json&, std::string_view);
extern template std::uint16_t Read<std::uint16_t>(const nlohmann::json&, std::string_view);
extern template std::uint32_t Read<std::uint32_t>(const nlohmann::json&, std::string_view);
extern template std::uint64_t Read<std::uint64_t>(const nlohmann::json&, std::string_view);

}  // namespace Fast::Tavro::VariantRecordNumbers
