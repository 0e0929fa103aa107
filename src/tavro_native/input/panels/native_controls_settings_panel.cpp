// The Controls page's state: what it takes from the runtimes, and how edits, presets, captures, saves
// and reverts change it. The widgets are in native_controls_settings_panel_draw.cpp.

#include "tavro_native/input/panels/native_controls_settings_panel.h"

#include <cstring>
#include <string_view>
#include <vector>
#include <filesystem>
#include <system_error>
#include <utility>

#include "tavro_native/input/native_control_config_names.h"
#include "tavro_native/input/native_control_config_runtime.h"
#include "tavro_native/input/panels/control_widgets.h"
#include "tavro_native/ui/topscreen_ui_config_runtime.h"

namespace TavroNativeGame {
namespace {

namespace In = Quarrow::Input;

// In the unit of the time passed to BeginCapture and UpdateCapture. The test is strict: a capture
// begun at 100.0 still waits at 120.0 and ends after that.
constexpr double kCaptureTimeoutSeconds = 20.0;
// Escape cancels a capture, so it gets no refusal text in NoteKeyDuringCapture.
constexpr int kEscapeScancode = 1;

// Status of a file that may be missing: false with the system's text when it cannot be asked.
bool FileExists(const std::filesystem::path& path, bool* exists, std::string* error) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    // For a missing file the library can set the error code as well, so the file type tells "not
    // there", a normal answer, from a real failure to look.
    if (ec && status.type() != std::filesystem::file_type::not_found) {
        *error = ec.message();
        return false;
    }
    *exists = std::filesystem::exists(status);
    return true;
}

// The top-screen options the Controls page owns: SELECT through rain density. The HUD layout and the
// items shortcut order stay as they are live.
void CopyControlOptions(const TopScreenUiConfig& from, TopScreenUiConfig& to) {
    // Copied field by field so that the rest of the target survives. An option added to the page
    // must be added here too, or RevertChanges leaves its live value in place.
    to.select_action = from.select_action;
    to.exit_items_to_save_screen = from.exit_items_to_save_screen;
    to.camera_zoom_percent = from.camera_zoom_percent;
    to.camera_fov_percent = from.camera_fov_percent;
    to.dpad_child = from.dpad_child;
    to.dpad_adult = from.dpad_adult;
    to.free_camera_enabled = from.free_camera_enabled;
    to.free_camera_speed_level = from.free_camera_speed_level;
    to.free_camera_smoothing = from.free_camera_smoothing;
    to.free_camera_invert_x = from.free_camera_invert_x;
    to.free_camera_invert_y = from.free_camera_invert_y;
    to.c_stick_aim_speed_level = from.c_stick_aim_speed_level;
    to.c_stick_aim_invert_x = from.c_stick_aim_invert_x;
    to.c_stick_aim_invert_y = from.c_stick_aim_invert_y;
    to.quick_put_away = from.quick_put_away;
    to.landing_roll_fix = from.landing_roll_fix;
    to.roll_dash = from.roll_dash;
    to.aiming_reticle = from.aiming_reticle;
    to.rain_3d = from.rain_3d;
    to.rain_3d_density_percent = from.rain_3d_density_percent;
}

// A capture target's field of one binding: the one place the targets are told apart.
struct BindingSlot {
    // SlotOf sets exactly one of the three pointers. They point into the binding itself, so
    // writing through a slot edits that binding, and a slot must not outlive it.
    In::KeyboardKey* key = nullptr;  // the primary or the alternate key
    In::MouseButton* mouse = nullptr;
    In::GamepadButton* gamepad = nullptr;

