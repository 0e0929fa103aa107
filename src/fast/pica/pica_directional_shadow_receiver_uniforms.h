#pragma once

// The CPU image of a receiver's std140 block "PicaVirtualShadowReceiver", packed from a target's
// directional shadow history, and the per-draw binding that decides whether a draw receives it.
// Pure; the draw translation and the grass shadow grid pack the same block.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fast/pica/pica_directional_shadow_directions.h"
#include "fast/pica/pica_directional_shadow_history_state.h"

namespace Fast::Tavro {

inline constexpr std::size_t kPicaSurfaceShadowLightCount = 12;
inline constexpr std::size_t kPicaDirectionalShadowReceiverBytes = 5728;
inline constexpr std::size_t kPicaDirectionalShadowReceiverShortBytes = 2928;  // one layout only

// Byte offsets of the block's members.
namespace PicaVirtualShadowReceiverOffset {
inline constexpr std::size_t kShadowState = 0;
inline constexpr std::size_t kReceiver = 16;
inline constexpr std::size_t kExtent = 32;
inline constexpr std::size_t kDissolve = 48;
inline constexpr std::size_t kContactProjection = 64;
inline constexpr std::size_t kLayouts = 128;
inline constexpr std::size_t kLayoutStride = 2800;
// Within one layout.
inline constexpr std::size_t kInputToLight = 0;
inline constexpr std::size_t kCameraLight = 64;
inline constexpr std::size_t kLevels = 80;
inline constexpr std::size_t kPageTable = 240;
}  // namespace PicaVirtualShadowReceiverOffset

// The block, followed by the binding's status.
struct PicaDirectionalShadowReceiverUniforms {
    std::array<std::uint8_t, kPicaDirectionalShadowReceiverBytes> block{};
    // 0 none, 2 ambient only, 3 direct light not from the shadow light, 4 a light is the shadow light.
    std::uint8_t status = 0;
};

// Byte 44 is the extent word w: bit 0 the history is bound, bit 1 the older layout is present.
inline constexpr std::size_t kPicaDirectionalShadowReceiverFlagsByte = 44;

// The block for positions in the space `inputToWorld` maps to world space (a draw's view space). The
// older layout is packed only while the keyframe weight is below 1 and it has levels. Every byte not
// written is zero; the status stays 0.
PicaDirectionalShadowReceiverUniforms PackPicaDirectionalShadowReceiverUniforms(
    const std::array<float, 16>& inputToWorld, const PicaDirectionalShadowHistoryState& state);
// The same into `out`, whose block is overwritten whole.
void PackPicaDirectionalShadowReceiverUniforms(const std::array<float, 16>& inputToWorld,
                                               const PicaDirectionalShadowHistoryState& state,
                                               PicaDirectionalShadowReceiverUniforms& out);

// All zero (status 0) without a published state; status 3 and a zero block when no light of the draw
// is the shadow light; else status 4 and the packed block with the light mask in receiver.w.
PicaDirectionalShadowReceiverUniforms BuildPicaSurfaceShadowReceiverBinding(
    const std::array<float, 16>& inputToWorld, std::span<const PicaSurfaceShadowLight> lights,
    const PicaDirectionalShadowHistoryState& state);

}  // namespace Fast::Tavro
