/*
 * Reads the mode out of the runtime's rendering snapshot on each call and caches nothing.
 */
#include "fast/tavro/settings/anti_aliasing_in_force.h"

#include "fast/tavro/settings/graphics_settings_runtime.h"

namespace Fast::Tavro {

AntiAliasingMode AntiAliasingModeInForce() {
    return GraphicsSettingsRuntime::Instance().SnapshotForRendering().Settings.AA.Mode;
}

}  // namespace Fast::Tavro
