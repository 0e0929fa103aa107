// From capture to the backend: two frames closed by the scheduler, prepared, sampled halfway and
// executed; the backend sees the interpolated values in the uniform buffers it is handed.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "replay_test_support.h"
#include "tavro_native/planning/tavro_pica_presentation_scheduler.h"
#include "tavro_native/planning/tavro_pica_visual_transition.h"
#include "tavro_native/planning/tavro_pica_vulkan_uniform_buffers.h"

namespace {

using namespace replay_test;

// Draw `part` of one temporal instance, with its viewport's depth values and one vertex uniform.
TavroPicaVulkanDrawPlan Draw(std::uint64_t submission_id, std::uint64_t part, float depth_range, float near_plane,
                             float uniform) {
    // The instance and lifetime are the same for each plan made here, so two plans with equal
    // parts differ in nothing but the submission id and the passed values. Submissions 4, 5 and 6
    // can therefore pair with 1, 2 and 3.
    TavroPicaVulkanDrawPlan plan = Plan(submission_id);
    plan.temporal_instance = 4;
    plan.temporal_part = part;
    plan.temporal_lifetime = 1;
    plan.draw_state.depth_range = depth_range;
    plan.draw_state.near_plane = near_plane;
    plan.draw_state.z_buffering = true;
    // Register 10 is read back by its byte offset at the end of the test.
    plan.vertex_shader.uniforms.float_uniforms[10] = {uniform, uniform, uniform, uniform};
    return plan;
}

// Owned copies of what a draw was handed, so the bytes can be inspected after Execute has
// returned.
struct Seen {
    std::vector<std::uint8_t> vertex;
    std::vector<std::uint8_t> fragment;
};

// Goes through memcpy because a byte buffer promises no float alignment. The caller must keep
// offset plus four within the vector.
float FloatAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    float value = 0.0f;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

TEST(VisualTransitionReplay, AHalfwaySampleReachesTheBackendWithItsInterpolatedValues) {
    TavroPicaPresentationScheduler scheduler;
    const std::array<std::uint32_t, 1> screens{kTopScreen};
    // Model part 1 moves its viewport depth, part 2 a vertex uniform, part 3 nothing.
    scheduler.Capture(Draw(1, 1, -1.0f, 0.0f, 0.0f));
    scheduler.Capture(Draw(2, 2, -1.0f, 0.0f, 0.0f));
    scheduler.Capture(Draw(3, 3, -1.0f, 0.0f, 0.0f));
    // The second argument is the id of the last draw captured before the transfer: 3 here and 6
    // for the second frame.
    scheduler.Capture(Transfer(10, 3));
    std::vector<TavroPicaVisualFrame> first = scheduler.FinishFrames(Transfer(10, 3), screens, {});
    // Ids keep counting while the parts repeat. Part 1 goes from -1 to -0.5 in depth range and
    // from 0 to 0.5 in near plane.
    scheduler.Capture(Draw(4, 1, -0.5f, 0.5f, 0.0f));
    scheduler.Capture(Draw(5, 2, -1.0f, 0.0f, 8.0f));
    scheduler.Capture(Draw(6, 3, -1.0f, 0.0f, 0.0f));
    scheduler.Capture(Transfer(11, 6));
    std::vector<TavroPicaVisualFrame> second = scheduler.FinishFrames(Transfer(11, 6), screens, {});
    // Checked before front(), which is undefined on an empty vector.
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // The sample's draws point at plans inside the newer frame, so both vectors have to stay alive
    // until Execute is done.
    const TavroPicaVisualFrame& older = first.front();
    const TavroPicaVisualFrame& newer = second.front();

    TavroPicaPreparedVisualTransition transition;
    TavroPicaVisualInterpolationTiming timing;
    ASSERT_TRUE(transition.Prepare(older, newer, &timing));
    EXPECT_EQ(transition.Stats().matched_draws, 3u);
    // Part 3 is equal in both frames, so it is matched without counting as changed.
    EXPECT_EQ(transition.Stats().changed_continuous_draws, 2u);
    TavroPicaVisualFrameViewSample sample;
    ASSERT_TRUE(transition.Sample(older, newer, 0.5f, sample, &timing));

    RecordingBackend backend;
    std::map<std::uint64_t, Seen> seen;
    backend.on_draw = [&](const PicaDrawView& draw) {
        // Keyed by the current frame's submission ids, so the entries are 4, 5 and 6.
        seen[draw.submission_id] = {{draw.vertex_uniform_bytes.begin(), draw.vertex_uniform_bytes.end()},
                                    {draw.fragment_uniform_bytes.begin(), draw.fragment_uniform_bytes.end()}};
    };
    scheduler.BeginPresentation(1);
    std::string error;
    ASSERT_TRUE(scheduler.Execute(backend, sample, 2, TavroPicaPresentationExecutionKind::Interpolated, true, &error))
        << error;
    ASSERT_EQ(seen.size(), 3u);

    // Bytes 116 to 127 of the fragment buffer: depth range, near plane, depth-test-disabled flag.
    const std::vector<std::uint8_t>& moved = seen.at(4).fragment;
    // The size is settled first, because the reads below index into the buffer by fixed offsets.
    ASSERT_EQ(moved.size(), kTavroPicaFragmentUniformBufferBytes);
    // Halfway from -1 to -0.5 is -0.75, and from 0 to 0.5 is 0.25.
    EXPECT_EQ(FloatAt(moved, kTavroPicaFragmentDepthWordsOffset), -0.75f);
    EXPECT_EQ(FloatAt(moved, kTavroPicaFragmentDepthWordsOffset + 4), 0.25f);
    // Starts at 1 so that the expected 0 can only come from the buffer.
    std::uint32_t disabled = 1;
    std::memcpy(&disabled, moved.data() + kTavroPicaFragmentDepthWordsOffset + 8, sizeof disabled);
    EXPECT_EQ(disabled, 0u);
    EXPECT_EQ(FloatAt(seen.at(6).fragment, kTavroPicaFragmentDepthWordsOffset), -1.0f);

    // The float registers follow 80 bytes of flags and integers: c10.x halfway for model part 2 only.
    constexpr std::size_t kRegister10 = 80 + 10 * 16;
    // The offset is 80 + 160 = 240, and halfway from 0 to 8 is 4.
    EXPECT_EQ(FloatAt(seen.at(5).vertex, kRegister10), 4.0f);
    EXPECT_EQ(FloatAt(seen.at(4).vertex, kRegister10), 0.0f);

    const TavroPicaPresentationSchedulerStats& stats = scheduler.Stats();
    // Part 3 is still executed, from its current plan, which is why 3 draws run but only 2 count
    // as interpolated.
    EXPECT_EQ(sample.interpolated_draws, 2u);
    EXPECT_EQ(stats.interpolated_draws, 2u);
    EXPECT_EQ(stats.interpolated_frame_lists, 1u);
    EXPECT_EQ(stats.executed_draws, 3u);
    EXPECT_EQ(sample.matched_draws, 3u);
    EXPECT_GE(timing.matching_duration + timing.analysis_duration + timing.sampling_duration, 0);
}

}  // namespace