    // The captured input of the field's device (a key comes as the primary one).
    void Take(const In::HostBinding& captured) const {
        if (key != nullptr) *key = captured.keyboard_primary;
        if (mouse != nullptr) *mouse = captured.mouse;
        if (gamepad != nullptr) *gamepad = captured.gamepad;
    }
    // Only the slot's own field becomes None, since Take skips the null pointers; the binding's
    // other inputs stay.
    void Clear() const { Take({In::KeyboardKey::None, In::KeyboardKey::None, In::MouseButton::None, In::GamepadButton::None}); }
    // The same input of the same device.
    bool Holds(const BindingSlot& other) const {
        // Primary and alternate keys both use this pointer, so a key matches in either place: key
        // 44 captured as a primary key also finds the alternate key 44 of another action.
        if (key != nullptr) return other.key != nullptr && *other.key == *key;
        if (mouse != nullptr) return other.mouse != nullptr && *other.mouse == *mouse;
        return gamepad != nullptr && other.gamepad != nullptr && *other.gamepad == *gamepad;
    }
    std::string InputName() const {
        if (key != nullptr) return ControlWidgets::DisplayName(NativeKeyboardKeyName(*key));
        if (mouse != nullptr) return "Mouse button " + ControlWidgets::DisplayName(NativeMouseButtonName(*mouse));
        return "Controller button " + ControlWidgets::DisplayName(NativeGamepadButtonName(*gamepad));
    }
};

// The target picks the field. The controller case leaves the switch and shares the final return
// with any value outside the enumeration.
BindingSlot SlotOf(In::HostBinding& binding, NativeCaptureTarget target) {
    switch (target) {
        case NativeCaptureTarget::PrimaryKey:
            return {&binding.keyboard_primary, nullptr, nullptr};
        case NativeCaptureTarget::AlternateKey:
            return {&binding.keyboard_secondary, nullptr, nullptr};
        case NativeCaptureTarget::MouseButton:
            return {nullptr, &binding.mouse, nullptr};
        case NativeCaptureTarget::ControllerButton:
            break;
    }
    return {nullptr, nullptr, &binding.gamepad};
}

// Both key targets listen to the same device; which key field gets the result is settled later by
// SlotOf.
In::BindingDevice DeviceOf(NativeCaptureTarget target) {
    switch (target) {
        case NativeCaptureTarget::PrimaryKey:
        case NativeCaptureTarget::AlternateKey:
            return In::BindingDevice::Keyboard;
        case NativeCaptureTarget::MouseButton:
            return In::BindingDevice::Mouse;
        default:
            return In::BindingDevice::Gamepad;
    }
}

}  // namespace

NativeControlsSettingsPanel::NativeControlsSettingsPanel(std::shared_ptr<NativeControlConfigRuntime> runtime,
                                                         std::shared_ptr<TopScreenUiConfigRuntime> topScreen)
    : runtime_(std::move(runtime)), top_screen_runtime_(std::move(topScreen)) {}

// Null text clears the filter. Longer text is cut to one less than the buffer, and the fill
// beforehand guarantees the terminator that strncpy omits when it cuts.
void NativeControlsSettingsPanel::SetFilter(const char* text) {
    filter_.fill('\0');
    if (text) std::strncpy(filter_.data(), text, filter_.size() - 1);
}

// Brings the page's copies up to date and sets the baseline for AutoSave: edits made after this
// call are found by comparing with the frame copies. It has to run before the edits, or they
// become part of the baseline and are not noticed.
void NativeControlsSettingsPanel::Refresh() {
    const NativeControlConfigSnapshot snapshot = runtime_->Snapshot();
    // Taken from the runtime only the first time; later it moves with successful saves and
    // reverts.
    if (!initialized_) saved_ = snapshot.config;
    // An unchanged revision keeps the edited copy, including values whose save failed. A new one
    // means the live configuration has moved on, and the page follows it.
    if (!initialized_ || snapshot.revision != edited_revision_) {
        edited_ = snapshot.config;
        edited_revision_ = snapshot.revision;
    }
    if (top_screen_runtime_) {
        const TopScreenUiConfigSnapshot live = top_screen_runtime_->Snapshot();
        if (!initialized_) top_screen_saved_ = live.config;
        // Not on every frame: that would throw away edits whose save failed.
        if (!initialized_ || (live.revision != top_screen_edited_revision_ && !top_screen_dirty_)) {
            top_screen_edited_ = live.config;
            top_screen_edited_revision_ = live.revision;
        }
    }
    initialized_ = true;
    frame_edited_ = edited_;
    frame_top_screen_edited_ = top_screen_edited_;
}

// For edits to single settings: the result no longer matches a named preset, so the profile
// becomes Custom.
void NativeControlsSettingsPanel::MarkControlsEdited() {
    edited_.profile = In::ControlProfile::Custom;
    controls_dirty_ = true;
}

