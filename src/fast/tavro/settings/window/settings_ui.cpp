/*
 * Layout helpers that keep settings controls readable and in place while the text around them
 * changes. The Begin and End functions push and pop ImGui state, so each pair must be balanced,
 * with the controls drawn in between.
 */
#include "fast/tavro/settings/window/settings_ui.h"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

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

void BeginTabContents(const char* id, const char* longestLabel) {
    ImGui::PushID(id);
    const float available = ImGui::GetContentRegionAvail().x;
    float width = 0.65f * available;
    if (longestLabel != nullptr) {
        // With 400 px available and a 160 px label, the control gets min(260, 240) = 240. With 200
        // px it gets max(70, min(130, 40)) = 70, and the label may then run past the edge.
        const float label = ImGui::CalcTextSize(longestLabel, nullptr, true).x + ImGui::GetStyle().ItemInnerSpacing.x;
        // A window too narrow for both keeps a control wide enough to use.
        width = std::max(0.35f * available, std::min(width, available - label));
    }
    ImGui::PushItemWidth(width);
}

void EndTabContents() {
    ImGui::PopItemWidth();
    ImGui::PopID();
}

void ReservedLine(std::string_view text, std::string_view longest) {
    // Wrapped where TextWrapped would wrap it: at the region's right edge.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // At least 1, since a zero or negative wrap width would turn wrapping off in ImGui.
    const float wrap = std::max(1.0f, ImGui::GetContentRegionMaxAbs().x - window->DC.CursorPos.x);
    const auto measure = [wrap](std::string_view said) {
        return said.empty() ? ImVec2(0.0f, 0.0f)
                            : ImGui::CalcTextSize(said.data(), said.data() + said.size(), false, wrap);
    };
    const ImVec2 size = measure(text);
    const float room = std::max({ImGui::GetTextLineHeight(), measure(longest).y, size.y});
    const ImVec2 at = window->DC.CursorPos;
    const ImRect box(at, ImVec2(at.x + size.x, at.y + room));
    // The room is claimed before the clip test, so an empty or scrolled-out line still pushes the
    // rows below down by the same amount.
    ImGui::ItemSize(box.GetSize());
    if (!ImGui::ItemAdd(box, 0) || text.empty()) return;
    ImGui::RenderTextWrapped(at, text.data(), text.data() + text.size(), wrap);
}

void BeginStatusBand(const char* id, int lines) {
    // The last line has no row after it, so one spacing is taken off.
    const float height = static_cast<float>(lines) * ImGui::GetTextLineHeightWithSpacing() - ImGui::GetStyle().ItemSpacing.y;
    ImGui::BeginChild(id, ImVec2(0.0f, height), false, ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PushTextWrapPos(0.0f);
}

void EndStatusBand() {
    ImGui::PopTextWrapPos();
    // ImGui wants EndChild whatever BeginChild returned, which is why that result is not looked
    // at.
    ImGui::EndChild();
}

}  // namespace SettingsUi
