/*
 * Gives each probe call an empty body or an empty result, so callers can keep their observe,
 * capture and bind steps in place. They have to accept a missing matrix and a default binding as
 * the ordinary outcome.
 */
#include "tavro_native/pica/scene_probe/native_a32_lighting_probe.h"

namespace TavroNativeGame {

void NativeA32LightingProbe::ObserveBlockEntry(std::uint32_t, const tavro::recomp::a32::GuestState&,
                                               tavro::recomp::a32::MemoryBus&) {}

void NativeA32LightingProbe::CaptureSceneLights(std::uint32_t, tavro::recomp::a32::MemoryBus&) {}

std::optional<Fast::Renderer3ds::PicaNativeLightMatrix> NativeA32LightingProbe::CaptureWorldToView(
    tavro::recomp::a32::MemoryBus&) {
    return std::nullopt;
}

Fast::Renderer3ds::PicaNativeLightBinding NativeA32LightingProbe::CaptureRenderer(
    std::uint32_t, tavro::recomp::a32::MemoryBus&) const {
    return {};
}

void NativeA32LightingProbe::Reset() {}

void NativeA32LightingProbe::SetRoomShadowShellsEnabled(bool) {}

}  // namespace TavroNativeGame
