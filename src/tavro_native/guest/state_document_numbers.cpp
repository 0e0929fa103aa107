/*
 * Converts a JSON value to a fixed-width integer and throws instead of truncating. The value's
 * stored form (unsigned, signed, floating) picks the range test, and each test runs before the
 * cast that it protects.
 */
#include "tavro_native/guest/state_document_numbers.h"

#include <cmath>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

namespace TavroNativeGame {
namespace {

using nlohmann::json;

// T serves just to choose the wording; the message names the field through `what`, and the library
// error gets the offending value.
template <typename T>
[[noreturn]] void OutOfRange(const json& value, const char* what) {
    const char* kind = std::numeric_limits<T>::is_signed ? "a signed integer" : "an unsigned integer";
    throw json::out_of_range::create(406, std::string("value of ") + what + " is not " + kind + " in range",
                                     &value);
}

}  // namespace

template <typename T>
T ReadDocumentNumber(const json& value, const char* what, DocumentNumberKinds kinds) {
    constexpr auto min = std::numeric_limits<T>::min();
    constexpr auto max = std::numeric_limits<T>::max();
    // The library also reports unsigned values as integers, so this test must come first;
    // otherwise values above the int64 maximum would be read as signed.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(max)) {
            OutOfRange<T>(value, what);
        }
        return static_cast<T>(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        // The sign is split off so that each comparison stays within one signedness. For uint8_t,
        // -1 is refused and 255 passes; for int16_t, -32768 passes and -32769 is refused.
        if (v < 0 ? (!std::numeric_limits<T>::is_signed || v < static_cast<std::int64_t>(min))
                  : static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(max)) {
            OutOfRange<T>(value, what);
        }
        return static_cast<T>(v);
    }
    // Under kIntegers even 3.0 is refused here, with the range error. Under kAnyNumber, uint8_t
    // takes 255.0 and refuses 256.0 and 2.5. For int64_t the upper bound becomes 2^63, which is
    // itself refused, so the cast stays defined.
    if (value.is_number_float()) {
        const double v = value.get<double>();
        // Bounds as doubles: max of a 64-bit type rounds up, so the upper test is exclusive there.
        if (kinds != DocumentNumberKinds::kAnyNumber || !std::isfinite(v) || v != std::trunc(v) ||
            v < static_cast<double>(min) || v >= static_cast<double>(max) + 1.0) {
            OutOfRange<T>(value, what);
        }
        return static_cast<T>(v);
    }
    if (kinds == DocumentNumberKinds::kIntegers) {
        throw json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(), &value);
    }
    // The library's own conversion, or its type error, for a value of another kind.
    return value.get<T>();
}

// The template body lives in this source file, so a caller using another T fails to link until
// that type gets a line here.
template std::uint8_t ReadDocumentNumber<std::uint8_t>(const json&, const char*, DocumentNumberKinds);
template std::uint16_t ReadDocumentNumber<std::uint16_t>(const json&, const char*, DocumentNumberKinds);
template std::uint32_t ReadDocumentNumber<std::uint32_t>(const json&, const char*, DocumentNumberKinds);
template std::uint64_t ReadDocumentNumber<std::uint64_t>(const json&, const char*, DocumentNumberKinds);
template std::int16_t ReadDocumentNumber<std::int16_t>(const json&, const char*, DocumentNumberKinds);
template std::int64_t ReadDocumentNumber<std::int64_t>(const json&, const char*, DocumentNumberKinds);

}  // namespace TavroNativeGame
