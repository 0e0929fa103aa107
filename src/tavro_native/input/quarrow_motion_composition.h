#pragma once

// The handheld's motion sensors driven by mouse, stick or a physical controller: the virtual pitch and
// the automatic source's memory, and the quaternion offset that blends virtual rotation with the
// controller's sensors so the output gravity does not jump when the source changes.

#include <array>
#include <cstdint>

namespace Quarrow::Input {

struct MotionSample {
    std::array<float, 3> accelerometer{0.0f, -1.0f, 0.0f};  // g
    std::array<float, 3> gyroscope{0.0f, 0.0f, 0.0f};       // degrees per second
};

// The same before rounding to single precision.
struct PreciseMotionSample {
    std::array<double, 3> accelerometer{0.0, -1.0, 0.0};
    std::array<double, 3> gyroscope{0.0, 0.0, 0.0};
};

struct MotionCompositionState {
    std::array<double, 4> orientation{1.0, 0.0, 0.0, 0.0};  // w, x, y, z
    std::array<float, 3> reference_gravity{0.0f, -1.0f, 0.0f};  // the gravity last output
    std::array<float, 3> last_gravity{0.0f, -1.0f, 0.0f};       // the last valid measured accelerometer
    bool has_reference = false;
    bool has_physical = false;   // last_physical is meaningful
    bool last_physical = false;  // the last re-base was made for physical sensor input

    void RestoreGravity(const std::array<float, 3>& gravity);

    // Virtual pitch turns about the handheld's X axis, virtual yaw about the measured up direction.
    // Works on a copy; the state moves only when `advance` is set.
    MotionSample Sample(const std::array<float, 3>& accelerometer, bool accelerometer_valid,
                        const std::array<float, 3>& gyroscope, float pitch_rate, float yaw_rate, double dt,
                        bool physical, bool advance);
    PreciseMotionSample SamplePrecise(const std::array<float, 3>& accelerometer, bool accelerometer_valid,
                                      const std::array<float, 3>& gyroscope, float pitch_rate, float yaw_rate,
                                      double dt, bool physical, bool advance);

    friend bool operator==(const MotionCompositionState&, const MotionCompositionState&) = default;
};

struct VirtualMotionState {
    double pitch_radians = 0.0;  // virtual tilt about the handheld's X axis
    bool virtual_pose = false;   // the virtual pose, not a controller, defines the orientation
    std::uint32_t automatic_mode = 0;  // automatic aim source: 0 none yet, 1 mouse, 2 controller
    std::uint32_t previous_gamepad_buttons = 0;
    MotionCompositionState composition;

    // Starts the virtual pose at the tilt of `gravity`.
    void RestoreGravity(const std::array<float, 3>& gravity);
    // Forgets what was tied to the previous controller.
    void ResetController();
};

inline constexpr std::uint32_t kAutomaticModeNone = 0;
inline constexpr std::uint32_t kAutomaticModeMouse = 1;
inline constexpr std::uint32_t kAutomaticModeController = 2;

}  // namespace Quarrow::Input
