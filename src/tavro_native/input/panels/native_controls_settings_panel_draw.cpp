// The Controls page's widgets, top to bottom; each edit goes through MarkControlsEdited or the
// top-screen record, and AutoSave at the end of the frame writes it.

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <imgui.h>

#include "fast/tavro/settings/window/settings_layout_report.h"
#include "fast/tavro/settings/window/settings_ui.h"
#include "fast/window/window_key_hold.h"
#include "tavro_native/input/native_control_config_names.h"
#include "tavro_native/input/native_control_config_runtime.h"
#include "tavro_native/input/panels/control_widgets.h"
#include "tavro_native/input/panels/native_controls_settings_panel.h"
#include "tavro_native/input/panels/top_screen_control_widgets.h"
#include "tavro_native/input/quarrow_controller_selection.h"
#include "tavro_native/ui/topscreen_ui_config_runtime.h"
#include "vorn/Context.h"
#include "vorn/frontend/Toggle.h"
#include "vorn/window/Window.h"
#include "vorn/window/gui/ImGuiCompat.h"
#include "vorn/window/gui/Tooltip.h"

namespace TavroNativeGame {
namespace {

namespace In = Quarrow::Input;
namespace W = ControlWidgets;

// One heading of the binding list. It covers the half-open range of action numbers from first up
// to but not including end, and its name also serves as the ImGui ID that separates its table from
// the others.
struct BindingGroup {
    const char* name;
    std::size_t first;
    std::size_t end;
};

// The ranges join without gaps or overlaps from 0 to 25, so each action gets one row: {"D-pad",
// 14, 18} covers actions 14 to 17. The numbers index both kActionLabels and the bindings array, so
// reordering actions means changing these ranges too.
constexpr BindingGroup kBindingGroups[] = {
    {"Movement", 0, 4}, {"Game buttons", 4, 14}, {"D-pad", 14, 18}, {"Menu shortcuts", 18, 21},
    {"Look directions", 21, 25},
};
// Drawing order as indices into kBindingGroups: game buttons, D-pad, menu shortcuts, movement,
// look directions. A new group must be added here as well, or its rows are not drawn.
constexpr std::size_t kGroupOrder[] = {1, 2, 3, 0, 4};

// The position is the action number, so the order must follow the bindings array: entry 12 labels
// bindings[12]. Too many entries fail to compile, but a missing one would silently leave a null
// pointer at the end.
constexpr const char* kActionLabels[kNativeControlActionCount] = {
    "Move forward", "Move backward", "Move left",  "Move right", "A",           "B",           "X",
    "Y",            "L",             "R",          "ZL",         "ZR",          "Inventory / pause",
    "Settings",     "D-pad up",      "D-pad down", "D-pad left", "D-pad right", "Gear page",   "Map page",
    "Items page",   "Look up",       "Look down",  "Look left",  "Look right",
};

// Indexed by the numeric value of NativeCaptureTarget, so both must keep the same order.
constexpr const char* kCaptureTargetNames[] = {"Primary key", "Alternate key", "Mouse button", "Controller button"};
// The index is cast to and from TopScreenFreeCameraSmoothing. The combo is given the count 5 by
// hand, so a change here must be repeated there.
constexpr const char* kSmoothingNames[] = {"Off", "Light", "Medium", "Default", "Heavy"};
// The index is cast to TopScreenSelectAction; entry 1 stands for MinimapToggle.
constexpr const char* kSelectActionNames[] = {"Open Save screen", "Toggle minimap"};

// A subset of the motion sources, in the order the combo shows them. A configured source outside
// this list leaves the combo without a selection and is kept until the user picks another.
constexpr In::MotionSource kFreeCameraSources[] = {In::MotionSource::Disabled, In::MotionSource::DigitalLook,
                                                   In::MotionSource::Mouse, In::MotionSource::RightStick,
                                                   In::MotionSource::Automatic};
// Custom is absent because it is the result of an edit, not something to load. DrawPresets loops
// over exactly three entries.
constexpr In::ControlProfile kPresetProfiles[] = {In::ControlProfile::Keyboard, In::ControlProfile::KeyboardMouse,
                                                  In::ControlProfile::Controller};

// Display names as a list for ImGui's combo.
struct Names {
    // Owns the strings that items points into.
    std::vector<std::string> texts;
    std::vector<const char*> items;
    void Add(std::string text) { texts.push_back(std::move(text)); }
    // Rebuilds the pointers on each call, because adding to texts can move the strings and leave
    // older pointers dangling. The result holds until the next Add, the next Items call or the end
    // of this object.
    const char* const* Items() {
        items.clear();
        for (const std::string& text : texts) items.push_back(text.c_str());
        return items.data();
    }
    int Count() const { return static_cast<int>(texts.size()); }
};

// A combo over a fixed list of enum values. It looks up the position of *value, lets ImGui edit
// that position and writes the value found there back. True means the value really changed, which
// callers use to decide whether the profile becomes custom.
template <typename Value, std::size_t N>
bool SourceCombo(const char* label, Value* value, const Value (&values)[N], const char* (*name)(Value)) {
    Names names;
    int index = -1;
    for (std::size_t i = 0; i < N; ++i) {
        names.Add(W::DisplayName(name(values[i])));
        if (values[i] == *value) index = static_cast<int>(i);
    }
    // Remembered because picking the entry that is already selected must not count as an edit.
    const int before = index;
    // The test for a negative index also guards the array access below: index stays -1 when *value
    // is not in the list and nothing was picked.
    if (!W::Combo(label, &index, names.Items(), names.Count()) || index == before || index < 0) return false;
    *value = values[index];
    return true;
}

bool Uses(In::MotionSource source, std::initializer_list<In::MotionSource> sources) {
    return std::find(sources.begin(), sources.end(), source) != sources.end();
}

// A slider from 0 to max for a percentage stored in any integer type that can hold max. A stored
// value above max is shown as max but not rewritten until the slider moves: 80 with a max of 50
// shows 50%, and the field stays 80.
template <typename T>
bool Percent(const char* label, T* value, int max) {
    int shown = static_cast<int>(std::min<T>(*value, static_cast<T>(max)));
    if (!W::SliderInt(label, &shown, 0, max, "%d%%")) return false;
    *value = static_cast<T>(shown);
    return true;
}

// The window's name of a key, for the capture's refusal line.
std::string WindowKeyName(int scancode) {
    // Without a context or a window the name is empty, so the caller must cope with a nameless
    // key.
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    const std::shared_ptr<Vorn::Window> window = context != nullptr ? context->GetWindow() : nullptr;
    return window ? window->GetKeyName(scancode) : std::string();
}

}  // namespace

// Checks the range, so 25 and above give an empty string instead of reading past the table.
const char* NativeControlActionLabel(std::size_t action) {
    return action < kNativeControlActionCount ? kActionLabels[action] : "";
}

// The order matters. Refresh comes first, so the widgets work on current records and AutoSave has
// a baseline to compare with. The dialogs come before AutoSave, so a preset or captured input is
// saved in the same frame. The status line comes last, so it reports the state after that save.
void NativeControlsSettingsPanel::Draw() {
    Refresh();
    save_failure_.Draw();
    DrawBindings();
    DrawCameraAndAiming();
    DrawDevicesAndCalibration();
    DrawMenuShortcuts();
    if (top_screen_runtime_ && ImGui::CollapsingHeader("Additional gameplay controls")) {
        DrawTopScreenGameplay(top_screen_edited_);
    }
    DrawPresets();
    DrawDefaultsDialog();
    DrawCaptureDialog();
    AutoSave();
    DrawSaveAndStatus();
}

void NativeControlsSettingsPanel::DrawBindings() {
    const float font = ImGui::GetFontSize();
    W::DisabledText("Select a binding, then press the button or key to use.");
    // Pairs each caption with its binding_device_ number; the order on screen differs from the
    // numbering.
    const std::pair<const char*, std::int32_t> devices[] = {{"Controller", 2}, {"Keyboard", 0}, {"Mouse", 1}};
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) ImGui::SameLine();
        // Taken once before the button, because a click changes binding_device_ between the push
        // and the pop. Testing it again afterwards would unbalance ImGui's style stack.
        const bool chosen = binding_device_ == devices[i].second;
        if (chosen) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyle().Colors[ImGuiCol_Header]);
        if (ImGui::Button(devices[i].first, ImVec2(6.2f * font, 0.0f))) binding_device_ = devices[i].second;
        if (chosen) ImGui::PopStyleColor();
    }
    SettingsUi::ReservedLine(binding_note_);
    ImGui::SetNextItemWidth(std::min(36.0f * font, ImGui::GetContentRegionAvail().x));
    // The size includes the terminating zero, so the 96-byte buffer holds up to 95 bytes of text.
    ImGui::InputTextWithHint("##ActionFilter", "Find a control", filter_.data(), filter_.size());

    bool any = false;
    for (std::size_t g : kGroupOrder) {
        const BindingGroup& group = kBindingGroups[g];
        std::vector<std::size_t> matching;
        for (std::size_t a = group.first; a < group.end; ++a) {
            if (W::Contains(kActionLabels[a], filter_.data())) matching.push_back(a);
        }
        // A group with no matching label is skipped before its heading is drawn, so filtering
        // leaves no empty sections.
        if (matching.empty()) continue;
        any = true;
        W::SeparatorText(group.name);
        // All groups use the same table ID, and the pushed group name keeps the tables apart.
        ImGui::PushID(group.name);
        const float width = std::min(36.0f * font, ImGui::GetContentRegionAvail().x);
        if (ImGui::BeginTable("##BindingRows", 2, ImGuiTableFlags_SizingStretchProp, ImVec2(width, 0.0f))) {
            ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 1.0f);
            // Wide enough for a key and its alternate on one line.
            ImGui::TableSetupColumn("Binding", ImGuiTableColumnFlags_WidthStretch, 2.25f);
            // Passes the action number, not the row position, so filtering cannot make a row edit
            // another action's binding.
            for (std::size_t a : matching) DrawBindingRow(a);
            ImGui::EndTable();
        }
        ImGui::PopID();
    }
    if (!any) W::DisabledText("No matching controls");
}

