/*
 * Runs a small state machine that turns the next press on one device into a binding. Begin arms
 * it; each Observe then scans that device once and moves at most one state, from waiting for
 * release to waiting for press to captured. Captured and cancelled states hold until the next
 * Begin, because Observe does nothing outside the two waiting states.
 */
#include "tavro_native/input/quarrow_host_binding_capture.h"

#include <optional>

#include "tavro_native/input/quarrow_input_names.h"

namespace Quarrow::Input {
namespace {

constexpr std::uint32_t kFirstCapturableKey = 2;  // past "none" and "escape"

// The first held input of the device, as the binding that would hold it.
std::optional<HostBinding> FirstHeld(BindingDevice device, const HostButtonSource& source) {
    HostBinding binding;
    if (device == BindingDevice::Keyboard) {
        // Only keys with a row can be captured, and row order decides between keys held together:
        // with Q (16) and A (30) down, Q wins.
        for (const NameRow<KeyboardKey>& row : kKeyboardKeys) {
            // Tests the value, not the row position, because the last row, "unbound", also holds
            // key 0.
            if (static_cast<std::uint32_t>(row.value) < kFirstCapturableKey) continue;
            if (source.IsKeyboardKeyHeld(row.value)) {
                binding.keyboard_primary = row.value;
                return binding;
            }
        }
        return std::nullopt;
    }
    if (device == BindingDevice::Mouse) {
        for (const NameRow<MouseButton>& row : kMouseButtons) {
            if (row.value == MouseButton::None) continue;
            if (source.IsMouseButtonHeld(row.value)) {
                binding.mouse = row.value;
                return binding;
            }
        }
        return std::nullopt;
    }
    for (const NameRow<GamepadButton>& row : kGamepadButtons) {
        if (row.value == GamepadButton::None) continue;
        if (source.IsGamepadButtonHeld(row.value)) {
            binding.gamepad = row.value;
            return binding;
        }
    }
    return std::nullopt;
}

}  // namespace

void HostBindingCapture::Begin(BindingDevice capture_device) {
    // Waiting for release first keeps a key or button that is still down from arming the capture
    // from becoming the binding.
    state = HostBindingCaptureState::WaitingForRelease;
    device = capture_device;
    captured = HostBinding{};
}

void HostBindingCapture::Observe(const HostButtonSource& source, bool cancel_requested) {
    if (!Active()) return;
    // Checked before the scan, so a cancel wins over an input held in the same poll.
    if (cancel_requested) {
        state = HostBindingCaptureState::Cancelled;
        return;
    }
    const std::optional<HostBinding> held = FirstHeld(device, source);
    if (state == HostBindingCaptureState::WaitingForRelease) {
        if (!held) state = HostBindingCaptureState::WaitingForPress;
        // Returns even when the release was just seen, so the earliest press taken is the one
        // found by the next call.
        return;
    }
    if (held) {
        captured = *held;
        state = HostBindingCaptureState::Captured;
    }
}

}  // namespace Quarrow::Input
