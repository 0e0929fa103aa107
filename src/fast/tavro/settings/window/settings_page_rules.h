#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fast/tavro/settings/graphics_capabilities.h"
#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/settings/graphics_settings_validation.h"

namespace Fast::Tavro {

// The outcome of trying one option of a device-dependent list against the validation.
struct SettingsOptionCheck {
    bool offered = false;
    // The issues the tooltip of a refused option lists.
    std::vector<GraphicsSettingsIssue> issues;
};

// Applies the option to a Custom copy of the working settings, validates it against the capabilities
// and offers the option when the validation accepts it and `holds` still finds it in the result.
SettingsOptionCheck CheckSettingsOption(const GraphicsSettings& working, const GraphicsCapabilities& capabilities,
                                        const std::function<void(GraphicsSettings&)>& apply,
                                        const std::function<bool(const GraphicsSettings&)>& holds);

// A typed or dragged value on its way into the settings: clamped to the range, and a value that is not
// a number keeps the old one.
float ClampTypedValue(float typed, float old, float min, float max);

// "Windowed", "Borderless", "Exclusive fullscreen"; any value above 2 shows the last.
const char* WindowModeLabel(GraphicsWindowMode mode);

struct ResolutionPreset {
    const char* label;
    std::uint32_t width;
    std::uint32_t height;
};
inline constexpr ResolutionPreset kResolutionPresets[] = {
    {"800 x 600 (4:3)", 800, 600},       {"1280 x 960 (4:3)", 1280, 960},     {"1600 x 1200 (4:3)", 1600, 1200},
    {"1280 x 720 (720p)", 1280, 720},    {"1600 x 900 (900p)", 1600, 900},    {"1920 x 1080 (1080p)", 1920, 1080},
    {"2560 x 1440 (1440p)", 2560, 1440}, {"3840 x 2160 (4K)", 3840, 2160},
};

// The preset's label for the size, or "<w> x <h> (custom)".
std::string OutputResolutionPreview(std::uint32_t width, std::uint32_t height);

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The typed output size as stored: at least 320 x 240.
PixelSize CommitOutputResolution(int width, int height);

// Framebuffer size, or where it is 0 the UI's display size times its framebuffer scale, at least 1.
PixelSize DisplaySizeFor(std::uint32_t framebufferWidth, std::uint32_t framebufferHeight, float uiWidth,
                         float uiHeight, float scaleX, float scaleY);

// The scale the scene is rendered at: set by the upscaler quality in Upscaler mode, else the stored
// render scale, within [1/3, 2]; 1 where it is not finite.
float EffectiveRenderScale(const GraphicsSettings& settings);

// The display size times the scale, rounded half away from zero, at least 1.
PixelSize GameplaySize(float scale, PixelSize display);

struct GameplayResolutionItem {
    std::string label;       // "1280 x 720 (720p)"
    std::uint32_t height;    // 720, 1080, 1440 or 2160
    float renderScale;       // what picking it stores
};

// The gameplay heights that fit within [1/3, 2] of the display height, in order.
std::vector<GameplayResolutionItem> GameplayResolutionItems(PixelSize display);

// Switches the anti-aliasing mode so the choice stays usable: MSAA below 2 samples gets the lowest of
// 2, 4 and 8 that validation keeps (2 when none does), Upscaler keeps its provider when validation
// does and otherwise takes the first provider that passes.
void SelectAntiAliasingMode(GraphicsSettings& settings, AntiAliasingMode mode,
                            const GraphicsCapabilities& capabilities);

// Labels of the anti-aliasing lists; values past the end show the last entry.
const char* AntiAliasingModeLabel(AntiAliasingMode mode);
const char* UpscalerProviderLabel(UpscalerProvider provider);
// "8x" for 8, "4x" for 4, "2x" for anything else.
const char* MsaaSamplesLabel(std::uint8_t samples);

// The item of a stepped list shown for a stored value: the first not below it, else the last.
std::size_t SteppedItemIndex(std::uint32_t value, const std::uint16_t* items, std::size_t count);
inline constexpr std::uint16_t kRadialCandidateItems[] = {8, 16, 20, 24, 32};
inline constexpr std::uint16_t kSectorItems[] = {32, 64, 128};

// The highlight clamp slider's format: "Off" at 0 and below, "%.2f" above.
const char* HighlightClampFormat(float clamp);

// PerPixel and PerPixelPBR are "Modern"; the other two "Native".
bool IsModernLighting(SurfaceLightingMode mode);
// What picking "Modern" or "Native" writes.
SurfaceLightingMode LightingModelValue(bool modern, const GraphicsCapabilities& capabilities);

// NRI interop, sampled depth, normal guides and view metadata all available.
bool AmbientOcclusionAvailable(const GraphicsCapabilities& capabilities);

}  // namespace Fast::Tavro
