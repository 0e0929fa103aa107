/*
 * Checks how the step between two frames of draw plans is analysed: which inputs of a matched draw
 * changed, how many draws matched, how large the continuous changes are and which draws count as
 * camera cuts. The tests build frames from Plan or CameraPlan, edit the current side and compare
 * flags or statistics. AnalyzeVisualTransitionWithMatching is given the pairing, here PairInOrder
 * or an empty one, while AnalyzeTavroPicaVisualTransition takes only the two frames. The last test
 * calls the rigid view measurement directly on two sets of uniforms.
 */
#include "tavro_native/planning/tavro_pica_visual_transition_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "tavro_native/planning/matching/matching_test_plans.h"
#include "tavro_native/planning/pica_rigid_view_delta.h"

namespace {

using namespace matching_test;

constexpr float kAnalysisNaN = std::numeric_limits<float>::quiet_NaN();

// Runs the analysis on two frames of one draw each and returns the flags of that single pair.
VisualDrawDeltaFlags FlagsOfPair(const TavroPicaVulkanDrawPlan& previous, const TavroPicaVulkanDrawPlan& current) {
    // Two stale entries stand in for one pair, so the size check below passes only if the analysis
    // replaces the vector's contents instead of appending or overwriting in place.
    std::vector<VisualDrawDeltaFlags> flags{VisualDrawDeltaFlags{true}, VisualDrawDeltaFlags{true}};
    AnalyzeVisualTransitionWithMatching(Frame({previous}), Frame({current}), PairInOrder(1), &flags);
    EXPECT_EQ(flags.size(), 1u);
    return flags.front();
}

// `changed` is set after the callback, so each expectation built here carries it. Cases that
// expect nothing to be reported use a default VisualDrawDeltaFlags instead.
VisualDrawDeltaFlags Flags(std::function<void(VisualDrawDeltaFlags&)> set) {
    VisualDrawDeltaFlags flags;
    set(flags);
    flags.changed = true;
    return flags;
}

// Compares the whole flag struct, so a case fails both when its own flag is absent and when an
// edit also sets a flag of another group.
TEST(VisualTransitionAnalysis, FlagsOneAspectPerChange) {
    struct Case {
        const char* name;
        std::function<void(TavroPicaVulkanDrawPlan&)> change;
        VisualDrawDeltaFlags expected;
    };
    // The cases from "unchanged" onwards expect default flags although most of them do edit the
    // plan: c89, integer uniforms, corner and depth test, alpha reference and the colour byte must
    // not even set `changed`. In vertex binding 0, byte 16 + 11 counts as position data while byte
    // 12 counts as colour.
    const Case cases[] = {
        {"vertex uniform", [](auto& p) { p.vertex_shader.uniforms.float_uniforms[91][1] = 2; },
         Flags([](auto& f) { f.vertex_uniforms = true; })},
        {"fog table", [](auto& p) { p.fragment_shader.uniform_state.fog_table[5].difference = 1; },
         Flags([](auto& f) { f.fragment_uniforms = true; })},
        {"lighting", [](auto& p) { p.fragment_shader.uniform_state.lighting.global_ambient[0] = kAnalysisNaN; },
         Flags([](auto& f) { f.fragment_uniforms = true; })},
        {"shadow bias", [](auto& p) { p.fragment_shader.uniform_state.shadow_bias_linear = 1; },
         Flags([](auto& f) { f.fragment_uniforms = true; })},
        {"viewport", [](auto& p) { p.draw_state.near_plane = 1; }, Flags([](auto& f) { f.viewport = true; })},
        {"blend constant", [](auto& p) { p.draw_state.blend_constant[3] = 1; },
         Flags([](auto& f) { f.blend_constant = true; })},
        {"light slot", [](auto& p) { p.light_binding.slots[2].radius = 1; },
         Flags([](auto& f) { f.light_binding = true; })},
        {"light matrix", [](auto& p) { p.light_binding.worldToView = Fast::Renderer3ds::PicaNativeLightMatrix{}; },
         Flags([](auto& f) { f.light_binding = true; })},
        {"point light snapshot",
         [](auto& p) { p.light_binding.pointLights = std::make_shared<Fast::Renderer3ds::PicaScenePointLights>(); },
         Flags([](auto& f) { f.light_binding = true; })},
        {"per-instance value", [](auto& p) { p.vertex_bindings[1].bytes[3] = 1; },
         Flags([](auto& f) { f.per_instance_vertex_values = true; })},
        {"per-vertex position", [](auto& p) { p.vertex_bindings[0].bytes[16 + 11] = 1; },
         Flags([](auto& f) { f.per_vertex_values = true; })},
        {"unchanged", [](auto&) {}, VisualDrawDeltaFlags{}},
        {"c89 only", [](auto& p) { p.vertex_shader.uniforms.float_uniforms[89][0] = 5; }, VisualDrawDeltaFlags{}},
        {"integer uniforms", [](auto& p) { p.vertex_shader.uniforms.integer_uniforms[0][0] = 5; },
         VisualDrawDeltaFlags{}},
        {"corner and depth test", [](auto& p) { p.draw_state.corner_x = 4; p.draw_state.z_buffering = true; },
         VisualDrawDeltaFlags{}},
        {"alpha reference", [](auto& p) { p.fragment_shader.uniform_state.alpha_reference = 9; },
         VisualDrawDeltaFlags{}},
        {"unsigned-byte colour", [](auto& p) { p.vertex_bindings[0].bytes[12] = 1; }, VisualDrawDeltaFlags{}},
    };
    for (const Case& c : cases) {
        // A fresh plan for each case keeps one edit from leaking into the next.
        TavroPicaVulkanDrawPlan current = Plan(1);
        c.change(current);
        VisualDrawDeltaFlags expected = c.expected;
        EXPECT_EQ(FlagsOfPair(Plan(1), current), expected) << c.name;
    }
}

// A changed position byte is not reported as a per-vertex change when the two draws start at
// different base vertices, or when the program also uses the position's location as something
// other than a plain position.
TEST(VisualTransitionAnalysis, UninterpolatedInputsAndMovedBaseVertexSetNoVertexFlag) {
    // Takes the plan by value, so the caller's plan stays as it was. The edited byte 20 lies in
    // the same position data as byte 27, which does set the flag in the test above; the false
    // results below therefore come from the added condition.
    const auto position_changed = [](TavroPicaVulkanDrawPlan plan) {
        plan.vertex_bindings[0].bytes[20] = 1;
        return plan;
    };
    {
        TavroPicaVulkanDrawPlan current = position_changed(Plan(1));
        current.base_vertex = 1;
        EXPECT_FALSE(FlagsOfPair(Plan(1), current).per_vertex_values);
    }
    {
        // Bone indices read from the position's location.
        auto program = std::make_shared<TavroPicaTemporalVertexProgram>();
        program->hook_layout.skeleton.bytes = {1, 0, 255, 7, 3, 0, 1, 1};
        TavroPicaVulkanDrawPlan current = position_changed(Plan(1));
        // Only the current plan gets this program. One side of the pair is enough to withhold the
        // flag.
        current.vertex_shader.temporal_program = program;
        EXPECT_FALSE(FlagsOfPair(Plan(1), current).per_vertex_values);
    }
    {
        auto program = std::make_shared<TavroPicaTemporalVertexProgram>();
        auto& coordinates = program->hook_layout.texture_coordinates[1].bytes;
        coordinates[0] = 1;
        coordinates[28] = 2;
        coordinates[20] = 0;  // the second route reads the position's location
        TavroPicaVulkanDrawPlan current = position_changed(Plan(1));
        current.vertex_shader.temporal_program = program;
        EXPECT_FALSE(FlagsOfPair(Plan(1), current).per_vertex_values);
    }
}

// NaN compares unequal to itself, so passing the same plan twice still has to report a viewport
// change. A bytewise comparison would find the two sides equal and fail here. The second check
// shows that the NaN does not spill into another group's flag.
TEST(VisualTransitionAnalysis, NaNInTheSameViewportMemberOfBothPlansIsAChange) {
    TavroPicaVulkanDrawPlan plan = Plan(1);
    plan.draw_state.half_height = kAnalysisNaN;
    EXPECT_TRUE(FlagsOfPair(plan, plan).viewport);
    EXPECT_FALSE(FlagsOfPair(plan, plan).blend_constant);
}

TEST(VisualTransitionAnalysis, CountsAndCoverageOfAnEmptyAndAHalfMatchedStep) {
    // Three leftover entries must be gone after a step without pairs.
    std::vector<VisualDrawDeltaFlags> flags(3);
    const TavroPicaVisualTransitionStats empty =
        AnalyzeVisualTransitionWithMatching(Frame({}), Frame({}), VisualDrawMatching{}, &flags);
    EXPECT_TRUE(flags.empty());
    // With no draws on either side the ratio would be 0 / 0. Coverage has to be a plain 0, since a
    // NaN would fail this comparison.
    EXPECT_EQ(empty.matched_draw_coverage, 0.0);

    const TavroPicaVisualTransitionStats gone = AnalyzeTavroPicaVisualTransition(Frame({Plan(1), Plan(2)}), Frame({}));
    EXPECT_EQ(gone.unmatched_previous_draws, 2u);
    EXPECT_EQ(gone.matched_draw_coverage, 0.0);

    // One of two previous draws finds a partner, which gives a coverage of 1 / 2. The matched
    // plans are identical, so none counts as changed.
    const TavroPicaVisualTransitionStats half =
        AnalyzeTavroPicaVisualTransition(Frame({Plan(1), Plan(2)}), Frame({Plan(1)}));
    EXPECT_EQ(half.matched_draws, 1u);
    EXPECT_EQ(half.strict_unique_matched_draws, 1u);
    EXPECT_EQ(half.top_target_matched_draws, 1u);
    EXPECT_DOUBLE_EQ(half.matched_draw_coverage, 0.5);
    EXPECT_EQ(half.changed_continuous_draws, 0u);
}

// The percentiles are picked from the sorted deltas and not blended. Sorted, the four deltas are
// 0.1, 0.2, 0.3 and 0.4; both the median and the 90th percentile are the third value, where
// blending neighbours would give 0.25 and 0.37.
TEST(VisualTransitionAnalysis, PercentilesOfTheTopTargetDeltas) {
    std::vector<TavroPicaVulkanDrawPlan> previous;
    std::vector<TavroPicaVulkanDrawPlan> current;
    // The deltas are deliberately out of order, so taking an element without sorting would show
    // up.
    for (const float delta : {0.1f, 0.3f, 0.2f, 0.4f}) {
        previous.push_back(Plan(1));
        current.push_back(Plan(1));
        current.back().vertex_shader.uniforms.float_uniforms[0][0] = delta;
    }
    // Another target's draw moves much more and is left out.
    previous.push_back(Plan(1));
    current.push_back(Plan(1));
    // The other address takes this draw out of the top target's count and percentiles, but it is
    // still a changed draw: hence 4 top target matches and 5 changed draws below.
    current.back().draw_state.color_physical_address = kTopTarget + 0x1000;
    current.back().vertex_shader.uniforms.float_uniforms[0][0] = 0.9f;

    const auto stats = AnalyzeVisualTransitionWithMatching(Frame(previous), Frame(current), PairInOrder(5), nullptr);
    EXPECT_EQ(stats.top_target_matched_draws, 4u);
    EXPECT_EQ(stats.changed_continuous_draws, 5u);
    // The literal is a float because the delta starts as one. The double 0.3 differs from the
    // widened 0.3f by far more than EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(stats.median_normalized_continuous_delta, 0.3f);
    EXPECT_DOUBLE_EQ(stats.p90_normalized_continuous_delta, 0.3f);

    // With a single delta both percentiles have to fall on that one element.
    const auto single = AnalyzeVisualTransitionWithMatching(Frame({previous[3]}), Frame({current[3]}), PairInOrder(1),
                                                            nullptr);
    EXPECT_DOUBLE_EQ(single.median_normalized_continuous_delta, 0.4f);
    EXPECT_DOUBLE_EQ(single.p90_normalized_continuous_delta, 0.4f);
}

// Each case moves one part of the current camera plan and expects either no cut or one. A
// translation of 1 stays below the limit and one of 40 exceeds it.
TEST(VisualTransitionAnalysis, CameraCutsAreCountedOnRigidWorldDraws) {
    const float half_angle = std::asin(0.3f);  // a chord of 0.6 between the rotated rows
    struct Case {
        const char* name;
        std::function<void(TavroPicaVulkanDrawPlan&)> move;
        std::uint64_t cuts;
    };
    const Case cases[] = {
        {"still", [](auto&) {}, 0},
        {"translation of 1", [](auto& p) { p.vertex_shader.uniforms.float_uniforms[4][3] = 1; }, 0},
        {"translation of 40", [](auto& p) { p.vertex_shader.uniforms.float_uniforms[4][3] = 40; }, 1},
        {"rotation of 0.6",
         [&](auto& p) {
             auto& f = p.vertex_shader.uniforms.float_uniforms;
             // The angle is 2 * asin(0.3), so c is 0.82 and s about 0.572. The row (1, 0, 0) then
             // moves by sqrt(0.18² + 0.572²) = 0.6.
             const float c = std::cos(2 * half_angle);
             const float s = std::sin(2 * half_angle);
             f[4] = {c, -s, 0, 0};
             f[5] = {s, c, 0, 0};
         },
         1},
        {"projection change of 0.6", [](auto& p) { p.vertex_shader.uniforms.float_uniforms[0][0] = 2.5f; }, 1},
        {"the model moved, not the view", [](auto& p) { p.vertex_shader.uniforms.float_uniforms[7][3] = 40; }, 1},
    };
    for (const Case& c : cases) {
        TavroPicaVulkanDrawPlan current = CameraPlan(1);
        c.move(current);
        const auto stats = AnalyzeTavroPicaVisualTransition(Frame({CameraPlan(1)}), Frame({current}));
        // The draw must count as a camera draw even when nothing moved, so that zero cuts means
        // "measured and small" and not "skipped".
        EXPECT_EQ(stats.camera_draws, 1u) << c.name;
        EXPECT_EQ(stats.cut_draws, c.cuts) << c.name;
    }
}

// Draws that cannot stand for the camera are left out of both counters, however far their view
// moves.
TEST(VisualTransitionAnalysis, SkinnedOtherLayerAndMismatchedLayoutsAddNoCameraDraw) {
    // Copies the camera program before editing its skeleton, so that the object returned by
    // CameraProgram() is not changed.
    const auto program_skinned = [] {
        auto program = std::make_shared<TavroPicaTemporalVertexProgram>(*CameraProgram());
        program->hook_layout.skeleton.bytes = {1, 3, 255, 7, 3, 5, 6, 1};
        return program;
    }();
    struct Case {
        const char* name;
        std::function<void(TavroPicaVulkanDrawPlan&)> change;
    };
    const Case cases[] = {
        {"skinned",
         [&](auto& p) {
             p.vertex_shader.temporal_program = program_skinned;
             // Bit 3 switches the skeleton on. The plan at the end of this test uses the same
             // program without setting the bit and counts as rigid.
             p.vertex_shader.uniforms.boolean_mask = 1u << 3;
         }},
        {"other layer", [](auto& p) { p.composition_layer = 2; }},
        {"other transform layout",
         [](auto& p) {
             // A copy with one byte changed goes to the current plan alone, so the two sides
             // disagree about their transform layout.
             auto layout = kCameraLayout;
             layout.bytes[7] = 2;
             p.vertex_shader.temporal_program = CameraProgram(layout);
         }},
        {"no temporal program", [](auto& p) { p.vertex_shader.temporal_program.reset(); }},
        {"another target", [](auto& p) { p.draw_state.color_physical_address = 0; }},
    };
    for (const Case& c : cases) {
        TavroPicaVulkanDrawPlan current = CameraPlan(1);
        c.change(current);
        // A view translation of 40 is a cut in the test above, so a zero here shows that the draw
        // was excluded and not merely found still.
        current.vertex_shader.uniforms.float_uniforms[4][3] = 40;
        const auto stats =
            AnalyzeVisualTransitionWithMatching(Frame({CameraPlan(1)}), Frame({current}), PairInOrder(1), nullptr);
        EXPECT_EQ(stats.camera_draws, 0u) << c.name;
        EXPECT_EQ(stats.cut_draws, 0u) << c.name;
    }

    // The skeleton switched off by its boolean is rigid again.
    TavroPicaVulkanDrawPlan unskinned = CameraPlan(1);
    unskinned.vertex_shader.temporal_program = program_skinned;
    const auto stats = AnalyzeVisualTransitionWithMatching(Frame({unskinned}), Frame({unskinned}), PairInOrder(1),
                                                           nullptr);
    EXPECT_EQ(stats.camera_draws, 1u);
}

}  // namespace

namespace {

TEST(RigidViewTemporalDelta, MeasuresTheModelViewAndRefusesAnUnavailableLayout) {
    using matching_test::CameraPlan;
    using matching_test::kCameraLayout;
    const auto still = CameraPlan(1).vertex_shader.uniforms.float_uniforms;
    auto turned = still;
    // A model turned half way round under a still view reads as a camera that turned.
    turned[7] = {-1, 0, 0, 0};
    turned[8] = {0, -1, 0, 0};
    const auto delta = Fast::Renderer3ds::MeasurePicaRigidViewTemporalDelta(kCameraLayout, still, turned);
    ASSERT_TRUE(delta);
    EXPECT_NEAR(delta->rotation, 2.0, 1e-6);

    auto unavailable = kCameraLayout;
    // One altered byte makes the layout unavailable. The result is then empty, which a caller can
    // tell apart from a measured delta of zero.
    unavailable.bytes[4] = 4;
    EXPECT_FALSE(Fast::Renderer3ds::MeasurePicaRigidViewTemporalDelta(unavailable, still, turned));
}

}  // namespace
