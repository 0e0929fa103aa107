#pragma once

// Strict reads of savestate document members: an integer member must be an integer that fits its
// field, so a crafted value is refused instead of being truncated into a valid-looking one. A
// missing required member throws the JSON library's out-of-range error; a value of the wrong kind
// or range throws std::runtime_error naming the member.

#include <cstdint>
#include <limits>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

namespace TavroNativeGame::SavestateDetail {

bool HasMember(const nlohmann::json& object, const char* key);
bool RequiredBool(const nlohmann::json& object, const char* key);
std::uint64_t RequiredUnsigned(const nlohmann::json& object, const char* key, std::uint64_t max);
std::int64_t RequiredSigned(const nlohmann::json& object, const char* key, std::int64_t min, std::int64_t max);
// For array elements: false when the value is not an integer in [0, max].
bool UnsignedFits(const nlohmann::json& value, std::uint64_t max, std::uint64_t& out);

template <typename T>
T Required(const nlohmann::json& object, const char* key) {
    if constexpr (std::is_same_v<T, bool>) {
        return RequiredBool(object, key);
    } else if constexpr (std::is_unsigned_v<T>) {
        return static_cast<T>(RequiredUnsigned(object, key, std::numeric_limits<T>::max()));
    } else {
        return static_cast<T>(RequiredSigned(object, key, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    }
}

// A member that may be absent and then reads as `fallback`.
template <typename T>
T Optional(const nlohmann::json& object, const char* key, T fallback) {
    if (!HasMember(object, key)) return fallback;
    return Required<T>(object, key);
}

template <typename T>
bool IntegerFits(const nlohmann::json& value, T& out) {
    static_assert(std::is_unsigned_v<T>);
    std::uint64_t wide = 0;
    if (!UnsignedFits(value, std::numeric_limits<T>::max(), wide)) return false;
    out = static_cast<T>(wide);
    return true;
}

}  // namespace TavroNativeGame::SavestateDetail
