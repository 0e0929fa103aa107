/*
 * Holds the decisions behind the settings pages, apart from any drawing: which options to offer,
 * how typed values are bounded, what sizes a scale leads to and which labels to show. Whether a
 * device keeps an option is found by trial: a copy of the settings is changed, run through
 * GraphicsSettingsService::Validate, and the result inspected. SelectAntiAliasingMode uses the
 * same trial to find a working sample count or upscaler provider.
 */
#include "fast/tavro/settings/window/settings_page_rules.h"

#include <algorithm>
#include <cmath>

#include "fast/tavro/settings/graphics_settings_service.h"
#include "fast/tavro/settings/upscaler_contract.h"

namespace Fast::Tavro {

namespace {

constexpr float kOneThird = 1.0f / 3.0f;

// NaN, infinity and anything below 1 become 1, so a size is never zero. The upper cap comes before
// the cast, since converting a double too large for the type is undefined.
std::uint32_t RoundedAtLeastOne(double value) {
    if (!std::isfinite(value) || value < 1.0) return 1;
    const double rounded = std::round(value);
    return rounded >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(rounded);
}

// NaN passes through std::clamp unchanged, so a non-finite scale is replaced by 1 beforehand.
float ClampScale(float scale, float min) {
    if (!std::isfinite(scale)) return 1.0f;
    return std::clamp(scale, min, 2.0f);
}

// True when the upscaler mode survives validation with the provider now set in the settings.
bool HoldsUpscaler(const GraphicsSettings& settings, const GraphicsCapabilities& capabilities) {
    GraphicsSettings candidate = settings;
    candidate.Preset = GraphicsPreset::Custom;
    return GraphicsSettingsService::Validate(std::move(candidate), capabilities).Settings.AA.Mode ==
           AntiAliasingMode::Upscaler;
}

// Stricter than the mode alone: the sample count must come back unchanged, so a validation that
// lowers 4 to 2 counts as not held.
bool HoldsMsaa(const GraphicsSettings& settings, const GraphicsCapabilities& capabilities) {
    GraphicsSettings candidate = settings;
    candidate.Preset = GraphicsPreset::Custom;
    const GraphicsSettings result = GraphicsSettingsService::Validate(std::move(candidate), capabilities).Settings;
    return result.AA.Mode == AntiAliasingMode::MSAA && result.AA.MsaaSamples == settings.AA.MsaaSamples;
}

}  // namespace

// The working settings stay untouched, as apply edits a copy. Acceptance alone is not enough:
// validation may return settings that differ from the request, so holds checks that the wanted
// value is still in the result. The issues are handed over even for an offered option.
SettingsOptionCheck CheckSettingsOption(const GraphicsSettings& working, const GraphicsCapabilities& capabilities,
                                        const std::function<void(GraphicsSettings&)>& apply,
                                        const std::function<bool(const GraphicsSettings&)>& holds) {
    GraphicsSettings candidate = working;
    candidate.Preset = GraphicsPreset::Custom;
    apply(candidate);
    GraphicsSettingsValidation validation = GraphicsSettingsService::Validate(std::move(candidate), capabilities);
    SettingsOptionCheck check;
    check.offered = validation.Accepted() && holds(validation.Settings);
    check.issues = std::move(validation.Issues);
    return check;
}

// Infinity ends up at a bound, but NaN would pass through the clamp and so falls back to the old
// value. Needs min no greater than max.
float ClampTypedValue(float typed, float old, float min, float max) {
    if (std::isnan(typed)) return old;
    return std::clamp(typed, min, max);
}

const char* WindowModeLabel(GraphicsWindowMode mode) {
    switch (mode) {
        case GraphicsWindowMode::Windowed: return "Windowed";
        case GraphicsWindowMode::Borderless: return "Borderless";
        default: return "Exclusive fullscreen";
    }
}

std::string OutputResolutionPreview(std::uint32_t width, std::uint32_t height) {
    for (const ResolutionPreset& preset : kResolutionPresets) {
        if (preset.width == width && preset.height == height) return preset.label;
    }
    return std::to_string(width) + " x " + std::to_string(height) + " (custom)";
}

// The lower bounds also catch negative input before the unsigned cast: -5 by 100 becomes 320 by
// 240.
PixelSize CommitOutputResolution(int width, int height) {
    return {static_cast<std::uint32_t>(std::max(width, 320)), static_cast<std::uint32_t>(std::max(height, 240))};
}

PixelSize DisplaySizeFor(std::uint32_t framebufferWidth, std::uint32_t framebufferHeight, float uiWidth,
                         float uiHeight, float scaleX, float scaleY) {
    PixelSize size{framebufferWidth, framebufferHeight};
    if (size.width == 0) size.width = RoundedAtLeastOne(static_cast<double>(uiWidth) * scaleX);
    if (size.height == 0) size.height = RoundedAtLeastOne(static_cast<double>(uiHeight) * scaleY);
    return size;
}

// An upscaler replaces RenderScale altogether: a scaling factor of 2 gives 0.5, and a factor of 0
// gives infinity and so 1. Other modes use RenderScale held between one third and 2.
float EffectiveRenderScale(const GraphicsSettings& settings) {
    float scale = 1.0f;
    if (settings.AA.Mode == AntiAliasingMode::Upscaler) {
        const float inverse = 1.0f / UpscalerScalingFactor(settings.AA.Upscaler.Quality);
        scale = std::isfinite(inverse) ? std::clamp(inverse, kOneThird, 1.0f) : 1.0f;
    } else {
        scale = ClampScale(settings.RenderScale, kOneThird);
    }
    return ClampScale(scale, kOneThird);
}

PixelSize GameplaySize(float scale, PixelSize display) {
    return {RoundedAtLeastOne(static_cast<double>(scale) * display.width),
            RoundedAtLeastOne(static_cast<double>(scale) * display.height)};
}

std::vector<GameplayResolutionItem> GameplayResolutionItems(PixelSize display) {
    std::vector<GameplayResolutionItem> items;
    // A display without height has no ratios to offer, and the division below would have a zero
    // divisor.
    if (display.height == 0) return items;
    for (const std::uint32_t height : {720u, 1080u, 1440u, 2160u}) {
        const float ratio = static_cast<float>(height) / static_cast<float>(display.height);
        // The lower limit sits just under one third so that float rounding does not drop 720 on a
        // 2160 display. On a 1920 by 1080 display, 720 gives 0.667 and 1280 x 720, while 2160
        // gives exactly 2 and is kept.
        if (ratio < 0.3332333f || ratio > 2.0f) continue;
        const PixelSize size = GameplaySize(std::max(kOneThird, ratio), display);
        items.push_back({std::to_string(size.width) + " x " + std::to_string(size.height) + " (" +
                             std::to_string(height) + "p)",
                         height, ratio});
    }
    return items;
}

void SelectAntiAliasingMode(GraphicsSettings& settings, AntiAliasingMode mode,
                            const GraphicsCapabilities& capabilities) {
    settings.AA.Mode = mode;
    if (mode == AntiAliasingMode::MSAA) {
        // A count already chosen is kept without a trial; only 0 or 1 starts the search.
        if (settings.AA.MsaaSamples >= 2) return;
        // The lowest count the device keeps: some offer 4x but not 2x, and 2 alone would refuse MSAA
        // on them altogether.
        for (const std::uint8_t samples : {std::uint8_t{2}, std::uint8_t{4}, std::uint8_t{8}}) {
            settings.AA.MsaaSamples = samples;
            if (HoldsMsaa(settings, capabilities)) return;
        }
        settings.AA.MsaaSamples = 2;
        return;
    }
    // Modes other than the upscaler need nothing more, and a provider that already holds is left
    // as the player set it.
    if (mode != AntiAliasingMode::Upscaler || HoldsUpscaler(settings, capabilities)) return;
    const UpscalerProvider kept = settings.AA.Upscaler.Provider;
    // The first provider that survives validation wins, so this order is the preference. If none
    // does, the earlier provider is put back while the mode stays on the upscaler.
    for (const UpscalerProvider provider :
         {UpscalerProvider::NIS, UpscalerProvider::FSR, UpscalerProvider::XeSS, UpscalerProvider::DLSS}) {
        settings.AA.Upscaler.Provider = provider;
        if (HoldsUpscaler(settings, capabilities)) return;
    }
    settings.AA.Upscaler.Provider = kept;
}

const char* AntiAliasingModeLabel(AntiAliasingMode mode) {
    switch (mode) {
        case AntiAliasingMode::Off: return "Off";
        case AntiAliasingMode::FXAA: return "FXAA";
        case AntiAliasingMode::SMAA1x: return "SMAA 1x (High)";
        case AntiAliasingMode::MSAA: return "MSAA";
        case AntiAliasingMode::TAA: return "Temporal AA";
        default: return "NRI Upscaler";
    }
}

const char* UpscalerProviderLabel(UpscalerProvider provider) {
    switch (provider) {
        case UpscalerProvider::NIS: return "NVIDIA Image Scaling (NIS)";
        case UpscalerProvider::FSR: return "AMD FSR";
        case UpscalerProvider::XeSS: return "Intel XeSS";
        default: return "NVIDIA DLSS";
    }
}

// Counts other than 4 and 8 read as 2x, including 0.
const char* MsaaSamplesLabel(std::uint8_t samples) {
    if (samples == 8) return "8x";
    if (samples == 4) return "4x";
    return "2x";
}

// Finds the first item not below the value, so the items must ascend and count must be at least 1.
// With 30, 60, 120 a value of 45 gives index 1, and 200 gives the last index, 2.
std::size_t SteppedItemIndex(std::uint32_t value, const std::uint16_t* items, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (items[i] >= value) return i;
    }
    return count - 1;
}

// The word carries no conversion, so a widget using it as its format shows Off in place of the
// number.
const char* HighlightClampFormat(float clamp) { return clamp > 0.0f ? "%.2f" : "Off"; }

bool IsModernLighting(SurfaceLightingMode mode) {
    return mode == SurfaceLightingMode::PerPixel || mode == SurfaceLightingMode::PerPixelPBR;
}

// Never returns PerPixel, although IsModernLighting counts that as modern too.
SurfaceLightingMode LightingModelValue(bool modern, const GraphicsCapabilities& capabilities) {
    if (modern) return SurfaceLightingMode::PerPixelPBR;
    return capabilities.Has(GraphicsCapability::SurfaceLighting) ? SurfaceLightingMode::NativePBR
                                                                  : SurfaceLightingMode::Native;
}

// Asks for less than screen-space reflections do: neither sampled color nor material guides are
// needed.
bool AmbientOcclusionAvailable(const GraphicsCapabilities& capabilities) {
    return capabilities.Has(GraphicsCapability::NriInterop) && capabilities.Has(GraphicsCapability::SampledDepth) &&
           capabilities.Has(GraphicsCapability::NormalGuides) && capabilities.Has(GraphicsCapability::ViewMetadata);
}

}  // namespace Fast::Tavro