// Applies whatever differs from the copies made by Refresh. Controls and top-screen options go to
// separate runtimes, so one can succeed while the other fails; each has its own dirty flag. With
// nothing changed, no runtime is called and the status stays.
void NativeControlsSettingsPanel::AutoSave() {
    if (!(edited_ == frame_edited_)) {
        std::string error;
        if (runtime_->Apply(edited_, &error)) {
            // Values and revision are read back together. With the old revision kept, the next
            // Refresh would take the page's own save for a change from elsewhere.
            const NativeControlConfigSnapshot snapshot = runtime_->Snapshot();
            edited_ = snapshot.config;
            saved_ = snapshot.config;
            edited_revision_ = snapshot.revision;
            controls_dirty_ = false;
            status_ = "Saved";
            save_failure_.Clear();
        } else {
            controls_dirty_ = true;
            status_ = error;
            SaveFailed(error);
        }
        // Done after a failure too, so the same refused values are not applied again by each later
        // call; another edit or the retry action does that.
        frame_edited_ = edited_;
    }
    if (top_screen_runtime_ && !(top_screen_edited_ == frame_top_screen_edited_)) {
        std::string error;
        if (top_screen_runtime_->Apply(top_screen_edited_, &error)) {
            const TopScreenUiConfigSnapshot live = top_screen_runtime_->Snapshot();
            top_screen_edited_ = live.config;
            top_screen_saved_ = live.config;
            top_screen_edited_revision_ = live.revision;
            top_screen_dirty_ = false;
            // Controls that are still unsaved keep their error text and their retry; a good
            // top-screen save must not hide them.
            if (!controls_dirty_) {
                status_ = "Saved";
                save_failure_.Clear();
            }
        } else {
            top_screen_dirty_ = true;
            status_ = error;
            SaveFailed(error);
        }
        frame_top_screen_edited_ = top_screen_edited_;
    }
}

// The retry action behind a failed save. It applies the current controls whether or not they are
// marked dirty, then the top-screen edits if those are still pending. "Saved" appears only when
// both steps went through.
void NativeControlsSettingsPanel::SaveControls() {
    std::string error;
    if (!runtime_->Apply(edited_, &error)) {
        status_ = error;
        SaveFailed(error);
        return;
    }
    // The controls are accepted by now, so they become the saved copy before the second step,
    // which can fail on its own.
    saved_ = edited_;
    if (top_screen_runtime_ && top_screen_dirty_) {
        // The kept edits are what the player sees, so they are what is saved.
        if (!top_screen_runtime_->Apply(top_screen_edited_, &error)) {
            status_ = error;
            SaveFailed(error);
            return;
        }
        top_screen_saved_ = top_screen_edited_;
        // Records the revision of the page's own save so that Refresh does not treat it as an
        // outside change.
        top_screen_edited_revision_ = top_screen_runtime_->Snapshot().revision;
        top_screen_dirty_ = false;
    }
    edited_revision_ = runtime_->Snapshot().revision;
    controls_dirty_ = false;
    status_ = "Saved";
    save_failure_.Clear();
}

// The retry calls SaveControls on this panel, so it sends the values edited by then, not those
// that failed, and it must not be run after the panel is gone.
void NativeControlsSettingsPanel::SaveFailed(const std::string& error) {
    // A failed write's description names the file; a refusal before the write is about the values.
    save_failure_.Fail("Control changes are not in use: they could not be saved: " + error, [this] { SaveControls(); });
}

