#pragma once

// The one live control configuration of a run, shared by the input poll, the Controls page, the
// savestate settings and the run summary: the configuration with its revision, the controllers the
// poll last saw, the latest motion reading, the motion calibration and the binding capture.
//
// One mutex guards the state and is held only for copies and updates, never across file input and
// output. A second mutex, for saving only, is held across each save and the adoption after it, so two
// saves of this process are ordered and an older record is never adopted after a newer save.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "tavro_native/input/native_control_config.h"
#include "tavro_native/input/quarrow_controller_selection.h"
#include "tavro_native/input/quarrow_host_binding_capture.h"
#include "tavro_native/input/quarrow_motion_calibration.h"
#include "tavro_native/input/quarrow_physical_input_state.h"

namespace Quarrow::Input {
class HostButtonSource;
}  // namespace Quarrow::Input

namespace TavroNativeGame {

struct NativeControlConfigSnapshot {
    NativeControlConfig config;
    std::uint64_t revision = 0;
};

struct NativeMotionCalibrationStatus {
    bool active = false;
    std::uint32_t samples_collected = 0;
    std::uint32_t samples_required = Quarrow::Input::kMotionCalibrationSamples;
    bool completed = false;
    bool motion_rejected = false;  // the last reading moved or was implausible
    std::string message;
};

class NativeControlConfigRuntime {
public:
    // An empty path keeps the configuration in memory only.
    NativeControlConfigRuntime(std::filesystem::path path, NativeControlConfig config);
    NativeControlConfigRuntime(const NativeControlConfigRuntime&) = delete;
    NativeControlConfigRuntime& operator=(const NativeControlConfigRuntime&) = delete;

    NativeControlConfigSnapshot Snapshot() const;
    const std::filesystem::path& Path() const { return path_; }
    bool Persistent() const { return !path_.empty(); }

    // Validates and adopts in memory; the revision moves only when the configuration differs.
    bool Preview(const NativeControlConfig& config, std::string* error);
    // Saves to the file, then adopts.
    bool Apply(const NativeControlConfig& config, std::string* error);
    // Reads the file and adopts it; the revision moves even when nothing changed.
    bool Reload(std::string* error);

    // Sorted by index; a change of the selected controller cancels a running calibration.
    void ObserveDevices(std::vector<Quarrow::Input::DeviceDescriptor> devices);
    std::vector<Quarrow::Input::DeviceDescriptor> DevicesSnapshot() const;
    // Keeps the reading and feeds a running calibration; a completed one is adopted and saved.
    void ObserveMotion(const Quarrow::Input::MotionObservation& observation);

    void BeginMotionCalibration();
    void CancelMotionCalibration();
    // Clears the stored calibration through Apply.
    bool ResetMotionCalibration(std::string* error);
    NativeMotionCalibrationStatus CalibrationStatus() const;
    Quarrow::Input::MotionObservation MotionStatus() const;

    void BeginBindingCapture(Quarrow::Input::BindingDevice device);
    void CancelBindingCapture();
    void ObserveBindingCapture(const Quarrow::Input::HostButtonSource& source, bool cancel_requested);
    Quarrow::Input::HostBindingCapture BindingCaptureStatus() const;

private:
    // Expects save_mutex_ held.
    bool SaveAndAdopt(const NativeControlConfig& config, std::string* error);
    void CompleteCalibration(const Quarrow::Input::MotionObservation& mean, const std::string& guid,
                             const std::string& serial);

    const std::filesystem::path path_;
    mutable std::mutex mutex_;
    // Taken before mutex_, never while holding it.
    std::mutex save_mutex_;
    NativeControlConfig config_;
    std::uint64_t revision_ = 1;
    std::vector<Quarrow::Input::DeviceDescriptor> devices_;
    bool calibration_active_ = false;
    std::uint32_t calibration_samples_collected_ = 0;
    std::uint32_t calibration_samples_required_ = Quarrow::Input::kMotionCalibrationSamples;
    bool calibration_completed_ = false;
    bool calibration_motion_rejected_ = false;
    std::string calibration_message_;
    Quarrow::Input::HostBindingCapture binding_capture_;
    Quarrow::Input::MotionCalibrationAccumulator calibration_accumulator_;
    Quarrow::Input::MotionObservation last_motion_;
};

}  // namespace TavroNativeGame
