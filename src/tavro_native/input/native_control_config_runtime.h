#pragma once

// The one live control configuration of a run, shared by the input poll, the Controls page, the
// savestate settings and the run summary. This build holds the configuration it was given: no file is
// read or written, the binding capture stays idle and device and motion reports change nothing.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

#include "tavro_native/input/native_control_config.h"

namespace Quarrow::Input {
// Records of the input poll; defined with it.
class HostButtonSource;
struct DeviceDescriptor;
struct MotionObservation;
struct HostBindingCapture;
}  // namespace Quarrow::Input

namespace TavroNativeGame {

struct NativeControlConfigSnapshot {
    NativeControlConfig config;
    std::uint64_t revision = 0;
};

class NativeControlConfigRuntime {
public:
    NativeControlConfigRuntime(std::filesystem::path path, NativeControlConfig config);
    NativeControlConfigRuntime(const NativeControlConfigRuntime&) = delete;
    NativeControlConfigRuntime& operator=(const NativeControlConfigRuntime&) = delete;

    NativeControlConfigSnapshot Snapshot() const;
    const std::filesystem::path& Path() const { return path_; }
    bool Persistent() const { return !path_.empty(); }

    void CancelBindingCapture();

    // Defined beside the input records they take (the input poll's files): each changes nothing here,
    // and the capture status is the idle capture.
    void ObserveBindingCapture(const Quarrow::Input::HostButtonSource& source, bool cancel_requested);
    void ObserveDevices(std::vector<Quarrow::Input::DeviceDescriptor> devices);
    void ObserveMotion(const Quarrow::Input::MotionObservation& observation);
    Quarrow::Input::HostBindingCapture BindingCaptureStatus() const;

private:
    const std::filesystem::path path_;
    mutable std::mutex mutex_;
    NativeControlConfig config_;
    std::uint64_t revision_ = 1;
};

}  // namespace TavroNativeGame
