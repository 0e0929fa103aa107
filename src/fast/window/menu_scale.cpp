#include "fast/window/menu_scale.h"

#include <algorithm>

#include <imgui.h>

#include "vorn/frontend/Frontend.h"

namespace Fast {

float MenuScale(float workHeight) { return std::clamp(workHeight / 720.0f, 0.75f, 1.5f) * SondrelFrontend::MenuSize; }

ScopedMenuScale::ScopedMenuScale(float scale, void (*restyle)(ImGuiStyle&))
    : saved_(std::make_unique<ImGuiStyle>(ImGui::GetStyle())), savedFontScale_(ImGui::GetIO().FontGlobalScale) {
    ImGuiStyle& style = ImGui::GetStyle();
    if (restyle != nullptr) restyle(style);
    // The fonts are built at 64 pixels times the display's pixel ratio.
    ImGui::GetIO().FontGlobalScale = 20.0f * scale / (SondrelFrontend::InterfacePixelRatio * 64.0f);
    style.ScaleAllSizes(scale);
    // The font size follows the global scale once the font is pushed again.
    ImGui::PushFont(nullptr);
}

ScopedMenuScale::~ScopedMenuScale() {
    ImGui::GetStyle() = *saved_;
    ImGui::GetIO().FontGlobalScale = savedFontScale_;
    ImGui::PopFont();
}

}  // namespace Fast