// Draws one row for the device tab in binding_device_. The wide button starts a capture for the
// main input, the keyboard tab adds a second one for the alternate key, and X clears. Assigning
// only starts a capture, whereas clearing writes to edited_ at once. It must be called inside the
// two-column table DrawBindings opens.
void NativeControlsSettingsPanel::DrawBindingRow(std::size_t action) {
    const float font = ImGui::GetFontSize();
    In::HostBinding& binding = edited_.bindings[action];
    ImGui::TableNextRow(0, 2.4f * font);
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(kActionLabels[action]);
    ImGui::TableNextColumn();
    // The clear button has the same label in every row, and two rows may show the same input name,
    // so the action number is needed to keep their IDs distinct.
    ImGui::PushID(static_cast<int>(action));
    const char* name = binding_device_ == 0   ? NativeKeyboardKeyName(binding.keyboard_primary)
                       : binding_device_ == 1 ? NativeMouseButtonName(binding.mouse)
                                              : NativeGamepadButtonName(binding.gamepad);
    // Must select by the same device numbers as the name above, or the button would show one input
    // and capture another.
    const NativeCaptureTarget target = binding_device_ == 0   ? NativeCaptureTarget::PrimaryKey
                                       : binding_device_ == 1 ? NativeCaptureTarget::MouseButton
                                                              : NativeCaptureTarget::ControllerButton;
    // On the keyboard tab the alternate key shares the line, so it cannot be read as the next row's.
    const bool keyboard = binding_device_ == 0;
    const ImGuiStyle& style = ImGui::GetStyle();
    const std::string alternate =
        keyboard ? "Alternate: " + W::DisplayName(NativeKeyboardKeyName(binding.keyboard_secondary)) : std::string();
    // The space the alternate button will take: its text, the frame padding on both sides and one
    // gap. It is zero on the other tabs.
    const float alternateWidth =
        keyboard ? ImGui::CalcTextSize(alternate.c_str()).x + 2.0f * style.FramePadding.x + style.ItemSpacing.x : 0.0f;
    // Keeps three font sizes free for the clear button and its gap. With a font of 16, 300 pixels
    // available and an alternate of 120, the button gets 300 - 48 - 120 = 132. In a column of 150
    // the result would be -18, so the floor of 64 applies; ImGui gives negative widths another
    // meaning.
    const float width = std::max(ImGui::GetContentRegionAvail().x - 3.0f * font - alternateWidth, 4.0f * font);
    if (ImGui::Button((W::DisplayName(name) + "##Assign").c_str(), ImVec2(width, 0.0f))) {
        BeginCapture(action, target, ImGui::GetTime());
    }
    ImGui::SameLine();
    if (keyboard) {
        if (ImGui::Button((alternate + "##Alt").c_str())) {
            BeginCapture(action, NativeCaptureTarget::AlternateKey, ImGui::GetTime());
        }
        ImGui::SameLine();
    }
    if (ImGui::Button("X##Clear", ImVec2(2.0f * font, 0.0f))) {
        // On the keyboard tab both keys are cleared together; the action's mouse and controller
        // inputs stay bound.
        if (binding_device_ == 0) {
            binding.keyboard_primary = In::KeyboardKey::None;
            binding.keyboard_secondary = In::KeyboardKey::None;
        } else if (binding_device_ == 1) {
            binding.mouse = In::MouseButton::None;
        } else {
            binding.gamepad = In::GamepadButton::None;
        }
        MarkControlsEdited();
    }
    Vorn::ItemTooltip("Clear this binding", ImGuiHoveredFlags_AllowWhenDisabled);
    ImGui::PopID();
}

