#pragma once

// The title's control mapping: the 25 actions and the control configuration to a handheld frame, and
// the host pointer and page-shortcut actions onto the lower touch screen.

#include <array>
#include <cstdint>

#include "tavro_native/input/native_a32_input_frame.h"
#include "tavro_native/input/native_a32_top_screen_page.h"
#include "tavro_native/input/native_control_config.h"
#include "tavro_native/input/quarrow_controller_selection.h"
#include "tavro_native/input/quarrow_input_resolution.h"
#include "tavro_native/input/quarrow_physical_input_state.h"
#include "tavro_native/input/quarrow_touch.h"

namespace TavroNativeGame {

enum class NativeControlActionRouteKind : std::uint8_t {
    PageShortcut = 0,
    DigitalControl = 1,
};

struct NativeControlActionRoute {
    NativeControlActionRouteKind kind;
    Quarrow::Input::DigitalControl control;  // for digital-control routes
    NativeA32TopScreenPage page;             // for page shortcuts
};

inline constexpr std::array<NativeControlActionRoute, kNativeControlActionCount> kNativeControlActionRoutes = [] {
    using Quarrow::Input::DigitalControl;
    constexpr auto Digital = [](DigitalControl control) {
        return NativeControlActionRoute{NativeControlActionRouteKind::DigitalControl, control,
                                        NativeA32TopScreenPage::None};
    };
    constexpr auto Page = [](NativeA32TopScreenPage page) {
        return NativeControlActionRoute{NativeControlActionRouteKind::PageShortcut, DigitalControl::CirclePadUp,
                                        page};
    };
    std::array<NativeControlActionRoute, kNativeControlActionCount> routes{};
    routes[0] = Digital(DigitalControl::CirclePadUp);
    routes[1] = Digital(DigitalControl::CirclePadDown);
    routes[2] = Digital(DigitalControl::CirclePadLeft);
    routes[3] = Digital(DigitalControl::CirclePadRight);
    // "a" to "dpad_right" drive the digital control of the same name, which follows in the same order.
    for (std::size_t action = 4; action <= 17; ++action) {
        routes[action] = Digital(static_cast<DigitalControl>(action));
    }
    routes[18] = Page(NativeA32TopScreenPage::Gear);
    routes[19] = Page(NativeA32TopScreenPage::Map);
    routes[20] = Page(NativeA32TopScreenPage::Items);
    routes[21] = Digital(DigitalControl::CStickUp);
    routes[22] = Digital(DigitalControl::CStickDown);
    routes[23] = Digital(DigitalControl::CStickLeft);
    routes[24] = Digital(DigitalControl::CStickRight);
    return routes;
}();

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

// The handheld control an action drives; false for page shortcuts, values past the last action and a
// null `out`.
bool MapNativeControlActionToThreeDsControl(NativeControlAction action, Quarrow::Input::DigitalControl* out);

// The page of the first held shortcut: gear before map before items; none when none is held.
NativeA32TopScreenPage ResolveNativeControlPageShortcut(const NativeControlHostInputState& host);

// The page's tab on the lower screen, down; page none gives an invalid result.
Quarrow::Input::TouchResult MapTopScreenPageShortcutToNativeTouch(NativeA32TopScreenPage page);

// The configuration to use with the selected device (may be null).
NativeControlConfig ControlsForDevice(const NativeControlConfig& config, const Quarrow::Input::DeviceDescriptor* device);

// Touch is left unset; the pointer and page shortcuts are applied after it.
NativeA32InputFrame MapNativeControlInput(const NativeControlConfig& config, const NativeControlHostInputState& host,
                                          const NativeAimProfileTransform& aim, Quarrow::Input::CStickFilterState* filter,
                                          bool advance, Quarrow::Input::VirtualMotionState* motion);

// A held page shortcut touches its tab, over any pointer touch.
void ApplyNativeControlShortcutTouch(const NativeControlHostInputState& host, NativeA32InputFrame& frame);

// A pointer in window pixels onto the presented image, fitted into the window with black bars.
Quarrow::Input::TouchResult MapHostPointerToNativeA32Touch(std::int32_t x, std::int32_t y, std::uint32_t width,
                                                           std::uint32_t height, bool down,
                                                           NativeA32TouchPresentation presentation);

}  // namespace TavroNativeGame
