#pragma once

#include <cstdint>

namespace Fast {

// The render size of the game picture, and where the picture sits in the "Main Game" window.
// A zero-sized area or render size (a minimised window) gives a zero render size and no picture.

struct RenderSize {
    uint32_t Width = 0;
    uint32_t Height = 0;

    bool IsEmpty() const { return Width == 0 || Height == 0; }
    friend bool operator==(const RenderSize&, const RenderSize&) = default;
};

// The advanced resolution's console variables.
struct AdvancedResolutionSettings {
    float AspectX = 16.0f;             // ".AdvancedResolution.AspectRatioX"
    float AspectY = 9.0f;              // ".AdvancedResolution.AspectRatioY"
    int32_t VerticalPixelCount = 480;  // ".AdvancedResolution.VerticalPixelCount"
    bool FixedLines = false;           // ".AdvancedResolution.VerticalResolutionToggle"
};

struct IntegerScaleSettings {
    bool FitAutomatically = false;  // ".AdvancedResolution.IntegerScale.FitAutomatically"
    int32_t ExceedBoundsBy = 0;     // ".AdvancedResolution.IntegerScale.ExceedBoundsBy"
    int32_t Factor = 1;             // ".AdvancedResolution.IntegerScale.Factor"
    bool NeverExceedBounds = true;  // ".AdvancedResolution.IntegerScale.NeverExceedBounds"
};

struct PictureSettings {
    int32_t LowResMode = 0;
    bool Advanced = false;
    bool PixelPerfect = false;           // ".AdvancedResolution.PixelPerfectMode"
    bool IgnoreAspectCorrection = false;  // ".AdvancedResolution.IgnoreAspectCorrection"
};

struct PicturePlacement {
    bool Visible = false;
    float X = 0.0f;
    float Y = 0.0f;
    float Width = 0.0f;
    float Height = 0.0f;
};

// The area's size truncated to whole pixels: the game window's viewport.
RenderSize AreaViewport(float areaWidth, float areaHeight);

// The area's size scaled by the internal resolution multiplier.
RenderSize ScaledRenderSize(float areaWidth, float areaHeight, float multiplier);

// The render size a low-resolution mode sets (1: 320 x 240; 2 and 3: 240 and 480 lines at the area's
// aspect); other modes keep the current size.
RenderSize LowResolutionRenderSize(int32_t mode, RenderSize current, float areaWidth, float areaHeight);

// The advanced resolution applied to a render size, clamped to 320..8096 by 240..4320.
RenderSize AdvancedRenderSize(RenderSize current, float areaWidth, float areaHeight,
                              const AdvancedResolutionSettings& settings);

// The whole-number scale of the picture in the viewport; never below 1.
int16_t IntegerScaleFactor(RenderSize current, RenderSize viewport, const IntegerScaleSettings& settings);

// Where the picture of the render size goes in an area of the given size; integerFactor serves the
// pixel-perfect mode.
PicturePlacement PlaceGamePicture(float areaWidth, float areaHeight, RenderSize current,
                                  const PictureSettings& settings, int16_t integerFactor);

}  // namespace Fast
