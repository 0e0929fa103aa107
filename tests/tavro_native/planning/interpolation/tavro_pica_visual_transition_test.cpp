/*
 * Checks how two captured frames become an in-between one. Preparing a pair matches and analyses
 * its draws; sampling then yields, for a fraction, a view whose draws point at the current frame's
 * plans and carry overrides only for the aspects that change. The lower-level sampler is also
 * driven with hand-made matches and flags, and the copying sampler, which fills whole plans, is
 * compared with the views. A transition has to be prepared before it is sampled, with a pair that
 * agrees with the prepared one, and the current frame must outlive the view.
 */
#include "tavro_native/planning/tavro_pica_visual_transition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "interpolation_test_plans.h"
#include "tavro_native/planning/tavro_pica_visual_frame_sample.h"

namespace {

using namespace interpolation_test;

// Used both as a viewport value and as a fraction. Comparisons such as less-than are false for it,
// which the between test below relies on.
constexpr float kTransitionNaN = std::numeric_limits<float>::quiet_NaN();

// A plain (unskinned) draw of its own temporal instance with a recognisable viewport.
TavroPicaVulkanDrawPlan Plain(std::uint64_t part) {
    TavroPicaVulkanDrawPlan plan = SkinnedPlan(part, {{0, 1}});
    // Without a temporal program the draw is no longer treated as skinned, so its uniforms take
    // only the plain blend.
    plan.vertex_shader.temporal_program = nullptr;
    plan.draw_state.half_width = 100.0f;
    plan.draw_state.half_height = 50.0f;
    plan.draw_state.depth_range = -1.0f;
    plan.draw_state.near_plane = 0.0f;
    plan.draw_state.corner_x = 2;
    plan.draw_state.corner_y = 3;
    plan.draw_state.z_buffering = true;
    return plan;
}

// The same draws one frame later (the matching keys on the viewport corner, which stays): the
// viewport grew, the depth test went off, the blend constant and a vertex uniform moved.
TavroPicaVulkanDrawPlan Later(TavroPicaVulkanDrawPlan plan) {
    // The values are picked so that midpoints are exact in binary: half width 150, half height
    // 100, depth range -0.75, near plane 0.25, blend constant 0.5 and uniform 1.
    plan.draw_state.half_width = 200.0f;
    plan.draw_state.half_height = 150.0f;
    plan.draw_state.depth_range = -0.5f;
    plan.draw_state.near_plane = 0.5f;
    plan.draw_state.z_buffering = false;
    plan.draw_state.blend_constant = {1.0f, 1.0f, 1.0f, 1.0f};
    plan.vertex_shader.uniforms.float_uniforms[0] = {2.0f, 2.0f, 2.0f, 2.0f};
    return plan;
}

// 77 is a count that no frame in these tests can reach, so finding it together with an empty draw
// list shows that a refused call wrote neither.
bool Untouched(const TavroPicaVisualFrameViewSample& sample) { return sample.matched_draws == 77 && sample.draws.empty(); }

// Counterpart of Untouched: plants the count that a successful sample would overwrite.
TavroPicaVisualFrameViewSample Marked() {
    TavroPicaVisualFrameViewSample sample;
    sample.matched_draws = 77;
    return sample;
}

// False means the draw is presented purely from the plan it points at.
bool AnyOverride(const TavroPicaVisualDrawView& view) {
    return view.vertex_uniforms || view.fragment_uniforms || view.viewport || view.blend_constant ||
           view.light_binding || view.vertex_bindings;
}

TEST(PreparedVisualTransition, AnEmptyCurrentFrameIsNotReadyButKeepsItsAnalysis) {
    const TavroPicaVisualFrame previous = Frame({Plain(1), Plain(2)}, 1);
    const TavroPicaVisualFrame current = Frame({}, 2);
    TavroPicaPreparedVisualTransition transition;
    EXPECT_FALSE(transition.Ready());
    TavroPicaVisualInterpolationTiming timing;
    // Preparing fails because there is nothing to draw, yet the matching still ran: both previous
    // draws are counted, and counted as unmatched.
    EXPECT_FALSE(transition.Prepare(previous, current, &timing));
    EXPECT_FALSE(transition.Ready());
    EXPECT_EQ(transition.Stats().previous_draws, 2u);
    EXPECT_EQ(transition.Stats().unmatched_previous_draws, 2u);
    TavroPicaVisualFrameViewSample sample = Marked();
    EXPECT_FALSE(transition.Sample(previous, current, 0.5f, sample, &timing));
    EXPECT_TRUE(Untouched(sample));
    // The refusal comes before any sampling time is recorded, so the field keeps its initial zero.
    EXPECT_EQ(timing.sampling_duration, 0);
    EXPECT_GE(timing.matching_duration, 0);
}

TEST(PreparedVisualTransition, SamplingNeedsThePreparedPairWhereverItLives) {
    TavroPicaVisualFrame previous = Frame({Plain(1), Plain(2)}, 1);
    TavroPicaVisualFrame current = Frame({Later(Plain(1)), Later(Plain(2))}, 2);
    TavroPicaPreparedVisualTransition transition;
    ASSERT_TRUE(transition.Prepare(previous, current, nullptr));
    EXPECT_TRUE(transition.Ready());

    // Each variant departs from the prepared pair in one respect: a draw more, another frame id,
    // or a draw less. They are copied now because the originals are moved from further down.
    TavroPicaVisualFrame grown = current;
    grown.plans.push_back(Plain(3));
    TavroPicaVisualFrame renumbered = current;
    renumbered.frame_id = 3;
    TavroPicaVisualFrame shrunk = previous;
    shrunk.plans.pop_back();
    TavroPicaVisualFrameViewSample sample = Marked();
    EXPECT_FALSE(transition.Sample(previous, grown, 0.5f, sample, nullptr));
    EXPECT_FALSE(transition.Sample(previous, renumbered, 0.5f, sample, nullptr));
    EXPECT_FALSE(transition.Sample(shrunk, current, 0.5f, sample, nullptr));
    // Swapping the two frames is refused as well, so the roles of previous and current are part of
    // what was prepared.
    EXPECT_FALSE(transition.Sample(current, previous, 0.5f, sample, nullptr));
    // One check covers the four refusals above, since they share the same sample.
    EXPECT_TRUE(Untouched(sample));

    // The frame objects get new addresses while ids and draw counts stay the same. Sampling still
    // has to work, so a prepared pair cannot be recognised by the address of its frames.
    const TavroPicaVisualFrame moved_previous = std::move(previous);
    const TavroPicaVisualFrame moved_current = std::move(current);
    TavroPicaVisualInterpolationTiming timing;
    ASSERT_TRUE(transition.Sample(moved_previous, moved_current, 0.5f, sample, &timing));
    ASSERT_EQ(sample.draws.size(), 2u);
    // The view refers to plans of the frame passed to Sample, so that frame must not be changed or
    // destroyed while the view is in use.
    EXPECT_EQ(sample.draws[1].plan, &moved_current.plans[1]);
    EXPECT_EQ(sample.matched_draws, 2u);
    EXPECT_EQ(sample.interpolated_draws, 2u);
    EXPECT_GE(timing.sampling_duration, 0);

    // After a reset even the pair that was just sampled is refused until it is prepared again.
    transition.Reset();
    EXPECT_FALSE(transition.Ready());
    EXPECT_FALSE(transition.Sample(moved_previous, moved_current, 0.5f, sample, nullptr));
}

TEST(PreparedVisualTransition, AMovedFromTransitionIsUnavailableUntilPreparedAgain) {
    const TavroPicaVisualFrame previous = Frame({Plain(1)}, 1);
    const TavroPicaVisualFrame current = Frame({Later(Plain(1))}, 2);
    TavroPicaPreparedVisualTransition first;
    ASSERT_TRUE(first.Prepare(previous, current, nullptr));
    TavroPicaPreparedVisualTransition second = std::move(first);
    EXPECT_FALSE(first.Ready());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    const TavroPicaVisualTransitionStats zero{};
    // Comparing the whole struct with a zeroed one covers each counter without naming it, so a
    // field added later is checked too.
    EXPECT_EQ(std::memcmp(&first.Stats(), &zero, sizeof zero), 0);
    TavroPicaVisualFrameViewSample sample = Marked();
    EXPECT_FALSE(first.Sample(previous, current, 0.5f, sample, nullptr));
    // Resetting the emptied object must not disturb the state that now belongs to second.
    first.Reset();
    EXPECT_TRUE(second.Ready());
    EXPECT_EQ(second.Stats().matched_draws, 1u);

    TavroPicaPreparedVisualTransition third;
    // Move assignment has to empty its source in the same way as move construction.
    third = std::move(second);
    EXPECT_TRUE(third.Ready());
    EXPECT_FALSE(second.Ready());  // NOLINT(bugprone-use-after-move)
    // A moved-from object is not spent: a new Prepare makes it usable again.
    EXPECT_TRUE(first.Prepare(previous, current, nullptr));
    EXPECT_TRUE(first.Sample(previous, current, 0.5f, sample, nullptr));
}

TEST(SampleVisualFrameView, OnlyTheFlaggedAspectsGetOverrides) {
    TavroPicaVulkanDrawPlan p = Plain(1);
    // The previous corner (5, 7) differs from the current (2, 3), and matching keys on the corner,
    // so this pair is matched by hand below. The NaN width tests the fallback to the current
    // value.
    p.draw_state.half_width = kTransitionNaN;
    p.draw_state.corner_x = 5;
    p.draw_state.corner_y = 7;
    const TavroPicaVisualFrame previous = Frame({p, Plain(2)}, 1);
    const TavroPicaVisualFrame current = Frame({Later(Plain(1)), Later(Plain(2)), Plain(3)}, 2);
    VisualDrawMatching matching;
    // There is one entry per current draw, giving the index of its previous draw; the third draw
    // is new and has none.
    matching.matches = {VisualDrawMatch{0, VisualDrawMatchKind::StrictUnique},
                        VisualDrawMatch{1, VisualDrawMatchKind::PipelineOrdinal}, std::nullopt};
    matching.strict_unique_matched_draws = 1;
    matching.pipeline_ordinal_matched_draws = 1;
    // Parallel to the current plans, like the matches: entry i describes current draw i.
    std::vector<VisualDrawDeltaFlags> flags(3);
    flags[0].changed = flags[0].viewport = true;  // draw 1 is matched but flagged as unchanged

    TavroPicaVisualFrameViewSample sample;
    // The blend constant and a vertex uniform of draw 0 differ too, but only its viewport is
    // flagged. The sampler follows the flags and does not compare the plans itself.
    ASSERT_TRUE(SampleVisualFrameViewWithMatching(previous, current, 0.5f, matching, sample, flags));
    ASSERT_EQ(sample.draws.size(), 3u);
    const TavroPicaVisualDrawView& view = sample.draws[0];
    ASSERT_TRUE(view.viewport);
    EXPECT_FALSE(view.vertex_uniforms || view.fragment_uniforms || view.blend_constant || view.light_binding ||
                 view.vertex_bindings);
    EXPECT_EQ(view.viewport->half_width, 200.0f);  // the previous one is NaN
    // 50 + (150 - 50) * 0.5 = 100.
    EXPECT_EQ(view.viewport->half_height, 100.0f);
    EXPECT_EQ(view.viewport->depth_range, -0.75f);
    EXPECT_EQ(view.viewport->near_plane, 0.25f);
    // Corners and the depth test flag are discrete, so they come from the current frame and are
    // never mixed with 5 and 7.
    EXPECT_EQ(view.viewport->corner_x, 2);
    EXPECT_EQ(view.viewport->corner_y, 3);
    EXPECT_FALSE(view.viewport->z_buffering);
    EXPECT_FALSE(AnyOverride(sample.draws[1]));
    EXPECT_FALSE(AnyOverride(sample.draws[2]));
    // Draws without overrides still need their plan pointer, since the backend takes the rest of
    // the draw from there.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(sample.draws[i].plan, &current.plans[i]);
    EXPECT_EQ(sample.matched_draws, 2u);
    EXPECT_EQ(sample.strict_unique_matched_draws, 1u);
    EXPECT_EQ(sample.pipeline_ordinal_matched_draws, 1u);
    // Two draws are matched, but only the flagged one counts as interpolated.
    EXPECT_EQ(sample.interpolated_draws, 1u);
    EXPECT_EQ(sample.interpolated_per_vertex_draws, 0u);

    // Past the end the clamped fraction gives the current floats.
    flags[0].blend_constant = true;
    // Unclamped, 1.7 would push the half height to 50 + 100 * 1.7 = 220; clamped to 1 it stops at
    // 150. The sample is reused, so the call also has to replace the earlier overrides.
    ASSERT_TRUE(SampleVisualFrameViewWithMatching(previous, current, 1.7f, matching, sample, flags));
    const TavroPicaVisualDrawView& late = sample.draws[0];
    ASSERT_TRUE(late.viewport && late.blend_constant);
    EXPECT_EQ(late.viewport->half_height, 150.0f);
    EXPECT_EQ(late.viewport->near_plane, 0.5f);
    EXPECT_EQ(*late.blend_constant, current.plans[0].draw_state.blend_constant);
}

TEST(SampleVisualFrameView, VertexDataAndUniformFlagsFillTheirOverridesAndCounters) {
    TavroPicaVulkanDrawPlan p = Plain(1);
    TavroPicaVulkanDrawPlan c = Later(p);
    // On a little-endian host this flips a low mantissa bit, so the float stays finite and moves
    // only slightly.
    c.vertex_bindings[0].bytes[0] ^= 0x40;  // a position float changes
    const TavroPicaVisualFrame previous = Frame({p}, 1);
    const TavroPicaVisualFrame current = Frame({c}, 2);
    TavroPicaPreparedVisualTransition transition;
    ASSERT_TRUE(transition.Prepare(previous, current, nullptr));
    TavroPicaVisualFrameViewSample sample;
    ASSERT_TRUE(transition.Sample(previous, current, 0.5f, sample, nullptr));
    const TavroPicaVisualDrawView& view = sample.draws.at(0);
    ASSERT_TRUE(view.vertex_uniforms && view.vertex_bindings && view.viewport && view.blend_constant);
    // Later leaves fragment uniforms and lighting alone, so neither gets an override.
    EXPECT_FALSE(view.fragment_uniforms);
    EXPECT_FALSE(view.light_binding);
    // Halfway from 0 to 2.
    EXPECT_EQ(view.vertex_uniforms->float_uniforms[0][0], 1.0f);
    EXPECT_EQ(sample.interpolated_draws, 1u);
    EXPECT_EQ(sample.interpolated_per_vertex_draws, 1u);
    // Data read per vertex and data read per instance have separate counters, and this draw adds
    // only to the first.
    EXPECT_EQ(sample.interpolated_per_instance_vertex_draws, 0u);
    float blended = 0.0f;
    std::memcpy(&blended, view.vertex_bindings->at(0).Bytes().data(), sizeof blended);
    float before = 0.0f;
    float after = 0.0f;
    std::memcpy(&before, p.vertex_bindings[0].bytes.data(), sizeof before);
    std::memcpy(&after, c.vertex_bindings[0].bytes.data(), sizeof after);
    // The comparison is exact, so the expectation spells out the blend as start plus scaled
    // difference; another order of operations could round differently.
    EXPECT_EQ(blended, before + (after - before) * 0.5f);

    // The copying sampler gives the same values in whole plans, and the blended plan no longer claims
    // its geometry identity.
    TavroPicaVisualFrame geometry = current;
    // Set to true so that the false expected below has to come from the sampler.
    geometry.plans[0].geometry_identity_available = true;
    TavroPicaVisualFrameSample copied;
    ASSERT_TRUE(SampleTavroPicaVisualFrame(previous, geometry, 0.5f, copied));
    ASSERT_EQ(copied.plans.size(), 1u);
    EXPECT_EQ(copied.interpolated_draws, 1u);
    EXPECT_EQ(copied.interpolated_per_vertex_draws, 1u);
    EXPECT_FALSE(copied.plans[0].geometry_identity_available);
    // Compares the raw bytes of the whole uniform state, so the two samplers must agree bit for
    // bit.
    EXPECT_EQ(std::memcmp(&copied.plans[0].vertex_shader.uniforms, &*view.vertex_uniforms, sizeof(TavroPicaVertexUniformState)), 0);
    EXPECT_EQ(copied.plans[0].draw_state.half_height, view.viewport->half_height);
    // Byte 0 is the one that was flipped, so it lies in the float that was blended.
    EXPECT_EQ(copied.plans[0].vertex_bindings[0].Bytes()[0], view.vertex_bindings->at(0).Bytes()[0]);
}

// A skinned instance moving by one rigid motion, a draw of it new in the current frame, and a new
// draw of an instance that has no motion.
struct CarriedScene {
    TavroPicaVisualFrame previous;
    TavroPicaVisualFrame current;