// Edits two records. Control settings go through the edit helper, which makes the profile custom,
// while top-screen settings are written straight into top_screen_edited_ and leave the profile
// alone. A sensitivity slider appears only while the chosen source uses it; hiding it keeps its
// value.
void NativeControlsSettingsPanel::DrawCameraAndAiming() {
    if (!ImGui::CollapsingHeader("Camera and aiming")) return;
    NativeControlConfig& c = edited_;
    // The widget is drawn while the argument is evaluated, so it appears whether or not anything
    // changed.
    const auto edit = [this](bool changed) {
        if (changed) MarkControlsEdited();
    };
    if (top_screen_runtime_) {
        DrawTopScreenCameraBehavior(top_screen_edited_);
        edit(SourceCombo("Free-camera source", &c.free_camera_source, kFreeCameraSources, NativeMotionSourceName));
        if (Uses(c.free_camera_source, {In::MotionSource::Mouse, In::MotionSource::Automatic})) {
            // The logarithmic scale gives the low end of the 0.25 to 16 range finer steps.
            edit(W::SliderFloat("Free-camera mouse sensitivity", &c.free_camera_mouse_units_per_pixel, 0.25f, 16.0f,
                                "%.2f", ImGuiSliderFlags_Logarithmic));
        }
        if (!top_screen_edited_.free_camera_enabled) W::DisabledText("Free camera disabled");
    } else {
        W::DisabledText("TopScreen profile is not active");
    }
    // SourceCombo needs a plain array of values whose size is known at compile time, so the values
    // are copied out of the name table, which must have at least eight entries.
    In::MotionSource all[8];
    for (std::size_t i = 0; i < 8; ++i) all[i] = In::kMotionSources[i].value;
    edit(SourceCombo("Aim source", &c.aim_source, all, NativeMotionSourceName));
    using S = In::MotionSource;
    // Automatic is listed in all four of these tests, so it shows every slider. ControllerMotion
    // shows the gyroscope and accelerometer sliders, and RightStick just the aim speed.
    if (Uses(c.aim_source, {S::Mouse, S::Automatic})) {
        edit(W::SliderFloat("Mouse aim sensitivity", &c.mouse_degrees_per_pixel, 0.01f, 2.0f, "%.2f deg/px",
                            ImGuiSliderFlags_Logarithmic));
    }
    if (Uses(c.aim_source, {S::DigitalLook, S::RightStick, S::Automatic})) {
        edit(W::SliderFloat("Right-stick aim speed", &c.right_stick_max_degrees_per_second, 30.0f, 720.0f,
                            "%.0f deg/s"));
    }
    if (Uses(c.aim_source, {S::ControllerGyroscope, S::ControllerMotion, S::Automatic})) {
        edit(W::SliderFloat("Gyroscope sensitivity", &c.gyroscope_sensitivity, 0.1f, 4.0f, "%.2fx"));
    }
    if (Uses(c.aim_source, {S::ControllerAccelerometer, S::ControllerMotion, S::Automatic})) {
        edit(W::SliderFloat("Accelerometer sensitivity", &c.accelerometer_sensitivity, 0.1f, 4.0f, "%.2fx"));
    }
    edit(SondrelFrontend::Toggle("Invert native aim X", &c.invert_x));
    edit(SondrelFrontend::Toggle("Invert native aim Y", &c.invert_y));
    // What follows edits the top-screen record, which is not in use without its runtime.
    if (!top_screen_runtime_) return;
    TopScreenUiConfig& t = top_screen_edited_;
    W::SeparatorText("C-stick aiming");
    int speed = t.c_stick_aim_speed_level;
    // ImGui edits an int, so the narrower field goes through a copy; the range 0 to 8 fits the
    // uint8_t cast.
    if (W::SliderInt("Speed##aim", &speed, 0, 8, "%d")) t.c_stick_aim_speed_level = static_cast<std::uint8_t>(speed);
    int smoothing = static_cast<int>(t.free_camera_smoothing);
    if (W::Combo("Smoothing##aim", &smoothing, kSmoothingNames, 5)) {
        t.free_camera_smoothing = static_cast<TopScreenFreeCameraSmoothing>(smoothing);
    }
    ImGui::Checkbox("Invert X##aim", &t.c_stick_aim_invert_x);
    ImGui::Checkbox("Invert Y##aim", &t.c_stick_aim_invert_y);
}

