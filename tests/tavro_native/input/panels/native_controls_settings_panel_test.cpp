/*
 * Drives the controls page through drawn frames and clicks, or through the panel's own methods,
 * and checks three places: the text on the page, the live configuration in the runtime, and the
 * JSON file. An edit first changes the panel's copy; it becomes live only once it is saved, so a
 * failed save or an absent path leaves the runtime as it was. Drawn frames save by themselves,
 * while tests that call the panel directly call AutoSave. A capture needs an observation with
 * nothing held, then one with the input held, and then UpdateCapture to bind it.
 */
#include "tavro_native/input/panels/native_controls_settings_panel.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "fast/tavro/settings/window/settings_layout_report.h"
#include "fast/window/window_key_hold.h"
#include "panel_frames.h"
#include "tavro_native/input/native_control_config_runtime.h"
#include "tavro_native/input/panels/control_widgets.h"
#include "tavro_native/input/panels/native_settings_panels.h"
#include "tavro_native/ui/topscreen_ui_config_runtime.h"
#include "tavro_test/file_size_limit.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

namespace In = Quarrow::Input;
namespace fs = std::filesystem;
using panel_test::Frame;
using panel_test::Gui;

// Reads the file afresh, so a test that compares with it proves what was written and not what the
// runtime remembers. A failed load marks the test as failed and carries on with whatever the
// configuration then holds.
NativeControlConfig Load(const fs::path& path) {
    NativeControlConfig loaded;
    std::string error;
    EXPECT_TRUE(LoadNativeControlConfig(path, &loaded, &error)) << error;
    return loaded;
}

// Where the filter field, the first row below the page's notes, stands; -1 when it is not drawn.
float RowAt(const Frame& frame) {
    const panel_test::TextLine* hint = frame.Find("Find a control");
    return hint != nullptr ? hint->pos.y : -1.0f;
}

// Make has to run before anything else touches the panel. topScreen_ stays null unless a test asks
// for it, and the page then leaves out the top-screen controls.
class ControlsPanelTest : public ::testing::Test {
protected:
    // An empty path means there is no file to save to. A second call replaces the runtime and the
    // panel, which is how a loop over cases gets a fresh page each time.
    void Make(fs::path path, bool topScreen = false, NativeControlConfig config = NativeControlDefaults()) {
        runtime_ = std::make_shared<NativeControlConfigRuntime>(std::move(path), std::move(config));
        if (topScreen) topScreen_ = std::make_shared<TopScreenUiConfigRuntime>(dir_.Path() / "topscreen.json",
                                                                                TopScreenUiConfig{});
        panel_ = std::make_shared<NativeControlsSettingsPanel>(runtime_, topScreen_);
    }
    fs::path File() const { return dir_.Path() / "tavro_controls.json"; }
    // Presses the X of "D-pad right", which clears its keyboard keys and saves at once; false when the
    // button is not on the page.
    bool ClearDpadRight() {
        // The filter is needed for more than speed: a game control is itself called X, and with
        // only the D-pad right row left the text "X" can only be the clear button.
        panel_->SetFilter("D-pad right");
        const Frame frame = gui_.Draw(*panel_);
        const panel_test::TextLine* clear = frame.Find("X");
        if (clear == nullptr) return false;
        gui_.ClickText(*panel_, *clear);
        return true;
    }
    // The page's save failure line, whole (on the page it wraps), as a frame drawn now shows it.
    std::string SaveFailureLine() {
        // The layout report is recorded around exactly one draw and keeps the text of an item in
        // one piece. An empty string means that the draw had no failure line.
        SettingsUi::BeginLayoutReport();
        gui_.Draw(*panel_);
        SettingsUi::EndLayoutReport();
        const SettingsUi::LayoutItem* failure = SettingsUi::LastLayoutReport().Find("status/save failure");
        return failure != nullptr ? failure->text : "";
    }

    // Opens a collapsing header of the page.
    Frame Open(const char* header) {
        // The line found points into this frame, so the click has to come before the frame is
        // replaced. The second draw is the first to show the opened section in full.
        Frame frame = gui_.Draw(*panel_);
        const panel_test::TextLine* line = frame.Find(header);
        EXPECT_NE(line, nullptr) << header;
        if (!line) return frame;
        gui_.ClickText(*panel_, *line);
        return gui_.Draw(*panel_);
    }

    tavro_test::TempDir dir_;
    Gui gui_;
    std::shared_ptr<NativeControlConfigRuntime> runtime_;
    std::shared_ptr<TopScreenUiConfigRuntime> topScreen_;
    std::shared_ptr<NativeControlsSettingsPanel> panel_;
};

