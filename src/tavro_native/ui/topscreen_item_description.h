#pragma once

// The item description panel of the items and gear pages: when SELECT toggles it, whether it owns
// the SELECT press, whether it may be drawn, and where.

#include <cstdint>

#include "tavro_native/ui/topscreen_pause_draw_inputs.h"

namespace TavroNativeGame {

// True when `shown` was toggled.
bool UpdateTopScreenItemDescription(const TopScreenItemDescriptionInputs& inputs, bool select_pressed, bool& shown);
bool TopScreenItemDescriptionOwnsSelect(const TopScreenItemDescriptionInputs& inputs);
bool TopScreenItemDescriptionDrawEligible(const TopScreenItemDescriptionInputs& inputs, bool shown);
// 0 or 300.
std::int32_t ResolveTopScreenItemDescriptionOffset(const TopScreenItemDescriptionInputs& inputs);

}  // namespace TavroNativeGame
