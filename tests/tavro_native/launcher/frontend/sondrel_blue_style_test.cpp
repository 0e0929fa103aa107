/*
 * Checks that the blue style changes a given ImGuiStyle only while the frontend is installed, and
 * that it then touches a fixed set of fields. Each test sets the global hooks itself before
 * calling BlueStyle, so the tests do not depend on their order. The style objects are local and
 * passed in directly, which is why no ImGui context is created.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include <cstring>

#include "tavro_native/launcher/frontend/sondrel_frontend.h"
#include "vorn/frontend/Frontend.h"

namespace {

TEST(BlueStyleTest, UntilInstalledTheStyleIsLeftAsItIs) {
    SondrelFrontend::InstallFrontendHooks({});
    ImGuiStyle style;
    ImGuiStyle copy;
    // Copied byte by byte because the result is compared with memcmp: an ordinary assignment need
    // not carry over padding bytes.
    std::memcpy(static_cast<void*>(&copy), &style, sizeof style);
    SondrelFrontend::BlueStyle(style);
    EXPECT_EQ(std::memcmp(&copy, &style, sizeof style), 0);
}

TEST(BlueStyleTest, ChangesExactlyTheListedFields) {
    SondrelFrontend::InstallFrontend();
    ImGuiStyle before;
    // Starts from the light palette, whose text is black, so the 0.949 expected below has to come
    // from BlueStyle.
    ImGui::StyleColorsLight(&before);
    ImGuiStyle style;
    std::memcpy(static_cast<void*>(&style), &before, sizeof before);
    SondrelFrontend::BlueStyle(style);

    // These comparisons are exact, so a value that BlueStyle reached through rounding arithmetic
    // could fail here although it looks the same.
    EXPECT_EQ(style.WindowPadding.x, 18.0f);
    EXPECT_EQ(style.WindowPadding.y, 16.0f);
    EXPECT_EQ(style.ChildRounding, 10.0f);
    EXPECT_EQ(style.PopupRounding, 5.0f);
    EXPECT_EQ(style.FrameRounding, 7.0f);
    EXPECT_EQ(style.ItemInnerSpacing.y, 6.0f);
    EXPECT_EQ(style.GrabMinSize, 18.0f);
    const ImVec4 text = style.Colors[ImGuiCol_Text];
    EXPECT_EQ(text.x, 0.949f);
    EXPECT_EQ(text.w, 1.0f);
    EXPECT_EQ(style.Colors[ImGuiCol_Border].w, 0.70f);
    EXPECT_EQ(style.Colors[ImGuiCol_NavHighlight].z, 0.95f);
    EXPECT_EQ(style.Colors[ImGuiCol_ScrollbarBg].w, 0.0f);

    // Putting back the listed fields restores every byte.
    style.WindowPadding = before.WindowPadding;
    style.WindowRounding = before.WindowRounding;
    style.WindowBorderSize = before.WindowBorderSize;
    style.ChildRounding = before.ChildRounding;
    style.ChildBorderSize = before.ChildBorderSize;
    style.PopupRounding = before.PopupRounding;
    style.FramePadding = before.FramePadding;
    style.FrameRounding = before.FrameRounding;
    style.FrameBorderSize = before.FrameBorderSize;
    style.ItemSpacing = before.ItemSpacing;
    style.ItemInnerSpacing = before.ItemInnerSpacing;
    style.ScrollbarSize = before.ScrollbarSize;
    style.ScrollbarRounding = before.ScrollbarRounding;
    style.GrabMinSize = before.GrabMinSize;
    style.GrabRounding = before.GrabRounding;
    // A colour newly set by BlueStyle has to be added to this list as well, or the byte comparison
    // below fails.
    for (const ImGuiCol colour :
         {ImGuiCol_Text, ImGuiCol_TextDisabled, ImGuiCol_WindowBg, ImGuiCol_ChildBg, ImGuiCol_PopupBg, ImGuiCol_Border,
          ImGuiCol_FrameBg, ImGuiCol_Button, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive, ImGuiCol_ButtonHovered,
          ImGuiCol_ButtonActive, ImGuiCol_HeaderHovered, ImGuiCol_Header, ImGuiCol_HeaderActive, ImGuiCol_CheckMark,
          ImGuiCol_SliderGrab, ImGuiCol_NavHighlight, ImGuiCol_SliderGrabActive, ImGuiCol_Separator,
          ImGuiCol_ScrollbarBg, ImGuiCol_ScrollbarGrab, ImGuiCol_ScrollbarGrabHovered, ImGuiCol_ScrollbarGrabActive}) {
        style.Colors[colour] = before.Colors[colour];
    }
    // A difference here means that BlueStyle wrote something that is not put back above, whether a
    // size, a flag or another colour.
    EXPECT_EQ(std::memcmp(&before, &style, sizeof style), 0);
}

}  // namespace
