#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Fast::Tavro {

enum class ToonMode : std::uint8_t {
    Off = 0,
    PostProcessPreview = 1,
    PicaMaterial = 2,
};

inline constexpr std::size_t kMaximumToonLightBands = 6;

// The toon look: for n bands the first n levels and n - 1 thresholds are active, the rest stay 1.
struct ToonStyleSettings {
    std::uint8_t LightBands = 4;
    bool CustomLightBands = false;
    std::array<float, kMaximumToonLightBands> LightBandLevels{0.0f, 1.0f / 3.0f, 2.0f / 3.0f,
                                                              1.0f, 1.0f,        1.0f};
    std::array<float, kMaximumToonLightBands - 1> LightBandThresholds{0.5f / 3.0f, 1.5f / 3.0f,
                                                                      2.5f / 3.0f, 1.0f, 1.0f};
    float BandSoftness = 0.228f;
    float Saturation = 1.09f;
    std::array<float, 3> ShadowTint{0.48f, 0.56f, 0.72f};  // red, green, blue
    float ShadowStrength = 1.0f;
    float RimStrength = 0.34f;
    float RimWidth = 3.17f;  // falloff of the rim light
    std::array<float, 3> RimTint{1.0f, 0.93f, 0.72f};
    bool OutlineEnabled = false;
    float OutlineWidth = 1.25f;  // pixels at a 1080-line output
    float OutlineSoftness = 1.0f;
    float OutlineDepthSensitivity = 1.0f;
    float OutlineNormalSensitivity = 1.0f;
    std::array<float, 3> OutlineTint{0.03f, 0.04f, 0.06f};
    float OutlineOpacity = 0.85f;
};

// Section "Effects.Toon": the mode beside the style record, so that every key keeps its path
// (Effects.Toon.Mode, Effects.Toon.LightBands) and the style passes on as a ToonStyleSettings.
struct ToonSettings : ToonStyleSettings {
    ToonMode Mode = ToonMode::Off;
};

}  // namespace Fast::Tavro
