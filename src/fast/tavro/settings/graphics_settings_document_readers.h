#pragma once

// The typed readers every section of the "Graphics" document reads through. A reader stores the
// value on success; on any failure it leaves the destination as it was and records one corrected
// issue on the path it was given. Nothing here throws for document content.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>

#include "fast/tavro/settings/graphics_settings_document_names.h"
#include "fast/tavro/settings/graphics_settings_load_result.h"

namespace Fast::Tavro::SettingsDocument {

// The member `key` of `value`, or null when `value` is not an object or has no such member.
const nlohmann::json* FindMember(const nlohmann::json& value, std::string_view key);

// The value at the end of a chain of members, or null when a step finds nothing.
const nlohmann::json* FindNested(const nlohmann::json& root, std::initializer_list<std::string_view> path);

// The member when it is an object; otherwise a missing- or non-object issue at `path` and null.
const nlohmann::json* RequireObject(const nlohmann::json& parent, std::string_view key, const std::string& path,
                                    GraphicsSettingsLoadResult& result);

// Appends a corrected issue and marks the result for rewriting.
void Correct(GraphicsSettingsLoadResult& result, std::string path, std::string message);
// The same for a migration (GraphicsSettingsIssue::Migration).
void Migrate(GraphicsSettingsLoadResult& result, std::string path, std::string message);

// T is std::uint8_t, std::uint16_t, std::uint32_t, float, bool or std::string.
template <typename T>
bool ReadScalar(const nlohmann::json& parent, std::string_view key, T& out, const std::string& path,
                GraphicsSettingsLoadResult& result);

extern template bool ReadScalar<std::uint8_t>(const nlohmann::json&, std::string_view, std::uint8_t&,
                                              const std::string&, GraphicsSettingsLoadResult&);
extern template bool ReadScalar<std::uint16_t>(const nlohmann::json&, std::string_view, std::uint16_t&,
                                               const std::string&, GraphicsSettingsLoadResult&);
extern template bool ReadScalar<std::uint32_t>(const nlohmann::json&, std::string_view, std::uint32_t&,
                                               const std::string&, GraphicsSettingsLoadResult&);
extern template bool ReadScalar<float>(const nlohmann::json&, std::string_view, float&, const std::string&,
                                       GraphicsSettingsLoadResult&);
extern template bool ReadScalar<bool>(const nlohmann::json&, std::string_view, bool&, const std::string&,
                                      GraphicsSettingsLoadResult&);
extern template bool ReadScalar<std::string>(const nlohmann::json&, std::string_view, std::string&,
                                             const std::string&, GraphicsSettingsLoadResult&);

// The enumeration reader on the raw byte: a string naming a row of the table stores its value.
bool ReadEnumValue(const nlohmann::json& parent, std::string_view key, std::uint8_t& out, NameTable table,
                   const std::string& path, GraphicsSettingsLoadResult& result);

template <typename E>
void ReadEnum(const nlohmann::json& parent, std::string_view key, E& out, NameTable table, const std::string& path,
              GraphicsSettingsLoadResult& result) {
    auto raw = static_cast<std::uint8_t>(out);
    if (ReadEnumValue(parent, key, raw, table, path, result)) {
        out = static_cast<E>(raw);
    }
}

// A 64-bit hash: a string of 1 to 16 hexadecimal digits (an optional 0x before them), or a
// non-negative integer, which is taken but marks the document for rewriting in the string form.
void ReadHash(const nlohmann::json& parent, std::string_view key, std::uint64_t& out, const std::string& path,
              GraphicsSettingsLoadResult& result);

// An array of exactly out.size() finite single-precision numbers, stored all at once.
void ReadFloatSpan(const nlohmann::json& parent, std::string_view key, std::span<float> out,
                   const std::string& path, GraphicsSettingsLoadResult& result);

template <std::size_t N>
void ReadFloatArray(const nlohmann::json& parent, std::string_view key, std::array<float, N>& out,
                    const std::string& path, GraphicsSettingsLoadResult& result) {
    ReadFloatSpan(parent, key, std::span<float>(out), path, result);
}

// A value of the older configuration layout, found through nested members. Reports nothing;
// true only when it stored a value. T is bool or float.
template <typename T>
bool ReadLegacyValue(const nlohmann::json& root, std::initializer_list<std::string_view> path, T& out);

template <>
bool ReadLegacyValue<bool>(const nlohmann::json& root, std::initializer_list<std::string_view> path, bool& out);
template <>
bool ReadLegacyValue<float>(const nlohmann::json& root, std::initializer_list<std::string_view> path, float& out);

// An optional member of Effects.GlobalIllumination.ScreenSpace: absent only marks the document for
// rewriting. T is std::uint8_t, std::uint16_t, float or bool.
template <typename T>
void ReadScreenSpaceGiValue(const nlohmann::json& screenSpace, std::string_view key, T& out,
                            GraphicsSettingsLoadResult& result) {
    if (FindMember(screenSpace, key) == nullptr) {
        result.Changed = true;
        return;
    }
    ReadScalar(screenSpace, key, out, "Graphics.Effects.GlobalIllumination.ScreenSpace." + std::string(key), result);
}

}  // namespace Fast::Tavro::SettingsDocument
