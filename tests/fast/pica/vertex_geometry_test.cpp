/*
 * Checks matrix multiplication and vertex attribute reading against small hand-built inputs. The
 * reading test resolves a texcoord stream from a Geometry view and then calls Read by vertex
 * index, so bad input can show up either as an empty stream at resolve time or as a refused index
 * later. A table of small changes is applied to a fresh Geometry per case, which keeps the cases
 * independent of one another.
 */
#include "fast/pica/vertex_geometry.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "pica_vertex_fixture.h"

namespace {

using namespace Fast::Renderer3ds;
using namespace pica_vertex_fixture;

TEST(VertexGeometryMultiply, FormsTheColumnMajorProduct) {
    std::array<float, 16> a{};
    std::array<float, 16> b{};
    for (int i = 0; i < 16; ++i) {
        // Small whole numbers keep the float sums exact, so EXPECT_EQ needs no tolerance. The two
        // matrices do not commute, so swapped operands or a row-major product would fail.
        a[i] = static_cast<float>(i + 1);
        b[i] = static_cast<float>(16 - i);
    }
    const std::array<float, 16> product = VertexGeometry::Multiply(a, b);
    // Row r, column c: sum over k of a[4k + r] * b[4c + k].
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float expected = 0;
            for (int k = 0; k < 4; ++k) expected += a[4 * k + r] * b[4 * c + k];
            EXPECT_EQ(product[4 * c + r], expected) << r << "," << c;
        }
    }
}

TEST(VertexGeometryResolveAttribute, ReadsOnlyWhatLiesInsideBothTheBytesAndTheStream) {
    std::vector<Vertex> vertices(3);
    for (int v = 0; v < 3; ++v) vertices[v].texcoord = {static_cast<float>(v), 0.5f, 0, 1};
    {
        Geometry geometry(vertices, {});
        const VertexGeometry::AttributeStream stream = VertexGeometry::ResolveAttribute(geometry.view, kTexcoordInput);
        std::array<float, 4> out{};
        ASSERT_TRUE(stream.Read(2, out));
        EXPECT_EQ(out, (std::array<float, 4>{2, 0.5f, 0, 1}));
        EXPECT_FALSE(stream.Read(3, out));
        EXPECT_FALSE(stream.Read(0xFFFFFFFFu, out));  // the offset is formed in 64 bits
        EXPECT_FALSE(VertexGeometry::ResolveAttribute(geometry.view, 9).Read(0, out));
    }

    struct Case {
        const char* name;
        std::function<void(Geometry&)> change;
        std::uint32_t readable;  // vertices that read, 0 for an empty stream
    };
    // The first size is 239 bytes: vertex 2 has its texcoord at 2 * 96 + 32 = 224 and needs 16
    // bytes, up to 240, so only vertices 0 and 1 can be read.
    const Case cases[] = {
        {"stream shorter than the bytes", [](Geometry& g) { g.streams[0].size = 2 * 96 + 32 + 15; }, 2},
        {"stream longer than the bytes", [](Geometry& g) { g.streams[0].size = 1u << 20; }, 3},
        {"stream below the base", [](Geometry& g) { g.streams[0].address = Geometry::kBase - 1; }, 0},
        {"stream past the bytes", [](Geometry& g) { g.streams[0].address = Geometry::kBase + g.bytes.size() + 1; }, 0},
        {"attribute past the stream", [](Geometry& g) { g.streams[0].size = 16; }, 0},
        {"zero stride", [](Geometry& g) { g.streams[0].stride = 0; }, 0},
        {"no binding", [](Geometry& g) { g.bindings[0].binding = 7; }, 0},
        {"no stream", [](Geometry& g) { g.attributes[kTexcoordInput].binding = 7; }, 0},
        {"per instance", [](Geometry& g) { g.bindings[0].rate = 1; }, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        Geometry geometry(vertices, {});
        c.change(geometry);
        const VertexGeometry::AttributeStream stream = VertexGeometry::ResolveAttribute(geometry.view, kTexcoordInput);
        std::array<float, 4> out{};
        if (c.readable == 0) {
            // A rejected stream is recognisable before any read by its stride of 0, and it refuses
            // even index 0.
            EXPECT_EQ(stream.stride, 0u) << c.name;
            EXPECT_FALSE(stream.Read(0, out)) << c.name;
        } else if (c.readable == 0xFFFFFFFFu) {
            // With a per-instance rate the vertex index does not advance the read, so even the
            // largest index yields vertex 0's texcoord.
            EXPECT_TRUE(stream.Read(0xFFFFFFFFu, out)) << c.name;
            EXPECT_EQ(out[0], 0.0f) << c.name;
        } else {
            EXPECT_TRUE(stream.Read(c.readable - 1, out)) << c.name;
            EXPECT_FALSE(stream.Read(c.readable, out)) << c.name;
        }
    }

    // One non-finite component is enough to fail the read, although vertex 1 lies well inside the
    // bytes.
    vertices[1].texcoord[3] = std::numeric_limits<float>::infinity();
    Geometry geometry(vertices, {});
    std::array<float, 4> out{};
    EXPECT_FALSE(VertexGeometry::ResolveAttribute(geometry.view, kTexcoordInput).Read(1, out));
}

}  // namespace
