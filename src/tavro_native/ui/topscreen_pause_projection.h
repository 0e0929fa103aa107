#pragma once

// While a pause page is shown on the main screen, the title's map and its indicators slide to the
// right edge of the wider screen (or 3000 down while the map is hidden). Every overwritten word is
// tracked so the projection can run every frame without compounding.

#include <string>

#include "tavro_native/ui/topscreen_pause_projection_state.h"
#include "tavro_native/ui/topscreen_system_menu_layer.h"
#include "tavro_native/ui/topscreen_ui_config.h"

namespace TavroNativeGame {

class NativeA32Memory;

// Without a configuration the margin is 4. A write failure leaves the earlier writes of the call in
// place.
bool ApplyTopScreenPauseProjection(NativeA32Memory& memory, TopScreenPauseProjectionState& projection,
                                   std::string* error, const TopScreenUiConfig* config);

}  // namespace TavroNativeGame
