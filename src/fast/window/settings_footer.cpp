/*
 * Draws the save status line and predicts its height for the caller's layout. Both functions
 * derive their text from the same failure lookup, so a change to what is drawn must be matched in
 * the height calculation.
 */
#include "fast/window/settings_footer.h"

#include <string>

#include <imgui.h>

#include "vorn/config/Config.h"

namespace Fast {

namespace {

constexpr const char* kSavesItself = "Settings save automatically. Tap an option or use your controller.";

std::string FailureText(Vorn::Config* config) {
    // An empty result means no known failure, which includes having no configuration. The retry
    // button therefore appears only with a non-null configuration, and callers' retry code may
    // rely on that.
    const std::string reason = config != nullptr ? config->LastSaveError() : std::string();
    return reason.empty() ? std::string() : "Settings are not being saved: " + reason;
}

}  // namespace

void DrawSettingsFooter(Vorn::Config* config, const std::function<void()>& retry) {
    const std::string failure = FailureText(config);
    ImGui::PushTextWrapPos(0.0f);
    if (failure.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
        ImGui::TextUnformatted(kSavesItself);
    } else {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.45f, 0.4f, 1.0f));
        ImGui::TextUnformatted(failure.c_str());
    }
    // Each branch above pushed exactly one colour, so one pop balances either.
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    if (!failure.empty() && ImGui::SmallButton("Retry saving##footer")) retry();
}

float SettingsFooterHeight(Vorn::Config* config, float width) {
    const std::string failure = FailureText(config);
    const float text = ImGui::CalcTextSize(failure.empty() ? kSavesItself : failure.c_str(), nullptr, false, width).y;
    // A small button is one font size high.
    return failure.empty() ? text : text + ImGui::GetStyle().ItemSpacing.y + ImGui::GetFontSize();
}

}  // namespace Fast