// Goes back to the stored settings without writing a file. Everything is read into local copies
// first and the edits are replaced only after the controls preview is accepted, so a failed read
// or a refused preview leaves the page's edits and dirty flags as they were.
void NativeControlsSettingsPanel::RevertChanges() {
    // These are the fallback when a runtime is not persistent or its file does not exist yet.
    NativeControlConfig controls = saved_;
    TopScreenUiConfig topScreen = top_screen_saved_;
    std::string error;
    bool exists = false;
    if (runtime_->Persistent()) {
        if (!FileExists(runtime_->Path(), &exists, &error)) {
            status_ = error;
            return;
        }
        if (exists && !LoadNativeControlConfig(runtime_->Path(), &controls, &error)) {
            status_ = error;
            return;
        }
    }
    // With no unsaved top-screen edits, that file is not read and the live options are left alone.
    const bool revertTopScreen = top_screen_runtime_ && top_screen_dirty_;
    if (revertTopScreen && top_screen_runtime_->Persistent()) {
        if (!FileExists(top_screen_runtime_->Path(), &exists, &error)) {
            status_ = error;
            return;
        }
        if (exists && !LoadTopScreenUiConfig(top_screen_runtime_->Path(), &topScreen, &error)) {
            status_ = error;
            return;
        }
    }
    if (!runtime_->Preview(controls, &error)) {
        status_ = error;
        return;
    }
    // The page shows what is live again, whether or not the revision moved.
    const NativeControlConfigSnapshot snapshot = runtime_->Snapshot();
    edited_ = snapshot.config;
    edited_revision_ = snapshot.revision;
    frame_edited_ = edited_;
    if (revertTopScreen) {
        // Starts from the live configuration, not the stored one, so only the options owned by
        // this page go back.
        TopScreenUiConfig live = top_screen_runtime_->Snapshot().config;
        CopyControlOptions(topScreen, live);
        top_screen_runtime_->Preview(live);
        const TopScreenUiConfigSnapshot after = top_screen_runtime_->Snapshot();
        top_screen_edited_ = after.config;
        top_screen_edited_revision_ = after.revision;
        // The baseline moves along with the edited copy; otherwise AutoSave would see the revert
        // itself as an edit and write it.
        frame_top_screen_edited_ = top_screen_edited_;
    }
    controls_dirty_ = false;
    top_screen_dirty_ = false;
    saved_ = controls;
    top_screen_saved_ = topScreen;
    status_ = "Restored saved controls";
    // The changes that could not be saved are dropped.
    save_failure_.Clear();
}

// The profile stays the preset's own here, unlike after MarkControlsEdited.
void NativeControlsSettingsPanel::ApplyPreset(In::ControlProfile profile) {
    ApplyControls(NativeControlPreset(profile));
}

void NativeControlsSettingsPanel::ApplyDefaults() { ApplyControls(NativeControlDefaults()); }

// Replaces the controls but keeps what belongs to the player's hardware: the chosen controller,
// its touchpad settings and the motion calibration. Presets hold only initial values for these, so
// without the copies a change of profile would drop the controller choice and the calibration.
// Nothing is applied to the runtime here; AutoSave finds the difference from its baseline.
void NativeControlsSettingsPanel::ApplyControls(NativeControlConfig preset) {
    preset.controller_guid = edited_.controller_guid;
    preset.controller_serial = edited_.controller_serial;
    preset.controller_touchpad_enabled = edited_.controller_touchpad_enabled;
    preset.controller_touchpad_index = edited_.controller_touchpad_index;
    preset.calibration_controller_guid = edited_.calibration_controller_guid;
    preset.calibration_controller_serial = edited_.calibration_controller_serial;
    preset.gyroscope_bias_dps = edited_.gyroscope_bias_dps;
    preset.accelerometer_neutral = edited_.accelerometer_neutral;
    edited_ = std::move(preset);
    controls_dirty_ = true;
}

// Starts listening for one input and forgets the messages of the previous capture. The time must
// come from the same clock as the one given to UpdateCapture.
void NativeControlsSettingsPanel::BeginCapture(std::size_t action, NativeCaptureTarget target, double now) {
    capture_refusal_.clear();
    binding_note_.clear();
    // An index past the last action falls back to action 0, which keeps the later accesses to the
    // bindings in range.
    capture_action_ = action < kNativeControlActionCount ? action : 0;
    capture_target_ = target;
    capture_started_ = now;
    // Only a request: this method draws nothing itself.
    capture_popup_requested_ = true;
    runtime_->BeginBindingCapture(DeviceOf(target));
}

