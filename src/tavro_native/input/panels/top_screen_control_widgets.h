#pragma once

// The top-screen options the Controls page edits: free camera and view, the D-pad assignments and
// the gameplay extras. Each returns true when the player changed a value.

#include <array>

#include "tavro_native/ui/topscreen_ui_config.h"

namespace TavroNativeGame {

bool DrawTopScreenCameraBehavior(TopScreenUiConfig& config);
bool DrawTopScreenGameplay(TopScreenUiConfig& config);
// A section named `label` with one list per direction (up, down, left, right).
bool DrawTopScreenDpadGroup(const char* label, std::array<TopScreenDpadAction, 4>& actions);

}  // namespace TavroNativeGame
