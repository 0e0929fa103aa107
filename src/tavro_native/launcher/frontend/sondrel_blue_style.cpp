/*
 * Fills an ImGui style with fixed metrics and a dark blue palette. It writes only to the style it
 * is given, and entries it does not name keep what they held. The function is used both as a
 * frontend hook and as the style the start screen passes along with its scale.
 */
#include <imgui.h>

#include "tavro_native/launcher/frontend/sondrel_frontend.h"

namespace SondrelFrontend::Screens {

void BlueStyle(ImGuiStyle& style) {
    style.WindowPadding = ImVec2(18.0f, 16.0f);
    // With neither rounding nor border, a window that fills the viewport, as the start screen
    // does, shows no cut corners or outline at the edges.
    style.WindowRounding = 0.0f;
    style.WindowBorderSize = 0.0f;
    style.ChildRounding = 10.0f;
    style.ChildBorderSize = 0.0f;
    style.PopupRounding = 5.0f;
    style.FramePadding = ImVec2(12.0f, 8.0f);
    style.FrameRounding = 7.0f;
    style.FrameBorderSize = 0.0f;
    style.ItemSpacing = ImVec2(10.0f, 10.0f);
    style.ItemInnerSpacing = ImVec2(8.0f, 6.0f);
    style.ScrollbarSize = 16.0f;
    style.ScrollbarRounding = 8.0f;
    style.GrabMinSize = 18.0f;
    style.GrabRounding = 8.0f;

    // The array is indexed by ImGuiCol_ values, and each entry is red, green, blue and alpha from
    // 0 to 1; 0.949 is about 242 of 255.
    ImVec4* colours = style.Colors;
    colours[ImGuiCol_Text] = ImVec4(0.949f, 0.949f, 0.949f, 1.0f);
    colours[ImGuiCol_TextDisabled] = ImVec4(0.60f, 0.63f, 0.69f, 1.0f);
    colours[ImGuiCol_WindowBg] = ImVec4(0.031f, 0.027f, 0.051f, 1.0f);
    colours[ImGuiCol_ChildBg] = ImVec4(0.051f, 0.063f, 0.090f, 1.0f);
    colours[ImGuiCol_PopupBg] = ImVec4(0.067f, 0.082f, 0.122f, 1.0f);
    // Window, child and frame borders have size 0 above, so this colour shows only where another
    // border size, such as the popups', is not 0.
    colours[ImGuiCol_Border] = ImVec4(0.20f, 0.25f, 0.34f, 0.70f);
    colours[ImGuiCol_FrameBg] = ImVec4(0.110f, 0.145f, 0.220f, 1.0f);
    // Buttons share the resting colour of input frames, and a hovered button takes the colour of
    // an active frame; change these in pairs to keep them matching.
    colours[ImGuiCol_Button] = ImVec4(0.110f, 0.145f, 0.220f, 1.0f);
    colours[ImGuiCol_FrameBgHovered] = ImVec4(0.12f, 0.20f, 0.32f, 1.0f);
    colours[ImGuiCol_FrameBgActive] = ImVec4(0.08f, 0.24f, 0.41f, 1.0f);
    colours[ImGuiCol_ButtonHovered] = ImVec4(0.08f, 0.24f, 0.41f, 1.0f);
    colours[ImGuiCol_ButtonActive] = ImVec4(0.10f, 0.29f, 0.49f, 1.0f);
    colours[ImGuiCol_HeaderHovered] = ImVec4(0.10f, 0.29f, 0.49f, 1.0f);
    colours[ImGuiCol_Header] = ImVec4(0.078f, 0.239f, 0.408f, 1.0f);
    colours[ImGuiCol_HeaderActive] = ImVec4(0.12f, 0.33f, 0.55f, 1.0f);
    // The start screen also reads this entry as the text colour of the full title, so a change
    // here shows there too.
    colours[ImGuiCol_CheckMark] = ImVec4(0.49f, 0.67f, 0.95f, 1.0f);
    colours[ImGuiCol_SliderGrab] = ImVec4(0.49f, 0.67f, 0.95f, 1.0f);
    colours[ImGuiCol_NavHighlight] = ImVec4(0.49f, 0.67f, 0.95f, 1.0f);
    colours[ImGuiCol_SliderGrabActive] = ImVec4(0.70f, 0.82f, 1.00f, 1.0f);
    colours[ImGuiCol_Separator] = ImVec4(0.16f, 0.20f, 0.28f, 1.0f);
    // Alpha 0 hides the scrollbar's track, which leaves just the grab visible over the window
    // behind it.
    colours[ImGuiCol_ScrollbarBg] = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
    colours[ImGuiCol_ScrollbarGrab] = ImVec4(0.28f, 0.35f, 0.47f, 1.0f);
    colours[ImGuiCol_ScrollbarGrabHovered] = ImVec4(0.34f, 0.44f, 0.59f, 1.0f);
    colours[ImGuiCol_ScrollbarGrabActive] = ImVec4(0.40f, 0.54f, 0.72f, 1.0f);
}

}  // namespace SondrelFrontend::Screens
