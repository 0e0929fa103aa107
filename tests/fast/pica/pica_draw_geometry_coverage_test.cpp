/*
 * Builds a small draw in memory, alters one thing about it per case, and asks whether its
 * transformed vertices reach all four edges of the viewport. The answer is false whenever the
 * geometry cannot be fully worked out, for example when it is skinned, has too many vertices or
 * reads outside a buffer. A last test checks the matrix product in VertexGeometry that carries
 * positions through such transforms, above all its precision.
 */
#include "fast/pica/pica_draw_geometry_coverage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "fast/pica/vertex_geometry.h"

namespace {

using namespace Fast::Renderer3ds;

// Projection at registers 0 to 3, view at 4 to 6, model at 7 to 9, all identity; positions are
// three floats at input register 0.
struct CoverageDraw {
    std::vector<float> positions;
    // 96 registers of four floats, 16 bytes each, all zero until SetRegister writes them.
    std::vector<std::uint8_t> registers = std::vector<std::uint8_t>(96 * 16, 0);
    std::vector<std::uint8_t> indices;
    std::uint32_t booleans = 0;
    std::int32_t base_vertex = 0;
    PicaVertexShaderHookLayout layout;
    PicaVertexBindingView binding;
    PicaVertexAttributeView attribute{.location = 0, .binding = 3, .format = 3, .component_count = 3};

