#pragma once

// The title's control configuration as far as this build knows it. Reading a controls file is not
// built yet: the loader refuses, so a run that names an existing file stops instead of silently
// running on defaults.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "tavro_native/input/quarrow_host_binding.h"
#include "tavro_native/input/quarrow_motion_source.h"

namespace TavroNativeGame {

inline constexpr std::size_t kNativeControlActionCount = 25;

struct NativeControlConfig {
    bool keyboard = false;
    bool mouse = false;
    bool controller = false;
    bool capture_mouse = false;
    // Indexed by the title's control actions.
    std::array<Quarrow::Input::HostBinding, kNativeControlActionCount> bindings{};
    std::uint32_t trigger_dead_zone_percent = 0;  // 0 to 95
    Quarrow::Input::MotionSource aim_source = Quarrow::Input::MotionSource::Disabled;
    Quarrow::Input::MotionSource free_camera_source = Quarrow::Input::MotionSource::Disabled;
    std::string controller_guid;    // SDL joystick GUID text; empty: automatic choice
    std::string controller_serial;  // empty: any serial
    bool controller_touchpad_enabled = false;
    std::uint32_t controller_touchpad_index = 0;  // 0 to 15

    friend bool operator==(const NativeControlConfig&, const NativeControlConfig&) = default;
};

// Every device off, nothing bound.
inline NativeControlConfig NativeControlDefaults() { return NativeControlConfig{}; }

// Always false with "native control configuration is not available in this build"; `config` is left
// as it is.
inline bool LoadNativeControlConfig(const std::filesystem::path& /*path*/, NativeControlConfig* /*config*/,
                                    std::string* error) {
    if (error) *error = "native control configuration is not available in this build";
    return false;
}

}  // namespace TavroNativeGame
