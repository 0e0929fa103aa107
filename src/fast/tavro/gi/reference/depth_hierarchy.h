#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_gather_input.h"
#include "fast/tavro/gi/diffuse_gi_temporal_records.h"
#include "fast/tavro/gi/reference/diffuse_gi_vector.h"
#include "fast/tavro/gi/reference/prepared_geometry.h"

namespace Fast::Renderer::DiffuseGi {

// Cell flags, as the hierarchy kernels set them.
inline constexpr std::uint32_t CELL_GEOMETRY = 1;
inline constexpr std::uint32_t CELL_PLANAR = 2;
inline constexpr std::uint32_t CELL_TWO_SIDED = 4;
inline constexpr std::uint32_t CELL_SKY = 8;
inline constexpr std::uint32_t CELL_UNAVAILABLE = 16;

struct HierarchyLevelInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t firstCell = 0;  // index of the level's first cell in the cell list
};

// One cell; the plane, normal and radiance are 0 in every cell without CELL_PLANAR.
struct HierarchyCell {
    std::uint32_t flags = 0;
    std::uint32_t count = 0;  // level-0 texels covered, sky and unavailable included
    double minDepth = std::numeric_limits<double>::infinity();
    double maxDepth = -std::numeric_limits<double>::infinity();
    double inverseDepth = 0.0;  // of the plane at the cell centre
    double gradientX = 0.0;     // per level-0 texel
    double gradientY = 0.0;
    Vec3 normal;
    Rgb radiance;
};

// The planar depth hierarchy with its SH radiance cache: a plain value the caller owns.
struct DepthHierarchy {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool singlePrecision = false;
    HierarchySettings settings;  // as passed in, unclamped
    std::vector<HierarchyLevelInfo> levels;
    std::vector<HierarchyCell> cells;  // level by level, row-major within a level
    std::uint32_t shCount = 0;         // 0 without a cache, else (min(shOrder, 2) + 1)^2
    // shCount x 4 values per cell: ((cell * shCount) + k) * 4 + channel, channels R, G, B, weight.
    std::vector<double> sh;
};

// The levels, zeroed cells and zeroed SH buffer of a hierarchy over a width x height extent: levels
// limited to 1 ... 8, SH order to 2.
DepthHierarchy LayoutDepthHierarchy(std::uint32_t width, std::uint32_t height, const HierarchySettings& settings);

// The hierarchy of one input and its prepared geometry, level 0 and the reductions step for step as the
// hierarchy kernels build them; `singlePrecision` computes in 32-bit floats and widens the result.
// Cells without CELL_PLANAR read zero plane, normal and radiance.
DepthHierarchy BuildDepthHierarchy(const GatherInput& input, const PreparedGeometry& geometry,
                                   const HierarchySettings& settings, bool singlePrecision);

// Clears `out`, then appends the level-0 texel indices (row * width + column) that cell (x, y) of `level`
// covers; nothing for a cell beyond the extent.
void CellTexels(const DepthHierarchy& hierarchy, std::uint32_t level, std::uint32_t x, std::uint32_t y,
                std::vector<std::uint64_t>& out);

}  // namespace Fast::Renderer::DiffuseGi