void NativeControlsSettingsPanel::DrawDevicesAndCalibration() {
    if (!ImGui::CollapsingHeader("Devices and calibration")) return;
    NativeControlConfig& c = edited_;
    const auto edit = [this](bool changed) {
        if (changed) MarkControlsEdited();
    };
    // Suffixed: the device buttons above carry the same words.
    edit(SondrelFrontend::Toggle("Keyboard##device", &c.keyboard));
    edit(SondrelFrontend::Toggle("Mouse##device", &c.mouse));
    edit(SondrelFrontend::Toggle("Controller##device", &c.controller));
    edit(SondrelFrontend::Toggle("Capture mouse during gameplay", &c.capture_mouse));
    W::SeparatorText("Controller");
    edit(SondrelFrontend::Toggle("Controller touchpad", &c.controller_touchpad_enabled));
    if (c.controller_touchpad_enabled) {
        // Limited while still unsigned, so a huge stored index cannot turn negative in the cast.
        // The stored value stays as it is until the slider moves.
        int index = static_cast<int>(std::min<std::uint32_t>(c.controller_touchpad_index, 15));
        if (W::SliderInt("Touchpad index", &index, 0, 15, "%d")) {
            c.controller_touchpad_index = static_cast<std::uint32_t>(index);
            MarkControlsEdited();
        }
    }
    DrawControllerChoice();
    W::SeparatorText("Movement");
    const In::AnalogStick sticks[] = {In::AnalogStick::Disabled, In::AnalogStick::Left, In::AnalogStick::Right};
    edit(SourceCombo("Movement stick", &c.movement_stick, sticks, NativeAnalogStickName));
    edit(Percent("Movement dead zone", &c.movement_dead_zone_percent, 50));
    edit(Percent("Look dead zone", &c.look_dead_zone_percent, 50));
    edit(Percent("Trigger dead zone", &c.trigger_dead_zone_percent, 50));
    DrawCalibration();
}

