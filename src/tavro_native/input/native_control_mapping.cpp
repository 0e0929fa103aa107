#include "tavro_native/input/native_control_mapping.h"

namespace TavroNativeGame {

NativeControlConfig ControlsForDevice(const NativeControlConfig& config, const Quarrow::Input::DeviceDescriptor*) {
    return config;
}

NativeA32InputFrame MapNativeControlInput(const NativeControlConfig&, const NativeControlHostInputState&,
                                          const NativeAimProfileTransform&, Quarrow::Input::CStickFilterState*, bool,
                                          Quarrow::Input::VirtualMotionState*) {
    return NativeA32InputFrame{};
}

void ApplyNativeControlShortcutTouch(const NativeControlHostInputState&, NativeA32InputFrame&) {}

Quarrow::Input::TouchResult MapHostPointerToNativeA32Touch(std::int32_t, std::int32_t, std::uint32_t, std::uint32_t,
                                                           bool, NativeA32TouchPresentation) {
    return {};
}

}  // namespace TavroNativeGame
