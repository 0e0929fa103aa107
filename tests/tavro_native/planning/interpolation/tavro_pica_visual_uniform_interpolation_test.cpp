/*
 * Checks the blending of single pieces of draw state between a previous and a current plan: vertex
 * registers, fragment uniforms, viewport and blend constant. Finite floats blend linearly by a
 * clamped fraction, a pair with a non-finite side gives the current value, and discrete fields
 * stay current. Vertex registers differ in two ways: at the ends they are copied rather than
 * blended, and a skinned palette can follow its rigid motion, which the return value reports. The
 * uniform outputs are passed in as copies of the current state.
 */
#include "tavro_native/planning/tavro_pica_visual_uniform_interpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "interpolation_test_plans.h"

namespace {

using namespace interpolation_test;

constexpr float kUniformNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Registers 89 and 92 to 95 are not blended at any fraction and keep the current frame's value.
bool IsConfiguration(std::size_t r) { return r == 89 || r >= 92; }

// Every register differs: previous r, current 10 + r in each component.
void Number(TavroPicaVulkanDrawPlan& previous, TavroPicaVulkanDrawPlan& current) {
    // The two sides differ by 10 in each register, so a blended one reads r + 10 * t: register 7
    // at 0.25 gives 9.5.
    for (std::size_t r = 0; r < 96; ++r) {
        for (std::size_t i = 0; i < 4; ++i) {
            previous.vertex_shader.uniforms.float_uniforms[r][i] = static_cast<float>(r);
            current.vertex_shader.uniforms.float_uniforms[r][i] = static_cast<float>(10 + r);
        }
    }
}

TEST(InterpolateVisualVertexUniforms, TheEndsGiveEitherFrameAndTheConfigurationStaysCurrent) {
    TavroPicaVulkanDrawPlan previous;
    TavroPicaVulkanDrawPlan current;
    Number(previous, current);
    // The finite rule would replace this NaN with the current 13, so its survival shows that the
    // start is a plain copy.
    previous.vertex_shader.uniforms.float_uniforms[3][0] = kUniformNaN;  // taken as it is at t = 0
    struct Case {
        float t;
        bool previous_side;
    };
    // Fractions beyond the range behave like the nearer end.
    for (const Case c : {Case{0.0f, true}, Case{-2.0f, true}, Case{1.0f, false}, Case{7.0f, false}}) {
        SCOPED_TRACE(c.t);
        TavroPicaVertexUniformState out = current.vertex_shader.uniforms;
        // False means that nothing was factored; the registers are written all the same.
        EXPECT_FALSE(InterpolateVisualVertexUniforms(previous, current, c.t, out, nullptr));
        for (std::size_t r = 0; r < 96; ++r) {
            const auto& want = (c.previous_side && !IsConfiguration(r)) ? previous.vertex_shader.uniforms.float_uniforms[r]
                                                                         : current.vertex_shader.uniforms.float_uniforms[r];
            // Compares bits, because a NaN is unequal to itself under the ordinary operator.
            EXPECT_EQ(std::memcmp(&out.float_uniforms[r], &want, sizeof want), 0) << "c" << r;
        }
    }
}

TEST(InterpolateVisualVertexUniforms, BetweenTheEndsEveryRegisterBlendsByTheFiniteRule) {
    TavroPicaVulkanDrawPlan previous;
    TavroPicaVulkanDrawPlan current;
    Number(previous, current);
    // Each component of register 2 gets its own case: finite, previous NaN, current infinite,
    // previous infinite.
    previous.vertex_shader.uniforms.float_uniforms[2][1] = kUniformNaN;
    current.vertex_shader.uniforms.float_uniforms[2][2] = kInf;
    previous.vertex_shader.uniforms.float_uniforms[2][3] = -kInf;
    TavroPicaVertexUniformState out = current.vertex_shader.uniforms;
    // No temporal program: blended, never factored.
    EXPECT_FALSE(InterpolateVisualVertexUniforms(previous, current, 0.25f, out, nullptr));
    for (std::size_t r = 0; r < 96; ++r) {
        const float want = IsConfiguration(r) ? 10.0f + r : r + 10.0f * 0.25f;
        // Its components are checked one by one below.
        if (r == 2) continue;
        EXPECT_EQ(out.float_uniforms[r][0], want) << "c" << r;
    }
    EXPECT_EQ(out.float_uniforms[2][0], 2.0f + 2.5f);
    EXPECT_EQ(out.float_uniforms[2][1], 12.0f);  // previous NaN: the current value
    EXPECT_EQ(out.float_uniforms[2][2], kInf);   // current infinite: stays infinite
    // The previous value is minus infinity, which is as unusable as a NaN, so the current 12 is
    // taken.
    EXPECT_EQ(out.float_uniforms[2][3], 12.0f);

    TavroPicaVertexUniformState nan_fraction = current.vertex_shader.uniforms;
    EXPECT_FALSE(InterpolateVisualVertexUniforms(previous, current, kUniformNaN, nan_fraction, nullptr));
    // A NaN fraction leaves the registers exactly as in the current frame, including the infinity
    // in register 2.
    EXPECT_EQ(std::memcmp(&nan_fraction, &current.vertex_shader.uniforms, sizeof nan_fraction), 0);
}

// Rows of a 3x4 transform: a turn by an angle in radians about z, with a shift along x in the last
// column.
PicaMotionMatrix TurnZ(double angle, double x) {
    return {{{std::cos(angle), -std::sin(angle), 0, x}, {std::sin(angle), std::cos(angle), 0, 0}, {0, 0, 1, 0}}};
}

TEST(InterpolateVisualVertexUniforms, SkinnedPalettesFactorAlongTheirMotionUnlessRefused) {
    TavroPicaVulkanDrawPlan previous = SkinnedPlan(1, {{0, 1}});
    TavroPicaVulkanDrawPlan current = previous;
    auto& f = current.vertex_shader.uniforms.float_uniforms;
    // A half turn would blend linearly through a degenerate matrix; the screw keeps it rigid.
    const PicaMotionMatrix motion = TurnZ(2.0, 1.0);
    StoreMatrix(f, 4, motion);
    StoreMatrix(f, 20, motion);
    StoreMatrix(f, 23, motion);

    TavroPicaVertexUniformState factored = current.vertex_shader.uniforms;
    ASSERT_TRUE(InterpolateVisualVertexUniforms(previous, current, 0.5f, factored, nullptr));
    const PicaMotionMatrix half = Fast::Renderer3ds::PicaFactoredDetail::Screw(motion, 0.5);
    // The model transform at 4 and both palette slots share one motion, so each has to arrive at
    // the same half motion.
    for (const std::size_t first : {4u, 20u, 23u}) {
        const PicaMotionMatrix got = LoadMatrix(factored.float_uniforms, first);
        for (std::size_t i = 0; i < 3; ++i) {
            // The motion is computed in double but the registers hold floats, hence the tolerance.
            for (std::size_t j = 0; j < 4; ++j) EXPECT_NEAR(got[i][j], half[i][j], 1e-6) << first;
        }
    }

    // A valid palette entry without slots refuses factoring but keeps the blend.
    VisualFactoredPalette no_slots;
    // With no slot bit set there is nothing to factor. The result is kept as the plain linear
    // blend that the cases below compare with.
    no_slots.valid = true;
    TavroPicaVertexUniformState refused = current.vertex_shader.uniforms;
    EXPECT_FALSE(InterpolateVisualVertexUniforms(previous, current, 0.5f, refused, &no_slots));
    EXPECT_FLOAT_EQ(refused.float_uniforms[20][0], 0.5f * (1.0f + static_cast<float>(std::cos(2.0))));

    // The palette's mask decides which slots factor.
    VisualFactoredPalette slot_one;
    slot_one.valid = true;
    // Bit 1 stands for the slot at register 23 and bit 0 for the one at 20, so 23 follows the
    // screw while 20 stays blended.
    slot_one.slots = 0b10u;
    TavroPicaVertexUniformState masked = current.vertex_shader.uniforms;
    ASSERT_TRUE(InterpolateVisualVertexUniforms(previous, current, 0.5f, masked, &slot_one));
    EXPECT_EQ(masked.float_uniforms[20], refused.float_uniforms[20]);
    EXPECT_EQ(masked.float_uniforms[23], factored.float_uniforms[23]);

    // A NaN in a used slot refuses factoring; the registers keep the blend.
    TavroPicaVulkanDrawPlan broken = current;
    // Register 24 is the second row of the slot at 23. The slot at 20 is sound, yet it falls back
    // to the blend too: one unusable slot refuses factoring for the whole draw.
    broken.vertex_shader.uniforms.float_uniforms[24][1] = kUniformNaN;
    TavroPicaVertexUniformState blended = broken.vertex_shader.uniforms;
    EXPECT_FALSE(InterpolateVisualVertexUniforms(previous, broken, 0.5f, blended, nullptr));
    EXPECT_EQ(blended.float_uniforms[20], refused.float_uniforms[20]);

    // A draw that is not of the skinned program only blends.
    TavroPicaVulkanDrawPlan plain = current;
    // The plans share their program through a pointer, so the tag is changed on a copy; changing
    // the shared one would alter the other plans as well.
    auto program = std::make_shared<TavroPicaTemporalVertexProgram>(*current.vertex_shader.temporal_program);
    program->standard_program_tag = kTavroOtherProgramTag;
    plain.vertex_shader.temporal_program = program;
    TavroPicaVertexUniformState unfactored = plain.vertex_shader.uniforms;
    EXPECT_FALSE(InterpolateVisualVertexUniforms(previous, plain, 0.5f, unfactored, nullptr));
    EXPECT_EQ(unfactored.float_uniforms[23], refused.float_uniforms[23]);
}

TEST(InterpolateVisualFragmentUniforms, ContinuousValuesBlendAndTheRestStaysCurrent) {
    TavroPicaVulkanDrawPlan previous;
    TavroPicaVulkanDrawPlan current;
    TavroPicaFragmentUniformState& p = previous.fragment_shader.uniform_state;
    TavroPicaFragmentUniformState& c = current.fragment_shader.uniform_state;
    // The four components cover an exact midpoint, one that is inexact in binary, a NaN on the
    // previous side, and equal values.
    p.tev_constants[5] = {0.0f, 0.2f, kUniformNaN, 1.0f};
    c.tev_constants[5] = {1.0f, 0.4f, 0.5f, 1.0f};
    c.combiner_buffer_color = {1, 1, 1, 1};
    c.fog_color = {0.5f, 0.0f, 0.0f, 0.0f};
    // The high index shows that the blend reaches far into the table and not just its first entry.
    c.fog_table[127] = {1.0f, -1.0f};
    c.texture_lod_bias = {2.0f, 0.0f, 0.0f, 0.0f};
    c.lighting.specular0[7] = {1.0f, 0.0f, 0.0f, 0.0f};
    c.lighting.attenuation[3] = {2.0f, 4.0f, 0.0f, 0.0f};
    c.lighting.global_ambient = {0.0f, 0.0f, kInf, 0.0f};
    c.shadow_bias_constant = 0.5f;
    c.shadow_bias_linear = -0.5f;
    // A blend would give about 100, so the 200 expected below shows that the reference is treated
    // as discrete.
    p.alpha_reference = 1;
    c.alpha_reference = 200;
    p.fragment_control = {1, 2, 3, 4};
    c.fragment_control = {5, 6, 7, 8};
    c.tev_program.stages[0][0] = 3;

    // Starts as the current state, so fields that the blend skips already hold the right value.
    TavroPicaFragmentUniformState out = c;
    InterpolateVisualFragmentUniforms(previous, current, 0.5f, out);
    EXPECT_EQ(out.tev_constants[5][0], 0.5f);
    // 0.2 and 0.4 have no exact binary form, so this comparison allows for rounding.
    EXPECT_FLOAT_EQ(out.tev_constants[5][1], 0.3f);
    EXPECT_EQ(out.tev_constants[5][2], 0.5f);  // previous NaN: the current value
    EXPECT_EQ(out.tev_constants[5][3], 1.0f);
    EXPECT_EQ(out.combiner_buffer_color, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(out.fog_color[0], 0.25f);
    EXPECT_EQ(out.fog_table[127].value, 0.5f);
    EXPECT_EQ(out.fog_table[127].difference, -0.5f);
    EXPECT_EQ(out.texture_lod_bias[0], 1.0f);
    EXPECT_EQ(out.lighting.specular0[7][0], 0.5f);
    // The previous side is still at its default of zero, so these values are simply half of the
    // current ones.
    EXPECT_EQ(out.lighting.attenuation[3], (std::array<float, 4>{1.0f, 2.0f, 0.0f, 0.0f}));
    EXPECT_EQ(out.lighting.global_ambient[2], kInf);
    EXPECT_EQ(out.shadow_bias_constant, 0.25f);
    EXPECT_EQ(out.shadow_bias_linear, -0.25f);
    EXPECT_EQ(out.alpha_reference, 200u);
    EXPECT_EQ(out.fragment_control, c.fragment_control);
    EXPECT_EQ(out.tev_program, c.tev_program);

    // The blend rule holds at the ends too; past them the fraction is clamped.
    TavroPicaFragmentUniformState start = c;
    // Unlike the vertex registers, the start is not a raw copy of the previous state: the NaN in
    // the third component still gives way to the current 0.5.
    InterpolateVisualFragmentUniforms(previous, current, -1.0f, start);
    EXPECT_EQ(start.tev_constants[5], (std::array<float, 4>{0.0f, 0.2f, 0.5f, 1.0f}));
    EXPECT_EQ(start.shadow_bias_constant, 0.0f);
}

TEST(InterpolateVisualViewport, FloatsBlendByTheClampedFractionAndTheRestStaysCurrent) {
    TavroPicaVulkanDrawPlan previous;
    TavroPicaVulkanDrawPlan current;
    previous.draw_state.half_width = kUniformNaN;
    previous.draw_state.half_height = 100.0f;
    previous.draw_state.depth_range = -1.0f;
    previous.draw_state.near_plane = 0.0f;
    previous.draw_state.corner_x = 1;
    current.draw_state.half_width = 120.0f;
    current.draw_state.half_height = 200.0f;
    current.draw_state.depth_range = -0.5f;
    current.draw_state.near_plane = 0.5f;
    current.draw_state.corner_x = 4;
    current.draw_state.corner_y = 8;
    current.draw_state.z_buffering = true;
    // Not seeded from the current frame, so the corners and the depth flag have to be written by
    // the call itself.
    TavroPicaViewportState out;
    InterpolateVisualViewport(previous, current, 0.5f, out);
    // The previous width is NaN, so the current 120 is used unblended.
    EXPECT_EQ(out.half_width, 120.0f);
    EXPECT_EQ(out.half_height, 150.0f);
    EXPECT_EQ(out.depth_range, -0.75f);
    EXPECT_EQ(out.near_plane, 0.25f);
    EXPECT_EQ(out.corner_x, 4);
    EXPECT_EQ(out.corner_y, 8);
    EXPECT_TRUE(out.z_buffering);
    // Unclamped, 1.7 would give a half height of 270 and a near plane of 0.85.
    InterpolateVisualViewport(previous, current, 1.7f, out);
    EXPECT_EQ(out.half_height, 200.0f);
    EXPECT_EQ(out.near_plane, 0.5f);

    // The third component is NaN on the previous side and must give the current 0.25, while its
    // neighbours blend as usual.
    previous.draw_state.blend_constant = {0.0f, 1.0f, kUniformNaN, 0.5f};
    current.draw_state.blend_constant = {1.0f, 0.0f, 0.25f, 0.5f};
    std::array<float, 4> blend{};
    InterpolateVisualBlendConstant(previous, current, 0.5f, blend);
    EXPECT_EQ(blend, (std::array<float, 4>{0.5f, 0.5f, 0.25f, 0.5f}));
    InterpolateVisualBlendConstant(previous, current, 1.7f, blend);
    // Clamped to 1, the result equals the current constant exactly, the NaN component included.
    EXPECT_EQ(blend, current.draw_state.blend_constant);
}

}  // namespace
