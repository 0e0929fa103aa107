/*
 * Decides from the page states whether the item description is shown, may be drawn and at which
 * offset; the caller keeps the `shown` flag and passes it through update before the draw test.
 */
#include "tavro_native/ui/topscreen_item_description.h"

namespace TavroNativeGame {

namespace {

bool DescriptionPage(const TopScreenItemDescriptionInputs& inputs) {
    return inputs.items_state == 2 || inputs.gear_state == 2;
}

}  // namespace

bool UpdateTopScreenItemDescription(const TopScreenItemDescriptionInputs& inputs, bool select_pressed, bool& shown) {
    const bool page = DescriptionPage(inputs);
    // Hiding comes before the toggle, so a stale flag from an earlier page can't turn the first
    // press into a close.
    if (!page || inputs.system_state != 0) shown = false;
    if (select_pressed && page) {
        shown = !shown;
        return true;
    }
    return false;
}

bool TopScreenItemDescriptionOwnsSelect(const TopScreenItemDescriptionInputs& inputs) {
    return inputs.touch_button_state != 2;
}

bool TopScreenItemDescriptionDrawEligible(const TopScreenItemDescriptionInputs& inputs, bool shown) {
    return shown && inputs.system_state == 0 && DescriptionPage(inputs);
}

std::int32_t ResolveTopScreenItemDescriptionOffset(const TopScreenItemDescriptionInputs& inputs) {
    // Positions 0 and 1 give 0 and from 2 on give 300; the signed cast puts values with the top
    // bit set at 0.
    if (inputs.items_state != 0) return static_cast<std::int32_t>(inputs.items_position) < 2 ? 0 : 300;
    if (inputs.gear_state != 0 && inputs.gear_position >= 19 && inputs.gear_position <= 25) return 300;
    return 0;
}

}  // namespace TavroNativeGame
