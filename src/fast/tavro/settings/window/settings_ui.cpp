#include "fast/tavro/settings/window/settings_ui.h"

#include <imgui.h>

namespace SettingsUi {

std::string DescribeApply(const Fast::Tavro::GraphicsSettingsValidation& validation) {
    std::string text = validation.Accepted() ? "Applied" : "Rejected";
    for (const Fast::Tavro::GraphicsSettingsIssue& issue : validation.Issues) {
        text += '\n';
        text += issue.Path;
        text += ": ";
        text += issue.Message;
    }
    return text;
}

void BeginTabContents(const char* id) {
    ImGui::PushID(id);
    ImGui::PushItemWidth(0.65f * ImGui::GetContentRegionAvail().x);
}

void EndTabContents() {
    ImGui::PopItemWidth();
    ImGui::PopID();
}

}  // namespace SettingsUi
