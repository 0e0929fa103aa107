#pragma once

// The free camera: the right stick orbits the gameplay camera around the player character. The
// title keeps its own camera; when the free camera owns it, the title's camera update runs as six
// phases, native code between the title's own collision, quake and camera-data routines. Angles are
// 16-bit binary angles (0x10000 a full turn). The same code scales the title's field of view.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tavro_native/ui/topscreen_ui_config.h"
#include "tavro_native/ui/ui_model.h"

namespace TavroNativeGame {

class NativeA32Memory;

struct TopScreenCameraVec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const TopScreenCameraVec3&) const = default;
};

struct TopScreenFreeCameraState {
    std::uint8_t enabled = 0;
    std::uint8_t active = 0;  // the free camera owns the camera
    bool zoom_active = false;
    std::uint8_t zoom_percent = 100;
    std::uint8_t fov_percent = 100;
    std::int16_t pitch = 0;  // within +-0x3000 once orbiting
    std::uint32_t yaw = 0;   // a 16-bit angle
    float distance = 0.0f;   // smoothed orbit distance; the title's own while not owned
    std::uint8_t speed_level = 3;
    std::uint8_t speed = 6;   // stick-to-angle factor
    std::uint8_t invert = 0;  // bit 0 x, bit 1 y
};

struct TopScreenFreeCameraOwnershipInput {
    std::int32_t game_mode = 0;
    std::int32_t entrance_index = 0;
    std::int32_t cutscene_index = 0;
    std::uint16_t scene = 0;
    bool is_main_camera = false;
    bool has_player = false;
    std::uint32_t player_state_flags_1 = 0;
    std::uint32_t player_state_flags_2 = 0;
    std::uint16_t status = 0;
    std::uint16_t setting = 0;
    std::uint16_t camera_pitch = 0;
    std::uint16_t camera_yaw = 0;
    float distance = 0.0f;
    std::int16_t right_stick_x = 0;
    std::int16_t right_stick_y = 0;
    bool stick_held = false;
};

enum class TopScreenFreeCameraPhase : std::uint8_t {
    Idle = 0,
    Environment = 1,
    CollisionPreparation = 2,
    CollisionCommit = 3,
    Quake = 4,
    CameraData = 5,
};

struct TopScreenFreeCameraGuestRuntime {
    TopScreenFreeCameraState state;
    TopScreenFreeCameraOwnershipInput last_input;
    std::uint32_t blockers = 0;
    std::uint8_t phase = 0;
    std::uint16_t distortion_angle = 0;
    std::uint32_t angle_out = 0;
    std::uint32_t camera = 0;
    std::uint32_t play = 0;
    std::uint32_t player = 0;  // 0 when none
    std::uint32_t scratch_top = 0;
    std::uint32_t scratch = 0;  // scratch_top - 256
    std::int16_t stick_x = 0;
    std::int16_t stick_y = 0;
    bool stick_held = false;
};

// Where the phases keep their values in the guest scratch below the stack.
inline constexpr std::uint32_t kTopScreenCameraScratchSize = 256;
inline constexpr std::uint32_t kTopScreenCameraScratchFocus = 32;
inline constexpr std::uint32_t kTopScreenCameraScratchEye = 48;
inline constexpr std::uint32_t kTopScreenCameraScratchQuake = 96;  // focus, eye offsets, fov offset: 36 bytes

struct TopScreenFreeCameraOrbitInput {
    TopScreenCameraVec3 player_position;
    TopScreenCameraVec3 focus;
    TopScreenCameraVec3 eye;
    bool child = false;
    bool lowered = false;
    bool mirror = false;
    std::int16_t stick_x = 0;
    std::int16_t stick_y = 0;
    bool stick_held = false;
};

struct TopScreenFreeCameraOrbit {
    TopScreenCameraVec3 focus;
    TopScreenCameraVec3 eye;
};

struct TopScreenCameraFovOwnershipInput {
    std::uint32_t play = 0;
    std::uint16_t setting = 0;
    std::uint16_t fov_override = 0;
};

struct TopScreenCameraFovOwnership {
    bool owned = false;
    std::uint32_t fov_address = 0;
};

// Phase 0: decides ownership; *active tells whether phases 1 to 5 follow.
bool BeginTopScreenFreeCameraGuestUpdate(NativeA32Memory& memory, std::uint32_t angle_out, std::uint32_t camera,
                                         std::uint32_t stack_pointer, std::int16_t stick_x, std::int16_t stick_y,
                                         bool stick_held, TopScreenFreeCameraGuestRuntime* runtime, bool* active,
                                         std::string* error);
bool ApplyTopScreenFreeCameraEnvironment(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime* runtime,
                                         std::string* error);
bool PrepareTopScreenFreeCameraCollision(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime* runtime,
                                         std::string* error);
bool CommitTopScreenFreeCameraCollision(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime* runtime,
                                        std::string* error);
bool ApplyTopScreenFreeCameraQuake(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime* runtime,
                                   bool quake_active, std::string* error);
bool ApplyTopScreenFreeCameraData(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime* runtime,
                                  std::int16_t camera_data_index, std::string* error);
void ResetTopScreenFreeCameraGuestUpdate(TopScreenFreeCameraGuestRuntime* runtime);

void ApplyTopScreenFreeCameraConfig(TopScreenFreeCameraState& state, const TopScreenUiConfig& config);
// A mask of reasons the free camera may not own the camera (0 none).
std::uint32_t ResolveTopScreenFreeCameraBlockers(const TopScreenFreeCameraOwnershipInput& input);
bool UpdateTopScreenFreeCameraOwnership(TopScreenFreeCameraState& state, const TopScreenFreeCameraOwnershipInput& input);
TopScreenFreeCameraOrbit BuildTopScreenFreeCameraOrbit(TopScreenFreeCameraState& state,
                                                       const TopScreenFreeCameraOrbitInput& input);
TopScreenCameraVec3 InterpolateTopScreenFreeCameraPosition(const TopScreenCameraVec3& a, const TopScreenCameraVec3& b,
                                                           float t);

TopScreenCameraFovOwnership ResolveTopScreenCameraFovOwnership(const TopScreenCameraFovOwnershipInput& input);
float ResolveTopScreenCameraFovDegrees(float degrees, std::uint8_t percent);

float TopScreenBinarySine(std::uint16_t angle);
float TopScreenBinaryCosine(std::uint16_t angle);

// The free camera shows no option labels: nothing is appended; returns the number appended.
std::size_t AppendTopScreenFreeCameraOptionPresentation(const TopScreenFreeCameraState& state,
                                                        std::vector<tavro::ui::UiPrimitive>& primitives);

}  // namespace TavroNativeGame
