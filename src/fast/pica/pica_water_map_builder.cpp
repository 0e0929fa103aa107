/*
 * Builds a square grid of water cells from triangle lists. One pass over the corners fixes the
 * origin and cell size, a second writes surface heights and slopes, and a third lets walls mark
 * the shore on cells that are already wet. The dominant levels and the wet bounds are then read
 * back from the finished cells. A cell holds height, shore strength, slope in x and slope in z,
 * and a NaN height means dry, which the later steps rely on.
 */
#include "fast/pica/pica_water_map_builder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace Fast::Renderer3ds {
namespace {

constexpr std::uint32_t kResolution = 512;
constexpr float kMargin = 18.0f;    // round the triangles, and the reach of a bank's shore
constexpr std::size_t kMaxLevels = 16;

struct CellRange {
    std::int64_t first = 0;
    std::int64_t last = -1;  // empty when below first
};

class Grid {
public:
    Grid(float originX, float originZ, float cellSize) : originX_(originX), originZ_(originZ), cellSize_(cellSize) {}

    CellRange Columns(float minX, float maxX) const { return Range(minX - originX_, maxX - originX_); }
    CellRange Rows(float minZ, float maxZ) const { return Range(minZ - originZ_, maxZ - originZ_); }
    float CentreX(std::int64_t column) const { return originX_ + (static_cast<float>(column) + 0.5f) * cellSize_; }
    float CentreZ(std::int64_t row) const { return originZ_ + (static_cast<float>(row) + 0.5f) * cellSize_; }

private:
    // The two clamps differ so that a span wholly off the grid comes out empty: below it gives
    // first 0 and last -1, beyond it first 512 and last 511. Clamping before the casts also keeps
    // huge values within the integer range.
    CellRange Range(float low, float high) const {
        constexpr double kLast = kResolution - 1;
        const double first = std::clamp(std::floor(static_cast<double>(low / cellSize_)), 0.0, kLast + 1);
        const double last = std::clamp(std::floor(static_cast<double>(high / cellSize_)), -1.0, kLast);
        if (!(first <= last)) return {};
        return {static_cast<std::int64_t>(first), static_cast<std::int64_t>(last)};
    }

