#pragma once

// The title's control mapping: host input state to a handheld frame, the pointer and page shortcuts
// onto the touch screen. This build does not map yet: host devices reach no guest button, the pointer
// never touches and the filter and motion states only hold their values.

#include <array>
#include <cstdint>

#include "tavro_native/input/native_a32_input_frame.h"
#include "tavro_native/input/native_control_config.h"
#include "tavro_native/input/quarrow_controller_selection.h"
#include "tavro_native/input/quarrow_physical_input_state.h"
#include "tavro_native/input/quarrow_touch.h"

namespace Quarrow::Input {

// The smoothed right-stick pair of the stick aim.
struct CStickFilterState {
    float x = 0.0f;
    float y = 0.0f;
};

class VirtualMotionState {
public:
    // Forgets what was tied to the previous controller.
    void ResetController() {}
    void RestoreGravity(const std::array<float, 3>& gravity) { restored_gravity = gravity; }

    std::array<float, 3> restored_gravity{0.0f, -1.0f, 0.0f};
};

}  // namespace Quarrow::Input

namespace TavroNativeGame {

struct NativeControlHostInputState {
    Quarrow::Input::PhysicalInputState physical;
    std::array<bool, kNativeControlActionCount> action_held{};
};

struct NativeAimProfileTransform {
    float aim_scale = 1.0f;
    float c_stick_smoothing = 1.0f;
    bool invert_x = false;
    bool invert_y = false;
};

// Which presented image the pointer is over: the lower screen alone or the top-screen presentation.
enum class NativeA32TouchPresentation : std::uint8_t {
    LowerScreen = 0,
    TopScreen = 1,
};

// The configuration to use with the selected device (may be null).
NativeControlConfig ControlsForDevice(const NativeControlConfig& config, const Quarrow::Input::DeviceDescriptor* device);

NativeA32InputFrame MapNativeControlInput(const NativeControlConfig& config, const NativeControlHostInputState& host,
                                          const NativeAimProfileTransform& aim, Quarrow::Input::CStickFilterState* filter,
                                          bool advance, Quarrow::Input::VirtualMotionState* motion);

void ApplyNativeControlShortcutTouch(const NativeControlHostInputState& host, NativeA32InputFrame& frame);

Quarrow::Input::TouchResult MapHostPointerToNativeA32Touch(std::int32_t x, std::int32_t y, std::uint32_t width,
                                                           std::uint32_t height, bool down,
                                                           NativeA32TouchPresentation presentation);

}  // namespace TavroNativeGame
