#pragma once

#include <cstdint>
#include <optional>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/memory_bus.h"
#include "tavro_native/pica/pica_native_light_binding.h"

namespace TavroNativeGame {

// Captures the title's scene lights at its own block entries and binds them to drawn models. Scene
// light capture is not built in this version: the probe reads no guest memory and keeps nothing, so
// every binding it hands out is empty and no world-to-view matrix is ever captured.
class NativeA32LightingProbe {
public:
    NativeA32LightingProbe() = default;

    void ObserveBlockEntry(std::uint32_t pc, const tavro::recomp::a32::GuestState& state,
                           tavro::recomp::a32::MemoryBus& bus);
    void CaptureSceneLights(std::uint32_t r0, tavro::recomp::a32::MemoryBus& bus);
    std::optional<Fast::Renderer3ds::PicaNativeLightMatrix> CaptureWorldToView(tavro::recomp::a32::MemoryBus& bus);
    Fast::Renderer3ds::PicaNativeLightBinding CaptureRenderer(std::uint32_t model_object,
                                                              tavro::recomp::a32::MemoryBus& bus) const;
    void Reset();
    void SetRoomShadowShellsEnabled(bool enabled);
};

}  // namespace TavroNativeGame