    float originX_;
    float originZ_;
    float cellSize_;
};

struct Rectangle {
    float minX = 0.0f;
    float maxX = 0.0f;
    float minZ = 0.0f;
    float maxZ = 0.0f;
};

// Bounds in x and z only; heights play no part.
Rectangle Footprint(const PicaWaterTriangle& t) {
    return {std::min({t[0][0], t[1][0], t[2][0]}), std::max({t[0][0], t[1][0], t[2][0]}),
            std::min({t[0][2], t[1][2], t[2][2]}), std::max({t[0][2], t[1][2], t[2][2]})};
}

void RasteriseSurface(const PicaWaterTriangle& t, const Grid& grid, std::vector<std::array<float, 4>>& cells) {
    const Rectangle box = Footprint(t);
    const CellRange columns = grid.Columns(box.minX, box.maxX);
    const CellRange rows = grid.Rows(box.minZ, box.maxZ);
    if (columns.last < columns.first || rows.last < rows.first) return;
    const auto& a = t[0];
    const auto& b = t[1];
    const auto& c = t[2];
    const float e1x = b[0] - a[0], e1y = b[1] - a[1], e1z = b[2] - a[2];
    const float e2x = c[0] - a[0], e2y = c[1] - a[1], e2z = c[2] - a[2];
    const float det = e1x * e2z - e2x * e1z;
    // `det` is twice the signed area seen from above, so vertical and degenerate triangles are
    // dropped before the divisions below.
    if (std::fabs(det) < 0.000001f) return;
    // The slopes solve the triangle's plane for height change per unit of x and z. Corners (0, 0,
    // 0), (10, 5, 0) and (0, 0, 10) give det 100, slopeX 0.5 and slopeZ 0.
    const float slopeX = (e1y * e2z - e2y * e1z) / det;
    const float slopeZ = (e1x * e2y - e2x * e1y) / det;
    for (std::int64_t row = rows.first; row <= rows.last; ++row) {
        const float pz = grid.CentreZ(row) - a[2];
        for (std::int64_t column = columns.first; column <= columns.last; ++column) {
            const float px = grid.CentreX(column) - a[0];
            const float wb = (px * e2z - e2x * pz) / det;
            const float wc = (e1x * pz - px * e1z) / det;
            const float wa = 1.0f - wb - wc;
            // Dividing by the signed `det` makes the weights positive inside for either winding.
            // The small tolerance keeps centres that lie on a shared edge from being missed by
            // both triangles.
            if (wa < -0.0001f || wb < -0.0001f || wc < -0.0001f) continue;
            const float height = wa * a[1] + wb * b[1] + wc * c[1];
            std::array<float, 4>& cell = cells[static_cast<std::size_t>(row * kResolution + column)];
            // The highest surface wins, and at equal height the earlier one stays. The shore value
            // in cell[1] is carried over.
            if (std::isnan(cell[0]) || cell[0] < height) cell = {height, cell[1], slopeX, slopeZ};
        }
    }
}

// Reads the heights in cell[0], so it must run after all surfaces are rasterised; it never makes a
// dry cell wet.
void MarkBank(const PicaWaterTriangle& t, const Grid& grid, std::vector<std::array<float, 4>>& cells) {
    const float bottom = std::min({t[0][1], t[1][1], t[2][1]});
    const float top = std::max({t[0][1], t[1][1], t[2][1]});
    const Rectangle box = Footprint(t);
    const CellRange columns = grid.Columns(box.minX - kMargin, box.maxX + kMargin);
    const CellRange rows = grid.Rows(box.minZ - kMargin, box.maxZ + kMargin);
    for (std::int64_t row = rows.first; row <= rows.last; ++row) {
        const float z = grid.CentreZ(row);
        // Distance to the wall's footprint rectangle rather than to the triangle itself; zero when
        // the centre lies within its range.
        const float dz = std::max({box.minZ - z, 0.0f, z - box.maxZ});
        for (std::int64_t column = columns.first; column <= columns.last; ++column) {
            std::array<float, 4>& cell = cells[static_cast<std::size_t>(row * kResolution + column)];
            const float h = cell[0];  // NaN for a dry cell fails every comparison
            // For a wall from 0 to 40 the water may lie from -60 to 3. For a low wall from 0 to 6
            // the last test lowers the upper limit to 1.
            if (!(h >= bottom - 60.0f && h <= bottom + 3.0f && h <= top - 5.0f)) continue;
            const float x = grid.CentreX(column);
            const float dx = std::max({box.minX - x, 0.0f, x - box.maxX});
            const float d = std::sqrt(dx * dx + dz * dz);
            // Strength falls from 1 at the footprint to 0 at 18 units, so 9 units away gives 0.5.
            // Taking the maximum stops overlapping walls from adding up.
            cell[1] = std::max(cell[1], 1.0f - std::min(1.0f, d / kMargin));
        }
    }
}

// Heights in 2-unit bins merged into groups whose means lie within 2 units; the means of the 16 largest
// groups, ascending.
std::vector<float> DominantLevels(const std::vector<std::array<float, 4>>& cells) {
    // Keeping the sum and the count lets groups merge into a mean weighted by cells. `count` must
    // be above zero before Mean is called, which holds for every stored bin.
    struct Sum {
        double heights = 0.0;
        std::uint64_t count = 0;
        double Mean() const { return heights / static_cast<double>(count); }
    };
    std::map<std::int64_t, Sum> bins;
    for (const std::array<float, 4>& cell : cells) {
        if (std::isnan(cell[0])) continue;
        // Flooring keeps bins equally wide across zero: -0.5 goes to bin -1, 0.5 to bin 0.
        Sum& bin = bins[static_cast<std::int64_t>(std::floor(cell[0] / 2.0f))];
        bin.heights += cell[0];
        ++bin.count;
    }
    std::vector<Sum> groups;
    for (const auto& [index, bin] : bins) {
        // The map yields bins in ascending order, so comparing with the last group is enough. The
        // group mean moves as it grows: with one cell each at 1, 2.9 and 4.5, the first two merge
        // to 1.95 and 4.5 starts a new group.
        if (!groups.empty() && bin.Mean() - groups.back().Mean() <= 2.0) {
            groups.back().heights += bin.heights;
            groups.back().count += bin.count;
        } else {
            groups.push_back(bin);
        }
    }
    // Sorted by cell count to choose the largest groups; the stable sort lets the lower level win
    // a tie.
    std::stable_sort(groups.begin(), groups.end(), [](const Sum& a, const Sum& b) { return a.count > b.count; });
    std::vector<float> levels;
    for (std::size_t i = 0; i < std::min(groups.size(), kMaxLevels); ++i) {
        levels.push_back(static_cast<float>(groups[i].Mean()));
    }
    std::sort(levels.begin(), levels.end());
    return levels;
}

}  // namespace

