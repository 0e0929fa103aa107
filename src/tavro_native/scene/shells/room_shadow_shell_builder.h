#pragma once

// Welds a room's triangles into a shell and, for interiors, works out per sun direction which
// triangles must not cast: the room is voxelised, its openings closed to find the enclosed volume,
// and short rays from each triangle test whether the sun reaches it through that volume.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>

#include "tavro_native/scene/room_shadow_triangle.h"
#include "tavro_native/scene/shells/room_shadow_shell.h"

namespace Fast::Renderer3ds {

// Filled by the interior build; zero for every phase it did not reach.
struct RoomInteriorSunStats {
    std::uint64_t voxels = 0;
    std::uint64_t peakGridBytes = 0;  // voxels × 7: three byte grids and a 32-bit queue entry per cell
    std::uint64_t surfaceSamples = 0;
    std::uint64_t rayWork = 0;
    std::uint64_t interiorVoxels = 0;
    std::uint32_t closingSteps = 0;  // chosen closing radius in cells, 0 when none was chosen
};

// The 64 sun directions, all in the upper half space, spread by the golden angle.
const std::array<std::array<float, 3>, kRoomShadowShellDirections>& RoomShadowDirections();

// The first table entry with the largest dot product; 0 when none compares (NaN).
std::uint32_t RoomShadowSector(const std::array<float, 3>& direction);

// Null on any failure or when `stop` is requested at one of the build's checkpoints; `stats` may
// be null.
std::shared_ptr<const RoomShadowShell> BuildRoomShadowShell(std::uint64_t key,
                                                            std::span<const RoomShadowTriangle> triangles,
                                                            std::uint32_t grid, std::stop_token stop,
                                                            bool interior, RoomInteriorSunStats* stats);

// A shell with masks computed earlier, one per welded triangle.
std::shared_ptr<const RoomShadowShell> AssembleRoomShadowShell(std::uint64_t key,
                                                               std::span<const RoomShadowTriangle> triangles,
                                                               std::span<const std::uint64_t> masks,
                                                               std::uint32_t grid, bool interior);

}  // namespace Fast::Renderer3ds
