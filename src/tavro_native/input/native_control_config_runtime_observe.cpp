// What the input poll reports to the runtime each frame: the controllers, the motion reading (which
// feeds a running calibration) and the host inputs for a binding capture.

#include <algorithm>
#include <utility>

#include "tavro_native/input/native_control_config_runtime.h"
#include "tavro_native/input/quarrow_host_button_source.h"

namespace TavroNativeGame {
namespace {

namespace In = Quarrow::Input;

std::int32_t SelectedIndex(const std::vector<In::DeviceDescriptor>& devices) {
    for (const In::DeviceDescriptor& device : devices) {
        if (device.selected) return device.index;
    }
    return -1;
}

}  // namespace

void NativeControlConfigRuntime::ObserveBindingCapture(const In::HostButtonSource& source, bool cancel_requested) {
    std::lock_guard lock(mutex_);
    binding_capture_.Observe(source, cancel_requested);
}

void NativeControlConfigRuntime::ObserveDevices(std::vector<In::DeviceDescriptor> devices) {
    std::sort(devices.begin(), devices.end(),
              [](const In::DeviceDescriptor& a, const In::DeviceDescriptor& b) { return a.index < b.index; });
    std::lock_guard lock(mutex_);
    if (calibration_active_ && SelectedIndex(devices_) != SelectedIndex(devices)) {
        calibration_active_ = false;
        calibration_message_ = "Calibration cancelled: selected controller changed or disconnected";
        calibration_accumulator_.Reset();
    }
    devices_ = std::move(devices);
}

std::vector<In::DeviceDescriptor> NativeControlConfigRuntime::DevicesSnapshot() const {
    std::lock_guard lock(mutex_);
    return devices_;
}

void NativeControlConfigRuntime::ObserveMotion(const In::MotionObservation& observation) {
    In::MotionObservation mean;
    std::string guid;
    std::string serial;
    {
        std::lock_guard lock(mutex_);
        last_motion_ = observation;
        if (!calibration_active_) return;
        const bool done = calibration_accumulator_.Observe(observation);
        calibration_samples_collected_ = calibration_accumulator_.SamplesCollected();
        calibration_motion_rejected_ = calibration_accumulator_.rejected;
        if (!done) return;
        mean = calibration_accumulator_.Mean();
        for (const In::DeviceDescriptor& device : devices_) {
            if (!device.selected) continue;
            guid = device.guid;
            serial = device.serial;
            break;
        }
        // No further readings are taken while the result is adopted.
        calibration_active_ = false;
    }
    CompleteCalibration(mean, guid, serial);
}

void NativeControlConfigRuntime::CompleteCalibration(const In::MotionObservation& mean, const std::string& guid,
                                                     const std::string& serial) {
    // The result goes onto the configuration live when the save turn comes, so a save in progress
    // cannot adopt its older record over it.
    std::lock_guard saving(save_mutex_);
    NativeControlConfig copy;
    {
        std::lock_guard lock(mutex_);
        config_.calibration_controller_guid = guid;
        config_.calibration_controller_serial = serial;
        config_.gyroscope_bias_dps = mean.gyroscope_valid ? mean.gyroscope : std::array<float, 3>{0.0f, 0.0f, 0.0f};
        config_.accelerometer_neutral =
            mean.accelerometer_valid ? mean.accelerometer : std::array<float, 3>{0.0f, -1.0f, 0.0f};
        // A calibration begun meanwhile is not shown as completed; the result is adopted all the same.
        if (!calibration_active_) calibration_completed_ = true;
        ++revision_;
        copy = config_;
    }
    if (!Persistent()) return;
    std::string error;
    if (SaveNativeControlConfig(path_, copy, &error)) return;
    std::lock_guard lock(mutex_);
    calibration_message_ = "Calibration is active in memory but could not be saved: " + error;
}

}  // namespace TavroNativeGame
