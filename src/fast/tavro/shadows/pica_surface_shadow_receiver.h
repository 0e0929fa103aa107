#pragma once

// The directional shadow receiver of one draw: the lights the draw describes and the std140 block
// "PicaVirtualShadowReceiver" its fragment program reads. Not built in this version: the binding is
// always unbound (all zero, status 0), which leaves the shadow off in the shader.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fast/pica/pica_directional_shadow_directions.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass.h"

namespace Fast::Tavro {

inline constexpr std::size_t kPicaSurfaceShadowLightCount = 12;
inline constexpr std::size_t kPicaDirectionalShadowReceiverBytes = 5728;
inline constexpr std::size_t kPicaDirectionalShadowReceiverShortBytes = 2928;  // one layout only

// The CPU image of the block, followed by the binding's status.
struct PicaDirectionalShadowReceiverUniforms {
    std::array<std::uint8_t, kPicaDirectionalShadowReceiverBytes> block{};
    // 0 none, 2 ambient only, 3 direct light not from the shadow light, 4 a light is the shadow light.
    std::uint8_t status = 0;
};

// Byte 44 is the extent word w: bit 0 the history is bound, bit 1 the older layout is present.
inline constexpr std::size_t kPicaDirectionalShadowReceiverFlagsByte = 44;

PicaDirectionalShadowReceiverUniforms BuildPicaSurfaceShadowReceiverBinding(
    const std::array<float, 16>& inputToWorld, std::span<const PicaSurfaceShadowLight> lights,
    const NriDirectionalShadowHistorySnapshot& history);

}  // namespace Fast::Tavro
