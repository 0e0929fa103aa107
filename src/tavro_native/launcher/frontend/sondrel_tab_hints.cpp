/*
 * Draws a strip of an L key, the word "Tabs" between two arrowheads and an R key over everything
 * else, until the time in TabHintsUntil has passed. All positions are multiples of the unit s from
 * the origin o, so the strip scales as a whole.
 */
#include <imgui.h>

#include "tavro_native/launcher/frontend/sondrel_frontend.h"
#include "tavro_native/launcher/frontend/sondrel_startup_layout.h"
#include "vorn/frontend/Frontend.h"

namespace SondrelFrontend::Screens {

namespace {

constexpr ImU32 kKeyFill = IM_COL32(22, 30, 44, 235);
constexpr ImU32 kKeyOutline = IM_COL32(155, 177, 206, 255);
constexpr ImU32 kInk = IM_COL32(240, 243, 250, 255);

}  // namespace

void DrawTabHints() {
    if (!TabHintsDue(SteadyMilliseconds(), TabHintsUntil.load())) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float s = TabHintUnit(viewport->Size.y);
    // The strip is 10 units wide and 1.5 high, so taking off 5 and 0.75 centres it at 80 % of the
    // width and 92 % of the height. At a viewport height of 720, s is 18.72 and the strip about
    // 187 wide.
    const ImVec2 o(viewport->Pos.x + viewport->Size.x * 0.80f - 5.0f * s,
                   viewport->Pos.y + viewport->Size.y * 0.92f - 0.75f * s);
    const auto at = [&](float x, float y) { return ImVec2(o.x + x * s, o.y + y * s); };
    ImDrawList* list = ImGui::GetForegroundDrawList();
    ImFont* font = ImGui::GetFont();

    const auto key = [&](float x, const char* letter) {
        list->AddRectFilled(at(x, 0.0f), at(x + 2.0f, 1.5f), kKeyFill, 0.3f * s);
        list->AddRect(at(x, 0.0f), at(x + 2.0f, 1.5f), kKeyOutline, 0.3f * s, 0, 1.5f);
        list->AddText(font, s, at(x + 0.65f, 0.25f), kInk, letter);
    };
    key(0.0f, "L");
    list->AddTriangleFilled(at(2.7f, 0.75f), at(3.2f, 0.3f), at(3.2f, 1.2f), kInk);
    list->AddText(font, s, at(3.8f, 0.25f), kInk, "Tabs");
    // Mirrors the left arrowhead about x = 5. The corners are listed in a different order so that
    // both triangles run clockwise, which ImGui's anti-aliased fill expects.
    list->AddTriangleFilled(at(7.3f, 0.75f), at(6.8f, 1.2f), at(6.8f, 0.3f), kInk);
    key(8.0f, "R");
}

}  // namespace SondrelFrontend::Screens