// Polls the capture and returns true while it is still waiting. False covers a captured input, a
// cancelled capture and a timeout alike.
bool NativeControlsSettingsPanel::UpdateCapture(double now, bool cancel_requested) {
    const In::HostBindingCapture capture = runtime_->BindingCaptureStatus();
    // Tested before cancel and timeout, so an input that has already arrived is kept even if the
    // time ran out in the same call.
    if (capture.state == In::HostBindingCaptureState::Captured) {
        SlotOf(edited_.bindings[capture_action_], capture_target_).Take(capture.captured);
        // Must follow Take, because it looks for other uses of the value now stored in the
        // captured slot.
        ReleaseOtherUses();
        MarkControlsEdited();
        runtime_->CancelBindingCapture();
        return false;
    }
    if (capture.state == In::HostBindingCaptureState::Cancelled) return false;
    if (cancel_requested || now - capture_started_ > kCaptureTimeoutSeconds) {
        runtime_->CancelBindingCapture();
        return false;
    }
    return true;
}

// Keeps an input from driving two controls after a capture. It compares the new slot with the four
// slots of each action, collects the matches, then clears them and names them in the note.
void NativeControlsSettingsPanel::ReleaseOtherUses() {
    struct Slot {
        std::size_t action;
        NativeCaptureTarget target;
    };
    const BindingSlot mine = SlotOf(edited_.bindings[capture_action_], capture_target_);
    const NativeCaptureTarget targets[] = {NativeCaptureTarget::PrimaryKey, NativeCaptureTarget::AlternateKey,
                                           NativeCaptureTarget::MouseButton, NativeCaptureTarget::ControllerButton};
    std::vector<Slot> others;
    for (std::size_t action = 0; action < kNativeControlActionCount; ++action) {
        for (const NativeCaptureTarget target : targets) {
            // Skips the captured slot only, not the whole action: if the new primary key is also
            // the action's own alternate key, the alternate is cleared.
            if (action == capture_action_ && target == capture_target_) continue;
            if (SlotOf(edited_.bindings[action], target).Holds(mine)) others.push_back({action, target});
        }
    }
    // With no other use there is no note; BeginCapture has already emptied the old one.
    if (others.empty()) return;
    // The name is made once from the captured slot, which the clearing below does not touch.
    const std::string input = mine.InputName();
    const auto slotName = [](const Slot& slot) {
        std::string name = NativeControlActionLabel(slot.action);
        // Only alternate keys are marked, so a primary key, mouse button or controller button is
        // listed by the action's label alone.
        if (slot.target == NativeCaptureTarget::AlternateKey) name += " (alternate key)";
        return name;
    };
    std::string names;
    for (const Slot& slot : others) {
        SlotOf(edited_.bindings[slot.action], slot.target).Clear();
        if (!names.empty()) names += ", ";
        names += slotName(slot);
    }
    // One input drives one control: the others that had it lose it, and the page says so.
    binding_note_ = input + " is now bound to " + slotName({capture_action_, capture_target_}) + "; " + names +
                    (others.size() == 1 ? " no longer uses it" : " no longer use it");
}

// Explains why a key press did not finish the capture. It only sets the text and does not change
// the capture, which keeps waiting.
void NativeControlsSettingsPanel::NoteKeyDuringCapture(int scancode, const std::string& name) {
    const In::HostBindingCapture capture = runtime_->BindingCaptureStatus();
    // Keys pressed outside a capture are ignored, and Escape is the way to cancel, so neither gets
    // a message.
    if (!capture.Active() || scancode == kEscapeScancode) return;
    // A key without a name is shown by its number, for example "The key with scan code 200".
    const std::string key = name.empty() ? "The key with scan code " + std::to_string(scancode) : name;
    // While a mouse or controller button is awaited, any key but Escape is the wrong kind of
    // input, whether or not it could be bound as a key.
    if (capture.device != In::BindingDevice::Keyboard) {
        capture_refusal_ = key + " is a key: press a " +
                           (capture.device == In::BindingDevice::Mouse ? "mouse button" : "controller button") +
                           ", or Escape to cancel";
        return;
    }
    // The capture takes every key of the table but Escape itself.
    if (scancode > kEscapeScancode &&
        std::string_view(NativeKeyboardKeyName(static_cast<In::KeyboardKey>(scancode))) != "unknown") {
        return;
    }
    // Reached for codes below 1 and for those the key table names "unknown".
    capture_refusal_ = key + " cannot be assigned to a control: press another key, or Escape to cancel";
}

}  // namespace TavroNativeGame
