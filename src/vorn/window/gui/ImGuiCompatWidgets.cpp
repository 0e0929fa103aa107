#include <imgui.h>
#include <imgui_internal.h>

#include "vorn/window/gui/ImGuiCompat.h"

namespace Vorn::ImGuiCompat {

namespace {

// The later API's default style for this widget.
constexpr float kBorderSize = 3.0f;
const ImVec2 kPadding(20.0f, 3.0f);

}  // namespace

void SeparatorText(const char* label) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    const char* labelEnd = ImGui::FindRenderedTextEnd(label);
    const ImVec2 labelSize = ImGui::CalcTextSize(label, labelEnd, false);
    const ImVec2 pos = window->DC.CursorPos;
    const float width = ImMax(ImGui::GetContentRegionAvail().x, labelSize.x + kPadding.x * 2.0f);
    const float height = ImMax(labelSize.y + kPadding.y * 2.0f, kBorderSize);
    const ImRect bb(pos, ImVec2(pos.x + width, pos.y + height));
    ImGui::ItemSize(ImVec2(width, height), 0.0f);
    if (!ImGui::ItemAdd(bb, 0)) return;

    const float midY = pos.y + height * 0.5f;
    const ImU32 color = ImGui::GetColorU32(ImGuiCol_Separator);
    const ImVec2 labelPos(pos.x + kPadding.x, pos.y + kPadding.y);
    const float gap = style.ItemSpacing.x;
    ImDrawList* draw = window->DrawList;
    if (labelSize.x > 0.0f) {
        draw->AddLine(ImVec2(pos.x, midY), ImVec2(labelPos.x - gap, midY), color, kBorderSize);
        ImGui::RenderTextEllipsis(draw, labelPos, ImVec2(bb.Max.x, bb.Max.y), bb.Max.x, bb.Max.x, label, labelEnd,
                                  &labelSize);
        const float after = labelPos.x + labelSize.x + gap;
        if (after < bb.Max.x) draw->AddLine(ImVec2(after, midY), ImVec2(bb.Max.x, midY), color, kBorderSize);
    } else {
        draw->AddLine(ImVec2(pos.x, midY), ImVec2(bb.Max.x, midY), color, kBorderSize);
    }
}

}  // namespace Vorn::ImGuiCompat
