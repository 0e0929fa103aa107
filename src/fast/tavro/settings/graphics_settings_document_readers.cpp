/*
 * Looks up members in parsed JSON and converts them to typed values, testing the JSON type before
 * each typed access because nlohmann's getters throw or convert on a mismatch. The document
 * readers find a member, convert it and report failures through Correct, which also sets Changed.
 * The legacy readers stay silent and answer with a bool, so that a caller can try another key.
 * Both kinds rest on FindMember, where null means not found.
 */
#include "fast/tavro/settings/graphics_settings_document_readers.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <utility>

namespace Fast::Tavro::SettingsDocument {
namespace {

using nlohmann::json;

constexpr const char* kMissingValue = "missing value restored from defaults";
constexpr const char* kInvalidValue = "invalid value restored from defaults";

// Held as a double so that range checks happen before narrowing; converting a double beyond
// float's range is undefined behavior.
constexpr double kLargestFloat = static_cast<double>(std::numeric_limits<float>::max());

// A JSON integer (signed or unsigned) in 0..maximum.
bool UnsignedIntegerAtMost(const json& value, std::uint64_t maximum, std::uint64_t& out) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > maximum) {
            return false;
        }
        out = number;
        return true;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        // The sign is tested before the cast: -1 would become the largest 64-bit value, which
        // passes when ReadHash allows the full range.
        if (number < 0 || static_cast<std::uint64_t>(number) > maximum) {
            return false;
        }
        out = static_cast<std::uint64_t>(number);
        return true;
    }
    return false;
}

// Any finite JSON number within single-precision range, narrowed.
bool SinglePrecisionNumber(const json& value, float& out) {
    if (!value.is_number()) {
        return false;
    }
    // Integers are accepted as well, so 1 reads as 1.0. A number such as 1e39 is refused here,
    // whereas the legacy float reader turns it into infinity.
    const auto number = value.get<double>();
    if (!std::isfinite(number) || std::fabs(number) > kLargestFloat) {
        return false;
    }
    out = static_cast<float>(number);
    return true;
}

// The branch is chosen at compile time. bool needs its own, since the integer branch would accept
// 0 and 1 and refuse true and false.
template <typename T>
bool Convert(const json& value, T& out) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) {
            return false;
        }
        out = value.get<bool>();
        return true;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) {
            return false;
        }
        out = value.get_ref<const std::string&>();
        return true;
    } else if constexpr (std::is_same_v<T, float>) {
        return SinglePrecisionNumber(value, out);
    } else {
        std::uint64_t number = 0;
        // The limit follows T, so 256 for an eight-bit field is refused instead of wrapping to 0.
        if (!UnsignedIntegerAtMost(value, std::numeric_limits<T>::max(), number)) {
            return false;
        }
        out = static_cast<T>(number);
        return true;
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The prefix is removed before the length check, so 16 digits may follow it, while a bare "0x" is
// left empty and fails. With at most 16 digits the shifts lose no bits: "0x1F" gives 1, then 1 *
// 16 + 15 = 31.
bool ParseHexHash(std::string_view text, std::uint64_t& out) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 16) {
        return false;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            return false;
        }
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    out = value;
    return true;
}

}  // namespace

