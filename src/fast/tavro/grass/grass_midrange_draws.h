#pragma once

// Draw ranges of the midrange grass: each draw covers consecutive roots of the frame's root list
// that belong together, at most 10,000 of them. Failures raise std::invalid_argument.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace Fast::Tavro {

// {first, count}: first indexes the frame's root list (bin-relative in the rebase input).
using GrassMidrangeDraw = std::array<std::uint32_t, 2>;

inline constexpr std::uint32_t kGrassMidrangeDrawCapacity = 10000;

// Moves ranges recorded while a bin's roots were selected to `base` and orders them by size. The
// ranges must cover the bin's `rootCount` roots exactly, in order, from 0.
std::vector<GrassMidrangeDraw> RebaseGrassMidrangeDraws(std::span<const GrassMidrangeDraw> ranges,
                                                        std::uint32_t rootCount, std::uint32_t base);

// Groups root ids (reordered in place unless `presorted`) by the midrange group of their anchor, one
// range per run of one group, ordered by size.
std::vector<GrassMidrangeDraw> PackGrassMidrangeDraws(std::span<std::uint32_t> ids,
                                                      std::span<const std::uint32_t> groups,
                                                      std::uint32_t rootOffset, std::uint32_t base, bool presorted);

// Ascending count, then ascending first.
void SortGrassMidrangeDraws(std::span<GrassMidrangeDraw> draws);

}  // namespace Fast::Tavro