PicaWaterMap BuildPicaWaterMap(std::span<const PicaWaterTriangles* const> sets) {
    float minX = std::numeric_limits<float>::max();
    float minZ = std::numeric_limits<float>::max();
    float maxX = std::numeric_limits<float>::lowest();
    float maxZ = std::numeric_limits<float>::lowest();
    bool any = false;
    for (const PicaWaterTriangles* set : sets) {
        for (const auto* list : {&set->surfaces, &set->walls}) {
            for (const PicaWaterTriangle& triangle : *list) {
                for (const std::array<float, 3>& corner : triangle) {
                    minX = std::min(minX, corner[0]);
                    maxX = std::max(maxX, corner[0]);
                    minZ = std::min(minZ, corner[2]);
                    maxZ = std::max(maxZ, corner[2]);
                    any = true;
                }
            }
        }
    }
    if (!any) return {};

    PicaWaterMap map;
    map.resolution = kResolution;
    // Cells are square and sized by the longer side, so both axes fit. A longer side of 5084 gives
    // (5084 + 36) / 512 = 10 units; small areas stay at 4.
    map.cellSize = std::max(4.0f, (std::max(maxX - minX, maxZ - minZ) + 2.0f * kMargin) / kResolution);
    map.originX = minX - kMargin;
    map.originZ = minZ - kMargin;
    const float dry = std::numeric_limits<float>::quiet_NaN();
    map.cells.assign(std::size_t{kResolution} * kResolution, {dry, 0.0f, 0.0f, 0.0f});
    const Grid grid(map.originX, map.originZ, map.cellSize);
    for (const PicaWaterTriangles* set : sets) {
        for (const PicaWaterTriangle& triangle : set->surfaces) RasteriseSurface(triangle, grid, map.cells);
    }
    // A separate loop, since a wall in one set may border water from a later one.
    for (const PicaWaterTriangles* set : sets) {
        for (const PicaWaterTriangle& triangle : set->walls) MarkBank(triangle, grid, map.cells);
    }

    map.levels = DominantLevels(map.cells);
    // No cell is wet, for instance when the sets hold only walls.
    if (map.levels.empty()) return map;  // every bound stays 0
    map.minY = map.minX = map.minZ = std::numeric_limits<float>::max();
    map.maxY = map.maxX = map.maxZ = std::numeric_limits<float>::lowest();
    for (std::uint32_t row = 0; row < kResolution; ++row) {
        for (std::uint32_t column = 0; column < kResolution; ++column) {
            const std::array<float, 4>& cell = map.cells[std::size_t{row} * kResolution + column];
            if (std::isnan(cell[0])) continue;
            // The most the plane can rise or fall between a cell's centre and its corner: a 4-unit
            // cell with slopes 0.5 and 0.25 gives 1.5.
            const float e = 0.5f * map.cellSize * (std::fabs(cell[2]) + std::fabs(cell[3]));
            map.minY = std::min(map.minY, cell[0] - e);
            map.maxY = std::max(map.maxY, cell[0] + e);
            // The bounds take whole cells, from edge to edge, not just their centres.
            const float x0 = map.originX + static_cast<float>(column) * map.cellSize;
            const float z0 = map.originZ + static_cast<float>(row) * map.cellSize;
            map.minX = std::min(map.minX, x0);
            map.minZ = std::min(map.minZ, z0);
            map.maxX = std::max(map.maxX, x0 + map.cellSize);
            map.maxZ = std::max(map.maxZ, z0 + map.cellSize);
        }
    }
    return map;
}

}  // namespace Fast::Renderer3ds
