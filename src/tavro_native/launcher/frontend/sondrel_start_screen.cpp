/*
 * Draws the start screen as one ImGui window over the whole main viewport: picture on the left,
 * title and buttons aligned to the right, version line at the bottom and the about dialog on top.
 * DrawStartup does nothing while another window is visible, the frontend is disabled or
 * StartupVisible is false. The buttons act by changing shared flags, which the same or the next
 * frame's drawing reads. The picture is optional: while StartupArt is null, the rest is drawn
 * without it.
 */
#include <imgui.h>
#include <stb_image.h>

#include <algorithm>
#include <memory>

#include "fast/tavro/settings/unified_settings_requests.h"
#include "fast/window/fast3d_gui.h"
#include "fast/window/menu_scale.h"
#include "tavro_native/launcher/frontend/sondrel_artwork.h"
#include "tavro_native/launcher/frontend/sondrel_frontend.h"
#include "tavro_native/launcher/frontend/sondrel_product_texts.h"
#include "tavro_native/launcher/frontend/sondrel_startup_layout.h"
#include "vorn/frontend/Frontend.h"
#include "vorn/resource/type/GuiTexture.h"
#include "vorn/window/gui/ImGuiCompat.h"

namespace SondrelFrontend {

namespace {

// The texture is registered and looked up under this name, so both must use the same constant.
constexpr char kArtworkName[] = "sondrel-velluna";
// ImGui derives the popup's id from this title, so opening, testing and drawing the dialog need
// the same string and the same window.
constexpr char kAboutTitle[] = "About Velluna Sondrel";

using Vorn::ImGuiCompat::IsKeyPressed;
using Vorn::ImGuiCompat::NamedKey;

ImVec2 Add(ImVec2 a, ImVec2 b) { return ImVec2(a.x + b.x, a.y + b.y); }

// The picture is a square whatever the image's proportions. In a window of 1280 x 720 the side is
// 0.75 * min(691.2, 561.6) = 421.2, centred at (384, 396). The draw list takes screen coordinates,
// so the window's position is added, unlike with SetCursorPos below.
void DrawPicture(ImVec2 origin, float width, float height) {
    if (StartupArt == nullptr) return;
    const float side = 0.75f * std::min(0.54f * width, 0.78f * height);
    const ImVec2 centre = Add(origin, ImVec2(0.30f * width, 0.55f * height));
    ImGui::GetWindowDrawList()->AddImage(StartupArt, ImVec2(centre.x - side * 0.5f, centre.y - side * 0.5f),
                                         ImVec2(centre.x + side * 0.5f, centre.y + side * 0.5f), ImVec2(0.0f, 0.0f),
                                         ImVec2(1.0f, 1.0f), IM_COL32_WHITE);
}

void DrawTitle(float width, float scale, float fontSize) {
    const float margin = 40.0f * scale;
    if (InterfaceBoldFont != nullptr) ImGui::PushFont(InterfaceBoldFont);
    // Measured with the bold font already pushed and at font scale 1, so that multiplying by
    // titleScale gives the drawn width. With width 1280, margin 40 and a measured 300, the scale
    // is 2.2 and the title starts at 1280 - 40 - 660 = 580.
    const float titleWidth = ImGui::CalcTextSize(ProductTexts::kApplicationName).x;
    const float titleScale = StartupTitleScale(width, margin, titleWidth);
    ImGui::SetWindowFontScale(titleScale);
    ImGui::SetCursorPos(ImVec2(width - margin - titleWidth * titleScale, 30.0f * scale));
    ImGui::TextUnformatted(ProductTexts::kApplicationName);
    // The font scale stays with the window until it is changed; left as it was, it would enlarge
    // the name measured next and the buttons.
    ImGui::SetWindowFontScale(1.0f);
    if (InterfaceBoldFont != nullptr) ImGui::PopFont();

    const float nameWidth = ImGui::CalcTextSize(ProductTexts::kTitleFullName).x;
    // Places the name under the enlarged title: at scale 1 with font size 20 and title scale 2.2,
    // y is 30 + 44 + 8 = 82.
    ImGui::SetCursorPos(ImVec2(width - margin - nameWidth, 30.0f * scale + titleScale * fontSize + 8.0f * scale));
    ImGui::TextColored(ImGui::GetStyle().Colors[ImGuiCol_CheckMark], "%s", ProductTexts::kTitleFullName);
}

void DrawButtons(float width, float height, float scale, float fontSize) {
    const StartupButtonColumn column = LayoutStartupButtons(width, height, scale, fontSize);
    if (InterfaceBoldFont != nullptr) ImGui::PushFont(InterfaceBoldFont);
    // Only the resting colour is made transparent, so a button still gets its background when
    // hovered or pressed.
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(1.0f, 0.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12.0f * scale, 8.0f * scale));
    const ImVec2 size(column.Width, column.Height);
    ImGui::SetCursorPos(ImVec2(column.X, column.FirstY));
    // This frame is still drawn to its end; the screen is gone from the next one, when DrawStartup
    // returns early.
    if (ImGui::Button("Start game", size)) StartupVisible = false;
    // Applies to the item just submitted, so it must directly follow the start button. Limiting it
    // to the frame the window appears keeps it from pulling the focus back later.
    if (ImGui::IsWindowAppearing()) ImGui::SetItemDefaultFocus();
    ImGui::SetCursorPos(ImVec2(column.X, column.FirstY + column.Step));
    if (ImGui::Button("Settings", size)) Fast::Tavro::RequestUnifiedSettings();
    ImGui::SetCursorPos(ImVec2(column.X, column.FirstY + 2.0f * column.Step));
    if (ImGui::Button("About", size)) AboutVisible = true;
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    if (InterfaceBoldFont != nullptr) ImGui::PopFont();
}

void DrawAbout(float width, float fontSize) {
    // A height of 0 lets ImGui fit the height to the content.
    ImGui::SetNextWindowSize(ImVec2(std::min(28.0f * fontSize, 0.8f * width), 0.0f));
    // The title bar's close button clears AboutVisible through this pointer. Every way of closing
    // the dialog has to clear the flag, because the check at the end of this function reopens the
    // popup while it is set. EndPopup belongs only to a call that returned true.
    if (ImGui::BeginPopupModal(kAboutTitle, &AboutVisible, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted(ProductTexts::kApplicationName);
        ImGui::TextDisabled("%s", ProductVersion);
        ImGui::TextWrapped("%s", ProductTexts::kAboutLine);
        const bool closeKey = IsKeyPressed(NamedKey::Escape, false) || IsKeyPressed(NamedKey::GamepadFaceRight, false);
        if (ImGui::Button("Close") || closeKey || !AboutVisible) {
            AboutVisible = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    // Opened here, shown from the next frame.
    if (AboutVisible && !ImGui::IsPopupOpen(kAboutTitle)) ImGui::OpenPopup(kAboutTitle);
}

}  // namespace

void LoadStartupArt(Fast::Fast3dGui& gui) {
    // DrawStartup calls this on each frame it draws; once the texture is registered, the lookup
    // avoids decoding the image again.
    if (gui.HasTextureByName(kArtworkName)) {
        StartupArt = gui.GetTextureByName(kArtworkName);
        return;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    // The final 4 asks for four channels whatever the file has, and channels receives the file's
    // own count. The data size below therefore multiplies by 4 and not by channels.
    stbi_uc* pixels = stbi_load_from_memory(VellunaArtwork, static_cast<int>(VellunaArtworkSize), &width, &height,
                                            &channels, 4);
    if (pixels == nullptr) return;
    auto texture = std::make_shared<Vorn::GuiTexture>();
    texture->ImageData = pixels;
    // Widened before multiplying, so the product is not computed in int. An image of 512 x 512
    // gives 1048576 bytes.
    texture->DataSize = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
    texture->Width = width;
    texture->Height = height;
    gui.LoadTextureFromResource(kArtworkName, texture);
    StartupArt = gui.GetTextureByName(kArtworkName);
}

namespace Screens {

void DrawStartup(Fast::Fast3dGui& gui, bool anyWindowVisible) {
    if (anyWindowVisible || !NativeFrontendEnabled || !StartupVisible) return;
    LoadStartupArt(gui);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float scale = StartupScale(viewport->Size.y, MenuSize);
    // A named local, so that it lives until after ImGui::End and covers everything drawn in
    // between.
    const Fast::ScopedMenuScale menu(scale, &BlueStyle);

    // Uses the viewport's own position, since the main viewport need not start at (0, 0).
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                       ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                                       ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin("Velluna Sondrel / Startup", nullptr, flags)) {
        const ImVec2 size = ImGui::GetWindowSize();
        const float fontSize = ImGui::GetFontSize();
        DrawPicture(ImGui::GetWindowPos(), size.x, size.y);
        DrawTitle(size.x, scale, fontSize);
        DrawButtons(size.x, size.y, scale, fontSize);
        ImGui::SetCursorPos(ImVec2(28.0f * scale, size.y - 44.0f * scale));
        ImGui::SetWindowFontScale(0.7f);
        ImGui::TextDisabled("Version %s preview", ProductVersion);
        ImGui::SetWindowFontScale(1.0f);
        DrawAbout(size.x, fontSize);
    }
    // ImGui needs End for every Begin, even one that returned false, so it stands outside the
    // block.
    ImGui::End();
}

}  // namespace Screens

}  // namespace SondrelFrontend
