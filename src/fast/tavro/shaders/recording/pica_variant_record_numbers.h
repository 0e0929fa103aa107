#pragma once

// Reading a recorded number into its field, for the record readers' own files only.

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Fast::Tavro::VariantRecordNumbers {

// A number that fits the field, never narrowed: a negative, fractional or too large value throws
// "<member> is out of range". Anything but a number gets the library's conversion and its type error.
template <typename Unsigned>
Unsigned Read(const nlohmann::json& value, std::string_view member) {
    const auto outOfRange = [member] { return std::runtime_error(std::string(member) + " is out of range"); };
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!(number >= 0.0) || number != std::floor(number) ||
            number >= std::ldexp(1.0, std::numeric_limits<Unsigned>::digits)) {
            throw outOfRange();
        }
        return static_cast<Unsigned>(number);
    }
    if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() < 0) throw outOfRange();
    const std::uint64_t number = value.get<std::uint64_t>();
    if (number > std::numeric_limits<Unsigned>::max()) throw outOfRange();
    return static_cast<Unsigned>(number);
}

}  // namespace Fast::Tavro::VariantRecordNumbers
