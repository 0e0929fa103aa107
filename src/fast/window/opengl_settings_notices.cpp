/*
 * Holds the two texts on what the OpenGL renderer leaves out of the graphics settings, and reports
 * the first of them at start-up if the configuration has a block it concerns.
 */
#include "fast/window/opengl_settings_notices.h"

#include <memory>

#include "fast/window/tavro_gui_events.h"
#include "vorn/Context.h"
#include "vorn/config/Config.h"

namespace Fast {

// The header's extern declaration gives both constants external linkage; a const pointer defined
// without it would be visible in this file only.
const char* const kOpenGlUnreadGraphicsBlockNotice =
    "the OpenGL renderer does not read the \"Graphics\" block of tavro_native_game.json: under OpenGL only the "
    "frame rate and the camera (field of view, draw distance) apply, set for a run with TAVRO_GRAPHICS_FRAME_RATE, "
    "TAVRO_GRAPHICS_FOV_MULTIPLIER or --graphics-settings-schedule; every other setting needs --renderer vulkan";

const char* const kOpenGlSettingsWindowNotice =
    "the settings window needs the Vulkan renderer: under OpenGL F1 and Control + comma do nothing, and the "
    "\"Graphics\" block of tavro_native_game.json is not read; only the frame rate and the camera (field of view, "
    "draw distance) apply, set for a run with TAVRO_GRAPHICS_FRAME_RATE, TAVRO_GRAPHICS_FOV_MULTIPLIER or "
    "--graphics-settings-schedule; every other setting needs --renderer vulkan";

void ReportOpenGlSettingsAtStartup() {
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    const std::shared_ptr<Vorn::Config> config = context ? context->GetConfig() : nullptr;
    // Only the block's presence counts; its contents are not looked at, so an empty block is
    // reported too.
    if (!config || !config->Contains("Graphics")) return;
    ReportOpenGlLimit(kOpenGlUnreadGraphicsBlockNotice);
}

}  // namespace Fast
