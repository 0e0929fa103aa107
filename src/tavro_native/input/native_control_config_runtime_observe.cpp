// The runtime's observations from the input poll. This build keeps no capture, device list or motion
// calibration, so they change nothing and the capture stays idle.

#include <utility>

#include "tavro_native/input/native_control_config_runtime.h"
#include "tavro_native/input/quarrow_controller_selection.h"
#include "tavro_native/input/quarrow_host_binding_capture.h"
#include "tavro_native/input/quarrow_host_button_source.h"
#include "tavro_native/input/quarrow_physical_input_state.h"

namespace TavroNativeGame {

void NativeControlConfigRuntime::ObserveBindingCapture(const Quarrow::Input::HostButtonSource&, bool) {}

void NativeControlConfigRuntime::ObserveDevices(std::vector<Quarrow::Input::DeviceDescriptor> devices) {
    // Taken by value so the poll can move its list in; nothing keeps it yet.
    [[maybe_unused]] const auto dropped = std::move(devices);
}

void NativeControlConfigRuntime::ObserveMotion(const Quarrow::Input::MotionObservation&) {}

Quarrow::Input::HostBindingCapture NativeControlConfigRuntime::BindingCaptureStatus() const { return {}; }

}  // namespace TavroNativeGame
