#pragma once

// The user's own named presets and the "GraphicsPresets" configuration block they are kept in.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "fast/tavro/settings/graphics_settings.h"

namespace Fast::Tavro {

enum class GraphicsPresetNameError : std::uint8_t {
    None = 0,
    Empty = 1,
    TooLong = 2,
    InvalidCharacter = 3,
    Reserved = 4,
};

struct UserGraphicsPreset {
    std::string name;           // trimmed; unique under ASCII case-insensitive comparison
    GraphicsSettings settings;  // Preset Custom, every host-owned field at its default
};

// A plain value; the settings runtime owns the live one and uses it under its own lock.
struct GraphicsPresetLibrary {
    // An entry written by a newer program, kept so that writing the block back does not lose it.
    struct PreservedPreset {
        std::string name;      // trimmed
        std::string graphics;  // the entry's "Graphics" object as read, compact JSON
    };

    std::vector<UserGraphicsPreset> presets;  // in the order created or read
    std::vector<PreservedPreset> preserved;   // in the order read
    // Set when the whole block came from a newer writer or is there but unreadable: nothing may
    // change while it is.
    std::string readOnlyReason;

    // Trims spaces and tabs at both ends.
    static std::string NormalizeName(std::string_view name);
    static GraphicsPresetNameError ValidateName(std::string_view name);
    static const char* DescribeNameError(GraphicsPresetNameError error);

    // Names compare trimmed and ASCII case-insensitively. Preserved entries are not searched.
    const UserGraphicsPreset* Find(std::string_view name) const;
    // Stores the preset part of the settings under the trimmed name: in place (taking the new
    // spelling) when the name exists, else at the end. A preserved entry of that name is dropped.
    // The name is not validated here.
    void Save(std::string_view name, const GraphicsSettings& settings);
    bool Remove(std::string_view name);
    // The user preset the current settings equal once the host-owned settings are set aside; null
    // unless the current settings are Custom.
    const UserGraphicsPreset* Match(const GraphicsSettings& current) const;

    // The block; throws only for a preserved text that does not parse.
    nlohmann::json Serialize() const;
    // Never throws for content: every problem is one warning (when `warnings` is given).
    static GraphicsPresetLibrary Deserialize(const nlohmann::json& block, std::vector<std::string>* warnings);
};

// What a user preset stores: the settings with the host-owned fields at their defaults, Custom.
GraphicsSettings PresetPart(const GraphicsSettings& settings);

// The document with every host-owned member that is missing or null taken from the defaults'
// document, parents created as needed.
nlohmann::json WithHostOwnedDefaults(nlohmann::json document);

}  // namespace Fast::Tavro
