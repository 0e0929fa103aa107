#include "tavro_native/input/native_control_config_runtime.h"

#include <utility>

namespace TavroNativeGame {

NativeControlConfigRuntime::NativeControlConfigRuntime(std::filesystem::path path, NativeControlConfig config)
    : path_(std::move(path)), config_(std::move(config)) {}

NativeControlConfigSnapshot NativeControlConfigRuntime::Snapshot() const {
    std::lock_guard lock(mutex_);
    return {config_, revision_};
}

void NativeControlConfigRuntime::CancelBindingCapture() {}

}  // namespace TavroNativeGame
