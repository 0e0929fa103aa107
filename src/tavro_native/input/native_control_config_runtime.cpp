#include "tavro_native/input/native_control_config_runtime.h"

#include <utility>

namespace TavroNativeGame {
namespace {

namespace In = Quarrow::Input;

constexpr const char* kNoPath = "no native control config path is selected";

bool FailRuntime(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

NativeControlConfig Normalized(NativeControlConfig config) {
    config.free_camera_source = In::NormalizeCameraSource(config.free_camera_source);
    return config;
}

}  // namespace

NativeControlConfigRuntime::NativeControlConfigRuntime(std::filesystem::path path, NativeControlConfig config)
    : path_(std::move(path)), config_(Normalized(std::move(config))) {}

NativeControlConfigSnapshot NativeControlConfigRuntime::Snapshot() const {
    std::lock_guard lock(mutex_);
    return {config_, revision_};
}

bool NativeControlConfigRuntime::Preview(const NativeControlConfig& config, std::string* error) {
    if (!ValidateNativeControlConfig(config, error)) return false;
    NativeControlConfig copy = Normalized(config);
    std::lock_guard lock(mutex_);
    if (!(copy == config_)) {
        config_ = std::move(copy);
        ++revision_;
    }
    return true;
}

bool NativeControlConfigRuntime::SaveAndAdopt(const NativeControlConfig& config, std::string* error) {
    if (!SaveNativeControlConfig(path_, config, error)) return false;
    return Preview(config, error);
}

bool NativeControlConfigRuntime::Apply(const NativeControlConfig& config, std::string* error) {
    if (path_.empty()) return FailRuntime(error, kNoPath);
    std::lock_guard saving(save_mutex_);
    return SaveAndAdopt(config, error);
}

bool NativeControlConfigRuntime::Reload(std::string* error) {
    if (path_.empty()) return FailRuntime(error, kNoPath);
    // Under the save mutex, so a record read before a save is not adopted after it.
    std::lock_guard saving(save_mutex_);
    NativeControlConfig loaded;
    if (!LoadNativeControlConfig(path_, &loaded, error)) return false;
    std::lock_guard lock(mutex_);
    config_ = std::move(loaded);
    ++revision_;
    return true;
}

void NativeControlConfigRuntime::BeginMotionCalibration() {
    std::lock_guard lock(mutex_);
    calibration_samples_collected_ = 0;
    calibration_samples_required_ = In::kMotionCalibrationSamples;
    calibration_completed_ = false;
    calibration_motion_rejected_ = false;
    calibration_message_.clear();
    calibration_active_ = true;
    calibration_accumulator_.Reset();
}

void NativeControlConfigRuntime::CancelMotionCalibration() {
    std::lock_guard lock(mutex_);
    calibration_active_ = false;
}

bool NativeControlConfigRuntime::ResetMotionCalibration(std::string* error) {
    if (path_.empty()) return FailRuntime(error, kNoPath);
    std::lock_guard saving(save_mutex_);
    NativeControlConfig copy;
    {
        std::lock_guard lock(mutex_);
        copy = config_;
    }
    copy.gyroscope_bias_dps = {0.0f, 0.0f, 0.0f};
    copy.calibration_controller_guid.clear();
    copy.calibration_controller_serial.clear();
    copy.accelerometer_neutral = {0.0f, -1.0f, 0.0f};
    if (!SaveAndAdopt(copy, error)) return false;
    std::lock_guard lock(mutex_);
    calibration_active_ = false;
    calibration_samples_collected_ = 0;
    calibration_samples_required_ = In::kMotionCalibrationSamples;
    calibration_completed_ = false;
    calibration_motion_rejected_ = false;
    calibration_message_.clear();
    calibration_accumulator_.Reset();
    return true;
}

NativeMotionCalibrationStatus NativeControlConfigRuntime::CalibrationStatus() const {
    std::lock_guard lock(mutex_);
    return {calibration_active_,    calibration_samples_collected_, calibration_samples_required_,
            calibration_completed_, calibration_motion_rejected_,   calibration_message_};
}

In::MotionObservation NativeControlConfigRuntime::MotionStatus() const {
    std::lock_guard lock(mutex_);
    return last_motion_;
}

void NativeControlConfigRuntime::BeginBindingCapture(In::BindingDevice device) {
    std::lock_guard lock(mutex_);
    binding_capture_.Begin(device);
}

void NativeControlConfigRuntime::CancelBindingCapture() {
    std::lock_guard lock(mutex_);
    binding_capture_.Cancel();
}

In::HostBindingCapture NativeControlConfigRuntime::BindingCaptureStatus() const {
    std::lock_guard lock(mutex_);
    return binding_capture_;
}

}  // namespace TavroNativeGame