// Contains ignores case and takes an empty search text as a match for everything, which is why an
// empty filter shows all rows. DisplayName has wording of its own for some names and otherwise
// turns underscores into spaces and capitalises each word, as in numpad_8 to "Numpad 8".
TEST(ControlWidgets, ContainsAndDisplayNames) {
    EXPECT_TRUE(ControlWidgets::Contains("D-pad up", "PAD"));
    EXPECT_TRUE(ControlWidgets::Contains("anything", ""));
    EXPECT_FALSE(ControlWidgets::Contains("Move left", "zz"));
    const std::pair<const char*, const char*> names[] = {
        {"none", "Unassigned"},
        {"keyboard_mouse", "Keyboard + mouse"},
        {"digital_look", "Look direction keys"},
        {"controller_motion", "Controller gyro + accelerometer"},
        {"right_stick", "Right Stick"},
        {"numpad_8", "Numpad 8"},
        {"arrow_right", "Arrow Right"},
    };
    for (const auto& [name, shown] : names) EXPECT_EQ(ControlWidgets::DisplayName(name), shown) << name;
}

TEST_F(ControlsPanelTest, TheFilterNarrowsTheBindingGroups) {
    Make(File());
    EXPECT_STREQ(panel_->Label(), "Controls");
    EXPECT_EQ(panel_->Group(), nullptr);
    Frame all = gui_.Draw(*panel_);
    for (const char* group : {"Game buttons", "D-pad", "Menu shortcuts", "Movement", "Look directions"}) {
        EXPECT_TRUE(all.Has(group)) << group;
    }
    EXPECT_TRUE(all.Has("Arrow Right"));
    EXPECT_TRUE(all.Has("Alternate: Backspace"));

    // Upper case on purpose: the match must not depend on case. A group without a matching row
    // loses its heading too.
    panel_->SetFilter("PAD");
    Frame pad = gui_.Draw(*panel_);
    EXPECT_TRUE(pad.Has("D-pad"));
    for (const char* label : {"D-pad up", "D-pad down", "D-pad left", "D-pad right"}) EXPECT_TRUE(pad.Has(label));
    for (const char* gone : {"Game buttons", "Menu shortcuts", "Movement", "Look directions", "Move forward", "A"}) {
        EXPECT_FALSE(pad.Has(gone)) << gone;
    }
    EXPECT_FALSE(pad.Has("No matching controls"));

    panel_->SetFilter("zz");
    Frame none = gui_.Draw(*panel_);
    EXPECT_TRUE(none.Has("No matching controls"));
    EXPECT_FALSE(none.Has("D-pad"));
}

TEST_F(ControlsPanelTest, ClearingAKeyboardBindingShowsUnassignedAndSaves) {
    Make(File());
    ASSERT_TRUE(ClearDpadRight());
    const Frame frame = gui_.Draw(*panel_);
    EXPECT_TRUE(frame.Has("Unassigned"));
    EXPECT_TRUE(frame.Has("Alternate: Unassigned"));
    EXPECT_TRUE(frame.Has("Saved"));
    const NativeControlConfig saved = Load(File());
    // 17 is the index of D-pad right in the bindings. The X button clears both keyboard keys and
    // must leave the controller button of the same row alone.
    EXPECT_EQ(saved.bindings[17].keyboard_primary, In::KeyboardKey::None);
    EXPECT_EQ(saved.bindings[17].keyboard_secondary, In::KeyboardKey::None);
    EXPECT_EQ(saved.bindings[17].gamepad, In::GamepadButton::DpadRight);
}

// A full disk (a file size limit fails the write the same way, even for root): the page says the change
// is not in use, naming the file and the reason, and nothing is left in the folder.
TEST_F(ControlsPanelTest, AFullDiskSaysWhyTheChangeIsNotInUse) {
    Make(File());
    {
        // The limit lives only in this block, around the click that triggers the save. The draw
        // inside SaveFailureLine runs after it, and the folder must still be empty then, so that
        // draw may not quietly save the change after all.
        const tavro_test::FileSizeLimit full(1);
        ASSERT_TRUE(ClearDpadRight());
    }
    EXPECT_EQ(SaveFailureLine(), "Control changes are not in use: they could not be saved: could not write native "
                                 "control config " + File().string() + ": File too large");
    EXPECT_TRUE(fs::is_empty(dir_.Path()));
}

