/*
 * Draws the ImGui rows for the top-screen options and writes edits straight into the config or
 * action array passed by reference. The public functions combine the results of their rows and
 * return whether a value changed; nothing is kept between calls. Local helpers copy a stored value
 * into the int or bool the widget edits and write it back only when the widget reports an edit.
 */
#include "tavro_native/input/panels/top_screen_control_widgets.h"

#include <cstdint>

#include <imgui.h>

#include "tavro_native/input/panels/control_widgets.h"
#include "vorn/window/gui/Tooltip.h"

namespace TavroNativeGame {
namespace {

namespace W = ControlWidgets;

// The position in this list is the numeric value of the action, since the combo casts both ways:
// "Item ZL" is shown for value 6. An entry inserted in the middle would relabel the values after
// it.
constexpr const char* kDpadActionNames[] = {
    "None",        "View",         "Velluna",        "Iron boots", "Hover boots", "Item ZR",     "Item ZL",
    "Sword toggle", "All boots",   "Minimap toggle", "Boomerang",  "Slingshot",   "Tunic toggle", "Shield toggle",
};
constexpr int kDpadActionCount = static_cast<int>(sizeof kDpadActionNames / sizeof kDpadActionNames[0]);

bool Checkbox(const char* label, bool* value) { return ImGui::Checkbox(label, value); }

bool CheckboxWithTooltip(const char* label, bool* value, const char* tooltip) {
    const bool changed = ImGui::Checkbox(label, value);
    // Has to follow the checkbox directly, as the tooltip belongs to the item drawn last. The flag
    // lets it appear on a disabled row too.
    Vorn::ItemTooltip(tooltip, ImGuiHoveredFlags_AllowWhenDisabled);
    return changed;
}

// A stored percentage shown on a slider and stored rounded down to its step.
template <typename T>
bool SteppedPercent(const char* label, T* value, int min, int max, int step) {
    // The slider edits a copy, so a stored value that is off the step stays untouched until the
    // player moves the slider.
    int shown = static_cast<int>(*value);
    if (!W::SliderInt(label, &shown, min, max, "%d%%")) return false;
    // Integer division drops the remainder: 98 with step 5 becomes 19 * 5 = 95.
    shown = shown / step * step;
    // Rounding down can land below a minimum that is not a multiple of the step, so the next
    // multiple up is taken: with min 72 and step 5, 73 becomes 70 and then 76 / 5 * 5 = 75.
    if (shown < min) shown = (min + step - 1) / step * step;
    // A drag that snaps back to the stored step is not reported as a change.
    if (static_cast<int>(*value) == shown) return false;
    *value = static_cast<T>(shown);
    return true;
}

// The result is narrowed to eight bits, so `max` must not exceed 255.
bool Level(const char* label, std::uint8_t* value, int max) {
    int shown = *value;
    if (!W::SliderInt(label, &shown, 0, max, "%d")) return false;
    *value = static_cast<std::uint8_t>(shown);
    return true;
}

}  // namespace

bool DrawTopScreenCameraBehavior(TopScreenUiConfig& config) {
    bool changed = false;
    // `|=` evaluates its right side even when `changed` is already true; a short-circuiting `||`
    // would leave the later rows undrawn in that frame. ImGui hides the text after "##" but uses
    // it for the row's ID, which keeps a general label such as "Enabled" distinct.
    changed |= Checkbox("Enabled##freecam", &config.free_camera_enabled);
    changed |= Level("Speed##freecam", &config.free_camera_speed_level, 6);
    changed |= Checkbox("Invert X##freecam", &config.free_camera_invert_x);
    changed |= Checkbox("Invert Y##freecam", &config.free_camera_invert_y);
    changed |= SteppedPercent("Camera zoom", &config.camera_zoom_percent, 75, 170, 5);
    changed |= SteppedPercent("Field of view", &config.camera_fov_percent, 70, 140, 5);
    return changed;
}

bool DrawTopScreenGameplay(TopScreenUiConfig& config) {
    bool changed = false;
    changed |= CheckboxWithTooltip("Quick put away", &config.quick_put_away,
                                   "Items can be put away immediately instead of after one second.");
    changed |= CheckboxWithTooltip("Landing roll", &config.landing_roll_fix,
                                   "Roll when holding forward after a fall, as on the Varmo.");
    changed |= CheckboxWithTooltip("Roll dash", &config.roll_dash, "Hold the action button after a roll to dash.");
    changed |= CheckboxWithTooltip("Aiming reticle", &config.aiming_reticle,
                                   "Show a reticle while aiming the bow or slingshot.");
    changed |= CheckboxWithTooltip("3D rain", &config.rain_3d,
                                   "Rain falls in the world around the camera and stops at roofs.");
    changed |= SteppedPercent("Rain density", &config.rain_3d_density_percent, 25, 300, 25);
    return changed;
}

bool DrawTopScreenDpadGroup(const char* label, std::array<TopScreenDpadAction, 4>& actions) {
    static constexpr const char* kDirections[] = {"Up", "Down", "Left", "Right"};
    W::SeparatorText(label);
    // The direction labels repeat in each group, so the group's label is pushed to keep their
    // ImGui IDs apart. The matching PopID must be reached on every path.
    ImGui::PushID(label);
    bool changed = false;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        int value = static_cast<int>(actions[i]);
        // A stored value past the list shows as the first entry until one is chosen.
        if (value >= kDpadActionCount) value = 0;
        const int before = value;
        // Picking the entry already shown does not count as a change.
        if (W::Combo(kDirections[i], &value, kDpadActionNames, kDpadActionCount) && value != before) {
            actions[i] = static_cast<TopScreenDpadAction>(value);
            changed = true;
        }
    }
    ImGui::PopID();
    return changed;
}

}  // namespace TavroNativeGame
