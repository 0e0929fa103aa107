/*
 * Turns the settings an OpenGL run is asked for into warnings, one per setting. Override asks are
 * grouped by setting, then handed one setting at a time to the report, which drops names OpenGL
 * handles and names it already holds. The report's set is the only state kept between calls, so
 * repeats stay silent only when the same report is passed again.
 */
#include "fast/tavro/settings/opengl_settings_limits.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/standard_error_echo.h"

namespace Fast::Tavro {

// Names are compared exactly, so an unknown or differently spelled one counts as needing Vulkan.
bool NeedsVulkanRenderer(std::string_view setting) {
    return setting != "Graphics.FrameRate" && setting != "Graphics.Camera" && setting != "Graphics.TexturePacks";
}

std::string DescribeSettingNotRunOnOpenGl(std::string_view setting, std::string_view source) {
    return "TAVRO graphics " + std::string(setting) + " from " + std::string(source) +
           " is not run: it needs the Vulkan renderer; under OpenGL only the frame rate and the camera apply";
}

void OpenGlSettingsReport::Say(const std::vector<std::string>& settings, std::string_view source) {
    for (const std::string& setting : settings) {
        if (!NeedsVulkanRenderer(setting) || !said_.insert(setting).second) continue;
        const std::string line = DescribeSettingNotRunOnOpenGl(setting, source);
        tavro_platform::EchoToStandardError(line);
        SPDLOG_WARN("{}", line);
    }
}

void SayOverridesNotRunOnOpenGl(const std::vector<GraphicsOverrideAsk>& asks, OpenGlSettingsReport& report) {
    // Each setting with the variables that ask for it, in the order the settings first come.
    std::vector<std::pair<std::string, std::string>> sources;
    // Grouping comes first because the report keeps a setting's first source only: A asking for x
    // and y, then B for x, gives x from "A, B" and y from "A".
    for (const GraphicsOverrideAsk& ask : asks) {
        for (const std::string& setting : ask.Settings) {
            const auto same = [&](const auto& entry) { return entry.first == setting; };
            const auto found = std::find_if(sources.begin(), sources.end(), same);
            if (found == sources.end()) {
                sources.emplace_back(setting, ask.Variable);
            } else {
                found->second += ", " + ask.Variable;
            }
        }
    }
    for (const auto& [setting, variables] : sources) report.Say({setting}, variables);
}

}  // namespace Fast::Tavro
