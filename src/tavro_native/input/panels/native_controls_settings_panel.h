#pragma once

// The Controls page: the bindings of the 25 title actions per host device, binding capture, aim and
// free-camera sources, the game controller and its motion calibration, the top-screen camera, D-pad and
// gameplay options, presets, save and revert. Every edit is saved and made live at the end of the frame
// it was made in. The state changes behind the widgets are public so they can run without a frame.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "fast/tavro/settings/graphics_settings_panel.h"
#include "fast/tavro/settings/window/settings_save_status.h"
#include "tavro_native/input/native_control_config.h"
#include "tavro_native/ui/topscreen_ui_config.h"

namespace TavroNativeGame {

class NativeControlConfigRuntime;
class TopScreenUiConfigRuntime;

// The page's label of an action ("Inventory / pause" for select); "" past the last.
const char* NativeControlActionLabel(std::size_t action);

// The four host inputs of one action a capture can fill.
enum class NativeCaptureTarget : std::int32_t {
    PrimaryKey = 0,
    AlternateKey = 1,
    MouseButton = 2,
    ControllerButton = 3,
};

class NativeControlsSettingsPanel final : public Fast::Tavro::GraphicsSettingsPanelTab {
public:
    // The top-screen runtime may be null: the top-screen interface is not in use.
    NativeControlsSettingsPanel(std::shared_ptr<NativeControlConfigRuntime> runtime,
                                std::shared_ptr<TopScreenUiConfigRuntime> topScreen);

    const char* Label() const override { return "Controls"; }
    void Draw() override;

    // Takes the live configurations: on the first call, and when a revision moved. Edits of the
    // top-screen options that are not saved yet are kept. Remembers the edited records for AutoSave.
    void Refresh();
    // An edit of the control configuration: the profile becomes custom.
    void MarkControlsEdited();
    // Saves and makes live whatever changed since Refresh.
    void AutoSave();
    // "Save controls": applies the edited configuration (and pending top-screen edits) again.
    void SaveControls();
    // "Revert changes": the configurations in the files (or the last saved ones) become live again.
    void RevertChanges();
    // The preset of the profile, keeping the chosen controller, its touchpad and the calibration.
    void ApplyPreset(Quarrow::Input::ControlProfile profile);
    // The controls of a fresh installation, keeping the same as a preset.
    void ApplyDefaults();
    void BeginCapture(std::size_t action, NativeCaptureTarget target, double now);
    // One frame of the open capture dialog at interface time `now`; false when it closes (captured,
    // cancelled, or more than 20 seconds without input).
    bool UpdateCapture(double now, bool cancel_requested);
    // A key (a scan code, with the window's name for it) pressed while the capture waits: one it cannot
    // take is said in the dialog.
    void NoteKeyDuringCapture(int scancode, const std::string& name);
    // The dialog's line about a refused key; empty when none.
    const std::string& CaptureRefusal() const { return capture_refusal_; }
    // The line under the device buttons about an input a capture took from another control.
    const std::string& BindingNote() const { return binding_note_; }

    NativeControlConfig& Edited() { return edited_; }
    TopScreenUiConfig& TopScreenEdited() { return top_screen_edited_; }
    const NativeControlConfig& Saved() const { return saved_; }
    bool Dirty() const { return controls_dirty_ || top_screen_dirty_; }
    const std::string& Status() const { return status_; }
    void SetFilter(const char* text);
    // 0 keyboard, 1 mouse, 2 controller.
    void SetBindingDevice(std::int32_t device) { binding_device_ = device; }

private:
    void DrawBindings();
    void DrawBindingRow(std::size_t action);
    void DrawCameraAndAiming();
    void DrawDevicesAndCalibration();
    void DrawControllerChoice();
    void DrawCalibration();
    void DrawMenuShortcuts();
    void DrawPresets();
    void DrawCaptureDialog();
    void DrawDefaultsDialog();
    // Clears every other use of the input just captured for the capture's action and target; the
    // note names them.
    void ReleaseOtherUses();
    void ApplyControls(NativeControlConfig controls);
    void DrawSaveAndStatus();
    // Keeps the failure for the line at the top of the page, whose Retry is "Save controls".
    void SaveFailed(const std::string& error);

    std::shared_ptr<NativeControlConfigRuntime> runtime_;
    std::shared_ptr<TopScreenUiConfigRuntime> top_screen_runtime_;
    NativeControlConfig edited_;
    TopScreenUiConfig top_screen_edited_;
    NativeControlConfig saved_;
    TopScreenUiConfig top_screen_saved_;
    std::uint64_t edited_revision_ = 0;
    std::uint64_t top_screen_edited_revision_ = 0;
    bool initialized_ = false;
    bool controls_dirty_ = false;
    bool top_screen_dirty_ = false;
    std::string status_;
    Fast::Tavro::PageSaveFailure save_failure_;
    Quarrow::Input::ControlProfile preset_choice_ = Quarrow::Input::ControlProfile::KeyboardMouse;
    std::int32_t binding_device_ = 0;
    std::array<char, 96> filter_{};
    std::size_t capture_action_ = 0;
    NativeCaptureTarget capture_target_ = NativeCaptureTarget::PrimaryKey;
    bool capture_popup_requested_ = false;
    double capture_started_ = 0.0;
    std::string capture_refusal_;
    std::string binding_note_;
    // The records as Refresh left them, for AutoSave.
    NativeControlConfig frame_edited_;
    TopScreenUiConfig frame_top_screen_edited_;
};

}  // namespace TavroNativeGame
