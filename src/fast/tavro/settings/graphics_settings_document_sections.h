#pragma once

// One writer and one reader per section of the "Graphics" document. A writer adds its members to
// the object it is given; a reader reads its members from the document (or the Effects object)
// into result.Settings, with `version` the document's schema version (0 when unusable), and
// records its issues in reading order.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>

#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/settings/graphics_settings_load_result.h"

namespace Fast::Tavro::SettingsDocument {

inline constexpr std::uint32_t kCurrentSchemaVersion = 15;

// Preset to TexturePacks.
void WriteTopLevelSections(const GraphicsSettings& settings, nlohmann::json& document);
void ReadTopLevelSections(const nlohmann::json& document, std::uint32_t version, GraphicsSettingsLoadResult& result);

// Grass and GrassSavedPreset; a document of another schema than the current one ends with the
// title's grass rules in both when they are installed.
void WriteGrassSections(const GraphicsSettings& settings, nlohmann::json& document);
void ReadGrassSections(const nlohmann::json& document, std::uint32_t version, GraphicsSettingsLoadResult& result);

// Effects.SurfaceLighting, Effects.DirectionalShadows and Effects.PointShadows.
void WriteLightingAndShadowSections(const EffectsSettings& effects, nlohmann::json& effectsObject);
void ReadLightingAndShadowSections(const nlohmann::json& effectsObject, std::uint32_t version,
                                   GraphicsSettingsLoadResult& result);

void WriteGlobalIlluminationSection(const GlobalIlluminationSettings& settings, nlohmann::json& effectsObject);
void ReadGlobalIlluminationSection(const nlohmann::json& effectsObject, GraphicsSettingsLoadResult& result);

void WriteAmbientOcclusionSection(const AmbientOcclusionSettings& settings, nlohmann::json& effectsObject);
void ReadAmbientOcclusionSection(const nlohmann::json& effectsObject, std::uint32_t version,
                                 GraphicsSettingsLoadResult& result);

void WriteReflectionSection(const ReflectionSettings& settings, nlohmann::json& effectsObject);
void ReadReflectionSection(const nlohmann::json& effectsObject, GraphicsSettingsLoadResult& result);

void WriteToonSection(const ToonSettings& settings, nlohmann::json& effectsObject);
void ReadToonSection(const nlohmann::json& effectsObject, std::uint32_t version, GraphicsSettingsLoadResult& result);

}  // namespace Fast::Tavro::SettingsDocument