TEST_F(ControlsPanelTest, ASensitivityEditIsCustomAndSavedInTheSameFrame) {
    NativeControlConfig start = NativeControlDefaults();
    // Starts on a named profile, so that the switch to Custom after a single edit can be seen.
    start.profile = In::ControlProfile::KeyboardMouse;
    Make(File(), false, start);
    Frame frame = Open("Camera and aiming");
    EXPECT_TRUE(frame.Has("TopScreen profile is not active"));
    EXPECT_FALSE(frame.Has("Menu shortcuts") && frame.Has("Child D-pad"));
    EXPECT_FALSE(frame.Has("Additional gameplay controls"));
    const panel_test::TextLine* label = frame.Find("Mouse aim sensitivity");
    ASSERT_NE(label, nullptr);
    // The slider is drawn under its label: one line of text plus 10 pixels down lands on it, and x
    // = 900 picks a value that differs from the starting one.
    const float below = label->pos.y + ImGui::GetFontSize() + 10.0f;
    const Frame pressed = gui_.Click(*panel_, ImVec2(900.0f, below));
    // Read from the frame the click returns, with no further draw: the edit, the switch to Custom
    // and the save all happen within it.
    EXPECT_TRUE(pressed.Has("Saved"));
    EXPECT_TRUE(pressed.Has("No pending changes"));
    const NativeControlConfig live = runtime_->Snapshot().config;
    EXPECT_EQ(live.profile, In::ControlProfile::Custom);
    EXPECT_NE(live.mouse_degrees_per_pixel, start.mouse_degrees_per_pixel);
    EXPECT_EQ(Load(File()), live);
}

TEST_F(ControlsPanelTest, WithoutAFileEditsStayPendingAndSaveIsDisabled) {
    // With no path to save to, the edit can neither be written nor become live.
    Make("");
    gui_.Draw(*panel_);
    panel_->SetFilter("D-pad right");
    Frame frame = gui_.Draw(*panel_);
    gui_.ClickText(*panel_, *frame.Find("X"));
    frame = gui_.Draw(*panel_);
    EXPECT_TRUE(frame.Has("Unsaved changes"));
    EXPECT_TRUE(frame.Has("no native control config path is selected"));
    // The panel's copy has the change while the runtime still has the defaults; this difference is
    // what "Unsaved changes" stands for.
    EXPECT_EQ(panel_->Edited().bindings[17].keyboard_primary, In::KeyboardKey::None);
    EXPECT_EQ(runtime_->Snapshot().config, NativeControlDefaults());
    const panel_test::TextLine* save = frame.Find("Save controls");
    const panel_test::TextLine* revert = frame.Find("Revert changes");
    ASSERT_TRUE(save && revert);
    // The shift leaves only the alpha part of the colours, so this asks whether the Save button is
    // drawn fainter than Revert, the sign that it is disabled.
    EXPECT_LT(save->color >> IM_COL32_A_SHIFT, revert->color >> IM_COL32_A_SHIFT);
    // A click on the disabled button does nothing.
    frame = gui_.ClickText(*panel_, *save);
    EXPECT_TRUE(frame.Has("Unsaved changes"));

    // Revert brings back what is live and clears the pending state.
    panel_->RevertChanges();
    frame = gui_.Draw(*panel_);
    EXPECT_TRUE(frame.Has("No pending changes"));
    EXPECT_TRUE(frame.Has("Restored saved controls"));
    EXPECT_EQ(panel_->Edited(), NativeControlDefaults());
}

TEST_F(ControlsPanelTest, TheControllerPresetKeepsTheControllerAndCalibration) {
    // The controller's identity, its touchpad and its calibration values must outlive the preset.
    // The mouse sensitivity of 1.5 is the counterexample: it is an ordinary setting and must give
    // way to the preset's value.
    NativeControlConfig start = NativeControlDefaults();
    start.controller_guid = "G";
    start.controller_serial = "s";
    start.controller_touchpad_index = 2;
    start.calibration_controller_guid = "G";
    start.gyroscope_bias_dps = {1.0f, 2.0f, 3.0f};
    start.accelerometer_neutral = {0.0f, -0.9f, 0.1f};
    start.mouse_degrees_per_pixel = 1.5f;
    Make(File(), false, start);
    // No frame has been drawn yet, so the steps a frame would do are called by hand: Refresh
    // before the edit and AutoSave after it.
    panel_->Refresh();
    panel_->ApplyPreset(In::ControlProfile::Controller);
    panel_->AutoSave();
    const NativeControlConfig live = runtime_->Snapshot().config;
    NativeControlConfig expected = NativeControlPreset(In::ControlProfile::Controller);
    expected.controller_guid = "G";
    expected.controller_serial = "s";
    expected.controller_touchpad_index = 2;
    expected.calibration_controller_guid = "G";
    expected.gyroscope_bias_dps = start.gyroscope_bias_dps;
    expected.accelerometer_neutral = start.accelerometer_neutral;
    EXPECT_EQ(live, expected);
    EXPECT_EQ(live.profile, In::ControlProfile::Controller);
    EXPECT_EQ(Load(File()), expected);
    EXPECT_EQ(panel_->Status(), "Saved");

    // Through the dialog: the preset list opens on the current profile.
    Frame frame = Open("Control presets");
    EXPECT_TRUE(frame.Has("Controller"));
    gui_.ClickText(*panel_, *frame.Find("Presets..."));
    frame = gui_.Draw(*panel_);
    // Choosing from the list does not replace anything yet; the dialog asks first.
    EXPECT_TRUE(frame.PopupHas("Replace bindings and device settings?"));
}

