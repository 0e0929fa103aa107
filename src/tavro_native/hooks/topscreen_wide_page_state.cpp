/*
 * Reads the guest's state words for the first, third and fourth tabs and reports which wide pages
 * are shown, storing flags only after all needed reads succeed.
 */
#include "tavro_native/hooks/topscreen_wide_page_state.h"

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/ui/topscreen_pause_draw_inputs.h"

namespace TavroNativeGame {

bool ReadTopScreenWidePageState(NativeA32Memory& memory, TopScreenWidePageState* out) {
    if (out == nullptr) return false;
    *out = {};
    std::uint32_t first = 0;
    std::uint32_t third = 0;
    std::uint32_t fourth = 0;
    if (!memory.Read32(kTopScreenItemsStateWord, &first) || !memory.Read32(kTopScreenDungeonMapStateWord, &third) ||
        !memory.Read32(kTopScreenSystemStateWord, &fourth)) {
        return false;
    }
    std::uint32_t layout = 0;
    // The layout matters only while the third tab is open; otherwise it stays 0 and is not read.
    if (third != 0 && !memory.Read32(kTopScreenWideLayoutWord, &layout)) return false;
    out->firstTabPage = first != 0;
    out->thirdTabWidePage = third != 0 && layout == 1;
    out->fourthTabPage = fourth != 0;
    return true;
}

}  // namespace TavroNativeGame