// Resolves the configured GUID and serial against the connected devices, then offers those devices
// as choices. An empty GUID means automatic choice. Picking an entry changes just the GUID and
// serial in edited_.
void NativeControlsSettingsPanel::DrawControllerChoice() {
    NativeControlConfig& c = edited_;
    // A local copy, so the pointers taken into it below stay valid for the whole method.
    const std::vector<In::DeviceDescriptor> devices = runtime_->DevicesSnapshot();
    // The first device marked as selected is handed to the matching as the preferred one; -1 says
    // there is none.
    std::int32_t preferred = -1;
    for (const In::DeviceDescriptor& device : devices) {
        if (device.selected) {
            preferred = device.index;
            break;
        }
    }
    const std::int32_t matched = In::SelectControllerDevice(devices, c.controller_guid, c.controller_serial, preferred);
    const In::DeviceDescriptor* matchedDevice = nullptr;
    for (const In::DeviceDescriptor& device : devices) {
        if (device.index == matched) matchedDevice = &device;
    }
    // Tests the GUID first, so automatic choice is shown as such even when a device was matched. A
    // configured controller that is not connected keeps its setting and is shown as disconnected.
    const std::string preview = c.controller_guid.empty() ? "Automatic"
                                : matchedDevice           ? matchedDevice->name
                                                          : "Configured controller (disconnected)";
    ImGui::TextUnformatted("Active controller");
    ImGui::SetNextItemWidth(-1.0f);
    if (ImGui::BeginCombo("##Active controller", preview.c_str())) {
        if (ImGui::Selectable("Automatic", c.controller_guid.empty())) {
            c.controller_guid.clear();
            c.controller_serial.clear();
            MarkControlsEdited();
        }
        // Controllers without a serial cannot be told apart within a model, so each such GUID is
        // listed once. Two of them with one GUID give a single "(model)" entry; two with serials
        // give two entries with their indices.
        std::set<std::string> models;
        for (const In::DeviceDescriptor& device : devices) {
            std::string label;
            bool selected = false;
            if (!device.serial.empty()) {
                label = device.name + " [" + std::to_string(device.index) + "]";
                selected = device.index == matched;
            } else {
                if (!models.insert(device.guid).second) continue;
                label = device.name + " (model)";
                selected = device.guid == c.controller_guid && c.controller_serial.empty();
            }
            // ImGui hides the text after ##, but it counts towards the ID, so devices with equal
            // names remain separate entries.
            label += "##" + std::to_string(device.index);
            if (ImGui::Selectable(label.c_str(), selected)) {
                // Both fields are set together. For a "(model)" entry the serial is copied empty,
                // which clears any serial left from an earlier choice.
                c.controller_guid = device.guid;
                c.controller_serial = device.serial;
                MarkControlsEdited();
            }
        }
        ImGui::EndCombo();
    }
    if (devices.empty()) {
        W::DisabledText("No SDL controller connected");
        return;
    }
    for (const In::DeviceDescriptor& device : devices) {
        char line[512];
        // The device is called active only when controller input is also enabled on this page. A
        // line that outgrows the buffer is cut short and still terminated.
        std::snprintf(line, sizeof line, "%s%s%s%s%s", device.name.c_str(),
                      device.selected && c.controller ? " | active" : "", device.has_gyroscope ? " | gyro" : "",
                      device.has_accelerometer ? " | accelerometer" : "", device.touchpad_count > 0 ? " | touchpad" : "");
        W::WrappedText(line);
        // Comparing addresses works because matchedDevice points into the same vector this loop
        // walks by reference.
        if (&device == matchedDevice && device.serial.empty()) {
            W::DisabledText("No serial available: preference identifies the controller model.");
        }
    }
}

