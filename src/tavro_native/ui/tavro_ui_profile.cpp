/*
 * Converts interface profiles to text names and back; parsing compares with the names the first
 * function returns, so a new profile needs both a case there and a place in the parser's list.
 */
#include "tavro_native/ui/tavro_ui_profile.h"

namespace TavroNativeGame {

const char* TavroUiProfileName(TavroUiProfile profile) {
    switch (profile) {
        case TavroUiProfile::TopScreen: return "topscreen";
        case TavroUiProfile::Halvoric: return "halvoric";
        // Shares the fallback below, so a value outside the enum also reads as "tavro".
        case TavroUiProfile::Tavro: break;
    }
    return "tavro";
}

bool ParseTavroUiProfile(std::string_view text, TavroUiProfile* out) {
    if (out == nullptr) return false;
    for (const auto profile : {TavroUiProfile::Tavro, TavroUiProfile::TopScreen, TavroUiProfile::Halvoric}) {
        if (text == TavroUiProfileName(profile)) {
            *out = profile;
            return true;
        }
    }
    return false;
}

}  // namespace TavroNativeGame
