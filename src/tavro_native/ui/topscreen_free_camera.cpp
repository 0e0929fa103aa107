#include "tavro_native/ui/topscreen_free_camera.h"

#include <algorithm>
#include <cmath>

#include "tavro_native/ui/topscreen_ui_config.h"

namespace TavroNativeGame {

namespace {

constexpr char kNotBuilt[] = "TopScreen free camera: not built in this version";

bool NotBuilt(std::string* error) {
    if (error) *error = kNotBuilt;
    return false;
}

}  // namespace

void ApplyTopScreenFreeCameraConfig(TopScreenFreeCameraGuestRuntime& runtime, const TopScreenUiConfig& config) {
    runtime.enabled = config.free_camera_enabled;
    if (!runtime.enabled) runtime.engaged = 0;
    runtime.zoomPercent = config.camera_zoom_percent;
    runtime.fovPercent = config.camera_fov_percent;
    runtime.zoomActive = runtime.zoomPercent != 100;
}

TopScreenCameraFovOwnership ResolveTopScreenCameraFovOwnership(const TopScreenCameraFovOwnershipInput& input) {
    if (input.play == 0) return {};
    return {input.fovOverride == 0, input.play + 0x198};
}

float ResolveTopScreenCameraFovDegrees(float degrees, std::uint8_t percent) {
    if (!std::isfinite(degrees)) return degrees;
    return std::clamp(degrees * (static_cast<float>(percent) * 0.01f), 20.0f, 110.0f);
}

bool BeginTopScreenFreeCameraGuestUpdate(NativeA32Memory&, std::uint32_t, std::uint32_t, std::uint32_t, std::int16_t,
                                         std::int16_t, bool, TopScreenFreeCameraGuestRuntime* runtime, bool* active,
                                         std::string*) {
    if (active) *active = false;
    if (runtime) runtime->engaged = 0;
    return true;
}

bool ApplyTopScreenFreeCameraEnvironment(NativeA32Memory&, TopScreenFreeCameraGuestRuntime*, std::string* error) {
    return NotBuilt(error);
}

bool PrepareTopScreenFreeCameraCollision(NativeA32Memory&, TopScreenFreeCameraGuestRuntime*, std::string* error) {
    return NotBuilt(error);
}

bool CommitTopScreenFreeCameraCollision(NativeA32Memory&, TopScreenFreeCameraGuestRuntime*, std::string* error) {
    return NotBuilt(error);
}

bool ApplyTopScreenFreeCameraQuake(NativeA32Memory&, TopScreenFreeCameraGuestRuntime*, bool, std::string* error) {
    return NotBuilt(error);
}

bool ApplyTopScreenFreeCameraData(NativeA32Memory&, TopScreenFreeCameraGuestRuntime*, std::int16_t,
                                  std::string* error) {
    return NotBuilt(error);
}

void ResetTopScreenFreeCameraGuestUpdate(TopScreenFreeCameraGuestRuntime* runtime) {
    if (!runtime) return;
    runtime->phase = 0;
    runtime->callArgument = 0;
    runtime->objectBase = 0;
    runtime->collisionObject = 0;
    runtime->registerSaveAddress = 0;
    runtime->workStack = 0;
}

}  // namespace TavroNativeGame