// Acts on the runtime directly instead of editing edited_, so starting, cancelling or resetting a
// calibration does not make the profile custom. The status is read anew each frame to choose
// between the progress view and the start button.
void NativeControlsSettingsPanel::DrawCalibration() {
    const In::MotionObservation motion = runtime_->MotionStatus();
    char line[128];
    std::snprintf(line, sizeof line, "Sensor samples: gyro %s | accelerometer %s",
                  motion.gyroscope_valid ? "received" : "unavailable",
                  motion.accelerometer_valid ? "received" : "unavailable");
    W::DisabledText(line);
    const NativeMotionCalibrationStatus calibration = runtime_->CalibrationStatus();
    if (calibration.active) {
        // Avoids dividing by zero when no sample count is given. With 30 of 120 samples the bar
        // stands at 0.25.
        const std::uint32_t required = calibration.samples_required == 0 ? 1 : calibration.samples_required;
        ImGui::ProgressBar(static_cast<float>(calibration.samples_collected) / static_cast<float>(required));
        if (ImGui::Button("Cancel calibration")) runtime_->CancelMotionCalibration();
        if (calibration.motion_rejected) W::DisabledText("Waiting for a stationary controller");
    } else {
        // One working sensor is enough to start; the button is disabled only when neither delivers
        // valid samples.
        ImGui::BeginDisabled(!motion.gyroscope_valid && !motion.accelerometer_valid);
        if (ImGui::Button("Calibrate controller motion")) runtime_->BeginMotionCalibration();
        ImGui::EndDisabled();
    }
    if (!calibration.message.empty()) W::WrappedText(calibration.message.c_str());
    if (ImGui::Button("Reset motion calibration")) {
        std::string error;
        // The result, or the error text on failure, appears in the status line at the bottom of
        // the page.
        status_ = runtime_->ResetMotionCalibration(&error) ? "Motion calibration reset" : error;
    }
    Vorn::ItemTooltip("Calibrate with the controller still in its neutral aiming position.",
                      ImGuiHoveredFlags_AllowWhenDisabled);
}

