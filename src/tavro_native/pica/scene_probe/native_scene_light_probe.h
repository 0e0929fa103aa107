#pragma once

#include <cstdint>
#include <optional>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/memory_bus.h"
#include "tavro_native/pica/pica_native_light_binding.h"

namespace TavroNativeGame {

// What the composition tracker asks of the session's scene light probe. The probe itself sits above
// the renderer core; the tracker reaches it only through this interface.
class NativeSceneLightProbe {
public:
    virtual ~NativeSceneLightProbe() = default;

    virtual void ObserveBlockEntry(std::uint32_t pc, const tavro::recomp::a32::GuestState& state,
                                   tavro::recomp::a32::MemoryBus& bus) = 0;
    virtual void CaptureSceneLights(std::uint32_t play, tavro::recomp::a32::MemoryBus& bus) = 0;
    virtual std::optional<Fast::Renderer3ds::PicaNativeLightMatrix> CaptureWorldToView(
        tavro::recomp::a32::MemoryBus& bus) = 0;
    virtual Fast::Renderer3ds::PicaNativeLightBinding CaptureRenderer(std::uint32_t renderer,
                                                                      tavro::recomp::a32::MemoryBus& bus) const = 0;
    virtual void Reset() = 0;
};

}  // namespace TavroNativeGame
