/*
 * Blends the numeric vertex attributes of two draw plans with InterpolateVertexValues and checks
 * the resulting bytes member by member. Layout turns a list of Vertex values into a plan with one
 * binding, the attribute table and a program that names the inputs to leave alone. Each test
 * copies the current plan's bindings into an output vector, passes it with both plans, a factor
 * and an input rate, and reads values back through Read. The output must start as that copy,
 * because whatever is not blended has to show the current bytes.
 */
#include "tavro_native/planning/tavro_pica_visual_vertex_interpolation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

namespace {

using namespace TavroNativeGame;

// One vertex binding of stride 16 with an attribute per member, locations 0 to 5 in member order;
// the program reads bone indices from input 4 and transforms the texture coordinate of input 5.
struct Vertex {
    std::int16_t s16[2];
    std::int8_t s8[2];
    std::uint8_t u8[2];
    float f;
    std::int8_t bones[2];
    std::int16_t texcoord;
};
// Both Layout and Read copy whole structs as raw bytes, so padding would shift the offsets in the
// attribute table. The members fill 4 + 2 + 2 + 4 + 2 + 2 = 16 bytes without gaps.
static_assert(sizeof(Vertex) == 16);

// The rate goes unchanged into the binding: 0 is the per-vertex case and 1 the per-instance case
// in the tests below.
TavroPicaVulkanDrawPlan Layout(const std::vector<Vertex>& vertices, std::uint8_t rate = 0) {
    TavroPicaVulkanDrawPlan plan;
    TavroPicaVulkanVertexBinding& binding = plan.vertex_bindings.emplace_back();
    binding.binding = 0;
    binding.stride = sizeof(Vertex);
    binding.input_rate = rate;
    binding.bytes.resize(vertices.size() * sizeof(Vertex));
    std::memcpy(binding.bytes.data(), vertices.data(), binding.bytes.size());
    // Each row holds location, binding, component type, component count and byte offset. The types
    // used are 0 for signed bytes, 1 for unsigned bytes, 2 for signed 16-bit values and 3 for
    // floats, so {3, 0, 3, 1, 8} is the single float f at offset 8. A change to Vertex must be
    // repeated here.
    plan.attributes = {{0, 0, 2, 2, 0}, {1, 0, 0, 2, 4}, {2, 0, 1, 2, 6}, {3, 0, 3, 1, 8}, {4, 0, 0, 2, 12},
                       {5, 0, 2, 1, 14}};
    auto program = std::make_shared<TavroPicaTemporalVertexProgram>();
    program->hook_layout.skeleton = {{1, 2, 3, 20, 3, 4, 7, 2}};  // bone indices in input 4
    auto& coordinates = program->hook_layout.texture_coordinates[0];
    coordinates.bytes[0] = 1;
    coordinates.bytes[16] = 5;  // route 0 reads input 5
    coordinates.bytes[28] = 1;
    plan.vertex_shader.temporal_program = program;
    return plan;
}

// Bytes() is used instead of the bytes member so that a binding holding its payload in
// shared_bytes can be read as well.
Vertex Read(const std::vector<TavroPicaVulkanVertexBinding>& bindings, std::size_t vertex) {
    Vertex v;
    std::memcpy(&v, bindings.at(0).Bytes().data() + vertex * sizeof(Vertex), sizeof v);
    return v;
}

constexpr float kVertexNaN = std::numeric_limits<float>::quiet_NaN();

TEST(InterpolateVertexValues, IntegersRoundHalfAwayFromZeroAndClampWithoutWrapping) {
    const TavroPicaVulkanDrawPlan previous = Layout({{{32767, -32768}, {127, -128}, {0, 200}, 1.0f, {1, 2}, 100},
                                                     {{-3, 3}, {-3, 3}, {5, 5}, kVertexNaN, {3, 4}, 50}});
    // Vertex 0 swaps the extremes of each signed type, so any overshoot would leave the range.
    // Vertex 1 moves by a single step, which makes the rounding visible.
    const TavroPicaVulkanDrawPlan current = Layout({{{-32768, 32767}, {-128, 127}, {255, 0}, 3.0f, {5, 6}, 300},
                                                    {{-2, 2}, {-2, 2}, {5, 5}, 7.0f, {3, 4}, 50}});
    struct Case {
        float t;
        std::int16_t s16[2];
        std::int8_t s8[2];
        std::int16_t near_s16[2];
        float f;
    };
    // At 1.7 the first s16 value is 32767 - 1.7 * 65535, about -78642, and is held at -32768. The
    // near value -3 + 1.7 = -1.3 rounds to -1, and f becomes 1 + 1.7 * 2 = 4.4. At -0.5 the near
    // values -3.5 and 3.5 round to -4 and 4.
    const Case cases[] = {
        {0.5f, {-1, -1}, {-1, -1}, {-3, 3}, 2.0f},            // -0.5 rounds away from zero; -2.5 to -3
        {0.0f, {32767, -32768}, {127, -128}, {-3, 3}, 1.0f},
        {1.7f, {-32768, 32767}, {-128, 127}, {-1, 1}, 4.4f},  // extrapolated, held inside the range
        {-0.5f, {32767, -32768}, {127, -128}, {-4, 4}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        // A fresh copy for each factor keeps one case's blended bytes out of the next.
        std::vector<TavroPicaVulkanVertexBinding> out = current.vertex_bindings;
        EXPECT_TRUE(InterpolateVertexValues(previous, current, c.t, TavroPicaVertexInputRate::PerVertex, out));
        const Vertex v = Read(out, 0);
        EXPECT_EQ(v.s16[0], c.s16[0]);
        EXPECT_EQ(v.s16[1], c.s16[1]);
        EXPECT_EQ(v.s8[0], c.s8[0]);
        EXPECT_EQ(v.s8[1], c.s8[1]);
        EXPECT_FLOAT_EQ(v.f, c.f);
        // Unsigned bytes, bone indices and transformed texture coordinates are the current ones.
        EXPECT_EQ(v.u8[0], 255);
        EXPECT_EQ(v.u8[1], 0);
        EXPECT_EQ(v.bones[0], 5);
        EXPECT_EQ(v.texcoord, 300);
        const Vertex w = Read(out, 1);
        EXPECT_EQ(w.s16[0], c.near_s16[0]);
        EXPECT_EQ(w.s16[1], c.near_s16[1]);
        EXPECT_EQ(w.f, 7.0f);  // the previous value is not finite
    }
}

// The return value reports a difference between blended inputs only. Changes in members that are
// copied from the current draw must not raise it.
TEST(InterpolateVertexValues, TheResultTellsWhetherABlendedValueDiffered) {
    Vertex vertex{{1, 2}, {3, 4}, {5, 6}, 1.0f, {0, 0}, 0};
    const TavroPicaVulkanDrawPlan previous = Layout({vertex});
    vertex.u8[0] = 9;  // not blended: no difference
    vertex.bones[0] = 2;
    vertex.texcoord = 7;
    TavroPicaVulkanDrawPlan current = Layout({vertex});
    std::vector<TavroPicaVulkanVertexBinding> out = current.vertex_bindings;
    EXPECT_FALSE(InterpolateVertexValues(previous, current, 0.5f, TavroPicaVertexInputRate::PerVertex, out));

    // A NaN on both sides counts as a difference.
    vertex.f = kVertexNaN;
    const TavroPicaVulkanDrawPlan nan_previous = Layout({vertex});
    current = Layout({vertex});
    out = current.vertex_bindings;
    EXPECT_TRUE(InterpolateVertexValues(nan_previous, current, 0.5f, TavroPicaVertexInputRate::PerVertex, out));
}

TEST(InterpolateVertexValues, OnlyBindingsOfTheRateWithOneShapeAreTouched) {
    const Vertex before{{0, 0}, {0, 0}, {0, 0}, 0.0f, {0, 0}, 0};
    const Vertex after{{10, 10}, {10, 10}, {0, 0}, 10.0f, {0, 0}, 0};
    struct Case {
        const char* name;
        // The edit runs after the output was copied, so a case can break the agreement of the
        // previous plan or of the output without touching the current plan.
        void (*edit)(TavroPicaVulkanDrawPlan& previous, std::vector<TavroPicaVulkanVertexBinding>& out);
        TavroPicaVertexInputRate rate;
        bool blended;
    };
    const Case cases[] = {
        {"same shape", [](auto&, auto&) {}, TavroPicaVertexInputRate::PerVertex, true},
        {"other rate", [](auto&, auto&) {}, TavroPicaVertexInputRate::PerInstance, false},
        {"previous stride differs", [](auto& p, auto&) { p.vertex_bindings[0].stride = 32; }, TavroPicaVertexInputRate::PerVertex, false},
        {"previous longer", [](auto& p, auto&) { p.vertex_bindings[0].bytes.resize(48); }, TavroPicaVertexInputRate::PerVertex, false},
        {"output binding missing", [](auto&, auto& o) { o.clear(); }, TavroPicaVertexInputRate::PerVertex, false},
        {"previous binding renumbered", [](auto& p, auto&) { p.vertex_bindings[0].binding = 3; }, TavroPicaVertexInputRate::PerVertex, false},
        {"previous rate differs", [](auto& p, auto&) { p.vertex_bindings[0].input_rate = 1; }, TavroPicaVertexInputRate::PerVertex, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TavroPicaVulkanDrawPlan previous = Layout({before, before});
        const TavroPicaVulkanDrawPlan current = Layout({after, after});
        std::vector<TavroPicaVulkanVertexBinding> out = current.vertex_bindings;
        c.edit(previous, out);
        const bool differed = InterpolateVertexValues(previous, current, 0.5f, c.rate, out);
        EXPECT_EQ(differed, c.blended);
        // One case clears the output, and Read would then throw from at(0). Elsewhere f is halfway
        // between 0 and 10 when blended and stays 10 when the binding is passed over; vertex 1 is
        // read to show that the blend goes beyond the first vertex.
        if (!out.empty()) {
            EXPECT_EQ(Read(out, 1).f, c.blended ? 5.0f : 10.0f);
        }
    }

    // An attribute running past the stride is skipped.
    TavroPicaVulkanDrawPlan previous = Layout({before});
    TavroPicaVulkanDrawPlan current = Layout({after});
    // Three floats from offset 8 would end at 8 + 12 = 20, beyond the stride of 16. This is the
    // sole attribute and f differs between the plans, so a true result would mean it had been
    // read.
    current.attributes = {{3, 0, 3, 3, 8}};
    std::vector<TavroPicaVulkanVertexBinding> out = current.vertex_bindings;
    EXPECT_FALSE(InterpolateVertexValues(previous, current, 0.5f, TavroPicaVertexInputRate::PerVertex, out));
}

TEST(InterpolateVertexValues, SharedBytesAreDetachedAndLoseTheirVersion) {
    const Vertex before{{0, 0}, {0, 0}, {0, 0}, 0.0f, {0, 0}, 0};
    const Vertex after{{0, 0}, {0, 0}, {0, 0}, 2.0f, {0, 0}, 0};
    const TavroPicaVulkanDrawPlan previous = Layout({before}, 1);
    TavroPicaVulkanDrawPlan current = Layout({after}, 1);
    TavroPicaVulkanVertexBinding& binding = current.vertex_bindings[0];
    // The payload moves into shared_bytes and the binding's own bytes are emptied, so the values
    // can be found through the shared pointer alone.
    binding.shared_bytes = std::make_shared<const std::vector<std::uint8_t>>(binding.bytes);
    binding.bytes.clear();
    binding.content_version = 42;
    // Copying the binding copies the shared pointer, so the output and the current plan refer to
    // one payload until the blend gives the output its own bytes.
    std::vector<TavroPicaVulkanVertexBinding> out = current.vertex_bindings;
    EXPECT_TRUE(InterpolateVertexValues(previous, current, 0.5f, TavroPicaVertexInputRate::PerInstance, out));
    EXPECT_FALSE(out[0].shared_bytes);
    // The blended bytes are no longer the content that version 42 stood for, so the output must
    // not carry it on.
    EXPECT_FALSE(out[0].content_version);
    EXPECT_EQ(Read(out, 0).f, 1.0f);
    EXPECT_EQ(Read(current.vertex_bindings, 0).f, 2.0f);  // the shared payload is untouched
}

}  // namespace