    CarriedScene() {
        TavroPicaVulkanDrawPlan a = SkinnedPlan(1, {{0, 1}});
        TavroPicaVulkanDrawPlan ca = a;
        auto& f = ca.vertex_shader.uniforms.float_uniforms;
        // A quarter turn about z followed by a shift of 1 along x: the rows give x' = 1 - y, y' =
        // x, z' = z, so the point (1, 0, 0) goes to (1, 1, 0).
        const PicaMotionMatrix motion{{{0, -1, 0, 1}, {1, 0, 0, 0}, {0, 0, 1, 0}}};
        // Registers 4 to 6 and the palette entries at 20 and 23 take the same motion, so the draw
        // moves as one rigid body.
        StoreMatrix(f, 4, motion);
        StoreMatrix(f, 20, motion);
        StoreMatrix(f, 23, motion);
        TavroPicaVulkanDrawPlan carried = SkinnedPlan(2, {{0, 1}});
        // Shares the moved registers of the matched draw but has a part that the previous frame
        // lacks. Its motion can therefore only be derived from the other draw of the instance.
        carried.vertex_shader.uniforms.float_uniforms = f;
        TavroPicaVulkanDrawPlan stranger = SkinnedPlan(3, {{0, 1}}, 9);
        previous = Frame({a}, 1);
        // The tests index by this order: 0 is matched, 1 is carried along, 2 stays as it is.
        current = Frame({ca, carried, stranger}, 2);
    }
};

TEST(SampleVisualFrameView, UnmatchedSkinnedDrawsMoveWithTheirInstanceOnlyBetweenTheFrames) {
    const CarriedScene scene;
    TavroPicaPreparedVisualTransition transition;
    ASSERT_TRUE(transition.Prepare(scene.previous, scene.current, nullptr));
    ASSERT_EQ(transition.Stats().matched_draws, 1u);
    // Covers the middle, both ends, a value beyond each end, and NaN.
    for (const float alpha : {0.5f, 0.0f, 1.0f, -0.25f, 1.7f, kTransitionNaN}) {
        SCOPED_TRACE(alpha);
        TavroPicaVisualFrameViewSample sample;
        ASSERT_TRUE(transition.Sample(scene.previous, scene.current, alpha, sample, nullptr));
        // Both comparisons are false for NaN, so it falls in with the ends. There the carried draw
        // keeps its current registers and needs no override.
        const bool between = alpha > 0.0f && alpha < 1.0f;
        EXPECT_EQ(sample.draws[1].vertex_uniforms.has_value(), between);
        EXPECT_FALSE(AnyOverride(sample.draws[2]));
        // The matched draw counts as interpolated at each of these fractions, the carried one only
        // between the frames.
        EXPECT_EQ(sample.interpolated_draws, between ? 2u : 1u);
        if (between) {
            // A quarter turn about z, halfway: the carried draw's transform is turned by 45 degrees.
            const auto& f = sample.draws[1].vertex_uniforms->float_uniforms;
            // These are the cosine and sine of 45 degrees, about 0.707. A linear blend of the
            // identity with a quarter turn would give 0.5 in both places and shrink the model.
            EXPECT_NEAR(f[4][0], std::sqrt(0.5), 1e-6);
            EXPECT_NEAR(f[5][0], std::sqrt(0.5), 1e-6);
            // 48 bytes are three registers of four floats, the full transform. The carried draw
            // must get the very same one as the matched draw, or parts of one model would drift
            // apart.
            EXPECT_EQ(std::memcmp(&f[4], &sample.draws[0].vertex_uniforms->float_uniforms[4], 48), 0);
        }
    }

    // The copying sampler carries the same draw.
    TavroPicaVisualFrameSample copied;
    TavroPicaVisualTransitionStats stats;
    ASSERT_TRUE(AnalyzeAndSampleTavroPicaVisualFrame(scene.previous, scene.current, 0.5f, stats, copied));
    // Carrying a draw does not make it matched, so one match stands beside two interpolated draws.
    EXPECT_EQ(stats.matched_draws, 1u);
    EXPECT_EQ(copied.interpolated_draws, 2u);
    TavroPicaVisualFrameViewSample view;
    ASSERT_TRUE(AnalyzeAndSampleTavroPicaVisualFrameView(scene.previous, scene.current, 0.5f, stats, view, nullptr));
    EXPECT_EQ(std::memcmp(&copied.plans[1].vertex_shader.uniforms, &*view.draws[1].vertex_uniforms,
                          sizeof(TavroPicaVertexUniformState)),
              0);
}

TEST(PreparedVisualTransition, ThePaletteMotionsOfOnePairAreNotReusedForTheNext) {
    const CarriedScene scene;
    TavroPicaPreparedVisualTransition transition;
    ASSERT_TRUE(transition.Prepare(scene.previous, scene.current, nullptr));
    TavroPicaVisualFrameViewSample first;
    // Two fractions are sampled from one preparation, so whatever the first call leaves behind in
    // the transition must not leak into the second.
    ASSERT_TRUE(transition.Sample(scene.previous, scene.current, 0.25f, first, nullptr));
    ASSERT_TRUE(transition.Sample(scene.previous, scene.current, 0.75f, first, nullptr));
    TavroPicaVisualFrameViewSample fresh;
    std::vector<VisualDrawDeltaFlags> flags;
    // The reference is built step by step without a prepared transition, so it cannot hold motions
    // from an earlier sample.
    const VisualDrawMatching matching = BuildVisualDrawMatching(scene.previous, scene.current);
    AnalyzeVisualTransitionWithMatching(scene.previous, scene.current, matching, &flags);
    ASSERT_TRUE(SampleVisualFrameViewWithMatching(scene.previous, scene.current, 0.75f, matching, fresh, flags));
    ASSERT_TRUE(first.draws[1].vertex_uniforms && fresh.draws[1].vertex_uniforms);
    EXPECT_EQ(std::memcmp(&*first.draws[1].vertex_uniforms, &*fresh.draws[1].vertex_uniforms,
                          sizeof(TavroPicaVertexUniformState)),
              0);

    // The same frame ids without the motion, prepared again: the carried draw follows the new pair.
    CarriedScene still = scene;
    // Both skinned draws of the instance get the previous registers, which turns its motion into
    // the identity while frame ids and draw counts stay the same.
    still.current.plans[0].vertex_shader.uniforms.float_uniforms = still.previous.plans[0].vertex_shader.uniforms.float_uniforms;
    still.current.plans[1].vertex_shader.uniforms.float_uniforms = still.previous.plans[0].vertex_shader.uniforms.float_uniforms;
    ASSERT_TRUE(transition.Prepare(still.previous, still.current, nullptr));
    TavroPicaVisualFrameViewSample second;
    ASSERT_TRUE(transition.Sample(still.previous, still.current, 0.75f, second, nullptr));
    ASSERT_TRUE(second.draws[1].vertex_uniforms);  // carried along the identity, not the quarter turn
    // A leftover quarter turn at 0.75 would show here as the cosine and sine of 67.5 degrees,
    // about 0.38 and 0.92, in place of 1 and 0.
    EXPECT_EQ(second.draws[1].vertex_uniforms->float_uniforms[4][0], 1.0f);
    EXPECT_EQ(second.draws[1].vertex_uniforms->float_uniforms[5][0], 0.0f);
}

TEST(CopyingVisualSampler, FillsAndTransfersAreCopiedOnlyFromAFrameWithDraws) {
    TavroPicaVisualFrame previous = Frame({Plain(1)}, 1);
    TavroPicaVisualFrame current = Frame({Later(Plain(1))}, 2);
    // The two counts differ so that a mix-up of the lists would show.
    current.fills.resize(2);
    current.transfers.resize(3);
    current.closing_transfer.completion_id = 44;
    TavroPicaVisualFrameSample sample;
    ASSERT_TRUE(SampleTavroPicaVisualFrame(previous, current, 0.5f, sample));
    EXPECT_EQ(sample.fills.size(), 2u);
    EXPECT_EQ(sample.transfers.size(), 3u);
    EXPECT_EQ(sample.closing_transfer.completion_id, 44u);
    EXPECT_EQ(sample.matched_draws, 1u);

    TavroPicaVisualFrame empty = Frame({}, 3);
    empty.closing_transfer.completion_id = 45;
    // The same sample is passed again on purpose. On false the plans are cleared and the closing
    // transfer is updated, but the two fills from the earlier call remain, so a caller must not
    // take the lists of a refused sample as belonging to the empty frame.
    EXPECT_FALSE(SampleTavroPicaVisualFrame(current, empty, 0.5f, sample));
    EXPECT_TRUE(sample.plans.empty());
    EXPECT_EQ(sample.fills.size(), 2u);
    EXPECT_EQ(sample.closing_transfer.completion_id, 45u);
}

TEST(CopyingVisualSampler, ADrawPairOfAnotherPipelineLayoutIsRefused) {
    TavroPicaVulkanDrawPlan p = Plain(1);
    // The pair is handed over directly, so the corner that would keep these draws from matching is
    // no reason to refuse it.
    p.draw_state.corner_x = 5;
    const TavroPicaVulkanDrawPlan c = Later(Plain(1));
    // Part 9 marks the output, so a refusal that wrote to it would be noticed.
    TavroPicaVulkanDrawPlan out = Plain(9);
    TavroPicaVulkanDrawPlan other = c;
    // A different vertex shader key is enough to refuse the pair.
    other.vertex_shader.key = 0x99;
    EXPECT_FALSE(InterpolateTavroPicaVisualDraw(p, other, 0.5f, out));
    EXPECT_EQ(out.temporal_part, 9u);
    ASSERT_TRUE(InterpolateTavroPicaVisualDraw(p, c, 0.5f, out));
    // The output is rebuilt from the current plan, so part and corner come from there. Half width
    // (100 to 200), blend constant (0 to 1) and uniform (0 to 2) land on their midpoints.
    EXPECT_EQ(out.temporal_part, 1u);
    EXPECT_EQ(out.draw_state.half_width, 150.0f);
    EXPECT_EQ(out.draw_state.corner_x, 2);
    EXPECT_EQ(out.draw_state.blend_constant[0], 0.5f);
    EXPECT_EQ(out.vertex_shader.uniforms.float_uniforms[0][0], 1.0f);
}

}  // namespace
