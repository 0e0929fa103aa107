/*
 * Draws the preset drop-down of the graphics settings panel and, below it, the controls that save,
 * overwrite and delete the user's own presets. Both parts ask the runtime for the current state
 * while drawing and send their actions back to it; what stays here between frames is the name
 * being typed, the last messages and the preset whose deletion awaits confirmation. The selector
 * carries out a choice first and draws the controls afterwards, so they see the preset that is
 * active by then.
 */
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "fast/tavro/settings/graphics_preset_library.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/graphics_settings_service.h"
#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "fast/tavro/settings/window/settings_ui.h"
#include "vorn/window/gui/ImGuiCompat.h"

namespace Fast::Tavro {

namespace {

const ImVec4 kErrorColor(1.0f, 0.45f, 0.35f, 1.0f);

// A name's position is the numeric value of its preset: the selector casts its loop index straight
// to GraphicsPreset, so this order has to follow the enum.
constexpr const char* kBuiltInNames[] = {"Authentic", "Enhanced", "Toon"};
constexpr int kBuiltInCount = static_cast<int>(std::size(kBuiltInNames));

// The settings keep whatever preset value was applied: one outside the built-in table shows as custom.
const char* BuiltInPresetName(GraphicsPreset preset) {
    // With three names, the values 0 to 2 pick a name, while 3 or more gives "Custom".
    const int index = static_cast<int>(preset);
    return index < kBuiltInCount ? kBuiltInNames[index] : "Custom";
}

}  // namespace

void GraphicsSettingsPanel::DrawPresetSelector() {
    const GraphicsSettings snapshot = runtime_.Snapshot();
    const std::vector<std::string> names = runtime_.UserPresetNames();
    const std::string active = runtime_.ActiveUserPreset();
    const bool custom = snapshot.Preset == GraphicsPreset::Custom;
    // User preset names are shown as they are: the preview and the entries never read them as a
    // format, and the library refuses names with "##".
    const std::string preview =
        custom ? (active.empty() ? std::string("Custom") : active) : BuiltInPresetName(snapshot.Preset);

    // A pick is only noted while the list is drawn and carried out after EndCombo, so the rows are
    // all compared with the same snapshot.
    std::optional<GraphicsPreset> choice;
    std::optional<std::string> userChoice;
    if (ImGui::BeginCombo("Graphics preset", preview.c_str())) {
        for (int preset = 0; preset < kBuiltInCount; ++preset) {
            if (ImGui::Selectable(kBuiltInNames[preset], static_cast<int>(snapshot.Preset) == preset)) {
                choice = static_cast<GraphicsPreset>(preset);
            }
        }
        if (!names.empty()) {
            Vorn::ImGuiCompat::SeparatorText("Your presets");
            ImGui::PushID("UserPresets");
            for (const std::string& name : names) {
                // ImGui hides what follows "##" but hashes it into the ID: a user preset called
                // Toon is drawn as "Toon" and still has an ID apart from the built-in entry.
                const std::string label = name + "##preset";
                // The active name counts only while the preset value is Custom; under a built-in
                // preset no user entry is marked.
                if (ImGui::Selectable(label.c_str(), custom && name == active)) userChoice = name;
            }
            ImGui::PopID();
        }
        ImGui::Separator();
        if (ImGui::Selectable("Custom", custom && active.empty())) choice = GraphicsPreset::Custom;
        ImGui::EndCombo();
    }

    if (choice) {
        const GraphicsSettings settings = GraphicsSettingsService::PresetForCurrent(*choice, snapshot);
        lastChangeText_ = SettingsUi::DescribeApply(runtime_.Apply(settings, true));
        ClearDisplayEditing();
    }
    if (userChoice) {
        const UserPresetResult result = runtime_.LoadUserPreset(*userChoice);
        lastChangeText_ = result.Message;
        presetMessage_ = result.Message;
        presetMessageIsError_ = !result.Ok;
        // Loading a preset drops an open delete question, so the confirm button has to be reached
        // anew.
        pendingDeleteName_.clear();
        ClearDisplayEditing();
    }

    // Asked again instead of reusing active, which was read before the choice above could change
    // it.
    DrawUserPresetControls(runtime_.ActiveUserPreset());
    // Always drawn, so that the first change does not move the page under the pointer.
    if (ImGui::TreeNode("Last change")) {
        if (lastChangeText_.empty()) {
            ImGui::TextDisabled("No change made yet.");
        } else {
            ImGui::TextWrapped("%s", lastChangeText_.c_str());
        }
        ImGui::TreePop();
    }
}

// Deletion takes two clicks. The first stores the preset's name in pendingDeleteName_, and the
// confirm button shows only while that name equals the active one: with A pending and B now
// active, the plain delete button is back.
void GraphicsSettingsPanel::DrawUserPresetControls(const std::string& activePreset) {
    if (!ImGui::TreeNode("Save or delete presets")) return;
    const std::string reason = runtime_.UserPresetsReadOnlyReason();
    if (!reason.empty()) {
        ImGui::TextWrapped("%s Presets cannot be saved or deleted here.", reason.c_str());
        ImGui::TreePop();
        return;
    }
    ImGui::TextWrapped(
        "Built-in presets cannot be changed. Save the current settings as a preset of your own; window, output and "
        "texture packs stay as they are when it is loaded.");

    ImGui::InputTextWithHint("Preset name", "Name of a new preset", presetName_.data(), presetName_.size());
    const std::string name(presetName_.data());
    const GraphicsPresetNameError error = GraphicsPresetLibrary::ValidateName(name);
    const bool valid = error == GraphicsPresetNameError::None;
    const bool exists = valid && runtime_.HasUserPreset(name);
    ImGui::BeginDisabled(!valid);
    const bool save = ImGui::Button(exists ? "Overwrite preset" : "Save preset");
    ImGui::EndDisabled();
    // An empty field just greys the button out; the reason is spelled out only once something was
    // typed.
    if (!valid && error != GraphicsPresetNameError::Empty) {
        ImGui::SameLine();
        ImGui::TextColored(kErrorColor, "%s", GraphicsPresetLibrary::DescribeNameError(error));
    } else if (exists) {
        ImGui::SameLine();
        ImGui::TextDisabled("Replaces your preset of this name.");
    }
    if (save) {
        const UserPresetResult result = runtime_.SaveUserPreset(name);
        presetMessage_ = result.Message;
        presetMessageIsError_ = !result.Ok;
        pendingDeleteName_.clear();
        // A failed save keeps the typed name, so that it can be corrected or tried again.
        if (result.Ok) presetName_.fill('\0');
    }

    if (activePreset.empty()) {
        ImGui::BeginDisabled();
        ImGui::Button("Delete preset");
        ImGui::EndDisabled();
        ImGui::SameLine();
        ImGui::TextDisabled("Choose one of your presets above to delete it.");
    } else if (pendingDeleteName_ != activePreset) {
        if (ImGui::Button("Delete preset")) pendingDeleteName_ = activePreset;
        ImGui::SameLine();
        ImGui::TextDisabled("\"%s\"", activePreset.c_str());
    } else {
        if (ImGui::Button("Confirm delete")) {
            const UserPresetResult result = runtime_.DeleteUserPreset(activePreset);
            presetMessage_ = result.Message;
            presetMessageIsError_ = !result.Ok;
            pendingDeleteName_.clear();
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel")) pendingDeleteName_.clear();
        ImGui::SameLine();
        ImGui::TextWrapped("Delete \"%s\"? The current settings stay as they are.", activePreset.c_str());
    }

    // The message stays until the next load, save or delete replaces it. TextWrapped takes no
    // color, hence the pushed one.
    if (!presetMessage_.empty()) {
        const ImVec4 color = presetMessageIsError_ ? kErrorColor : ImGui::GetStyle().Colors[ImGuiCol_TextDisabled];
        ImGui::PushStyleColor(ImGuiCol_Text, color);
        ImGui::TextWrapped("%s", presetMessage_.c_str());
        ImGui::PopStyleColor();
    }
    ImGui::TreePop();
}

}  // namespace Fast::Tavro
