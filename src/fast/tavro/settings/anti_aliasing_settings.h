/*
 * Plain data with defaults for anti-aliasing. Mode chooses the technique, while the sample count
 * and the nested blocks hold the values for particular techniques. The capability checks change
 * Mode and MsaaSamples only, so the chosen upscaler and its quality outlive a fallback to Off.
 */
#pragma once

#include <cstdint>

namespace Fast::Tavro {

enum class AntiAliasingMode : std::uint8_t {
    Off = 0,
    FXAA = 1,
    SMAA1x = 2,
    MSAA = 3,
    TAA = 4,
    Upscaler = 5,
};

enum class UpscalerProvider : std::uint8_t {
    NIS = 0,
    FSR = 1,
    XeSS = 2,
    DLSS = 3,
};

enum class UpscalerQuality : std::uint8_t {
    Native = 0,
    UltraQuality = 1,
    Quality = 2,
    Balanced = 3,
    Performance = 4,
    UltraPerformance = 5,
};

enum class DlssModel : std::uint8_t {
    Default = 0,
    Transformer = 1,
    CNN = 2,
};

// Section "AA.TAA".
struct TemporalAntiAliasingSettings {
    float HistoryWeight = 0.9f;
    float ClampExpansion = 0.05f;
    float Sharpness = 0.1f;
};

// Section "AA.Upscaler".
struct UpscalerSettings {
    UpscalerProvider Provider = UpscalerProvider::NIS;
    UpscalerQuality Quality = UpscalerQuality::Quality;
    float Sharpness = 0.35f;
    // Qualified: the member shares the name of its type.
    Fast::Tavro::DlssModel DlssModel = Fast::Tavro::DlssModel::Default;
};

// Section "AA".
struct AntiAliasingSettings {
    AntiAliasingMode Mode = AntiAliasingMode::Off;
    // CheckMsaaSamples leaves 2, 4 or 8 here while MSAA stays on, and 1 otherwise.
    std::uint8_t MsaaSamples = 1;
    TemporalAntiAliasingSettings TAA;
    UpscalerSettings Upscaler;
};

}  // namespace Fast::Tavro
