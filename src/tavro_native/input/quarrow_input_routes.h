#pragma once

// What each hardware profile has, where each digital control lands on the handheld's HID registers,
// the held digital controls of one frame and the host-axis dead zone rule.

#include <array>
#include <cstdint>

#include "tavro_native/input/quarrow_input_names.h"

namespace Quarrow::Input {

// One digital step of the circle pad or C-stick.
inline constexpr std::int16_t kDigitalAxisStep = 154;

struct HardwareCapabilities {
    std::uint32_t hid_button_mask = 0x3FFF;
    bool circle_pad = true;
    bool extra_controls = false;  // C-stick, ZL and ZR
    bool touch_screen = true;
    bool accelerometer = true;
    bool gyroscope = true;

    friend bool operator==(const HardwareCapabilities&, const HardwareCapabilities&) = default;
};

// Any profile other than the circle pad pro and the new model gets the original model's record.
HardwareCapabilities CapabilitiesFor(HardwareProfile profile);

enum class DigitalRouteKind : std::uint8_t {
    None = 0,
    StandardButton = 1,
    ExtraButton = 2,
    CirclePadX = 3,
    CirclePadY = 4,
    CStickX = 5,
    CStickY = 6,
};

struct DigitalControlRoute {
    DigitalRouteKind kind = DigitalRouteKind::None;
    std::uint32_t mask = 1;     // the button bits; 1 for axes
    std::int8_t direction = 0;  // +1 or -1 on axes (up and right positive), 0 for buttons

    friend bool operator==(const DigitalControlRoute&, const DigitalControlRoute&) = default;
};

inline constexpr std::array<DigitalControlRoute, kDigitalControlCount> kDigitalControlRoutes{{
    {DigitalRouteKind::CirclePadY, 0x1, +1},
    {DigitalRouteKind::CirclePadY, 0x1, -1},
    {DigitalRouteKind::CirclePadX, 0x1, -1},
    {DigitalRouteKind::CirclePadX, 0x1, +1},
    {DigitalRouteKind::StandardButton, 0x1, 0},
    {DigitalRouteKind::StandardButton, 0x2, 0},
    {DigitalRouteKind::StandardButton, 0x400, 0},
    {DigitalRouteKind::StandardButton, 0x800, 0},
    {DigitalRouteKind::StandardButton, 0x200, 0},
    {DigitalRouteKind::StandardButton, 0x100, 0},
    {DigitalRouteKind::ExtraButton, 0x4000, 0},
    {DigitalRouteKind::ExtraButton, 0x8000, 0},
    {DigitalRouteKind::StandardButton, 0x4, 0},
    {DigitalRouteKind::StandardButton, 0x8, 0},
    {DigitalRouteKind::StandardButton, 0x40, 0},
    {DigitalRouteKind::StandardButton, 0x80, 0},
    {DigitalRouteKind::StandardButton, 0x20, 0},
    {DigitalRouteKind::StandardButton, 0x10, 0},
    {DigitalRouteKind::CStickY, 0x1, +1},
    {DigitalRouteKind::CStickY, 0x1, -1},
    {DigitalRouteKind::CStickX, 0x1, -1},
    {DigitalRouteKind::CStickX, 0x1, +1},
}};

// A value past the table routes nowhere (kind none, mask 1, direction 0).
DigitalControlRoute NativeRouteFor(DigitalControl control);

// ZL and ZR and the C-stick need the circle pad pro or the new model; the circle pad is always there.
bool IsDigitalControlSupported(HardwareProfile profile, DigitalControl control);

// The digital controls held this frame, one per control in value order.
struct DigitalState {
    std::array<bool, kDigitalControlCount> held{};

    bool IsHeld(DigitalControl control) const {
        const auto index = static_cast<std::size_t>(control);
        return index < held.size() && held[index];
    }
    void SetHeld(DigitalControl control, bool value) {
        const auto index = static_cast<std::size_t>(control);
        if (index < held.size()) held[index] = value;
    }
};

// A host axis (-32768..32767) with a dead zone of 0..99 percent, rescaled onto -154..154.
std::int16_t ConvertHostAxisToNative(std::int16_t value, std::int32_t dead_zone_percent);

}  // namespace Quarrow::Input
