#pragma once

#include "fast/tavro/settings/anti_aliasing_settings.h"

namespace Fast::Tavro {

// The anti-aliasing mode in force: the one the renderer's next frame takes its sample count from, that
// of the runtime's rendering snapshot. What a savestate restore checks and what its admission predicts
// both read it here, so the two cannot come to differ.
AntiAliasingMode AntiAliasingModeInForce();

}  // namespace Fast::Tavro
