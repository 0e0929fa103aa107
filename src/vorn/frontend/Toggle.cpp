/*
 * Draws an on/off switch as one wide invisible button with its frame, label, track and knob
 * painted over it, all sized from the font, and returns whether it was clicked.
 */
#include "vorn/frontend/Toggle.h"

#include <algorithm>
#include <cstring>

#include <imgui.h>

namespace SondrelFrontend {

namespace {

ImVec2 Offset(const ImVec2& at, float x, float y) { return ImVec2(at.x + x, at.y + y); }

}  // namespace

bool Toggle(const char* label, bool* value) {
    const float f = ImGui::GetFontSize();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // A button of no width is refused by ImGui; a window squeezed to nothing still gets a sliver.
    const float width = std::max(std::min(32.0f * f, ImGui::GetContentRegionAvail().x), 1.0f);
    const float height = 2.4f * f;

    const bool clicked = ImGui::InvisibleButton(label, ImVec2(width, height));
    // Flipped before the drawing below, so this same frame already shows the new state.
    if (clicked) *value = !*value;
    const bool hovered = ImGui::IsItemHovered();
    const bool focused = ImGui::IsItemFocused();

    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 end = Offset(p, width, height);
    draw->AddRectFilled(p, end, ImGui::GetColorU32(hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg), 7.0f);

    // The identifier part after "##" is not shown.
    const char* labelEnd = std::strstr(label, "##");
    // Without "##" the end is null, and ImGui then draws up to the terminating zero.
    draw->AddText(Offset(p, 0.65f * f, 0.5f * (height - f)), ImGui::GetColorU32(ImGuiCol_Text), label, labelEnd);

    const ImVec2 track = Offset(p, width - 3.1f * f, 0.5f * (height - f));
    draw->AddRectFilled(track, Offset(track, 2.2f * f, f),
                        ImGui::GetColorU32(*value ? ImGuiCol_CheckMark : ImGuiCol_Border), 0.5f * f);
    // The track is 2.2 font sizes wide, so centres at 0.5 and 1.7 leave the same gap at either
    // end: with a font of 10 the knob sits 5 or 17 into a track of 22.
    draw->AddCircleFilled(Offset(track, (*value ? 1.7f : 0.5f) * f, 0.5f * f), 0.34f * f,
                          ImGui::GetColorU32(ImGuiCol_Text));

    if (focused) draw->AddRect(p, end, ImGui::GetColorU32(ImGuiCol_CheckMark), 7.0f, 0, 2.0f);
    return clicked;
}

}  // namespace SondrelFrontend
