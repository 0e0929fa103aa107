#include "vorn/window/gui/Tooltip.h"

#include <algorithm>

#include <imgui.h>

namespace Vorn {

void BeginWrappedTooltip(float lineFontSizes) {
    ImGui::BeginTooltip();
    // The wrap position is local to the tooltip, whose text starts one padding in; ImGui keeps a
    // tooltip that fits inside the display's safe area.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float fitting =
        ImGui::GetIO().DisplaySize.x - style.WindowPadding.x - 2.0f * style.DisplaySafeAreaPadding.x;
    ImGui::PushTextWrapPos(std::max(1.0f, std::min(ImGui::GetFontSize() * lineFontSizes, fitting)));
}

void EndWrappedTooltip() {
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void WrappedTooltip(const char* text) {
    BeginWrappedTooltip();
    ImGui::TextUnformatted(text);
    EndWrappedTooltip();
}

void ItemTooltip(const char* text, int hoveredFlags) {
    if (text != nullptr && ImGui::IsItemHovered(hoveredFlags)) WrappedTooltip(text);
}

}  // namespace Vorn
