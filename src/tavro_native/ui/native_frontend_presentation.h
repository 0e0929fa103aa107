#pragma once

// Where the title's native frontend (file select, name entry) is shown: drawn onto the main screen
// without its backdrop in the touch-screen-on-top profile, or re-presented on the lower screen in
// the handheld's own two-screen layout.

#include "tavro_native/ui/tavro_ui_profile.h"

namespace TavroNativeGame {

bool ShouldSuppressTopScreenFrontendBackdrop(TavroUiProfile profile, bool frontendPresentationActive);
bool ShouldPresentNativeBottomFrontend(TavroUiProfile profile, bool frontendPresentationActive);

}  // namespace TavroNativeGame