void NativeControlsSettingsPanel::DrawMenuShortcuts() {
    if (!top_screen_runtime_ || !ImGui::CollapsingHeader("Menu shortcuts")) return;
    TopScreenUiConfig& t = top_screen_edited_;
    DrawTopScreenDpadGroup("Child D-pad", t.dpad_child);
    DrawTopScreenDpadGroup("Adult D-pad", t.dpad_adult);
    // Anything other than MinimapToggle is shown as the first entry, and the field is rewritten
    // only when the user picks one.
    int select = t.select_action == TopScreenSelectAction::MinimapToggle ? 1 : 0;
    if (W::Combo("SELECT action", &select, kSelectActionNames, 2)) {
        t.select_action = static_cast<TopScreenSelectAction>(select);
    }
    ImGui::Checkbox("B exits Items to Save screen", &t.exit_items_to_save_screen);
}

// The popup is drawn outside the collapsing header, because ImGui needs BeginPopupModal every
// frame while it is open. Its title is the popup's ID and must match the OpenPopup text exactly.
void NativeControlsSettingsPanel::DrawPresets() {
    if (ImGui::CollapsingHeader("Control presets")) {
        if (ImGui::Button("Presets...")) {
            // The dialog starts from the current profile. For a custom profile, which has no entry
            // in the list, it keeps the previous choice.
            if (edited_.profile != In::ControlProfile::Custom) preset_choice_ = edited_.profile;
            ImGui::OpenPopup("Load control preset");
        }
        ImGui::SameLine();
        ImGui::TextUnformatted(W::DisplayName(NativeControlProfileName(edited_.profile)).c_str());
        // Only opens the popup; DrawDefaultsDialog draws it later in the frame and must use the
        // same title in the same ID scope.
        if (ImGui::Button("Restore defaults")) ImGui::OpenPopup("Restore control defaults");
        Vorn::ItemTooltip("The controls of a fresh start: keyboard, mouse and game controller all drive the game.",
                          ImGuiHoveredFlags_AllowWhenDisabled);
    }
    if (!ImGui::BeginPopupModal("Load control preset", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::PushItemWidth(300.0f);
    Names names;
    int index = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        names.Add(W::DisplayName(NativeControlProfileName(kPresetProfiles[i])));
        if (kPresetProfiles[i] == preset_choice_) index = static_cast<int>(i);
    }
    if (ImGui::Combo("##Preset", &index, names.Items(), names.Count())) preset_choice_ = kPresetProfiles[index];
    ImGui::PopItemWidth();
    ImGui::TextUnformatted("Replace bindings and device settings?");
    if (ImGui::Button("Apply preset")) {
        // Runs before AutoSave in Draw, so the preset counts among this frame's edits. Cancel
        // leaves the bindings alone, though preset_choice_ keeps the entry picked.
        ApplyPreset(preset_choice_);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// Does nothing until DrawPresets has opened the popup of this title. Nothing is replaced before
// the confirming button is pressed.
void NativeControlsSettingsPanel::DrawDefaultsDialog() {
    if (!ImGui::BeginPopupModal("Restore control defaults", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted("Replace bindings and device settings with those of a fresh start?");
    if (ImGui::Button("Restore defaults")) {
        ApplyDefaults();
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// Shows the state of the runtime's binding capture and leaves the outcome to UpdateCapture, which
// decides when the dialog closes. It is called every frame and returns early while the popup is
// closed.
void NativeControlsSettingsPanel::DrawCaptureDialog() {
    // A row starts a capture deep inside its own table and ID scope, and ImGui popup IDs depend on
    // that scope. Opening the popup here puts OpenPopup and BeginPopupModal at the same level. The
    // flag is cleared so that it opens once per request.
    if (capture_popup_requested_) {
        capture_popup_requested_ = false;
        ImGui::OpenPopup("Assign input");
    }
    if (!ImGui::BeginPopupModal("Assign input", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::Text("%s: %s", kActionLabels[capture_action_], kCaptureTargetNames[static_cast<int>(capture_target_)]);
    const In::HostBindingCapture capture = runtime_->BindingCaptureStatus();
    bool cancel = false;
    // Once the capture is finished there is nothing to prompt for or cancel, so control goes
    // straight to UpdateCapture.
    if (capture.state != In::HostBindingCaptureState::Captured &&
        capture.state != In::HostBindingCaptureState::Cancelled) {
        ImGui::TextUnformatted(capture.state == In::HostBindingCaptureState::WaitingForRelease
                                   ? "Release held inputs..."
                                   : "Press the input to assign...");
        // The window's own keys do nothing while the capture waits; one it cannot take is said here.
        for (const int key : Fast::TakeKeysPressedWhileHeld()) NoteKeyDuringCapture(key, WindowKeyName(key));
        if (!capture_refusal_.empty()) {
            ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28.0f);
            ImGui::TextUnformatted(capture_refusal_.c_str());
            ImGui::PopTextWrapPos();
        }
        cancel = ImGui::Button("Cancel");
        // Escape cancels here. The false turns off key repeat, so holding it down counts as one
        // press.
        cancel = cancel || Vorn::ImGuiCompat::IsKeyPressed(Vorn::ImGuiCompat::NamedKey::Escape, false);
    }
    // Must run in every frame the dialog is open, since the time limit is checked there. It uses
    // the same ImGui clock that BeginCapture was given. EndPopup is still due after closing.
    if (!UpdateCapture(ImGui::GetTime(), cancel)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// Runs after AutoSave, so Dirty reports what remains unsaved at that point. Both buttons act
// immediately instead of waiting for the next frame's AutoSave.
void NativeControlsSettingsPanel::DrawSaveAndStatus() {
    ImGui::Separator();
    // Saving by hand is disabled when the runtime is not persistent; reverting stays available.
    ImGui::BeginDisabled(!runtime_->Persistent());
    const bool save = ImGui::Button("Save controls");
    SettingsUi::ReportItem("button/Save controls");
    // The click is kept in a variable so that the button is reported directly after it is drawn,
    // before saving does any work.
    if (save) SaveControls();
    ImGui::EndDisabled();
    Vorn::ItemTooltip(runtime_->Path().string().c_str(), ImGuiHoveredFlags_AllowWhenDisabled);
    ImGui::SameLine();
    if (ImGui::Button("Revert changes")) RevertChanges();
    Vorn::ItemTooltip("Restore saved bindings, camera and shortcuts. HUD layout is unchanged.",
                      ImGuiHoveredFlags_AllowWhenDisabled);
    ImGui::TextUnformatted(Dirty() ? "Unsaved changes" : "No pending changes");
    if (!status_.empty()) {
        ImGui::TextUnformatted(status_.c_str());
        Vorn::ItemTooltip(status_.c_str(), ImGuiHoveredFlags_AllowWhenDisabled);
    }
}

}  // namespace TavroNativeGame
