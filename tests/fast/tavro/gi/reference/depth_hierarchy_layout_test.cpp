/*
 * Checks the sizes and offsets that LayoutDepthHierarchy gives a hierarchy before it has any
 * content, and the texels that CellTexels lists for a cell. The two must agree: level sizes round
 * up when halved, so cells at the right and bottom edges reach past the extent and their texel
 * lists have to be cut there. A last pass over the levels confirms that this leaves no gap and no
 * overlap.
 */
#include "fast/tavro/gi/reference/depth_hierarchy.h"

#include <gtest/gtest.h>

#include <vector>

#include "fast/tavro/gi/diffuse_gi_shader_params.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;

TEST(DepthHierarchyLayout, LevelsCellsAndShCounts) {
    struct Case {
        const char* name;
        std::uint32_t width, height, levels, shOrder;
        std::vector<HierarchyLevelInfo> expected;
        std::uint32_t shCount;
    };
    // Halving rounds up: 5x3 becomes 3x2, then 2x1, with first cells at 0, 15 and 15 + 6 = 21. A
    // 1x1 level stays 1x1, so eight levels take eight cells. An empty extent keeps its levels and
    // its coefficient count but has no cells.
    const Case cases[] = {
        {"5x3, 3 levels", 5, 3, 3, 2, {{5, 3, 0}, {3, 2, 15}, {2, 1, 21}}, 9},
        {"levels 0 is one", 5, 3, 0, 1, {{5, 3, 0}}, 4},
        {"levels 12 is eight", 1, 1, 12, 0,
         {{1, 1, 0}, {1, 1, 1}, {1, 1, 2}, {1, 1, 3}, {1, 1, 4}, {1, 1, 5}, {1, 1, 6}, {1, 1, 7}}, 0},
        {"sh order 5 is 2", 4, 4, 2, 5, {{4, 4, 0}, {2, 2, 16}}, 9},
        {"empty extent", 0, 0, 2, 2, {{0, 0, 0}, {0, 0, 0}}, 9},
    };
    for (const Case& c : cases) {
        HierarchySettings settings;
        settings.levels = c.levels;
        settings.shOrder = c.shOrder;
        const DepthHierarchy h = LayoutDepthHierarchy(c.width, c.height, settings);
        ASSERT_EQ(h.levels.size(), c.expected.size()) << c.name;
        for (std::size_t l = 0; l < c.expected.size(); ++l) {
            EXPECT_EQ(h.levels[l].width, c.expected[l].width) << c.name << " level " << l;
            EXPECT_EQ(h.levels[l].height, c.expected[l].height) << c.name << " level " << l;
            EXPECT_EQ(h.levels[l].firstCell, c.expected[l].firstCell) << c.name << " level " << l;
        }
        // The count is taken with the number of levels after limiting, not with the requested
        // number.
        EXPECT_EQ(h.cells.size(), HierarchyCellCount(c.width, c.height, static_cast<std::uint32_t>(c.expected.size())))
            << c.name;
        EXPECT_EQ(h.shCount, c.shCount) << c.name;
        EXPECT_EQ(h.sh.size(), h.cells.size() * c.shCount * 4) << c.name;
        EXPECT_EQ(h.settings.levels, c.levels) << "the settings are kept unclamped";
        EXPECT_EQ(h.settings.shOrder, c.shOrder);
        EXPECT_EQ(h.width, c.width);
        EXPECT_EQ(h.height, c.height);
    }
    HierarchySettings three;
    three.levels = 3;
    EXPECT_EQ(LayoutDepthHierarchy(5, 3, three).cells.size(), 23u);
}

TEST(DepthHierarchyLayout, CellTexelsStayInsideTheExtent) {
    HierarchySettings settings;
    settings.levels = 3;
    const DepthHierarchy h = LayoutDepthHierarchy(5, 3, settings);
    struct Case {
        const char* name;
        std::uint32_t level, x, y;
        std::vector<std::uint64_t> expected;
    };
    // A cell at level k spans 2^k texels each way, and indices are y * 5 + x in row order. Level 2
    // cell (1, 0) spans columns 4 to 7 and rows 0 to 3; the extent leaves column 4 in three rows,
    // so 4, 9 and 14. A cell outside the level gives an empty list.
    const Case cases[] = {
        {"level 0", 0, 4, 2, {14}},
        {"level 1 full cell", 1, 0, 0, {0, 1, 5, 6}},
        {"level 1 last column", 1, 2, 0, {4, 9}},
        {"level 1 last row", 1, 1, 1, {12, 13}},
        {"level 1 last cell", 1, 2, 1, {14}},
        {"level 2 second cell", 2, 1, 0, {4, 9, 14}},
        {"beyond the extent", 1, 3, 0, {}},
        {"below the extent", 0, 0, 3, {}},
    };
    // The stale values show that CellTexels replaces the vector's content instead of adding to it.
    std::vector<std::uint64_t> out{99, 98};
    for (const Case& c : cases) {
        CellTexels(h, c.level, c.x, c.y, out);
        EXPECT_EQ(out, c.expected) << c.name;
    }
    // Every cell of a level together covers each texel exactly once.
    for (std::uint32_t level = 0; level < 3; ++level) {
        std::vector<int> seen(15, 0);
        for (std::uint32_t y = 0; y < h.levels[level].height; ++y) {
            for (std::uint32_t x = 0; x < h.levels[level].width; ++x) {
                CellTexels(h, level, x, y, out);
                for (std::uint64_t i : out) ++seen[i];
            }
        }
        // A 0 would be a texel that no cell covers, and a 2 one that two cells share, which would
        // count it twice in sums over a level.
        EXPECT_EQ(seen, std::vector<int>(15, 1)) << level;
    }
}

}  // namespace
