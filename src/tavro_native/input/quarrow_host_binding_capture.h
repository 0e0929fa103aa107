#pragma once

// The capture of the next host key or button for a binding, as the Controls page arms it and the input
// poll feeds it.

#include <cstdint>

#include "tavro_native/input/quarrow_host_binding.h"
#include "tavro_native/input/quarrow_host_button_source.h"

namespace Quarrow::Input {

enum class BindingDevice : std::uint8_t {
    Keyboard = 0,
    Mouse = 1,
    Gamepad = 2,  // any other value too
};

enum class HostBindingCaptureState : std::uint8_t {
    Idle = 0,
    WaitingForRelease = 1,
    WaitingForPress = 2,
    Captured = 3,
    Cancelled = 4,
};

struct HostBindingCapture {
    HostBindingCaptureState state = HostBindingCaptureState::Idle;
    BindingDevice device = BindingDevice::Keyboard;
    HostBinding captured;

    void Begin(BindingDevice capture_device);
    void Cancel() { state = HostBindingCaptureState::Cancelled; }
    bool Active() const {
        return state == HostBindingCaptureState::WaitingForRelease || state == HostBindingCaptureState::WaitingForPress;
    }
    // Waits until nothing of the device is held, then takes the next held input. Escape (and "none")
    // can never be captured: the session passes Escape as the cancel request.
    void Observe(const HostButtonSource& source, bool cancel_requested);
};

}  // namespace Quarrow::Input
