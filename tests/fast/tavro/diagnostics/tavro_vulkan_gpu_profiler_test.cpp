#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "profiler_frame_loop.h"

namespace Fast {
namespace {

using Tavro::GpuProfileScope;

// The in-process tests run with both trace switches off.
class TavroVulkanGpuProfilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("CORVANE_GPU_TIMELINE");
        unsetenv("CORVANE_GPU_GAP_TRACE");
    }
    diagnostics_test::ProfilerFrameLoop loop;
};

TEST_F(TavroVulkanGpuProfilerTest, RecordsComeBackTwoFramesLateInTheirOwnSlot) {
    loop.Initialize(true);
    ASSERT_TRUE(loop.profiler.Enabled());
    EXPECT_FALSE(loop.profiler.TimelineEnabled());

    const auto nested = [&](VkCommandBuffer cmd, std::uint32_t slot) {
        loop.profiler.BeginScope(slot, GpuProfileScope::NativePica, cmd);
        loop.profiler.BeginScope(slot, GpuProfileScope::Grass, cmd);
        loop.profiler.EndScope(slot, GpuProfileScope::Grass, cmd);
        loop.profiler.EndScope(slot, GpuProfileScope::NativePica, cmd);
    };
    // Each slot's first BeginFrame reads nothing.
    EXPECT_FALSE(loop.Frame(1, nested).has_value());
    EXPECT_FALSE(loop.Frame(2).has_value());

    const std::optional<TavroVulkanGpuTimings> third = loop.Frame(3);
    ASSERT_TRUE(third.has_value());
    ASSERT_TRUE(third->frame_ms && third->native_pica_ms && third->grass_ms);
    EXPECT_GE(*third->frame_ms, *third->native_pica_ms);
    EXPECT_GE(*third->native_pica_ms, *third->grass_ms);
    EXPECT_GE(*third->grass_ms, 0.0);
    EXPECT_FALSE(third->toon_raster_ms || third->overlay_ms || third->grass_lighting_ms);

    // Frame 4 returns frame 2, which timed only the frame itself.
    const std::optional<TavroVulkanGpuTimings> fourth = loop.Frame(4);
    ASSERT_TRUE(fourth.has_value());
    EXPECT_TRUE(fourth->frame_ms.has_value());
    EXPECT_FALSE(fourth->native_pica_ms || fourth->grass_ms);
    loop.Finish();
}

TEST_F(TavroVulkanGpuProfilerTest, UnbalancedScopesAreHarmlessAndOpenOnesCloseAtTheFrameEnd) {
    loop.Initialize(true);
    loop.Frame(1, [&](VkCommandBuffer cmd, std::uint32_t slot) {
        loop.profiler.EndScope(slot, GpuProfileScope::Reflection, cmd);  // never begun: writes nothing
        loop.profiler.BeginScope(slot, GpuProfileScope::Overlay, cmd);   // left open
        loop.profiler.BeginScope(slot, GpuProfileScope::Scanout, cmd);
        loop.profiler.EndScope(slot, GpuProfileScope::Scanout, cmd);
        loop.profiler.BeginScope(slot, GpuProfileScope::Scanout, cmd);   // second pair: refused
        loop.profiler.EndScope(slot, GpuProfileScope::Scanout, cmd);
        loop.profiler.BeginScope(slot, static_cast<GpuProfileScope>(19), cmd);
        loop.profiler.EndScope(slot, static_cast<GpuProfileScope>(19), cmd);
    });
    loop.Frame(2);
    const std::optional<TavroVulkanGpuTimings> record = loop.Frame(3);
    ASSERT_TRUE(record.has_value());
    EXPECT_FALSE(record->reflection_ms.has_value());
    ASSERT_TRUE(record->overlay_ms && record->scanout_ms && record->frame_ms);
    EXPECT_GE(*record->frame_ms, *record->overlay_ms);
    EXPECT_GE(*record->frame_ms, *record->scanout_ms);
    // The slot's current frame has written only its begin timestamps so far: nothing to read yet
    // would be a wait, which the profiler never does.
    EXPECT_EQ(loop.profiler.Query(1, GpuProfileScope::Overlay, true), 38u + 27u);
    EXPECT_EQ(loop.profiler.Query(0, GpuProfileScope::Frame, false), 0u);
    loop.Finish();
}

TEST_F(TavroVulkanGpuProfilerTest, WithNoSwitchNothingIsCreatedAndNoRecordComes) {
    loop.Initialize(false);
    EXPECT_FALSE(loop.profiler.Enabled());
    for (std::uint64_t frame = 1; frame <= 6; ++frame) {
        const auto record = loop.Frame(frame, [&](VkCommandBuffer cmd, std::uint32_t slot) {
            loop.profiler.BeginScope(slot, GpuProfileScope::NativePica, cmd);
            loop.profiler.Mark(slot, "label", cmd);
            loop.profiler.MarkNamed(slot, std::string("named"), cmd);
            loop.profiler.EndScope(slot, GpuProfileScope::NativePica, cmd);
        });
        EXPECT_FALSE(record.has_value()) << frame;
    }
    EXPECT_FALSE(loop.profiler.ReadMilliseconds(0, GpuProfileScope::Frame).has_value());
    loop.Finish();
}

TEST_F(TavroVulkanGpuProfilerTest, NullBuffersAndSlotsAboveOneAreIgnored) {
    loop.Initialize(true);
    EXPECT_FALSE(loop.profiler.BeginFrame(0, 1, VK_NULL_HANDLE).has_value());
    loop.Frame(1, [&](VkCommandBuffer cmd, std::uint32_t) {
        EXPECT_FALSE(loop.profiler.BeginFrame(2, 1, cmd).has_value());
        loop.profiler.BeginScope(2, GpuProfileScope::Grass, cmd);
        loop.profiler.EndFrame(2, cmd);
    });
    loop.Frame(2);
    const auto record = loop.Frame(3);
    ASSERT_TRUE(record.has_value());
    EXPECT_FALSE(record->grass_ms.has_value());
    // Shutdown (after the device is idle, as the backend calls it) disables everything until the next
    // Initialize.
    vkDeviceWaitIdle(loop.context->Device());
    loop.profiler.Shutdown();
    EXPECT_FALSE(loop.profiler.Enabled());
    EXPECT_FALSE(loop.Frame(4).has_value());
    loop.Finish();
}

}  // namespace
}  // namespace Fast
