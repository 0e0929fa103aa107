/*
 * Draws the language list, passes a choice to the shared settings object and shows whether a
 * restart or a failed save needs the player's attention. The selection lives in the settings, not
 * in the panel, so each draw reads it again.
 */
#include "tavro_native/input/panels/language_panel.h"

#include <string>
#include <utility>

#include <imgui.h>

#include "fast/tavro/settings/window/settings_layout_report.h"
#include "tavro_native/input/panels/control_widgets.h"
#include "tavro_native/launcher/harness/game_language_settings.h"

namespace TavroNativeGame {

// The pointer must not be null; the methods use it unchecked.
LanguagePanel::LanguagePanel(std::shared_ptr<GameLanguageSettings> settings) : settings_(std::move(settings)) {}

// Compared afresh on each call, so choosing the active language again removes the notice.
bool LanguagePanel::RestartRequired() const { return settings_->Selected() != settings_->ActiveCode(); }

void LanguagePanel::Draw() {
    const std::vector<GameLanguage>& languages = settings_->Available();
    // Copied: Select replaces the selected code while the list is drawn.
    const std::string selected = settings_->Selected();
    // A selected code missing from the list is shown as the bare code.
    std::string preview = selected;
    for (const GameLanguage& language : languages) {
        if (language.code == selected) {
            preview = language.label;
            break;
        }
    }
    ImGui::TextUnformatted("Game language");
    ImGui::SetNextItemWidth(-1.0f);
    const bool open = ImGui::BeginCombo("##Game language", preview.c_str());
    SettingsUi::ReportItem("combo/Game language");
    if (open) {
        for (std::size_t i = 0; i < languages.size(); ++i) {
            const bool isSelected = languages[i].code == selected;
            // The index keeps entries with equal labels apart.
            ImGui::PushID(static_cast<int>(i));
            const bool clicked = ImGui::Selectable(languages[i].label.c_str(), isSelected);
            SettingsUi::ReportItem("choice/Game language/" + languages[i].label);
            if (clicked) {
                // The settings pointer and code are captured by value, so the action does not
                // depend on this draw's locals. An empty string means success.
                saveFailure_.Save("Could not save language: ", [settings = settings_, code = languages[i].code] {
                    return settings->Select(code) ? std::string() : settings->LastError();
                });
            }
            if (isSelected) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ControlWidgets::WrappedText("Language changes apply on the next full game start, not when loading a save state.");
    if (RestartRequired()) ImGui::TextUnformatted("Restart required.");
    // One message at most: the page's own failure goes before the settings' last error.
    if (saveFailure_.Failed()) {
        saveFailure_.Draw();
    } else if (!settings_->LastError().empty()) {
        ControlWidgets::WrappedText(("Could not save language: " + settings_->LastError()).c_str());
    }
}

}  // namespace TavroNativeGame
