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

void ReservedLine(const std::string& text) {
    if (text.empty()) {
        // As high as a line of text, and as far to the next row.
        ImGui::Dummy(ImVec2(0.0f, ImGui::GetTextLineHeight()));
        return;
    }
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
}

}  // namespace SettingsUi
