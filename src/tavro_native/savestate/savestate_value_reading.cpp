/*
 * Reads JSON integers against explicit bounds, because the library's own get converts to a
 * narrower type without a range check. The header's templates pass in the limits of the target
 * type and narrow the result afterwards.
 */
#include "tavro_native/savestate/savestate_value_reading.h"

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace TavroNativeGame::SavestateDetail {

namespace {

[[noreturn]] void OutOfRange(const char* key) {
    throw std::runtime_error(std::string("savestate member \"") + key + "\" is out of range");
}

}  // namespace

bool HasMember(const nlohmann::json& object, const char* key) { return object.is_object() && object.contains(key); }

bool RequiredBool(const nlohmann::json& object, const char* key) { return object.at(key).get<bool>(); }

bool UnsignedFits(const nlohmann::json& value, std::uint64_t max, std::uint64_t& out) {
    // Unsigned is tested first because is_number_integer is true for it as well, and reading 2^63
    // as signed would make it negative.
    if (value.is_number_unsigned()) {
        out = value.get<std::uint64_t>();
        // out is written even on refusal: 300 against a max of 255 leaves 300 there, so use it
        // only after true.
        return out <= max;
    }
    if (value.is_number_integer()) {
        const std::int64_t v = value.get<std::int64_t>();
        if (v < 0) return false;
        out = static_cast<std::uint64_t>(v);
        return out <= max;
    }
    return false;
}

std::uint64_t RequiredUnsigned(const nlohmann::json& object, const char* key, std::uint64_t max) {
    std::uint64_t out = 0;
    if (!UnsignedFits(object.at(key), max, out)) OutOfRange(key);
    return out;
}

std::int64_t RequiredSigned(const nlohmann::json& object, const char* key, std::int64_t min, std::int64_t max) {
    const nlohmann::json& value = object.at(key);
    std::int64_t out = 0;
    if (value.is_number_unsigned()) {
        const std::uint64_t v = value.get<std::uint64_t>();
        // Compared while still unsigned, since 2^63 would turn negative in the cast; this relies
        // on max not being negative.
        if (v > static_cast<std::uint64_t>(max)) OutOfRange(key);
        out = static_cast<std::int64_t>(v);
    } else if (value.is_number_integer()) {
        out = value.get<std::int64_t>();
    } else {
        OutOfRange(key);
    }
    if (out < min || out > max) OutOfRange(key);
    return out;
}

}  // namespace TavroNativeGame::SavestateDetail