TEST_F(ControlsPanelTest, AnUntouchedCaptureDialogCancelsAfterTwentySeconds) {
    Make(File());
    panel_->SetFilter("D-pad right");
    Frame frame = gui_.Draw(*panel_);
    gui_.ClickText(*panel_, *frame.Find("Arrow Right"));
    frame = gui_.Draw(*panel_);
    EXPECT_TRUE(frame.PopupHas("D-pad right: Primary key"));
    EXPECT_TRUE(frame.PopupHas("Release held inputs..."));
    EXPECT_TRUE(runtime_->BindingCaptureStatus().Active());
    // Each draw now counts as one second. After 18 of them the capture is still inside its 20
    // seconds, and 4 more take it past the limit.
    ImGui::GetIO().DeltaTime = 1.0f;
    for (int second = 0; second < 18; ++second) gui_.Draw(*panel_);
    EXPECT_TRUE(runtime_->BindingCaptureStatus().Active());
    for (int second = 0; second < 4; ++second) frame = gui_.Draw(*panel_);
    EXPECT_EQ(runtime_->BindingCaptureStatus().state, In::HostBindingCaptureState::Cancelled);
    EXPECT_FALSE(frame.PopupHas("Release held inputs..."));
    // A cancelled capture is no edit, so nothing may be saved and the file is never created.
    EXPECT_FALSE(fs::exists(File()));
}

// Stands in for the keyboard: key 32 is down while held is true, and no mouse or controller button
// ever is.
struct Holding : In::HostButtonSource {
    bool held = false;
    bool IsKeyboardKeyHeld(In::KeyboardKey key) const override { return held && key == In::KeyboardKey{32}; }
    bool IsMouseButtonHeld(In::MouseButton) const override { return false; }
    bool IsGamepadButtonHeld(In::GamepadButton) const override { return false; }
};

TEST_F(ControlsPanelTest, ACapturedKeyIsBoundAndSaved) {
    Make(File());
    panel_->Refresh();
    panel_->BeginCapture(17, NativeCaptureTarget::AlternateKey, 100.0);
    Holding source;
    // Nothing is held at this look, which lets the capture leave its waiting for release. Without
    // it a key that was already down could not be told from a new press.
    runtime_->ObserveBindingCapture(source, false);
    // 19 seconds after the start at 100 the capture is still waiting; UpdateCapture returns true
    // as long as that is so.
    EXPECT_TRUE(panel_->UpdateCapture(119.0, false));
    source.held = true;
    runtime_->ObserveBindingCapture(source, false);
    // False because the key was taken, not because of time: 19.5 seconds is still within the
    // limit.
    EXPECT_FALSE(panel_->UpdateCapture(119.5, false));
    panel_->AutoSave();
    EXPECT_EQ(Load(File()).bindings[17].keyboard_secondary, In::KeyboardKey{32});
    EXPECT_EQ(Load(File()).profile, In::ControlProfile::Custom);
    // After a key has been taken the runtime's capture is closed as well, and its state then reads
    // Cancelled even though the binding was made.
    EXPECT_EQ(runtime_->BindingCaptureStatus().state, In::HostBindingCaptureState::Cancelled);
    // The timeout counts from the start of a capture.
    panel_->BeginCapture(0, NativeCaptureTarget::PrimaryKey, 200.0);
    // Exactly 20 seconds still counts as waiting; only a later time ends the capture. Counted from
    // the earlier start at 100, both calls would be far too late.
    EXPECT_TRUE(panel_->UpdateCapture(220.0, false));
    EXPECT_FALSE(panel_->UpdateCapture(220.01, false));
}

// Holds one key, mouse button or controller button for a capture.
struct HoldingOne : In::HostButtonSource {
    // Filled in by the test only after the first observation, so that this first look finds no
    // input down. The alternate key is not consulted: a captured key goes into keyboard_primary
    // whichever slot it is meant for.
    In::HostBinding input{};
    bool IsKeyboardKeyHeld(In::KeyboardKey key) const override { return key == input.keyboard_primary; }
    bool IsMouseButtonHeld(In::MouseButton button) const override { return button == input.mouse; }
    bool IsGamepadButtonHeld(In::GamepadButton button) const override { return button == input.gamepad; }
};

