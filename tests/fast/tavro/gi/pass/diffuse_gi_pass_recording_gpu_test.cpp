/*
 * Runs the GI pass on a real Vulkan device and checks both what it records (dispatches, buffer
 * barriers, image transitions) and what it leaves in the output images. A test configures the pass
 * through the fixture, submits Execute, ClearOutputs or RepublishOutputs, then compares the
 * barrier record, the pass statistics and the tracked image states. The two tracked states belong
 * to the fixture and are updated by the pass, so they must be reset whenever new output images are
 * made. Later checks in a test build on the counters and history left by earlier calls, so the
 * order of calls matters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pass_fixture.h"

namespace gi_pass_test {
namespace {

using DiffuseGiPassRecording = PassTest;

// The state an output image is left in under the default output access. It equals the state the
// kernel has just written in, which is why the release needs no barrier.
constexpr PassImageState kWritten{VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                                  VK_ACCESS_SHADER_WRITE_BIT};

// Compares field by field: a difference in layout, stage or access alone makes two states unequal.
bool Same(const PassImageState& a, const PassImageState& b) {
    return a.layout == b.layout && a.stage == b.stage && a.access == b.access;
}

TEST_F(DiffuseGiPassRecording, DefaultFrameAndFailures) {
    ASSERT_TRUE(InitializeAndConfigure(MakeWorkScaleExtent(32, 24, 1), Outputs(32, 24))) << pass_.UnavailableReason();
    PassBarrierRecord record;
    // The first frame zeroes the pass buffers, because the kernels would otherwise read undefined
    // history and intermediate data.
    ASSERT_TRUE(ExecuteFrame(TestFrame(), record, true)) << pass_.UnavailableReason();
    EXPECT_EQ(record.dispatches, 14u);
    EXPECT_EQ(record.passBarriers, 15u);
    // Two images, each acquired before the write and released after it, give 4 transitions: 2
    // become barriers and 2 are elided.
    EXPECT_EQ(record.imageTransitions, 4u);
    EXPECT_EQ(record.imageBarriers, 2u);  // the acquires; both releases are elided
    EXPECT_EQ(record.elidedBarriers, 2u);
    EXPECT_TRUE(Same(illumination_, kWritten));
    EXPECT_TRUE(Same(accessibility_, kWritten));
    EXPECT_EQ(pass_.LatestHistory(), 1u);
    EXPECT_EQ(pass_.LastFrame().filterLevels, 4u);
    EXPECT_EQ(pass_.LastFrame().hierarchyLevels, 5u);
    EXPECT_EQ(pass_.Stats().lastResetFlags, 1u);
    EXPECT_EQ(pass_.Stats().historyResets, 1u);
    // Flag value 1 is bit 0, and the matching counter is index 0 of the reasons.
    EXPECT_EQ(pass_.Stats().resetReasons[0], 1u);

    PassFrame next = TestFrame();
    next.frameIndex = 1;
    ASSERT_TRUE(ExecuteFrame(next, record));
    // The history index alternates between two slots: 1 after the first frame, 0 after the second.
    // The record shows 14 dispatches again and not 28, so Execute restarts the counts on each
    // call.
    EXPECT_EQ(pass_.LatestHistory(), 0u);
    EXPECT_EQ(record.dispatches, 14u);
    EXPECT_EQ(pass_.Stats().lastResetFlags, 0u);
    EXPECT_EQ(pass_.Stats().historyResets, 1u);
    EXPECT_EQ(pass_.Stats().executes, 2u);

    // Failures record nothing and keep the history where it was.
    PassFrame noPrevious = TestFrame();
    // Without motion vectors the frame depends on previous positions, which it does not supply, so
    // Execute has to refuse it.
    noPrevious.motionFromVectors = false;
    EXPECT_FALSE(ExecuteFrame(noPrevious, record));
    EXPECT_EQ(pass_.UnavailableReason(), "previous positions declared but not provided");
    EXPECT_EQ(record.dispatches, 0u);
    EXPECT_EQ(record.passBarriers, 0u);
    EXPECT_EQ(pass_.LatestHistory(), 0u);
    // Still the index set on the second frame: a refused frame does not replace the last good one.
    EXPECT_EQ(pass_.LastFrame().temporalState.frameIndex, 1u);
    // Calls the pass directly, as ExecuteFrame always supplies a real command buffer. This is the
    // second failure counted below.
    EXPECT_FALSE(pass_.Execute(VK_NULL_HANDLE, TestFrame(), illumination_, accessibility_, {}, record));
    EXPECT_EQ(pass_.UnavailableReason(), "no command buffer");
    EXPECT_EQ(pass_.Stats().failures, 2u);
    EXPECT_EQ(pass_.Stats().executes, 2u);

    // Republishing re-runs only the output kernel.
    context_.Submit([&](VkCommandBuffer cb) {
        EXPECT_TRUE(pass_.RepublishOutputs(cb, illumination_, accessibility_, {}, record));
    });
    EXPECT_EQ(record.dispatches, 1u);
    EXPECT_EQ(record.passBarriers, 1u);
    EXPECT_EQ(pass_.Stats().republishes, 1u);
}

// With the hierarchy and cache on, the table follows 10 dispatches plus one per filter level,
// whatever the work scale: 3 levels give 13 and 4 levels give 14. Turning both off at 4 levels
// takes away five, leaving 9.
TEST_F(DiffuseGiPassRecording, DispatchCountsFollowTheSettings) {
    const struct {
        std::uint32_t workScale;
        std::uint32_t filterLevels;
        bool hierarchy;
        std::uint32_t dispatches;
    } cases[] = {
        {1, 0, true, 10}, {1, 3, true, 13}, {1, 4, false, 9}, {2, 4, true, 14}, {4, 1, true, 11},
    };
    for (const auto& c : cases) {
        PassSettings s = DefaultPassSettings();
        s.filter.levels = c.filterLevels;
        s.gather.hierarchyFootprint = c.hierarchy ? 1 : 0;
        s.gather.cache = c.hierarchy ? 1 : 0;
        const PassExtent extent = MakeWorkScaleExtent(32, 24, c.workScale);
        ASSERT_TRUE(InitializeAndConfigure(extent, Outputs(32, 24), s)) << pass_.UnavailableReason();
        // Outputs has just made new images, so the states tracked for the previous case's images
        // must not carry over. The old images stay alive until TearDown.
        illumination_ = accessibility_ = {};
        PassBarrierRecord record;
        ASSERT_TRUE(ExecuteFrame(TestFrame(), record, true)) << pass_.UnavailableReason();
        EXPECT_EQ(record.dispatches, c.dispatches) << c.workScale << ' ' << c.filterLevels;
        // Ties the predicted workload to the recorded one. The literal table above keeps both from
        // drifting together unnoticed.
        EXPECT_EQ(record.dispatches, PassFrameWorkload(s).first);
        EXPECT_EQ(record.passBarriers, PassFrameWorkload(s).second);
    }
}

TEST_F(DiffuseGiPassRecording, CallerTransitionsAndReleases) {
    const PassOutputs outputs = Outputs(16, 8);
    ASSERT_TRUE(InitializeAndConfigure(MakeWorkScaleExtent(16, 8, 1), outputs));
    context_.Submit([&](VkCommandBuffer cb) {
        // With caller transitions the pass records no image barriers, so the images have to be in
        // GENERAL before its kernel writes to them.
        tavro_test::VulkanTestContext::TransitionImage(cb, outputs.illuminationImage, VK_IMAGE_LAYOUT_UNDEFINED,
                                                       VK_IMAGE_LAYOUT_GENERAL);
        tavro_test::VulkanTestContext::TransitionImage(cb, outputs.accessibilityImage, VK_IMAGE_LAYOUT_UNDEFINED,
                                                       VK_IMAGE_LAYOUT_GENERAL);
    });
    PassOutputAccess callers;
    callers.callerTransitions = true;
    // Deliberately different from the state a compute write would leave, so any update by the pass
    // would show in the comparison below.
    const PassImageState marked{VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT};
    illumination_ = accessibility_ = marked;
    PassBarrierRecord record;
    context_.Submit([&](VkCommandBuffer cb) {
        ZeroBuffers(cb);
        // Execute is called directly here because ExecuteFrame passes the default output access.
        EXPECT_TRUE(pass_.Execute(cb, TestFrame(), illumination_, accessibility_, callers, record));
    });
    EXPECT_EQ(record.imageTransitions, 0u);
    EXPECT_EQ(record.imageBarriers, 0u);
    EXPECT_EQ(record.elidedBarriers, 0u);
    EXPECT_TRUE(Same(illumination_, marked));
    EXPECT_TRUE(Same(accessibility_, marked));

    // A final state other than the compute write is released with a barrier per image.
    PassOutputAccess transfer;
    transfer.illuminationLayout = transfer.accessibilityLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    transfer.illuminationStage = transfer.accessibilityStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
    transfer.illuminationAccess = transfer.accessibilityAccess = VK_ACCESS_TRANSFER_READ_BIT;
    context_.Submit([&](VkCommandBuffer cb) {
        EXPECT_TRUE(pass_.Execute(cb, TestFrame(), illumination_, accessibility_, transfer, record));
    });
    // Both images start in the marked transfer state and end in another layout, so neither side
    // can be elided: 2 acquires plus 2 releases make 4 barriers.
    EXPECT_EQ(record.imageTransitions, 4u);
    EXPECT_EQ(record.imageBarriers, 4u);
    EXPECT_EQ(record.elidedBarriers, 0u);
    const PassImageState released{VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                  VK_ACCESS_TRANSFER_READ_BIT};
    EXPECT_TRUE(Same(illumination_, released));
    EXPECT_TRUE(Same(accessibility_, released));
    // A stage of 0 means bottom of pipe on release; the next acquire starts from top of pipe.
    PassOutputAccess general;
    general.illuminationStage = 0;
    general.illuminationAccess = 0;
    context_.Submit([&](VkCommandBuffer cb) {
        EXPECT_TRUE(pass_.ClearOutputs(cb, illumination_, accessibility_, general, record));
    });
    // Two acquires plus the illumination release make 3. The accessibility release still asks for
    // the compute write state, so it is the one elided.
    EXPECT_EQ(record.imageBarriers, 3u);
    EXPECT_EQ(record.elidedBarriers, 1u);
    EXPECT_EQ(illumination_.stage, 0u);
}

TEST_F(DiffuseGiPassRecording, ClearWritesNeutralOutputs) {
    // The values double as the iteration number, 1 then 2, and the counter checks below rely on
    // that. Adding 4 to the list would break them.
    for (const std::uint32_t workScale : {1u, 2u}) {
        const PassOutputs outputs = Outputs(18, 10);
        ASSERT_TRUE(InitializeAndConfigure(MakeWorkScaleExtent(18, 10, workScale), outputs))
            << pass_.UnavailableReason();
        // New images each time round, so their tracked states start over.
        illumination_ = accessibility_ = {};
        PassBarrierRecord record;
        ASSERT_TRUE(ExecuteFrame(TestFrame(), record, true));
        context_.Submit([&](VkCommandBuffer cb) {
            EXPECT_TRUE(pass_.ClearOutputs(cb, illumination_, accessibility_, {}, record));
        });
        EXPECT_EQ(record.dispatches, 1u);
        EXPECT_EQ(record.passBarriers, 2u);
        const std::vector<std::uint8_t> j =
            context_.ReadImage(ImageOf(outputs.illuminationImage), VK_IMAGE_LAYOUT_GENERAL, 8);
        const std::vector<std::uint8_t> a =
            context_.ReadImage(ImageOf(outputs.accessibilityImage), VK_IMAGE_LAYOUT_GENERAL, 4);
        // 180 texels of four 16-bit halves are 1440 bytes. The accessibility image has one 32-bit
        // float per texel, hence the stride of 4 below.
        ASSERT_EQ(j.size(), 18u * 10 * 8);
        for (std::size_t t = 0; t < 18 * 10; ++t) {
            std::uint16_t h[4];
            std::memcpy(h, j.data() + 8 * t, 8);
            // Neutral means no illumination in all four channels, alpha included, while
            // accessibility is fully open at 1.
            for (std::uint16_t c : h) ASSERT_EQ(HalfToFloat(c), 0.0f) << workScale << ' ' << t;
            float value;
            std::memcpy(&value, a.data() + 4 * t, 4);
            ASSERT_EQ(value, 1.0f) << workScale << ' ' << t;
        }
        // A clear drops the last frame as a source, so republishing must fail until another frame
        // has been executed.
        context_.Submit([&](VkCommandBuffer cb) {
            EXPECT_FALSE(pass_.RepublishOutputs(cb, illumination_, accessibility_, {}, record));
        });
        EXPECT_EQ(pass_.UnavailableReason(), "no frame to republish");
        // Statistics run on across initialisations.
        EXPECT_EQ(pass_.Stats().clears, workScale);
        ASSERT_TRUE(ExecuteFrame(TestFrame(), record));
        // Only the one bit is tested here, so other reset reasons may be set along with it.
        EXPECT_NE(pass_.LastFrame().resetFlags & 16u, 0u);

        pass_.ResetHistory();
        // One request per iteration, so the clear above is not counted as a request even though it
        // also causes a reset.
        EXPECT_EQ(pass_.Stats().historyResetRequests, workScale);
        ASSERT_TRUE(ExecuteFrame(TestFrame(), record));
        // An exact comparison this time: with a good frame just before it, the explicit request is
        // the sole reason for the reset.
        EXPECT_EQ(pass_.LastFrame().resetFlags, 16u);
    }
}

TEST_F(DiffuseGiPassRecording, KernelTimings) {
    ASSERT_TRUE(InitializeAndConfigure(MakeWorkScaleExtent(16, 8, 1), Outputs(16, 8)));
    pass_.SetKernelTiming(true);
    PassBarrierRecord record;
    // Results are collected only when a timing slot comes round again, so the first four frames
    // have nothing to report.
    for (std::uint32_t frame = 1; frame <= 4; ++frame) {
        ASSERT_TRUE(ExecuteFrame(TestFrame(), record, frame == 1));
        EXPECT_FALSE(pass_.LastKernelTimings().valid) << frame;
    }
    // Every frame was waited for, so the fifth reads the first one's results.
    ASSERT_TRUE(ExecuteFrame(TestFrame(), record));
    const PassKernelTimings& t = pass_.LastKernelTimings();
    ASSERT_TRUE(t.valid);
    EXPECT_EQ(t.samples, 1u);
    EXPECT_GT(t.totalMilliseconds, 0.0);
    double sum = 0.0;
    for (double ms : t.kernelMilliseconds) {
        EXPECT_GE(ms, 0.0);
        sum += ms;
    }
    // The per-kernel times must add up to the total; the tolerance covers rounding of the sum,
    // with an absolute part for very small totals.
    EXPECT_NEAR(sum, t.totalMilliseconds, 1e-9 + t.totalMilliseconds * 1e-9);
    ASSERT_TRUE(ExecuteFrame(TestFrame(), record));
    EXPECT_EQ(pass_.LastKernelTimings().samples, 2u);

    // Kernels after the 31st dispatch of a frame are not timed.
    DiffuseGiPass::Impl& internals = PassInternals(pass_);
    // Saved before recording, so the checks below look at the slot this recording used even if the
    // index moves on.
    const std::uint32_t slot = internals.timingSlot;
    // Dispatch adds to the record without clearing it, so the previous frame's count has to go
    // first.
    record = {};
    context_.Submit([&](VkCommandBuffer cb) {
        internals.BeginTiming(cb);
        // The first 31 dispatches use one kernel and the last 9 another, so a timestamp taken past
        // the limit would show up under the wrong kernel.
        for (std::uint32_t i = 0; i < 40; ++i)
            internals.Dispatch(cb, i < 31 ? PassKernel::Output : PassKernel::Normal,
                               i < 31 ? internals.outputVariants[0].outputSets[0] : internals.mainSet,
                               i < 31 ? &internals.parameterLayout.outputOffset : &internals.parameterLayout.m4Offsets[0],
                               16, 8, record);
        internals.FinishTiming();
    });
    EXPECT_EQ(record.dispatches, 40u);
    // One starting timestamp plus one for each of the 31 timed dispatches. Query 0 is the start
    // and names no kernel, so the loop begins at 1.
    EXPECT_EQ(internals.timestampCounts[slot], 32u);
    for (std::uint32_t q = 1; q < 32; ++q)
        EXPECT_EQ(internals.timestampKernels[slot][q], static_cast<std::uint8_t>(PassKernel::Output)) << q;

    // Switching off drops the queries but keeps the last measurement.
    const std::uint64_t samples = pass_.LastKernelTimings().samples;
    pass_.SetKernelTiming(false);
    for (VkQueryPool pool : internals.queryPools) EXPECT_EQ(pool, VK_NULL_HANDLE);
    EXPECT_TRUE(pass_.LastKernelTimings().valid);
    ASSERT_TRUE(ExecuteFrame(TestFrame(), record));
    EXPECT_EQ(pass_.LastKernelTimings().samples, samples);
}

// The output kernel reads the last filter result: each colour buffer holds its own value, every pixel a
// receiver, and a republish shows which buffer the bound set names.
TEST_F(DiffuseGiPassRecording, OutputReadsTheLastFilterResult) {
    // With no filtering the result is the accumulated buffer. Otherwise level 1 writes ping, level
    // 2 pong and so on, so odd counts end in ping (0.5) and even ones in pong (0.75).
    const struct {
        std::uint32_t filterLevels;
        float expected;
    } cases[] = {{0, 0.25f}, {1, 0.5f}, {3, 0.5f}, {4, 0.75f}};
    for (const auto& c : cases) {
        PassSettings s = DefaultPassSettings();
        s.filter.levels = c.filterLevels;
        const PassOutputs outputs = Outputs(16, 8);
        ASSERT_TRUE(InitializeAndConfigure(MakeWorkScaleExtent(16, 8, 1), outputs, s)) << pass_.UnavailableReason();
        illumination_ = accessibility_ = {};
        PassBarrierRecord record;
        // Republishing needs an executed frame. Its results are then overwritten by the fills
        // below.
        ASSERT_TRUE(ExecuteFrame(TestFrame(), record, true));
        context_.Submit([&](VkCommandBuffer cb) {
            const auto fill = [&](PassResourceId id, std::uint32_t word) {
                const VkBuffer b = pass_.Buffer(id).buffer;
                // A buffer the current settings do not need may be absent, and filling a null
                // handle is invalid.
                if (b != VK_NULL_HANDLE) vkCmdFillBuffer(cb, b, 0, VK_WHOLE_SIZE, word);
            };
            fill(PassResourceId::ReceiverGeometry, 0x3f800000u);  // 1.0: a receiver everywhere
            fill(PassResourceId::AccumulatedJA, 0x3e800000u);     // 0.25
            fill(PassResourceId::FilterPing, 0x3f000000u);        // 0.5
            fill(PassResourceId::FilterPong, 0x3f400000u);        // 0.75
            VkMemoryBarrier barrier{};
            barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
            barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
            vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1,
                                 &barrier, 0, nullptr, 0, nullptr);
            EXPECT_TRUE(pass_.RepublishOutputs(cb, illumination_, accessibility_, {}, record));
        });
        const std::vector<std::uint8_t> j =
            context_.ReadImage(ImageOf(outputs.illuminationImage), VK_IMAGE_LAYOUT_GENERAL, 8);
        const std::vector<std::uint8_t> a =
            context_.ReadImage(ImageOf(outputs.accessibilityImage), VK_IMAGE_LAYOUT_GENERAL, 4);
        std::uint16_t h[4];
        // Texel 37 is x 5, y 2 in a 16-wide image, an arbitrary interior pixel; the fills are
        // uniform, so one is enough.
        std::memcpy(h, j.data() + 8 * 37, 8);
        EXPECT_EQ(HalfToFloat(h[0]), c.expected) << c.filterLevels;
        // Alpha is 1 whichever buffer is read, so it is not copied from the colour buffer; a clear
        // leaves it 0.
        EXPECT_EQ(HalfToFloat(h[3]), 1.0f) << c.filterLevels;
        float value;
        std::memcpy(&value, a.data() + 4 * 37, 4);
        EXPECT_EQ(value, c.expected) << c.filterLevels;
    }
}

}  // namespace
}  // namespace gi_pass_test
