#pragma once

// The free camera's guest update at the title's camera hooks. The configuration fill and the
// field-of-view rules are whole; the orbit itself is not built in this version, so the update never
// applies and the title's camera runs as it always does.

#include <cstdint>
#include <string>

namespace TavroNativeGame {

class NativeA32Memory;
struct TopScreenUiConfig;

struct TopScreenFreeCameraGuestRuntime {
    bool enabled = false;
    std::uint8_t engaged = 0;  // cleared when the free camera is disabled
    bool zoomActive = false;   // camera-normal scaling: the zoom percent is not 100
    std::uint8_t zoomPercent = 100;
    std::uint8_t fovPercent = 100;
    std::uint8_t phase = 0;  // 0 to 5
    std::uint32_t callArgument = 0;
    std::uint32_t objectBase = 0;
    std::uint32_t collisionObject = 0;
    std::uint32_t registerSaveAddress = 0;
    std::uint32_t workStack = 0;
};

struct TopScreenCameraFovOwnershipInput {
    std::uint32_t play = 0;
    std::uint16_t setting = 0;
    std::uint16_t fovOverride = 0xFFFF;  // halfword at camera + 0x1AC
};

struct TopScreenCameraFovOwnership {
    bool owned = false;
    std::uint32_t fovAddress = 0;
};

void ApplyTopScreenFreeCameraConfig(TopScreenFreeCameraGuestRuntime& runtime, const TopScreenUiConfig& config);

// No ownership without a play object; otherwise owned exactly when no override is set.
TopScreenCameraFovOwnership ResolveTopScreenCameraFovOwnership(const TopScreenCameraFovOwnershipInput& input);
// Infinities and NaNs unchanged; otherwise degrees x percent / 100, within 20 to 110.
float ResolveTopScreenCameraFovDegrees(float degrees, std::uint8_t percent);

// Phase 0: *active false while the orbit is not built, so the title's camera keeps the frame.
bool BeginTopScreenFreeCameraGuestUpdate(NativeA32Memory& memory, std::uint32_t angleOut, std::uint32_t camera,
                                         std::uint32_t stackPointer, std::int16_t stickX, std::int16_t stickY,
                                         bool stickHeld, TopScreenFreeCameraGuestRuntime* runtime, bool* active,
                                         std::string* error);
// Phases 1 to 5: each fails while the orbit is not built (Begin never lets a sequence start).
bool ApplyTopScreenFreeCameraEnvironment(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime* runtime,
                                         std::string* error);
bool PrepareTopScreenFreeCameraCollision(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime* runtime,
                                         std::string* error);
bool CommitTopScreenFreeCameraCollision(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime* runtime,
                                        std::string* error);
bool ApplyTopScreenFreeCameraQuake(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime* runtime,
                                   bool quakeActive, std::string* error);
bool ApplyTopScreenFreeCameraData(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime* runtime,
                                  std::int16_t cameraDataIndex, std::string* error);
// Phase 0 and every per-update field cleared; the configuration fields stay.
void ResetTopScreenFreeCameraGuestUpdate(TopScreenFreeCameraGuestRuntime* runtime);

}  // namespace TavroNativeGame
