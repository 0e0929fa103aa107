/*
 * Turns an area's floating-point size into whole-pixel render sizes and places the finished
 * picture back in that area. The functions share no state, so each result follows from the
 * arguments alone. Float sizes become pixels through ToSize, and empty input is caught before any
 * division by it. The factor from IntegerScaleFactor is meant for PlaceGamePicture, which uses it
 * only in pixel-perfect mode.
 */
#include "fast/window/game_resolution.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Fast {

namespace {

constexpr uint32_t kMinWidth = 320;
constexpr uint32_t kMaxWidth = 8096;
constexpr uint32_t kMinHeight = 240;
constexpr uint32_t kMaxHeight = 4320;

// Truncates toward zero; NaN and values below 1 give 0, values beyond the range the largest size.
uint32_t ToSize(float value) {
    // Negated because NaN fails every comparison: a plain value < 1 test would let it reach the
    // cast, which is undefined for NaN.
    if (!(value >= 1.0f)) return 0;
    // 2^32 is exact as a float, while the largest uint32_t is not; casting from here up would be
    // undefined.
    if (value >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

bool AreaIsEmpty(float width, float height) { return AreaViewport(width, height).IsEmpty(); }

}  // namespace

RenderSize AreaViewport(float areaWidth, float areaHeight) {
    const RenderSize size{ToSize(areaWidth), ToSize(areaHeight)};
    return size.IsEmpty() ? RenderSize{} : size;
}

RenderSize ScaledRenderSize(float areaWidth, float areaHeight, float multiplier) {
    // Tested before scaling: a 0.5 x 600 area at multiplier 4 would otherwise pass as 2 x 2400.
    if (AreaIsEmpty(areaWidth, areaHeight)) return {};
    const RenderSize size{ToSize(multiplier * areaWidth), ToSize(multiplier * areaHeight)};
    return size.IsEmpty() ? RenderSize{} : size;
}

RenderSize LowResolutionRenderSize(int32_t mode, RenderSize current, float areaWidth, float areaHeight) {
    if (current.IsEmpty() || AreaIsEmpty(areaWidth, areaHeight)) return {};
    switch (mode) {
        case 1:
            return {320, 240};
        case 2:
            return {ToSize(240.0f * areaWidth / areaHeight), 240};
        case 3:
            return {ToSize(480.0f * areaWidth / areaHeight), 480};
        default:
            return current;
    }
}

RenderSize AdvancedRenderSize(RenderSize current, float areaWidth, float areaHeight,
                              const AdvancedResolutionSettings& settings) {
    if (current.IsEmpty() || AreaIsEmpty(areaWidth, areaHeight)) return {};
    const RenderSize viewport = AreaViewport(areaWidth, areaHeight);
    // Also guards the divisions by either aspect value below.
    const bool validAspect = settings.AspectX > 0.0f && settings.AspectY > 0.0f;
    uint32_t width = current.Width;
    uint32_t height = current.Height;
    if (settings.FixedLines) {
        const float lines = static_cast<float>(settings.VerticalPixelCount);
        height = ToSize(lines);
        // 480 lines at 16:9 give 853 wide; without a valid aspect the area's own shape is used.
        width = validAspect ? ToSize(settings.AspectX * (lines / settings.AspectY))
                            : ToSize(areaWidth * lines / areaHeight);
    } else if (validAspect) {
        // The side that would overflow the viewport's shape shrinks. From 1920 x 1080 in a
        // like-shaped viewport, 4:3 keeps the height and gives 1440 x 1080; 21:9 keeps the width
        // and gives 1920 x 822.
        const bool taller = settings.AspectY / settings.AspectX >
                            static_cast<float>(viewport.Height) / static_cast<float>(viewport.Width);
        if (taller) {
            width = ToSize(settings.AspectX * (static_cast<float>(height) / settings.AspectY));
        } else {
            height = ToSize(settings.AspectY * (static_cast<float>(width) / settings.AspectX));
        }
    }
    // Each side is clamped alone, so the aspect can change: 177 x 100 becomes 320 x 240.
    return {std::clamp(width, kMinWidth, kMaxWidth), std::clamp(height, kMinHeight, kMaxHeight)};
}

int16_t IntegerScaleFactor(RenderSize current, RenderSize viewport, const IntegerScaleSettings& settings) {
    int64_t fit = 0;
    if (!current.IsEmpty() && !viewport.IsEmpty()) {
        const bool taller = static_cast<float>(current.Height) / static_cast<float>(current.Width) >
                            static_cast<float>(viewport.Height) / static_cast<float>(viewport.Width);
        // Integer division rounds down: 640 x 480 in 1920 x 1080 fits 2 times, and a picture
        // larger than the viewport 0 times.
        fit = taller ? viewport.Height / current.Height : viewport.Width / current.Width;
    }
    int64_t factor = 0;
    if (settings.FitAutomatically) {
        // The 64-bit sum cannot overflow; a negative ExceedBoundsBy lowers the factor.
        factor = fit + settings.ExceedBoundsBy;
    } else {
        factor = settings.Factor;
        if (settings.NeverExceedBounds && factor > fit) factor = fit;
    }
    if (factor < 2) return 1;
    return static_cast<int16_t>(std::min<int64_t>(factor, std::numeric_limits<int16_t>::max()));
}

PicturePlacement PlaceGamePicture(float areaWidth, float areaHeight, RenderSize current,
                                  const PictureSettings& settings, int16_t integerFactor) {
    if (AreaIsEmpty(areaWidth, areaHeight) || current.IsEmpty()) return {};
    PicturePlacement placement{true, 0.0f, 0.0f, areaWidth, areaHeight};
    const float cw = static_cast<float>(current.Width);
    const float ch = static_cast<float>(current.Height);
    // Takes precedence over the advanced settings: a 4:3 picture at full height, 1440 wide at X
    // 240 in 1920 x 1080.
    if (settings.LowResMode == 1) {
        const float width = areaHeight * 320.0f / 240.0f;
        placement.X = std::floor(areaWidth * 0.5f - 0.5f * width);
        placement.Width = width;
    } else if (settings.Advanced) {
        if (settings.PixelPerfect) {
            placement.Width = cw * integerFactor;
            placement.Height = ch * integerFactor;
            placement.X = std::floor(areaWidth * 0.5f - placement.Width * 0.5f);
            placement.Y = std::floor(areaHeight * 0.5f - placement.Height * 0.5f);
        } else if (!settings.IgnoreAspectCorrection) {
            // Tries full height and full width; a negative offset means that candidate does not
            // fit. For 640 x 480 in 1920 x 1080, x is 240 and y is -180, so only X and Width
            // change.
            const float width = areaHeight * cw / ch;
            const float height = areaWidth * ch / cw;
            const float x = std::floor(areaWidth * 0.5f - width * 0.5f);
            const float y = std::floor(areaHeight * 0.5f - height * 0.5f);
            if (x >= 0.0f) {
                placement.X = x;
                placement.Width = width;
            }
            if (y >= 0.0f) {
                placement.Y = y;
                placement.Height = height;
            }
        }
    }
    return placement;
}

}  // namespace Fast
