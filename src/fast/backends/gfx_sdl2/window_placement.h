#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <SDL_rect.h>

namespace Fast {

// SDL's undefined and centred window positions (and their per-display forms).
bool IsSpecialWindowPosition(int32_t position);

// Where a window of the given size opens so that it can be seen: the requested position when the
// window overlaps one of the displays, else centred in `fallbackArea` (the first display's usable
// area, or its bounds), else (100, 100). Special positions pass unchanged.
SDL_Point PlaceWindowOnDisplays(SDL_Point requested, uint32_t width, uint32_t height,
                                const std::vector<SDL_Rect>& displays, const std::optional<SDL_Rect>& fallbackArea);

// The same with the displays SDL reports.
SDL_Point PlaceWindowOnVisibleDisplay(SDL_Point requested, uint32_t width, uint32_t height);

}  // namespace Fast