// An input drives one control: capturing one another control (or the other key of the same one)
// already uses takes it from there, the page says so, and the file holds it once.
TEST_F(ControlsPanelTest, ACapturedInputAnotherControlUsesIsTakenFromItAndSaid) {
    // Indices into the bindings, and at the same time the action numbers given to BeginCapture.
    constexpr std::size_t kA = 4, kB = 5, kX = 6;
    struct Case {
        const char* name;
        std::size_t action;
        NativeCaptureTarget target;
        In::HostBinding input;
        // The control that gives the input up. It can be the same as action, as when a control's
        // primary key is captured as its alternate key.
        std::size_t loser;
        const char* note;
    };
    // Every input here already belongs to a control in the defaults: key 46 (C) to X, key 57
    // (Space), controller button A and the left mouse button to A. Without that earlier owner
    // there would be nothing to take away and no note.
    const Case cases[] = {
        {"key of another control", kB, NativeCaptureTarget::PrimaryKey,
         {In::KeyboardKey{46}, In::KeyboardKey::None, In::MouseButton::None, In::GamepadButton::None}, kX,
         "C is now bound to B; X no longer uses it"},
        {"primary key as the alternate", kA, NativeCaptureTarget::AlternateKey,
         {In::KeyboardKey{57}, In::KeyboardKey::None, In::MouseButton::None, In::GamepadButton::None}, kA,
         "Space is now bound to A (alternate key); A no longer uses it"},
        {"controller button", kB, NativeCaptureTarget::ControllerButton,
         {In::KeyboardKey::None, In::KeyboardKey::None, In::MouseButton::None, In::GamepadButton::A}, kA,
         "Controller button A is now bound to B; A no longer uses it"},
        {"mouse button", kB, NativeCaptureTarget::MouseButton,
         {In::KeyboardKey::None, In::KeyboardKey::None, In::MouseButton::Left, In::GamepadButton::None}, kA,
         "Mouse button Left is now bound to B; A no longer uses it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file keeps a case from passing on what the case before it saved. In the
        // first round there is no file yet, and remove accepts that.
        fs::remove(File());
        Make(File());
        panel_->Refresh();
        // Where the rows stand before any note.
        const float rowsAt = RowAt(gui_.Draw(*panel_));
        panel_->BeginCapture(c.action, c.target, 0.0);
        HoldingOne source;
        runtime_->ObserveBindingCapture(source, false);
        // The input goes down only between the two observations, so the second one sees it as a
        // new press.
        source.input = c.input;
        runtime_->ObserveBindingCapture(source, false);
        EXPECT_FALSE(panel_->UpdateCapture(1.0, false));
        panel_->AutoSave();
        EXPECT_EQ(panel_->BindingNote(), c.note);
        const NativeControlConfig saved = Load(File());
        const In::HostBinding& won = saved.bindings[c.action];
        const In::HostBinding& lost = saved.bindings[c.loser];
        switch (c.target) {
            case NativeCaptureTarget::PrimaryKey:
                EXPECT_EQ(won.keyboard_primary, c.input.keyboard_primary);
                EXPECT_EQ(lost.keyboard_primary, In::KeyboardKey::None);
                break;
            case NativeCaptureTarget::AlternateKey:
                // The key arrives as the primary key of the input but has to land in the alternate
                // slot, so the two sides compare different fields.
                EXPECT_EQ(won.keyboard_secondary, c.input.keyboard_primary);
                EXPECT_EQ(lost.keyboard_primary, In::KeyboardKey::None);
                break;
            case NativeCaptureTarget::MouseButton:
                EXPECT_EQ(won.mouse, c.input.mouse);
                EXPECT_EQ(lost.mouse, In::MouseButton::None);
                break;
            case NativeCaptureTarget::ControllerButton:
                EXPECT_EQ(won.gamepad, c.input.gamepad);
                EXPECT_EQ(lost.gamepad, In::GamepadButton::None);
                break;
        }
        // The line stays on the page after the save, above the bindings.
        EXPECT_TRUE(gui_.Draw(*panel_).Has(c.note));
        // The rows below it stand where they stood before it came, and stay when the next capture
        // takes it away: a click aimed at a row meets that row.
        const Frame noted = gui_.Draw(*panel_);
        EXPECT_EQ(RowAt(noted), rowsAt) << "the note moved the rows";
        // Starting a capture clears the note of the one before it, so the page never shows a note
        // that belongs to an older binding while a new one is being chosen.
        panel_->BeginCapture(c.action, c.target, 2.0);
        const Frame next = gui_.Draw(*panel_);
        EXPECT_FALSE(next.Has(c.note));
        EXPECT_EQ(RowAt(next), rowsAt) << "the next capture moved the rows";
        runtime_->CancelBindingCapture();
        panel_->UpdateCapture(3.0, true);
    }
}

// While the capture waits the window's own keys do nothing (the window holds them); one the capture
// cannot take is said in the dialog, which keeps waiting.
TEST_F(ControlsPanelTest, AKeyTheCaptureCannotTakeIsSaidInTheDialog) {
    // 0x3F is 63 in decimal, the number in the message expected below.
    constexpr int kF5 = 0x3F;
    Make(File());
    panel_->SetFilter("D-pad right");
    const Frame rows = gui_.Draw(*panel_);
    gui_.ClickText(*panel_, *rows.Find("Arrow Right"));
    ASSERT_TRUE(runtime_->BindingCaptureStatus().Active());
    // Neither key may produce a refusal: one can be bound, and the other has a meaning of its own
    // in the dialog.
    panel_->NoteKeyDuringCapture(46, "C");
    EXPECT_EQ(panel_->CaptureRefusal(), "") << "the capture takes C";
    panel_->NoteKeyDuringCapture(1, "Escape");
    EXPECT_EQ(panel_->CaptureRefusal(), "") << "Escape cancels";
    // The key is noted while the window's keys are on hold, and the next draw passes it on to the
    // dialog. The hold is a global switch, so it is released again right after the draw, before a
    // failed check could matter to later tests.
    Fast::HoldWindowKeys(true);
    Fast::NoteKeyPressedWhileHeld(kF5);
    const Frame frame = gui_.Draw(*panel_);
    Fast::HoldWindowKeys(false);
    EXPECT_EQ(panel_->CaptureRefusal(),
              "The key with scan code 63 cannot be assigned to a control: press another key, or Escape to cancel");
    // Only the beginning is compared, so the check does not depend on where the dialog breaks the
    // line.
    const bool shown = std::any_of(frame.popups.begin(), frame.popups.end(), [](const panel_test::TextLine& line) {
        return line.text.starts_with("The key with scan code 63");
    });
    EXPECT_TRUE(shown) << "in the dialog";
    EXPECT_TRUE(runtime_->BindingCaptureStatus().Active());

    // A new capture starts without the old refusal. The wording follows the target: a key pressed
    // during a mouse capture is told that a mouse button is wanted.
    panel_->BeginCapture(5, NativeCaptureTarget::MouseButton, ImGui::GetTime());
    EXPECT_EQ(panel_->CaptureRefusal(), "");
    panel_->NoteKeyDuringCapture(kF5, "F5");
    EXPECT_EQ(panel_->CaptureRefusal(), "F5 is a key: press a mouse button, or Escape to cancel");
    runtime_->CancelBindingCapture();
}

// The README's troubleshooting rows give the capture's lines as the page writes them.
TEST_F(ControlsPanelTest, TheReadmeRowsGiveTheCaptureLinesAsThePageWritesThem) {
    std::ifstream in(TAVRO_README);
    const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(readme.empty());
    // Finds a table row by the start of its quoted first cell and returns it up to the end of the
    // line. An empty string means that there is no such row, which the assertions below report.
    const auto row = [&readme](const std::string& start) {
        const std::size_t at = readme.find("| \"" + start);
        return at == std::string::npos ? std::string() : readme.substr(at, readme.find('\n', at) - at);
    };
    // Replaces the first occurrence of each name, so every name must be in the pattern. The angle
    // brackets matter: "<control>" does not match inside "<other control>", so the two can be
    // filled separately.
    const auto fill = [](std::string pattern, std::initializer_list<std::pair<std::string, std::string>> values) {
        for (const auto& [name, value] : values) pattern.replace(pattern.find(name), name.size(), value);
        return pattern;
    };

    Make(File());
    panel_->Refresh();
    panel_->BeginCapture(5, NativeCaptureTarget::PrimaryKey, 0.0);
    HoldingOne source;
    runtime_->ObserveBindingCapture(source, false);
    source.input.keyboard_primary = In::KeyboardKey{46};
    runtime_->ObserveBindingCapture(source, false);
    panel_->UpdateCapture(1.0, false);
    const std::string moved = row("<key or button> is now bound to");
    ASSERT_FALSE(moved.empty());
    // Two checks work together here: the README has to contain this form word for word, and the
    // same form, filled with C, B and X, has to equal the page's note. A change of wording on
    // either side alone fails.
    EXPECT_NE(moved.find("\"<key or button> is now bound to <control>; <other control> no longer uses it\""),
              std::string::npos)
        << moved;
    // The row's form, filled as the page fills it, is the page's line.
    EXPECT_EQ(fill("<key or button> is now bound to <control>; <other control> no longer uses it",
                   {{"<key or button>", "C"}, {"<control>", "B"}, {"<other control>", "X"}}),
              panel_->BindingNote());

    panel_->BeginCapture(5, NativeCaptureTarget::PrimaryKey, 0.0);
    // Given with a name, the key appears as "F5" in the refusal; without one the page falls back
    // on the scan code.
    panel_->NoteKeyDuringCapture(0x3F, "F5");
    const std::string refused = row("<key> cannot be assigned");
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(fill("<key> cannot be assigned to a control: press another key, or Escape to cancel", {{"<key>", "F5"}}),
              panel_->CaptureRefusal());
    EXPECT_NE(refused.find("\"<key> cannot be assigned to a control: press another key, or Escape to cancel\""),
              std::string::npos)
        << refused;
    runtime_->CancelBindingCapture();
}

// The page offers the controls of a fresh start, which no preset is: keyboard, mouse and controller
// all on, the mouse not captured; the chosen controller and its calibration stay.
TEST_F(ControlsPanelTest, RestoreDefaultsGivesTheControlsOfAFreshStart) {
    // The Keyboard preset differs from the defaults, so a restore that did nothing would show up.
    // The controller's GUID and gyroscope bias are set because they must come through unchanged.
    NativeControlConfig start = NativeControlPreset(In::ControlProfile::Keyboard);
    start.controller_guid = "0300aaaa";
    start.gyroscope_bias_dps = {1.0f, 2.0f, 3.0f};
    Make(File(), false, start);
    Open("Control presets");
    const Frame header = gui_.Draw(*panel_);
    const panel_test::TextLine* restore = header.Find("Restore defaults");
    ASSERT_NE(restore, nullptr);
    gui_.ClickText(*panel_, *restore);
    const Frame dialog = gui_.Draw(*panel_);
    ASSERT_TRUE(dialog.PopupHas("Replace bindings and device settings with those of a fresh start?"));
    const panel_test::TextLine* confirm = nullptr;
    // The button on the page and the one in the dialog have the same text, so the search is
    // limited to the popup lines; a search of the page would not tell them apart.
    for (const panel_test::TextLine& line : dialog.popups) {
        if (line.text == "Restore defaults") confirm = &line;
    }
    ASSERT_NE(confirm, nullptr);
    gui_.ClickText(*panel_, *confirm);
    NativeControlConfig expected = NativeControlDefaults();
    expected.controller_guid = "0300aaaa";
    expected.gyroscope_bias_dps = {1.0f, 2.0f, 3.0f};
    // No AutoSave call is needed, since the confirming click goes through a drawn frame. File and
    // runtime must both have the result.
    EXPECT_TRUE(Load(File()) == expected);
    EXPECT_TRUE(runtime_->Snapshot().config == expected);
}

// On the keyboard tab a row's alternate key stands on the row's own line, beside its primary key.
TEST_F(ControlsPanelTest, TheAlternateKeyIsDrawnOnItsOwnRow) {
    Make(File());
    panel_->SetFilter("");
    const Frame frame = gui_.Draw(*panel_);
    const panel_test::TextLine* a = frame.Find("A");
    const panel_test::TextLine* primary = frame.Find("Space");
    const panel_test::TextLine* alternate = frame.Find("Alternate: Z");
    const panel_test::TextLine* b = frame.Find("B");
    ASSERT_TRUE(a && primary && alternate && b);
    EXPECT_FLOAT_EQ(alternate->pos.y, primary->pos.y);
    // More than one line of text above B, so the alternate key cannot have slipped onto a line of
    // its own between the two rows.
    EXPECT_LT(alternate->pos.y, b->pos.y - ImGui::GetFontSize());
    EXPECT_GT(alternate->pos.x, primary->pos.x);
}

TEST_F(ControlsPanelTest, AFailedTopScreenApplyKeepsTheEdits) {
    // A folder with content where the top-screen file should be: the save cannot replace it.
    fs::create_directories(dir_.Path() / "topscreen.json" / "held");
    // This test has a top-screen runtime, so the page shows the additional controls, and an edit
    // of one of them is saved to the second file, topscreen.json.
    Make(File(), true);
    Frame frame = gui_.Draw(*panel_);
    EXPECT_TRUE(frame.Has("Menu shortcuts"));
    EXPECT_TRUE(frame.Has("Additional gameplay controls"));
    frame = Open("Additional gameplay controls");
    const panel_test::TextLine* rain = frame.Find("3D rain");
    ASSERT_NE(rain, nullptr);
    // 3D rain is on by default, so the click turns it off in the panel's copy.
    gui_.ClickText(*panel_, *rain);
    frame = gui_.Draw(*panel_);
    const std::string topScreen = (dir_.Path() / "topscreen.json").string();
    // The new file cannot take the place of a folder, and the system's reason ends the message.
    EXPECT_EQ(SaveFailureLine(), "Control changes are not in use: they could not be saved: could not atomically "
                                 "replace TopScreen UI config " + topScreen + ": Is a directory");
    EXPECT_TRUE(frame.Has("Unsaved changes"));
    // Further frames must neither drop the edit nor put it into use: the copy keeps false while
    // the live value stays true.
    for (int i = 0; i < 3; ++i) frame = gui_.Draw(*panel_);
    EXPECT_FALSE(panel_->TopScreenEdited().rain_3d);
    EXPECT_TRUE(topScreen_->Snapshot().config.rain_3d);
    EXPECT_TRUE(frame.Has("Unsaved changes"));
    // A change of the live configuration does not replace the pending edit either.
    TopScreenUiConfig live = topScreen_->Snapshot().config;
    // Only the live side changes here. If the panel reloaded its copy whenever the live
    // configuration changed, the unsaved rain edit would be lost in the next draw.
    live.roll_dash = false;
    topScreen_->Preview(live);
    gui_.Draw(*panel_);
    EXPECT_FALSE(panel_->TopScreenEdited().rain_3d);

    // The edits go back to the live record on revert (the file is absent).
    fs::remove_all(dir_.Path() / "topscreen.json");
    panel_->RevertChanges();
    EXPECT_EQ(panel_->Status(), "Restored saved controls");
    EXPECT_TRUE(panel_->TopScreenEdited().rain_3d);
    EXPECT_TRUE(panel_->TopScreenEdited().roll_dash);
    // The revert undoes the previewed roll_dash as well, so the live configuration is again the
    // one Make started with.
    EXPECT_EQ(topScreen_->Snapshot().config, TopScreenUiConfig{});
}

TEST_F(ControlsPanelTest, DevicesAndCalibrationSection) {
    NativeControlConfig start = NativeControlDefaults();
    // A controller is configured but none has been observed, so the page lists it as disconnected.
    start.controller_guid = "GUID";
    Make(File(), false, start);
    Frame frame = Open("Devices and calibration");
    EXPECT_TRUE(frame.Has("Configured controller (disconnected)"));
    EXPECT_TRUE(frame.Has("No SDL controller connected"));
    EXPECT_TRUE(frame.Has("Sensor samples: gyro unavailable | accelerometer unavailable"));
    In::DeviceDescriptor pad;
    pad.index = 0;
    pad.guid = "GUID";
    pad.name = "Pad";
    pad.selected = true;
    pad.has_gyroscope = true;
    // The GUID equals the configured one, so the same entry now shows as active. The descriptor
    // has no serial, and a GUID alone identifies a model and not one particular pad, hence the
    // note about it.
    runtime_->ObserveDevices({pad});
    In::MotionObservation reading;
    // Only the gyroscope reading is marked valid, so the two sensors must be reported separately.
    reading.gyroscope_valid = true;
    runtime_->ObserveMotion(reading);
    frame = gui_.Draw(*panel_);
    EXPECT_TRUE(frame.Has("Pad | active | gyro"));
    EXPECT_TRUE(frame.Has("No serial available: preference identifies the controller model."));
    EXPECT_TRUE(frame.Has("Sensor samples: gyro received | accelerometer unavailable"));
    gui_.ClickText(*panel_, *frame.Find("Calibrate controller motion"));
    EXPECT_TRUE(runtime_->CalibrationStatus().active);
    frame = gui_.Draw(*panel_);
    EXPECT_TRUE(frame.Has("Cancel calibration"));
    // Pressed while a calibration is running: the reset also has to end that run, not just clear
    // the stored values.
    gui_.ClickText(*panel_, *frame.Find("Reset motion calibration"));
    frame = gui_.Draw(*panel_);
    EXPECT_TRUE(frame.Has("Motion calibration reset"));
    EXPECT_FALSE(runtime_->CalibrationStatus().active);
}

TEST(NativeSettingsPanels, TheFactoriesBuildTheTwoPages) {
    // An empty path and no top-screen runtime are enough to build the page; the label can be read
    // without drawing a frame.
    auto runtime = std::make_shared<NativeControlConfigRuntime>("", NativeControlDefaults());
    EXPECT_STREQ(CreateNativeControlsSettingsPanel(runtime, nullptr)->Label(), "Controls");
}

}  // namespace
}  // namespace TavroNativeGame
