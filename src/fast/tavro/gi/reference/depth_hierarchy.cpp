/*
 * Sizes and zero-fills the storage of a depth hierarchy, and maps a cell of a level back to the
 * level-0 texels under it.
 */
#include "fast/tavro/gi/reference/depth_hierarchy.h"

#include <algorithm>

#include "fast/tavro/gi/diffuse_gi_sequences.h"

namespace Fast::Renderer::DiffuseGi {

DepthHierarchy LayoutDepthHierarchy(std::uint32_t width, std::uint32_t height, const HierarchySettings& settings) {
    DepthHierarchy h;
    h.width = width;
    h.height = height;
    h.settings = settings;
    const std::uint32_t levels = settings.levels == 0 ? 1 : std::min(settings.levels, kMaxHierarchyLevels);
    std::uint64_t first = 0;
    for (std::uint32_t l = 0; l < levels; ++l) {
        const std::uint64_t span = std::uint64_t{1} << l;
        HierarchyLevelInfo info;
        // Sizes round up so that partial edge cells are kept: width 5 gives 5, 3, 2, 1. This
        // equals halving the previous level and rounding up, which the builder's 2 x 2 reduction
        // relies on.
        info.width = static_cast<std::uint32_t>((width + span - 1) >> l);
        info.height = static_cast<std::uint32_t>((height + span - 1) >> l);
        info.firstCell = first;
        first += static_cast<std::uint64_t>(info.width) * info.height;
        h.levels.push_back(info);
    }
    // Plain zeros, not the defaults' infinite depth bounds: the builder sets every cell it visits.
    HierarchyCell zero;
    zero.minDepth = 0.0;
    zero.maxDepth = 0.0;
    h.cells.assign(first, zero);
    // Order 1 gives 4 coefficients and order 2 gives 9; order 0 leaves the buffer empty.
    const std::uint32_t order = std::min(settings.shOrder, kMaxShOrder);
    h.shCount = settings.shOrder == 0 ? 0 : (order + 1) * (order + 1);
    h.sh.assign(first * h.shCount * 4, 0.0);
    return h;
}

void CellTexels(const DepthHierarchy& hierarchy, std::uint32_t level, std::uint32_t x, std::uint32_t y,
                std::vector<std::uint64_t>& out) {
    out.clear();
    // A shift by 64 or more is undefined for a 64-bit value.
    if (level >= 64) return;
    const std::uint64_t span = std::uint64_t{1} << level;
    // Clipping to the extent shortens edge cells: at width 5, cell x = 2 of level 1 covers only
    // column 4. A cell beyond the extent starts past its end, so the loops do not run.
    const std::uint64_t rowEnd = std::min<std::uint64_t>(hierarchy.height, (y + std::uint64_t{1}) * span);
    const std::uint64_t columnEnd = std::min<std::uint64_t>(hierarchy.width, (x + std::uint64_t{1}) * span);
    for (std::uint64_t row = y * span; row < rowEnd; ++row) {
        for (std::uint64_t column = x * span; column < columnEnd; ++column) {
            out.push_back(row * hierarchy.width + column);
        }
    }
}

}  // namespace Fast::Renderer::DiffuseGi
