#include "tavro_native/input/native_control_mapping.h"

#include <algorithm>
#include <limits>

namespace TavroNativeGame {
namespace {

namespace In = Quarrow::Input;

std::int32_t Percent(std::uint32_t value) {
    return static_cast<std::int32_t>(std::min<std::uint32_t>(value, std::numeric_limits<std::int32_t>::max()));
}

In::MappingConfig MappingConfigFor(const NativeControlConfig& config) {
    In::MappingConfig mapping;
    mapping.movement_stick = config.movement_stick;
    mapping.movement_dead_zone_percent = Percent(config.movement_dead_zone_percent);
    mapping.look_dead_zone_percent = Percent(config.look_dead_zone_percent);
    mapping.aim_source = config.aim_source;
    mapping.free_camera_source = config.free_camera_source;
    mapping.mouse_degrees_per_pixel = config.mouse_degrees_per_pixel;
    mapping.free_camera_mouse_units_per_pixel = config.free_camera_mouse_units_per_pixel;
    mapping.right_stick_max_degrees_per_second = config.right_stick_max_degrees_per_second;
    mapping.gyroscope_sensitivity = config.gyroscope_sensitivity;
    mapping.accelerometer_sensitivity = config.accelerometer_sensitivity;
    mapping.invert_x = config.invert_x;
    mapping.invert_y = config.invert_y;
    mapping.gyroscope_bias_dps = config.gyroscope_bias_dps;
    mapping.accelerometer_neutral = config.accelerometer_neutral;
    return mapping;
}

struct PageTab {
    NativeA32TopScreenPage page;
    std::uint16_t x;
    std::uint16_t y;
};

constexpr std::array<PageTab, 3> kPageTabs{{
    {NativeA32TopScreenPage::Gear, 96, 221},
    {NativeA32TopScreenPage::Map, 160, 221},
    {NativeA32TopScreenPage::Items, 224, 221},
}};

}  // namespace

bool MapNativeControlActionToThreeDsControl(NativeControlAction action, In::DigitalControl* out) {
    const auto index = static_cast<std::size_t>(action);
    if (out == nullptr || index >= kNativeControlActionRoutes.size()) return false;
    const NativeControlActionRoute& route = kNativeControlActionRoutes[index];
    if (route.kind != NativeControlActionRouteKind::DigitalControl) return false;
    *out = route.control;
    return true;
}

NativeA32TopScreenPage ResolveNativeControlPageShortcut(const NativeControlHostInputState& host) {
    for (const NativeControlAction action :
         {NativeControlAction::Gear, NativeControlAction::Map, NativeControlAction::Items}) {
        const auto index = static_cast<std::size_t>(action);
        if (host.action_held[index]) return kNativeControlActionRoutes[index].page;
    }
    return NativeA32TopScreenPage::None;
}

In::TouchResult MapTopScreenPageShortcutToNativeTouch(NativeA32TopScreenPage page) {
    for (const PageTab& tab : kPageTabs) {
        if (tab.page == page) return {tab.x, tab.y, true, true};
    }
    return {};
}

NativeControlConfig ControlsForDevice(const NativeControlConfig& config, const In::DeviceDescriptor* selected) {
    NativeControlConfig copy = config;
    if (copy.calibration_controller_guid.empty() && copy.calibration_controller_serial.empty()) return copy;
    if (selected &&
        In::MatchesController(*selected, copy.calibration_controller_guid, copy.calibration_controller_serial)) {
        return copy;
    }
    copy.gyroscope_bias_dps = {0.0f, 0.0f, 0.0f};
    copy.accelerometer_neutral = {0.0f, -1.0f, 0.0f};
    return copy;
}

NativeA32InputFrame MapNativeControlInput(const NativeControlConfig& config, const NativeControlHostInputState& host,
                                          const NativeAimProfileTransform& aim, In::CStickFilterState* filter,
                                          bool advance, In::VirtualMotionState* motion) {
    In::DigitalState digital;
    for (std::size_t i = 0; i < kNativeControlActionCount; ++i) {
        const NativeControlActionRoute& route = kNativeControlActionRoutes[i];
        if (route.kind == NativeControlActionRouteKind::DigitalControl && host.action_held[i]) {
            digital.SetHeld(route.control, true);
        }
    }
    const In::AimTransform transform{aim.aim_scale, aim.c_stick_smoothing, aim.invert_x, aim.invert_y};
    NativeA32InputFrame frame;
    static_cast<In::InputFrame&>(frame) =
        In::ResolveInput(MappingConfigFor(config), host.physical, digital, transform, filter, advance, motion);
    return frame;
}

void ApplyNativeControlShortcutTouch(const NativeControlHostInputState& host, NativeA32InputFrame& frame) {
    const In::TouchResult touch = MapTopScreenPageShortcutToNativeTouch(ResolveNativeControlPageShortcut(host));
    if (!touch.valid) return;
    frame.touch_x = touch.x;
    frame.touch_y = touch.y;
    frame.touch_down = true;
}

In::TouchResult MapHostPointerToNativeA32Touch(std::int32_t x, std::int32_t y, std::uint32_t width,
                                               std::uint32_t height, bool down,
                                               NativeA32TouchPresentation presentation) {
    const double logical_width = presentation == NativeA32TouchPresentation::TopScreen ? 400.0 : 320.0;
    constexpr double kLogicalHeight = 240.0;
    if (width == 0 || height == 0) return {};
    const double window_width = width;
    const double window_height = height;
    double image_width = window_width;
    double image_height = window_width * kLogicalHeight / logical_width;
    if (window_height < window_width * kLogicalHeight / logical_width) {
        image_width = window_height * logical_width / kLogicalHeight;
        image_height = window_height;
    }
    const double offset_x = (window_width - image_width) * 0.5;
    const double offset_y = (window_height - image_height) * 0.5;
    const double px = x;
    const double py = y;
    const bool inside = image_width > 0.0 && image_height > 0.0 && offset_x <= px && px < offset_x + image_width &&
                        offset_y <= py && py < offset_y + image_height;
    if (!inside) return {};
    return In::MapPresentationPointToTouch(static_cast<float>((px - offset_x) * logical_width / image_width),
                                           static_cast<float>((py - offset_y) * kLogicalHeight / image_height),
                                           static_cast<float>(logical_width), static_cast<float>(kLogicalHeight),
                                           true, down);
}

}  // namespace TavroNativeGame
