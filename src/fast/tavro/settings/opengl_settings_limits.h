#pragma once

// What the OpenGL renderer, the plain one, does with the graphics settings: it runs the frame rate and
// the camera (field of view, draw distance), and every other setting needs the Vulkan renderer.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fast/tavro/settings/graphics_settings_environment_overrides.h"

namespace Fast::Tavro {

// Whether a setting, named as SettingOfPath names it, needs the Vulkan renderer. Texture packs are left
// to the session, which says once that OpenGL uses none when they are turned on.
bool NeedsVulkanRenderer(std::string_view setting);

// "TAVRO graphics <setting> from <source> is not run: it needs the Vulkan renderer; under OpenGL only the
// frame rate and the camera apply".
std::string DescribeSettingNotRunOnOpenGl(std::string_view setting, std::string_view source);

// Says each setting an OpenGL run is asked for and does not run once: a line on standard error and a
// warning in the log.
class OpenGlSettingsReport {
public:
    // The line for each of `settings` that needs Vulkan and was not said before.
    void Say(const std::vector<std::string>& settings, std::string_view source);

private:
    std::set<std::string> said_;
};

// One line per setting the set override variables ask for that OpenGL does not run, naming every
// variable that asks for it.
void SayOverridesNotRunOnOpenGl(const std::vector<GraphicsOverrideAsk>& asks, OpenGlSettingsReport& report);

}  // namespace Fast::Tavro
