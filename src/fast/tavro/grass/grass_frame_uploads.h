#pragma once

// The rules of a grass frame's hand-off after the selection: the focus boxes the shadow grid
// refines around (the player and the horse), the range of the midrange group upload, and the count
// of the blades that have motion history.

#include <array>
#include <cstdint>
#include <span>

#include "fast/records/grass_interactor.h"
#include "fast/tavro/grass/grass_draw_batch.h"
#include "fast/tavro/grass/grass_gpu_selector.h"
#include "fast/tavro/grass/grass_midrange_draws.h"
#include "fast/tavro/shadows/shadow_bounds.h"

namespace Fast::Renderer3ds {
struct PicaResolvedDrawStreamView;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

// Box 0 bounds the player's draws into this target, box 1 the horse's; a box without draws is
// not valid. The player is the kind-0 actor of smallest id; the horse the kind-2 actor nearest to
// the player (any one counts as nearest without a player), the smaller id on a tie.
std::array<Renderer3ds::ShadowBounds, 2> ResolveShadowFocus(std::span<const GrassInteractor> actors,
                                                            const Renderer3ds::PicaResolvedDrawStreamView& stream,
                                                            std::uint64_t targetKey, std::uint32_t targetSubKey);

// Bytes bound for the midrange groups: whole groups, at least one group's 8 bytes.
std::uint64_t GrassGroupBindingRange(std::uint64_t bytes);

// Blades of placements with motion history (`motion[p]` set): under GPU selection the valid
// read-back's slot counts of those placements, and in every mode the direct batches' instances.
std::uint32_t CountGrassMotionBlades(std::span<const GrassDrawBatch> batches,
                                     std::span<const GrassMidrangeDraw> groups, std::span<const std::uint8_t> motion,
                                     const GrassGpuSelectionReadback* readBack);

}  // namespace Fast::Tavro