    // The quad has its four corners at plus and minus `extent` in x and y with z = 0, so under
    // identity matrices the extent is also the clip-space reach.
    explicit CoverageDraw(float extent) {
        // The pairs 0,4 then 4,3 then 7,3 are the first register and register count of projection,
        // view and model.
        layout.transform.bytes = {1, 0, 4, 4, 3, 7, 3, 0, 1};
        for (int r = 0; r < 4; ++r) SetRegister(r, r, 1.0f);
        for (int r = 0; r < 3; ++r) SetRegister(4 + r, r, 1.0f);
        for (int r = 0; r < 3; ++r) SetRegister(7 + r, r, 1.0f);
        positions = {-extent, -extent, 0, extent, -extent, 0, -extent, extent, 0, extent, extent, 0};
    }
    // One register is one matrix row, and component 3 is its translation.
    void SetRegister(int reg, int component, float value) {
        std::memcpy(registers.data() + reg * 16 + component * 4, &value, 4);
    }
    bool Covers(std::uint32_t maxVertices = 16) {
        // The view is rebuilt on each call because a case may have resized `positions` or
        // `indices`, which can move their storage and leave an earlier pointer dangling.
        binding = {.binding = 3,
                   .stride = 12,
                   .bytes = {reinterpret_cast<const std::uint8_t*>(positions.data()), positions.size() * 4}};
        PicaDrawView view;
        view.temporal_vertex_program.hook_layout = layout;
        view.vertex_bindings = {&binding, 1};
        view.vertex_attributes = {&attribute, 1};
        view.vertex_count = static_cast<std::uint32_t>(positions.size() / 3);
        view.index_bytes = indices;
        // An empty index list means a non-indexed draw, which walks the vertices in order.
        view.indexed = !indices.empty();
        view.base_vertex = base_vertex;
        return PicaDrawGeometryCoversViewport(view, booleans, registers, maxVertices);
    }
};

TEST(PicaDrawGeometryCoversViewport, CoversOnlyWhenEveryEdgeOfClipSpaceIsReached) {
    const struct {
        const char* name;
        float extent;
        std::function<void(CoverageDraw&)> change;
        bool covers;
    } cases[] = {
        {"corners at exactly one", 1.0f, [](CoverageDraw&) {}, true},
        {"corners at 0.998", 0.998f, [](CoverageDraw&) {}, false},
        {"corners beyond the viewport", 3.0f, [](CoverageDraw&) {}, true},
        {"half-size corners under a model scale of two", 0.5f,
         [](CoverageDraw& d) {
             // Scales x and y by 2, so corners at 0.5 land exactly on 1.
             d.SetRegister(7, 0, 2.0f);
             d.SetRegister(8, 1, 2.0f);
         },
         true},
        {"a view translation moves the quad off one edge", 1.0f, [](CoverageDraw& d) { d.SetRegister(4, 3, 0.5f); },
         false},
        {"17 vertices over a limit of 16", 1.0f,
         [](CoverageDraw& d) {
             // 4 + 13 = 17 vertices. The added ones sit at the origin and leave the bounds as they
             // were, so the limit alone decides.
             for (int i = 0; i < 13; ++i) d.positions.insert(d.positions.end(), {0, 0, 0});
         },
         false},
        {"a single vertex", 1.0f, [](CoverageDraw& d) { d.positions.resize(3); }, false},
        {"one vertex with w at 1e-6", 1.0f,
         [](CoverageDraw& d) {
             // w = z: every corner at z = 1 but the last at z = 1e-6.
             d.SetRegister(3, 3, 0.0f);
             // Register 3 is the projection's last row, the one that yields w.
             d.SetRegister(3, 2, 1.0f);
             for (int i = 0; i < 4; ++i) d.positions[i * 3 + 2] = i == 3 ? 1e-6f : 1.0f;
         },
         false},
        {"skinned with its skinning boolean set", 1.0f,
         [](CoverageDraw& d) {
             d.layout.skeleton.bytes = {1, 2, 255, 20, 3, 5, 6, 1};
             // Bit 2 is the boolean that turns skinning on for this layout; once it is set, the
             // matrices alone no longer give the positions.
             d.booleans = 1u << 2;
         },
         false},
        {"skinning layout with the boolean clear", 1.0f,
         [](CoverageDraw& d) {
             d.layout.skeleton.bytes = {1, 2, 255, 20, 3, 5, 6, 1};
             // Sets every bit except 2, so the other booleans are shown to have no say.
             d.booleans = ~(1u << 2);
         },
         true},
        {"no usable transform", 1.0f, [](CoverageDraw& d) { d.layout.transform.bytes[2] = 3; }, false},
        {"a non-finite matrix element", 1.0f,
         [](CoverageDraw& d) { d.SetRegister(5, 1, std::numeric_limits<float>::infinity()); }, false},
        {"projection beyond the snapshot", 1.0f, [](CoverageDraw& d) { d.registers.resize(3 * 16); }, false},
        {"positions that are not floats", 1.0f, [](CoverageDraw& d) { d.attribute.format = 2; }, false},
        {"no stream for the position binding", 1.0f, [](CoverageDraw& d) { d.attribute.binding = 1; }, false},
        {"a short stream", 1.0f, [](CoverageDraw& d) { d.attribute.byte_offset = 4; }, false},
        {"indexed corners with a base vertex", 1.0f,
         [](CoverageDraw& d) {
             // The extra vertex in front is skipped: indices 3, 2, 1, 0 plus a base of 1 select
             // vertices 4 to 1, which are the corners.
             d.positions.insert(d.positions.begin(), {9, 9, 9});
             d.indices = {3, 2, 1, 0};
             d.base_vertex = 1;
         },
         true},
        {"an index below the base", 1.0f,
         [](CoverageDraw& d) {
             d.indices = {0, 1, 2, 3};
             // Index 0 plus a base of -1 is vertex -1, which does not exist, so the whole draw is
             // refused.
             d.base_vertex = -1;
         },
         false},
    };
    for (const auto& c : cases) {
        CoverageDraw draw(c.extent);
        c.change(draw);
        EXPECT_EQ(draw.Covers(), c.covers) << c.name;
    }
}

TEST(VertexGeometry, TransformReadsColumnMajorAndRoundsOnce) {
    // Row 0 is (1, 2, 3, 4): element (0, c) at index 4c.
    const std::array<float, 16> matrix{1, 5, 9, 0, 2, 6, 10, 0, 3, 7, 11, 0, 4, 8, 12, 1};
    // With a vector of ones each result is a row sum: 1 + 2 + 3 + 4 = 10, then 26 and 42.
    EXPECT_EQ(VertexGeometry::Transform(matrix, {1, 1, 1, 1}), (std::array<float, 3>{10, 26, 42}));
    // 1 + 1e-8 - 1 is lost in float arithmetic but kept in the double sum.
    const std::array<float, 16> sum{1, 0, 0, 0, 1e-8f, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(VertexGeometry::Transform(sum, {1, 1, 1, 0})[0], 1e-8f);
    const std::array<float, 16> huge{3e38f, 0, 0, 0, 3e38f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // The sum 6e38 fits a double but exceeds the largest float, about 3.4e38, so it becomes
    // infinity when it is narrowed at the end.
    EXPECT_EQ(VertexGeometry::Transform(huge, {1, 1, 0, 0})[0], std::numeric_limits<float>::infinity());
}

}  // namespace
