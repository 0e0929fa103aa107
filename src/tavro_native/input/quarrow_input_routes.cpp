/*
 * Answers what a hardware profile supports by checking the shared route table against its button
 * mask and extra controls, and converts one host axis to handheld units with an integer dead zone
 * rule.
 */
#include "tavro_native/input/quarrow_input_routes.h"

#include <algorithm>
#include <cstdlib>

namespace Quarrow::Input {
namespace {

bool HasExtraControls(HardwareProfile profile) {
    return profile == HardwareProfile::Old3dsCirclePadPro || profile == HardwareProfile::New3ds;
}

}  // namespace

HardwareCapabilities CapabilitiesFor(HardwareProfile profile) {
    HardwareCapabilities capabilities;
    if (HasExtraControls(profile)) {
        capabilities.hid_button_mask = 0xFFFF;
        capabilities.extra_controls = true;
    }
    return capabilities;
}

DigitalControlRoute NativeRouteFor(DigitalControl control) {
    const auto index = static_cast<std::size_t>(control);
    return index < kDigitalControlRoutes.size() ? kDigitalControlRoutes[index] : DigitalControlRoute{};
}

bool IsDigitalControlSupported(HardwareProfile profile, DigitalControl control) {
    if (static_cast<std::size_t>(control) >= kDigitalControlCount) return false;
    const DigitalControlRoute route = NativeRouteFor(control);
    switch (route.kind) {
        case DigitalRouteKind::StandardButton:
        case DigitalRouteKind::ExtraButton:
            // The narrower mask leaves out bits 0x4000 and 0x8000, the two extra buttons in the
            // table.
            return (route.mask & (HasExtraControls(profile) ? 0xFFFFu : 0x3FFFu)) != 0;
        case DigitalRouteKind::CirclePadX:
        case DigitalRouteKind::CirclePadY:
            return true;
        case DigitalRouteKind::CStickX:
        case DigitalRouteKind::CStickY:
            return HasExtraControls(profile);
        default:
            return false;
    }
}

std::int16_t ConvertHostAxisToNative(std::int16_t value, std::int32_t dead_zone_percent) {
    const std::int32_t dead_zone = std::clamp(dead_zone_percent, 0, 99);
    const std::int32_t threshold = dead_zone * 32767 / 100;
    // Widening before `abs` keeps -32768 representable; it then counts as 32767.
    const std::int32_t magnitude = std::min(std::abs(std::int32_t{value}), 32767);
    if (magnitude <= threshold) return 0;
    // At 20 percent the threshold is 6553, so 19660 gives 13107 * 154 / 26214 = 77. The division
    // truncates, so a value barely past the threshold still returns 0.
    const std::int32_t scaled = (magnitude - threshold) * kDigitalAxisStep / (32767 - threshold);
    return static_cast<std::int16_t>(value < 0 ? -scaled : scaled);
}

}  // namespace Quarrow::Input
