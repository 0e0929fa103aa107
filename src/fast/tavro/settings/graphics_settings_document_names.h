#pragma once

// The name tables of the "Graphics" document's enumerations (value, name). A value is written as
// the name of its first row; reading takes the first row whose name matches byte for byte, so a
// table may carry extra alias rows after the written ones.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace Fast::Tavro::SettingsDocument {

struct NameRow {
    std::uint8_t Value;
    std::string_view Name;
};

using NameTable = std::span<const NameRow>;

// The name a value is written as; a value without a row writes the table's first name.
constexpr std::string_view WrittenName(NameTable table, std::uint8_t value) {
    for (const NameRow& row : table) {
        if (row.Value == value) {
            return row.Name;
        }
    }
    return table.front().Name;
}

template <typename E>
constexpr std::string_view WrittenName(NameTable table, E value) {
    return WrittenName(table, static_cast<std::uint8_t>(value));
}

inline constexpr std::array<NameRow, 4> kPresetNames{{{0, "Authentic"}, {1, "Enhanced"}, {2, "Toon"}, {3, "Custom"}}};
inline constexpr std::array<NameRow, 3> kWindowNames{{{0, "Windowed"}, {1, "Borderless"}, {2, "ExclusiveFullscreen"}}};
inline constexpr std::array<NameRow, 6> kAaNames{
    {{0, "Off"}, {1, "FXAA"}, {2, "SMAA1x"}, {3, "MSAA"}, {4, "TAA"}, {5, "Upscaler"}}};
inline constexpr std::array<NameRow, 4> kUpscalerProviderNames{{{0, "NIS"}, {1, "FSR"}, {2, "XeSS"}, {3, "DLSS"}}};
inline constexpr std::array<NameRow, 6> kUpscalerQualityNames{{{0, "Native"},
                                                                {1, "UltraQuality"},
                                                                {2, "Quality"},
                                                                {3, "Balanced"},
                                                                {4, "Performance"},
                                                                {5, "UltraPerformance"}}};
inline constexpr std::array<NameRow, 3> kDlssModelNames{{{0, "Default"}, {1, "Transformer"}, {2, "CNN"}}};
// "Fixed60" is the earlier name of the two-fold rate: still read, never written.
inline constexpr std::array<NameRow, 5> kFrameRateNames{
    {{0, "Original30"}, {1, "Interpolated2x"}, {2, "Interpolated3x"}, {3, "Uncapped"}, {1, "Fixed60"}}};

inline constexpr std::array<NameRow, 4> kSurfaceLightingNames{
    {{0, "Native"}, {1, "PerPixel"}, {2, "PerPixelPBR"}, {3, "NativePBR"}}};
inline constexpr std::array<NameRow, 2> kDirectionalShadowNames{{{0, "Off"}, {1, "VirtualShadowMaps"}}};
inline constexpr std::array<NameRow, 2> kPointShadowNames{{{0, "Off"}, {1, "CubeMaps"}}};

inline constexpr std::array<NameRow, 3> kGlobalIlluminationNames{
    {{0, "Off"}, {1, "BrixelizerGI"}, {2, "ScreenSpaceGI"}}};
inline constexpr std::array<NameRow, 2> kGlobalIlluminationResolutionNames{{{0, "Half"}, {1, "Quarter"}}};

inline constexpr std::array<NameRow, 4> kAoNames{{{0, "Off"}, {1, "GTAO"}, {2, "CACAO"}, {3, "MXAO"}}};
inline constexpr std::array<NameRow, 4> kMxaoMethodNames{
    {{0, "GroundTruth"}, {1, "SolidAngle"}, {2, "VisibilityBitmask"}, {3, "VisibilityBitmaskSolidAngle"}}};
inline constexpr std::array<NameRow, 3> kMxaoNormalNames{{{0, "Depth"}, {1, "Renderer"}, {2, "Geometry"}}};
inline constexpr std::array<NameRow, 4> kAoReliefNames{{{0, "Off"}, {1, "Subtle"}, {2, "Medium"}, {3, "Strong"}}};

inline constexpr std::array<NameRow, 3> kReflectionNames{{{0, "Off"}, {1, "HiZ"}, {2, "FidelityFXSSSR"}}};
inline constexpr std::array<NameRow, 4> kMaterialProfileNames{
    {{0, "Water"}, {1, "Metal"}, {2, "Polished"}, {3, "Custom"}}};

inline constexpr std::array<NameRow, 5> kGrassQualityNames{
    {{0, "Off"}, {1, "Low"}, {2, "Medium"}, {3, "High"}, {4, "Custom"}}};
inline constexpr std::array<NameRow, 5> kGrassChannelNames{
    {{0, "Red"}, {1, "Green"}, {2, "Blue"}, {3, "Alpha"}, {4, "Luminance"}}};
inline constexpr std::array<NameRow, 4> kGrassWrapNames{{{0, "Material"}, {1, "Clamp"}, {2, "Repeat"}, {3, "Mirror"}}};
inline constexpr std::array<NameRow, 3> kGrassMaskModeNames{{{0, "Automatic"}, {1, "Custom"}, {2, "Off"}}};

inline constexpr std::array<NameRow, 3> kToonNames{{{0, "Off"}, {1, "PostProcessPreview"}, {2, "PicaMaterial"}}};

}  // namespace Fast::Tavro::SettingsDocument