// A member holding JSON null is found and gives a non-null pointer, so callers still have to check
// the type. The pointer refers into value and lasts only as long as that member does.
const json* FindMember(const json& value, std::string_view key) {
    if (!value.is_object()) {
        return nullptr;
    }
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

// An empty path returns the root itself. A scalar or array in the middle of the chain ends the
// search, as FindMember finds nothing in it.
const json* FindNested(const json& root, std::initializer_list<std::string_view> path) {
    const json* value = &root;
    for (const std::string_view key : path) {
        value = FindMember(*value, key);
        if (value == nullptr) {
            return nullptr;
        }
    }
    return value;
}

// The two failures differ only in their message. On null the caller skips the block, so the
// settings it would have filled keep their values.
const json* RequireObject(const json& parent, std::string_view key, const std::string& path,
                          GraphicsSettingsLoadResult& result) {
    const json* member = FindMember(parent, key);
    if (member == nullptr) {
        Correct(result, path, "missing object restored from defaults");
        return nullptr;
    }
    if (!member->is_object()) {
        Correct(result, path, "non-object value restored from defaults");
        return nullptr;
    }
    return member;
}

void Correct(GraphicsSettingsLoadResult& result, std::string path, std::string message) {
    // The fourth member, which Migrate sets to true, is left at its default here.
    result.Issues.push_back({std::move(path), std::move(message), true});
    result.Changed = true;
}

void Migrate(GraphicsSettingsLoadResult& result, std::string path, std::string message) {
    result.Issues.push_back({std::move(path), std::move(message), true, true});
    result.Changed = true;
}

// Missing and unusable values are reported separately, and Convert writes out only on success, so
// the earlier value survives either failure.
template <typename T>
bool ReadScalar(const json& parent, std::string_view key, T& out, const std::string& path,
                GraphicsSettingsLoadResult& result) {
    const json* member = FindMember(parent, key);
    if (member == nullptr) {
        Correct(result, path, kMissingValue);
        return false;
    }
    if (!Convert(*member, out)) {
        Correct(result, path, kInvalidValue);
        return false;
    }
    return true;
}

// The template body is visible only in this file, and the header declares these instantiations
// extern. Supporting another T takes a line in both places, or its callers fail to link.
template bool ReadScalar<std::uint8_t>(const json&, std::string_view, std::uint8_t&, const std::string&,
                                       GraphicsSettingsLoadResult&);
template bool ReadScalar<std::uint16_t>(const json&, std::string_view, std::uint16_t&, const std::string&,
                                        GraphicsSettingsLoadResult&);
template bool ReadScalar<std::uint32_t>(const json&, std::string_view, std::uint32_t&, const std::string&,
                                        GraphicsSettingsLoadResult&);
template bool ReadScalar<float>(const json&, std::string_view, float&, const std::string&,
                                GraphicsSettingsLoadResult&);
template bool ReadScalar<bool>(const json&, std::string_view, bool&, const std::string&,
                               GraphicsSettingsLoadResult&);
template bool ReadScalar<std::string>(const json&, std::string_view, std::string&, const std::string&,
                                      GraphicsSettingsLoadResult&);

bool ReadEnumValue(const json& parent, std::string_view key, std::uint8_t& out, NameTable table,
                   const std::string& path, GraphicsSettingsLoadResult& result) {
    const json* member = FindMember(parent, key);
    if (member == nullptr) {
        Correct(result, path, kMissingValue);
        return false;
    }
    if (!member->is_string()) {
        Correct(result, path, kInvalidValue);
        return false;
    }
    const std::string& name = member->get_ref<const std::string&>();
    // An alias row stores the value it shares with the written name: "Fixed60" stores 1, which is
    // later written as "Interpolated2x". Reading an alias does not set Changed.
    for (const NameRow& row : table) {
        if (row.Name == name) {
            out = row.Value;
            return true;
        }
    }
    Correct(result, path, "unknown enum name restored from defaults");
    return false;
}

void ReadHash(const json& parent, std::string_view key, std::uint64_t& out, const std::string& path,
              GraphicsSettingsLoadResult& result) {
    const json* member = FindMember(parent, key);
    if (member == nullptr) {
        Correct(result, path, "missing hash restored from defaults");
        return;
    }
    std::uint64_t value = 0;
    // With the full 64-bit range as the limit, only negative integers are refused; they end at the
    // last Correct below, as floats do.
    if (UnsignedIntegerAtMost(*member, std::numeric_limits<std::uint64_t>::max(), value)) {
        out = value;
        result.Changed = true;  // rewritten in the string form, nothing to report
        return;
    }
    if (member->is_string()) {
        if (ParseHexHash(member->get_ref<const std::string&>(), value)) {
            out = value;
        } else {
            Correct(result, path, "invalid hexadecimal hash restored from defaults");
        }
        return;
    }
    Correct(result, path, "invalid hash restored from defaults");
}

void ReadFloatSpan(const json& parent, std::string_view key, std::span<float> out, const std::string& path,
                   GraphicsSettingsLoadResult& result) {
    const json* member = FindMember(parent, key);
    // The length must match exactly: three components for a four-component destination are refused
    // whole, not padded.
    if (member == nullptr || !member->is_array() || member->size() != out.size()) {
        Correct(result, path, "invalid color array restored from defaults");
        return;
    }
    std::array<float, 8> values{};
    if (out.size() > values.size()) {
        return;
    }
    // Components are gathered in a local array first, so a bad third one cannot leave the
    // destination half new and half old.
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!SinglePrecisionNumber((*member)[i], values[i])) {
            Correct(result, path, "invalid color component restored from defaults");
            return;
        }
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = values[i];
    }
}

// Accepts integers as switches besides real booleans: 0 is false, and anything else, -1 included,
// is true. A float such as 1.0 or a string such as "true" counts as not stored.
template <>
bool ReadLegacyValue<bool>(const json& root, std::initializer_list<std::string_view> path, bool& out) {
    const json* value = FindNested(root, path);
    if (value == nullptr) {
        return false;
    }
    if (value->is_boolean()) {
        out = value->get<bool>();
        return true;
    }
    if (value->is_number_unsigned()) {
        out = value->get<std::uint64_t>() != 0;
        return true;
    }
    if (value->is_number_integer()) {
        out = value->get<std::int64_t>() != 0;
        return true;
    }
    return false;
}

// Returns true even when the result is infinite, so callers have to cope with infinities: -1e39
// gives negative infinity.
template <>
bool ReadLegacyValue<float>(const json& root, std::initializer_list<std::string_view> path, float& out) {
    const json* value = FindNested(root, path);
    if (value == nullptr || !value->is_number()) {
        return false;
    }
    const auto number = value->get<double>();
    if (!std::isfinite(number)) {
        return false;
    }
    // Narrowing past the single-precision range gives the infinity IEEE rounding would.
    if (std::fabs(number) > kLargestFloat) {
        out = std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(number > 0 ? 1 : -1));
    } else {
        out = static_cast<float>(number);
    }
    return true;
}

}  // namespace Fast::Tavro::SettingsDocument
