/*
 * Converts a JSON number to an unsigned field by checking its range before any narrowing cast,
 * with separate paths for floating-point and integer values.
 */
#include "fast/tavro/shaders/recording/pica_variant_record_numbers.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace Fast::Tavro::VariantRecordNumbers {

template <typename Unsigned>
Unsigned Read(const nlohmann::json& value, std::string_view member) {
    const auto outOfRange = [member] { return std::runtime_error(std::string(member) + " is out of range"); };
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The negated comparison also rejects NaN. The bound is a power of two, which a double
        // holds exactly: for 8 bits 255.0 passes and 256.0 throws.
        if (!(number >= 0.0) || number != std::floor(number) ||
            number >= std::ldexp(1.0, std::numeric_limits<Unsigned>::digits)) {
            throw outOfRange();
        }
        return static_cast<Unsigned>(number);
    }
    // Checked before the unsigned conversion, which would turn -1 into the largest 64-bit value
    // and let it pass for a 64-bit field.
    if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() < 0) throw outOfRange();
    const std::uint64_t number = value.get<std::uint64_t>();
    if (number > std::numeric_limits<Unsigned>::max()) throw outOfRange();
    return static_cast<Unsigned>(number);
}

template std::uint8_t Read<std::uint8_t>(const nlohmann::json&, std::string_view);
template std::uint16_t Read<std::uint16_t>(const nlohmann::json&, std::string_view);
template std::uint32_t Read<std::uint32_t>(const nlohmann::json&, std::string_view);
template std::uint64_t Read<std::uint64_t>(const nlohmann::json&, std::string_view);

}  // namespace Fast::Tavro::VariantRecordNumbers
