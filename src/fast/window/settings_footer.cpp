#include "fast/window/settings_footer.h"

#include <string>

#include <imgui.h>

#include "vorn/config/Config.h"

namespace Fast {

void DrawSettingsFooter(Vorn::Config* config, const std::function<void()>& retry) {
    const std::string reason = config != nullptr ? config->LastSaveError() : std::string();
    if (reason.empty()) {
        ImGui::TextDisabled("Settings save automatically. Tap an option or use your controller.");
        return;
    }
    ImGui::TextColored(ImVec4(1.0f, 0.45f, 0.4f, 1.0f), "Settings are not being saved: %s", reason.c_str());
    ImGui::SameLine();
    if (ImGui::SmallButton("Retry saving##footer")) retry();
}

}  // namespace Fast
