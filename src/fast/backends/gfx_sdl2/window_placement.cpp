/*
 * Chooses a window's opening position from plain rectangles, and separately collects those
 * rectangles from SDL. PlaceWindowOnVisibleDisplay queries the displays and a fallback area, then
 * hands them to PlaceWindowOnDisplays, which makes the decision without calling SDL. Both let
 * SDL's special positions through first, because those are markers and not coordinates.
 */
#include "fast/backends/gfx_sdl2/window_placement.h"

#include <algorithm>

#include <SDL_video.h>

namespace Fast {
namespace {

constexpr SDL_Point kOffDisplayPoint{100, 100};

// Sums are taken in 64 bits, so a position near the int32 limit plus a large size cannot overflow.
// The comparisons are strict: a window at x = -800 with width 800 only touches a display starting
// at 0 and does not overlap it.
bool Overlaps(int64_t x, int64_t y, int64_t width, int64_t height, const SDL_Rect& display) {
    return x < int64_t{display.x} + display.w && display.x < x + width && y < int64_t{display.y} + display.h &&
           display.y < y + height;
}

// A size larger than the extent leaves no free space, so the window starts at the origin and not
// before it. Extent 1920 with size 800 gives origin + 560; size 2500 gives origin + 0.
int32_t Centred(int32_t origin, int32_t extent, uint32_t size) {
    const int64_t free = int64_t{extent} - std::min<int64_t>(extent, size);
    return static_cast<int32_t>(origin + free / 2);
}

}  // namespace

bool IsSpecialWindowPosition(int32_t position) {
    // SDL keeps the marker in the high 16 bits and the display index in the low 16, so masking
    // accepts the form for each display.
    const uint32_t mask = static_cast<uint32_t>(position) & 0xFFFF0000u;
    return mask == SDL_WINDOWPOS_UNDEFINED_MASK || mask == SDL_WINDOWPOS_CENTERED_MASK;
}

SDL_Point PlaceWindowOnDisplays(SDL_Point requested, uint32_t width, uint32_t height,
                                const std::vector<SDL_Rect>& displays, const std::optional<SDL_Rect>& fallbackArea) {
    if (IsSpecialWindowPosition(requested.x) || IsSpecialWindowPosition(requested.y)) return requested;
    for (const SDL_Rect& display : displays) {
        if (Overlaps(requested.x, requested.y, width, height, display)) return requested;
    }
    if (!fallbackArea) return kOffDisplayPoint;
    return {Centred(fallbackArea->x, fallbackArea->w, width), Centred(fallbackArea->y, fallbackArea->h, height)};
}

SDL_Point PlaceWindowOnVisibleDisplay(SDL_Point requested, uint32_t width, uint32_t height) {
    if (IsSpecialWindowPosition(requested.x) || IsSpecialWindowPosition(requested.y)) return requested;
    std::vector<SDL_Rect> displays;
    const int count = SDL_GetNumVideoDisplays();
    for (int index = 0; index < count; ++index) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(index, &bounds) == 0) displays.push_back(bounds);
    }
    std::optional<SDL_Rect> fallback;
    SDL_Rect area;
    // Usable bounds are tried first and full bounds only if that fails. When both fail the
    // fallback stays empty and an off-display window goes to kOffDisplayPoint.
    if (SDL_GetDisplayUsableBounds(0, &area) == 0 || SDL_GetDisplayBounds(0, &area) == 0) fallback = area;
    return PlaceWindowOnDisplays(requested, width, height, displays, fallback);
}

}  // namespace Fast
