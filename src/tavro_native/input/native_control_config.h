#pragma once

// The title's control configuration: which host devices drive the game, the host inputs bound to each
// of the 25 title actions, the movement stick and dead zones, the aim and free-camera sources with
// their sensitivities, the preferred controller and its touchpad, and one motion calibration, and its
// file "tavro_native_controls_v1".

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tavro_native/input/quarrow_host_binding.h"
#include "tavro_native/input/quarrow_input_names.h"
#include "tavro_native/input/quarrow_motion_source.h"

namespace TavroNativeGame {

inline constexpr std::size_t kNativeControlActionCount = 25;

enum class NativeControlAction : std::uint8_t {
    MoveForward = 0,
    MoveBackward = 1,
    MoveLeft = 2,
    MoveRight = 3,
    A = 4,
    B = 5,
    X = 6,
    Y = 7,
    L = 8,
    R = 9,
    ZL = 10,
    ZR = 11,
    Select = 12,
    Start = 13,
    DpadUp = 14,
    DpadDown = 15,
    DpadLeft = 16,
    DpadRight = 17,
    Gear = 18,
    Map = 19,
    Items = 20,
    LookUp = 21,
    LookDown = 22,
    LookLeft = 23,
    LookRight = 24,
};

struct NativeControlConfig {
    Quarrow::Input::ControlProfile profile = Quarrow::Input::ControlProfile::KeyboardMouse;  // custom: hand-made
    bool keyboard = true;
    bool mouse = true;
    bool controller = true;
    bool capture_mouse = true;  // during gameplay
    // Indexed by NativeControlAction.
    std::array<Quarrow::Input::HostBinding, kNativeControlActionCount> bindings{};
    Quarrow::Input::AnalogStick movement_stick = Quarrow::Input::AnalogStick::Left;
    std::uint32_t movement_dead_zone_percent = 18;  // 0 to 95
    std::uint32_t look_dead_zone_percent = 20;      // 0 to 95
    std::uint32_t trigger_dead_zone_percent = 20;   // 0 to 95
    Quarrow::Input::MotionSource aim_source = Quarrow::Input::MotionSource::Automatic;
    // Never a controller motion source once normalised (the file and the runtime normalise it).
    Quarrow::Input::MotionSource free_camera_source = Quarrow::Input::MotionSource::Mouse;
    float mouse_degrees_per_pixel = 0.35f;             // 0.01 to 20
    float free_camera_mouse_units_per_pixel = 4.0f;    // 0.1 to 40
    float right_stick_max_degrees_per_second = 180.0f;  // 10 to 1080
    float gyroscope_sensitivity = 1.0f;                // 0.01 to 10
    float accelerometer_sensitivity = 1.0f;            // 0.01 to 10
    bool invert_x = false;
    bool invert_y = false;
    std::string controller_guid;    // SDL joystick GUID text; empty: automatic choice
    std::string controller_serial;  // normalised; empty: any serial
    bool controller_touchpad_enabled = true;
    std::uint32_t controller_touchpad_index = 0;  // 0 to 15
    std::string calibration_controller_guid;    // empty: the calibration is not tied to a controller
    std::string calibration_controller_serial;  // empty: not tied to a serial
    std::array<float, 3> gyroscope_bias_dps{0.0f, 0.0f, 0.0f};       // at rest; |component| <= 10000
    std::array<float, 3> accelerometer_neutral{0.0f, -1.0f, 0.0f};  // g in the neutral pose; |component| <= 100

    // Floats compare as floats: a NaN member makes two records unequal.
    friend bool operator==(const NativeControlConfig&, const NativeControlConfig&) = default;
};

// The configuration a control profile starts from.
NativeControlConfig NativeControlPreset(Quarrow::Input::ControlProfile profile);

// The configuration of a fresh installation: keyboard, mouse and controller all drive the game.
NativeControlConfig NativeControlDefaults();

// The first failing rule's message replaces `*error` (when given); on success `*error` is untouched.
bool ValidateNativeControlConfig(const NativeControlConfig& config, std::string* error);

inline constexpr const char* kNativeControlConfigSchema = "tavro_native_controls_v1";
// Larger files and texts are refused unread; the format itself needs a few kilobytes.
inline constexpr std::size_t kNativeControlConfigMaxBytes = 1u << 20;
// Deeper documents are refused while parsing; the format needs three levels.
inline constexpr int kNativeControlConfigMaxDepth = 8;

// Strict JSON, decoded and validated; `*out` changes only on success.
bool ParseNativeControlConfigText(std::string_view text, NativeControlConfig* out, std::string* error);
// The file's path comes first in every message, as "<path>: " and the text's message.
bool LoadNativeControlConfig(const std::filesystem::path& path, NativeControlConfig* out, std::string* error);
// Every member, keys sorted, two-space indentation and one closing newline.
bool SerializeNativeControlConfigText(const NativeControlConfig& config, std::string* out, std::string* error);
// Written to the writer's own "<name>.tmp.<n>" beside the target (beside the file a link names) and
// moved over it; a failed save leaves the target as it was.
// Callers serialise saves of one path.
bool SaveNativeControlConfig(const std::filesystem::path& path, const NativeControlConfig& config,
                             std::string* error);

}  // namespace TavroNativeGame
