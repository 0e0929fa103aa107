/*
 * Draws the option pages with ImGui and stores each change as soon as it is made. Panel::Draw
 * copies the shared state, shows any error, and lets DrawPage pick the rows for its label. A row
 * reads its value under the settings' mutex, releases it while drawing, and passes a change to
 * Store, which locks again around the save. Nothing here calls the guest: an edit reaches it
 * through Settings::Apply at a later refresh.
 */
#include "tavro_native/launcher/harness/frontend_settings_panel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <utility>

#include <imgui.h>

#include "tavro_native/launcher/harness/frontend_settings.h"
#include "vorn/frontend/Toggle.h"

namespace SondrelFrontend {

namespace {

constexpr std::size_t kMotionAiming = 2;

// The index selects both the value and its key in Settings. An item's position is the stored
// number, so a list needs one item more than the value's maximum: HUD size has four items for a
// maximum of 3.
struct Row {
    std::size_t index;
    const char* title;
    std::span<const char* const> items;
    const char* help;
};

constexpr std::array<const char*, 4> kHudItems{"Hidden", " 75%", " 100%", " 125%"};
constexpr std::array<const char*, 7> kDistanceItems{"75%", " 87.5%", " 100%", " 112.5%", " 125%", " 137.5%", " 150%"};
constexpr std::array<const char*, 3> kFasterItems{"Normal", "+10%", "+20%"};
constexpr std::array<const char*, 3> kShorterItems{"Normal", "-10%", "-20%"};
constexpr std::array<const char*, 2> kTargetingItems{"Hold", "Switch"};
constexpr std::array<const char*, 2> kInvertedItems{"Normal", "Inverted"};
constexpr std::array<const char*, 4> kInversionItems{"Normal", "Invert X", "Invert Y", "Invert both"};
constexpr std::array<const char*, 3> kManualJumpItems{"Off", "ZR", "X"};

constexpr Row kHudSize{3, "HUD size", kHudItems, "Changes gameplay HUD size independently of this menu."};
constexpr Row kCameraDistance{4, "Camera distance", kDistanceItems, "Exploration camera; walls still limit distance."};
constexpr Row kMovementSpeed{6, "Movement speed", kFasterItems, "Walking and running; other actions stay normal."};
constexpr Row kRollSpeed{7, "Roll speed", kFasterItems, "Increases roll speed and distance."};
constexpr Row kRollRecovery{8, "Roll recovery", kShorterItems, "Shortens the final recovery of a forward roll."};
constexpr Row kTargeting{0, "Targeting mode", kTargetingItems, "Choose how targeting stays active."};
constexpr Row kFirstPerson{1, "First-person camera", kInvertedItems, "Vertical controls for looking and aiming."};
// Drawn as a toggle, so it has no items; Choice must not be given an empty list, because it
// subtracts one from the count.
constexpr Row kMotion{kMotionAiming, "Motion aiming", {}, ""};
constexpr Row kFreeCamera{5, "Free-camera inversion", kInversionItems, "Right-stick exploration camera."};

float ComboWidth() { return std::min(24.0f * ImGui::GetFontSize(), ImGui::GetContentRegionAvail().x); }

// The shown item is clamped to the list: a value adopted from the guest may lie beyond it. True with
// the chosen item when the player picks one other than the value.
bool Choice(const char* id, std::span<const char* const> items, std::uint32_t value, std::uint32_t* chosen) {
    const std::size_t shown = std::min<std::size_t>(value, items.size() - 1);
    bool picked = false;
    ImGui::SetNextItemWidth(ComboWidth());
    if (ImGui::BeginCombo(id, items[shown])) {
        for (std::size_t n = 0; n < items.size(); ++n) {
            // Compared with the value itself, not the clamped item. A value of 9 in the seven
            // distances shows 150% but selects nothing, so picking 150% counts as a change and
            // stores 6.
            const bool selected = n == value;
            if (ImGui::Selectable(items[n], selected) && !selected) {
                *chosen = static_cast<std::uint32_t>(n);
                picked = true;
            }
            if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    return picked;
}

void WrappedText(const char* text) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
}

// Stores one change at once. One the configuration would not take stays on the page with the file and
// the reason, and its Retry stores it again.
void Store(Settings& settings, Fast::Tavro::PageSaveFailure& failure, std::function<void()> change) {
    // The change is kept for a Retry after this frame, so the callers' lambdas capture the chosen
    // value by copy; the settings may be captured by reference because they live as long as the
    // process.
    failure.Save(std::string(kSaveFailedMessage) + " ", [&settings, change = std::move(change)] {
        const std::lock_guard lock(settings.mutex);
        // Cleared first because Set and SetManualJump return without touching it when they ignore
        // a value, and an old reason would then be reported for this change.
        settings.saveError.clear();
        change();
        return settings.saveError;
    });
}

void DrawRow(Settings& settings, Fast::Tavro::PageSaveFailure& failure, const Row& row) {
    std::uint32_t value = 0;
    {
        // Held only for the copy; the widgets below work on the local value.
        const std::lock_guard lock(settings.mutex);
        value = settings.values.at(row.index);
    }
    if (row.index == kMotionAiming) {
        bool on = value == 0;  // 0 is motion aiming on
        if (Toggle(row.title, &on)) {
            Store(settings, failure, [&settings, on] { settings.Set(kMotionAiming, on ? 0 : 1); });
        }
    } else {
        ImGui::TextUnformatted(row.title);
        // The combos share the id "##value", so the row index keeps those on one page apart.
        ImGui::PushID(static_cast<int>(row.index));
        std::uint32_t chosen = 0;
        if (Choice("##value", row.items, value, &chosen)) {
            Store(settings, failure, [&settings, index = row.index, chosen] { settings.Set(index, chosen); });
        }
        ImGui::PopID();
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
        WrappedText(row.help);
        ImGui::PopStyleColor();
    }
    ImGui::Spacing();
}

void DrawManualJump(Settings& settings, Fast::Tavro::PageSaveFailure& failure) {
    std::uint32_t mode = 0;
    {
        const std::lock_guard lock(settings.mutex);
        mode = settings.manualJump;
    }
    ImGui::TextUnformatted("Manual jump");
    std::uint32_t chosen = 0;
    if (Choice("##manual_jump", kManualJumpItems, mode, &chosen)) {
        Store(settings, failure, [&settings, chosen] { settings.SetManualJump(chosen); });
    }
    WrappedText("Jump while standing or moving on the ground. Choosing X moves its equipped item to ZR.");
}

void DrawPage(Settings& settings, Fast::Tavro::PageSaveFailure& failure, const std::string& label) {
    if (label == "HUD") {
        DrawRow(settings, failure, kHudSize);
    } else if (label == "Camera") {
        DrawRow(settings, failure, kCameraDistance);
    } else if (label == "Quality of life") {
        DrawRow(settings, failure, kMovementSpeed);
        DrawRow(settings, failure, kRollSpeed);
        DrawRow(settings, failure, kRollRecovery);
        // False until the settings are initialised, so the row is then absent rather than greyed.
        if (settings.HasManualJump()) DrawManualJump(settings, failure);
    } else if (label == "Halvoric controls") {
        DrawRow(settings, failure, kTargeting);
        DrawRow(settings, failure, kFirstPerson);
        DrawRow(settings, failure, kMotion);
        ImGui::Spacing();
        DrawRow(settings, failure, kFreeCamera);
    }
}

}  // namespace

Panel::Panel(std::string label) : label(std::move(label)) {}

const char* Panel::Label() const { return label.c_str(); }

void Panel::Draw() {
    Settings& settings = Current();
    std::string error;
    bool initialized = false;
    {
        // One copy of both serves the whole frame, which also keeps BeginDisabled and EndDisabled
        // paired.
        const std::lock_guard lock(settings.mutex);
        error = settings.error;
        initialized = settings.initialized;
    }
    // A change that could not be stored says so on its own line, with the file and the reason.
    saveFailure.Draw();
    // Left out only when the failure line already says the same. Another page, with no failed
    // change of its own, still shows the general message, and errors of the start or of an apply
    // are shown on every page.
    if (!error.empty() && !(saveFailure.Failed() && error == kSaveFailedMessage)) WrappedText(error.c_str());
    if (!initialized) ImGui::BeginDisabled();
    DrawPage(settings, saveFailure, label);
    if (!initialized) ImGui::EndDisabled();
}

}  // namespace SondrelFrontend
