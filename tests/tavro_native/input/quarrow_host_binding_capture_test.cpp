/*
 * Drives a binding capture one Observe at a time against a set of held inputs that the test edits
 * in between. A capture first waits until nothing on its device is held, then takes the next
 * press, and ends as captured or cancelled. Begin starts it again from either end.
 */
#include "tavro_native/input/quarrow_host_binding_capture.h"

#include <set>

#include <gtest/gtest.h>

namespace Quarrow::Input {
namespace {

// Stands in for the real devices: an input is held while its number is in the set, so a test
// presses and releases by changing the sets.
class HeldInputs : public HostButtonSource {
public:
    bool IsKeyboardKeyHeld(KeyboardKey key) const override { return keys.count(static_cast<std::uint32_t>(key)) != 0; }
    bool IsMouseButtonHeld(MouseButton button) const override { return mouse.count(static_cast<int>(button)) != 0; }
    bool IsGamepadButtonHeld(GamepadButton button) const override {
        return pad.count(static_cast<int>(button)) != 0;
    }
    std::set<std::uint32_t> keys;
    std::set<int> mouse;
    std::set<int> pad;
};

TEST(HostBindingCapture, WaitsForReleaseThenCapturesTheNextKey) {
    HeldInputs held;
    held.keys = {17};  // still holding the key that opened the capture
    HostBindingCapture capture;
    capture.Begin(BindingDevice::Keyboard);
    EXPECT_TRUE(capture.Active());
    EXPECT_EQ(capture.captured, HostBinding{});
    capture.Observe(held, false);
    EXPECT_EQ(capture.state, HostBindingCaptureState::WaitingForRelease);
    held.keys.clear();
    capture.Observe(held, false);
    // The Observe that sees the release only moves the state on; a press is taken by a later one.
    EXPECT_EQ(capture.state, HostBindingCaptureState::WaitingForPress);
    capture.Observe(held, false);
    EXPECT_EQ(capture.state, HostBindingCaptureState::WaitingForPress);
    held.keys = {333, 30};  // table order: "a" (30) comes before "arrow_right"
    capture.Observe(held, false);
    EXPECT_EQ(capture.state, HostBindingCaptureState::Captured);
    EXPECT_FALSE(capture.Active());
    // A captured key goes into the primary slot and the other three fields stay unbound.
    EXPECT_EQ(capture.captured, (HostBinding{KeyboardKey{30}, KeyboardKey::None, MouseButton::None, GamepadButton::None}));
    held.keys = {31};
    capture.Observe(held, false);  // finished: nothing changes
    EXPECT_EQ(capture.captured.keyboard_primary, KeyboardKey{30});
}

TEST(HostBindingCapture, EscapeIsNeverCapturedAndTheCancelRequestCancels) {
    HeldInputs held;
    HostBindingCapture capture;
    capture.Begin(BindingDevice::Keyboard);
    capture.Observe(held, false);
    held.keys = {1, 0};  // escape and "none"
    capture.Observe(held, false);
    EXPECT_EQ(capture.state, HostBindingCaptureState::WaitingForPress);
    // Key 1 is still held here, yet the request ends the capture with nothing taken from the
    // keyboard.
    capture.Observe(held, true);  // the session passes Escape as the cancel request
    EXPECT_EQ(capture.state, HostBindingCaptureState::Cancelled);
    EXPECT_FALSE(capture.Active());

    capture.Begin(BindingDevice::Keyboard);
    // Cancel also works before any Observe, while the capture still waits for release.
    capture.Cancel();
    EXPECT_EQ(capture.state, HostBindingCaptureState::Cancelled);
}

TEST(HostBindingCapture, MouseAndGamepadFillTheirOwnField) {
    HeldInputs held;
    held.keys = {30};  // other devices' inputs do not count
    held.mouse = {2};
    HostBindingCapture capture;
    capture.Begin(BindingDevice::Mouse);
    capture.Observe(held, false);
    // Button 2 is what holds this up. Key 30 stays down for the whole mouse capture and neither
    // delays it nor ends up in the result.
    EXPECT_EQ(capture.state, HostBindingCaptureState::WaitingForRelease);
    held.mouse.clear();
    capture.Observe(held, false);
    held.mouse = {4};
    capture.Observe(held, false);
    EXPECT_EQ(capture.captured, (HostBinding{KeyboardKey::None, KeyboardKey::None, MouseButton::Forward, GamepadButton::None}));

    // Empties all three sets, so the first Observe after Begin already finds everything released.
    held = {};
    capture.Begin(BindingDevice{9});  // any other device value is the gamepad
    capture.Observe(held, false);
    held.pad = {255, 16};
    capture.Observe(held, false);
    EXPECT_EQ(capture.state, HostBindingCaptureState::Captured);
    // Of the two held numbers, 16 is taken and 255 is passed over.
    EXPECT_EQ(capture.captured.gamepad, GamepadButton::RightTrigger);
    // The Forward button from the capture before is gone, since Begin starts with an empty
    // binding.
    EXPECT_EQ(capture.captured.mouse, MouseButton::None);
}

}  // namespace
}  // namespace Quarrow::Input
