/*
 * Packs a target's shadow history into a fixed byte image by copying small arrays to named offsets
 * in a block that is zeroed first. The packer writes the shared settings, then hands each layout
 * to the same routine, the older keyframe's one stride after the current one. The surface binding
 * decides first whether the draw qualifies, and only then packs and adds its light mask. The block
 * keeps no pointer to the state, so it stays valid after the history changes.
 */
#include "fast/pica/pica_directional_shadow_receiver_uniforms.h"

#include <algorithm>
#include <cstring>

#include "fast/directional_shadow_matrix.h"

namespace Fast::Tavro {

namespace {

namespace at = PicaVirtualShadowReceiverOffset;

// Copies without a bounds check, so the offset plus the array's size must lie inside the block.
template <typename T, std::size_t N>
void Put(std::span<std::uint8_t> block, std::size_t offset, const std::array<T, N>& values) {
    std::memcpy(block.data() + offset, values.data(), sizeof(T) * N);
}

void PutLayout(std::span<std::uint8_t> block, std::size_t base, const std::array<float, 16>& inputToWorld,
               const Renderer3ds::VirtualShadowLayout& layout,
               const std::array<std::uint32_t, kPicaDirectionalShadowPageTableEntries>& pageTable) {
    Put(block, base + at::kInputToLight, MultiplyDirectionalShadowMatrices(layout.worldToLight, inputToWorld));
    // The level area runs from 80 to 240, which is room for ten 16-byte entries; a further one
    // would land on the page table.
    const std::uint32_t levels = std::min(layout.levelCount, Renderer3ds::kVirtualShadowMaximumLevels);
    Put(block, base + at::kCameraLight,
        std::array<float, 4>{layout.cameraLight[0], layout.cameraLight[1], layout.cameraLight[2],
                             static_cast<float>(levels)});
    for (std::uint32_t i = 0; i < levels; ++i) {
        const Renderer3ds::VirtualShadowLevel& level = layout.levels[i];
        Put(block, base + at::kLevels + 16 * i,
            std::array<float, 4>{static_cast<float>(level.origin[0]), static_cast<float>(level.origin[1]),
                                 level.pageWorldSize, 0.0f});
    }
    Put(block, base + at::kPageTable, pageTable);
}

}  // namespace

void PackPicaDirectionalShadowReceiverUniforms(const std::array<float, 16>& inputToWorld,
                                               const PicaDirectionalShadowHistoryState& state,
                                               PicaDirectionalShadowReceiverUniforms& out) {
    // A reused block could still hold an older layout or contact matrix that this call does not
    // write, so it is cleared first. The status is left as the caller had it.
    out.block.fill(0);
    const std::span<std::uint8_t> block(out.block);
    const PicaDirectionalShadowOlderLayout* older =
        state.keyframeWeight < 1.0f && state.older && state.older->layout.levelCount > 0 ? state.older.get() : nullptr;
    const std::uint32_t resolution = state.layout.resolution;
    // The atlas is a row of tiles: two tiles of resolution 1024 span 2048 texels, so the texel
    // step below is 1/2048. A tile count of 0 is taken as 1.
    const float texels = static_cast<float>(std::max<std::uint32_t>(state.atlasTiles, 1)) * static_cast<float>(resolution);

    Put(block, at::kShadowState,
        std::array<float, 4>{std::clamp(state.strength, 0.0f, 4.0f), resolution == 0 ? 0.0f : 1.0f / texels,
                             state.layout.extent, std::max(0.0f, state.depthBias)});
    Put(block, at::kReceiver,
        std::array<float, 4>{std::clamp(state.normalBias, 0.0f, 10.0f), state.contactValid ? 1.0f : 0.0f, 0.0f, 0.0f});
    const std::uint32_t bits = (state.layout.levelCount > 0 ? 1u : 0u) | (older != nullptr ? 2u : 0u);
    Put(block, at::kExtent,
        std::array<std::uint32_t, 4>{resolution, resolution, std::min<std::uint32_t>(state.pcfRadius, 2), bits});
    // Without an older layout the weight is forced to 1, even if the state says 0.4, so nothing is
    // blended from the zeroed second layout. The last two values are the tiles' first texels: tile
    // 1 at resolution 1024 starts at 1024.
    Put(block, at::kDissolve,
        std::array<float, 4>{older != nullptr ? std::clamp(state.keyframeWeight, 0.0f, 1.0f) : 1.0f,
                             resolution == 0 ? 0.0f : 1.0f / static_cast<float>(resolution),
                             static_cast<float>(state.atlasTile) * static_cast<float>(resolution),
                             older != nullptr ? static_cast<float>(older->atlasTile) * static_cast<float>(resolution)
                                              : 0.0f});
    if (state.contactValid) {
        Put(block, at::kContactProjection, MultiplyDirectionalShadowMatrices(state.contactProjection, inputToWorld));
    }
    PutLayout(block, at::kLayouts, inputToWorld, state.layout, state.pageTable);
    // The second layout starts at 128 + 2800 = 2928 and ends at 5728, the end of the block.
    if (older != nullptr) PutLayout(block, at::kLayouts + at::kLayoutStride, inputToWorld, older->layout, older->pageTable);
}

PicaDirectionalShadowReceiverUniforms PackPicaDirectionalShadowReceiverUniforms(
    const std::array<float, 16>& inputToWorld, const PicaDirectionalShadowHistoryState& state) {
    PicaDirectionalShadowReceiverUniforms out;
    PackPicaDirectionalShadowReceiverUniforms(inputToWorld, state, out);
    return out;
}

PicaDirectionalShadowReceiverUniforms BuildPicaSurfaceShadowReceiverBinding(
    const std::array<float, 16>& inputToWorld, std::span<const PicaSurfaceShadowLight> lights,
    const PicaDirectionalShadowHistoryState& state) {
    PicaDirectionalShadowReceiverUniforms out;
    if (state.frameId == 0 || state.layout.levelCount == 0) return out;
    const std::uint32_t mask = ResolvePicaSurfaceDirectionalShadowMask(lights, inputToWorld, state.lightDirection);
    if (mask == 0) {
        out.status = 3;
        return out;
    }
    PackPicaDirectionalShadowReceiverUniforms(inputToWorld, state, out);
    // The mask is stored as a number, not as its bit pattern: 5 becomes 5.0f. It must follow the
    // packing, which writes 0 to this word.
    const float value = static_cast<float>(mask);
    std::memcpy(out.block.data() + at::kReceiver + 12, &value, sizeof(value));
    out.status = 4;
    return out;
}

}  // namespace Fast::Tavro
