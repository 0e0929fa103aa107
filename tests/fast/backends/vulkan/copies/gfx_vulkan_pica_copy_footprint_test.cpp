/*
 * Runs one table of cases through PicaDrawSamplesInsideOwnedRect, which tells whether the texels a
 * draw samples all lie in the part of a texture that a copy owns. Each case starts from a fresh
 * quad, edits it through its callback, binds it and compares the answer with the expected flag.
 * The edit comes before Bind, so the bound draw reflects it.
 */
#include "fast/backends/vulkan/copies/gfx_vulkan_pica_copy_footprint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fast/records/pica_draw_view.h"
#include "tavro_test/grass_ground_draw.h"

namespace Fast {
namespace {

// The ground draw samples [0, 1] in u and v through register 2; its fragment program samples at
// (u, 1 - v), so owned rows are counted from the flipped coordinate. It has four vertices listed by six
// indices.
struct FootprintCase {
    std::string name;
    std::function<void(grass_test::GroundDraw&)> change;
    // Filled as left, top, right, bottom, then the texture's width and height. Right and bottom
    // are edges, not sizes, so {8, 16, 16, 24, 32, 32} is an 8x8 block.
    PicaCopyOwnedRect owned;
    bool inside;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const FootprintCase& c, std::ostream* out) { *out << c.name; }

class PicaCopyFootprint : public testing::TestWithParam<FootprintCase> {};

TEST_P(PicaCopyFootprint, MeasuresTheDrawsOwnTextureCoordinates) {
    const FootprintCase& c = GetParam();
    grass_test::GroundDraw draw;
    // Set before the case's edit, so that a case can still replace it with 0 or 5.
    draw.view.vertex_count = 4;
    c.change(draw);
    draw.Bind();
    EXPECT_EQ(PicaDrawSamplesInsideOwnedRect(draw.view, c.owned), c.inside);
}

const auto kKeep = [](grass_test::GroundDraw&) {};

// In the inner quarter, u from 0.25 to 0.5 of 32 texels gives columns 8 to 16, and v from 0.25 to
// 0.5 flips to 0.5 to 0.75, rows 16 to 24. Raising one v to 0.6 gives row 0.4 * 32 = 12.8, above
// the rect. Draws that cannot be measured expect false, not true.
INSTANTIATE_TEST_SUITE_P(
    Cases, PicaCopyFootprint,
    testing::Values(
        FootprintCase{"whole_texture_owned", kKeep, {0, 0, 32, 32, 32, 32}, true},
        FootprintCase{"left_half_owned", kKeep, {0, 0, 16, 32, 32, 32}, false},
        FootprintCase{"top_half_owned", kKeep, {0, 0, 32, 16, 32, 32}, false},
        FootprintCase{"inner_quarter_sampled",
                      [](grass_test::GroundDraw& d) { d.uvs = {0.25f, 0.25f, 0.5f, 0.25f, 0.5f, 0.5f, 0.25f, 0.5f}; },
                      {8, 16, 16, 24, 32, 32}, true},
        FootprintCase{"inner_quarter_measured_without_the_flip",
                      [](grass_test::GroundDraw& d) { d.uvs = {0.25f, 0.25f, 0.5f, 0.25f, 0.5f, 0.5f, 0.25f, 0.5f}; },
                      {8, 8, 16, 16, 32, 32}, false},
        FootprintCase{"inner_quarter_sampled_past_the_rect",
                      [](grass_test::GroundDraw& d) { d.uvs = {0.25f, 0.25f, 0.5f, 0.25f, 0.5f, 0.6f, 0.25f, 0.5f}; },
                      {8, 16, 16, 24, 32, 32}, false},
        // Only listed vertices count: vertex 3 (outside) is never drawn.
        FootprintCase{"unlisted_vertex_ignored",
                      [](grass_test::GroundDraw& d) {
                          // The first three vertices reach columns 0 to 16 and rows 16 to 32,
                          // exactly the owned rect. The fourth would land at column 28.8 and turn
                          // the answer to false if it counted.
                          d.uvs = {0.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.5f, 0.9f, 0.9f};
                          d.indices = {0, 1, 2, 2, 1, 0};
                      },
                      {0, 16, 16, 32, 32, 32}, true},
        FootprintCase{"index_beyond_the_vertices_skipped",
                      [](grass_test::GroundDraw& d) { d.indices = {0, 1, 2, 0, 2, 3, 9}; },
                      {0, 0, 32, 32, 32, 32}, true},
        FootprintCase{"no_texture_coordinate_register",
                      [](grass_test::GroundDraw& d) { d.view.cmb_vertex_semantic_locations = 0xFF00; },
                      {0, 0, 32, 32, 32, 32}, false},
        FootprintCase{"register_without_attribute",
                      [](grass_test::GroundDraw& d) { d.view.cmb_vertex_semantic_locations = 0x0500; },
                      {0, 0, 32, 32, 32, 32}, false},
        FootprintCase{"no_vertices", [](grass_test::GroundDraw& d) { d.view.vertex_count = 0; },
                      {0, 0, 32, 32, 32, 32}, false},
        FootprintCase{"stream_shorter_than_the_vertices",
                      [](grass_test::GroundDraw& d) { d.view.vertex_count = 5; }, {0, 0, 32, 32, 32, 32}, false},
        FootprintCase{"single_component_attribute",
                      [](grass_test::GroundDraw& d) { d.attributes[1].component_count = 1; },
                      {0, 0, 32, 32, 32, 32}, false},
        FootprintCase{"no_declared_extent", kKeep, {0, 0, 32, 32, 0, 32}, false},
        FootprintCase{"nothing_owned", kKeep, {0, 0, 0, 0, 32, 32}, false}),
    [](const testing::TestParamInfo<FootprintCase>& info) { return info.param.name; });

}  // namespace
}  // namespace Fast
