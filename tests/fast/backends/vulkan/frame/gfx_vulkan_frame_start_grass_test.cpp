// Frame start opens the grass stage-profile frame of the renderer's thread, once per frame, but only
// while "CORVANE_GRASS_PROFILE" is "1" (read once per process: the case runs in a child).

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "backend_window_fixture.h"
#include "tavro_test/test_program_child.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/tavro/grass/grass_stage_profile.h"
#include "gfx_vulkan_test_access.h"

namespace Fast {
namespace {

using Access = GfxRenderingAPIVulkanTestAccess;

// An empty subclass gives the child case a suite name of its own, so the filter passed to the
// child process selects that case and nothing else.
class GfxVulkanGrassProfileChild : public vulkan_backend_test::BackendRendererTest {};

TEST_F(GfxVulkanGrassProfileChild, EveryFrameStartOpensItsProfileFrame) {
    const char* child = std::getenv("TAVRO_TEST_GRASS_PROFILE_CHILD");
    // Without the marker the profile switch may be off, so a plain run of the whole binary skips
    // here instead of failing the next assertion.
    if (child == nullptr || std::string(child) != "1") GTEST_SKIP() << "runs in the child of GrassProfileSwitch";
    ASSERT_TRUE(Tavro::GrassStageProfileEnabled());
    for (int frame = 0; frame < 10; ++frame) {
        Start();
        const std::uint32_t counter = Access::FrameCounter(*renderer_);
        ASSERT_EQ(Tavro::GrassStageCurrentFrame, counter);
        const Tavro::GrassStageFrame* record = Tavro::FindGrassStageFrame(counter);
        ASSERT_NE(record, nullptr) << counter;
        // A newly opened record must start with zero calls in each stage, with no counts left from
        // an earlier frame.
        EXPECT_EQ(record->calls, (std::array<std::uint64_t, Tavro::kGrassStageCount>{}));
        { Tavro::GrassStageTimer timer(Tavro::GrassStage::Draw); }
        // The timer's scope has closed by now, and Draw's count is expected at index 15.
        EXPECT_EQ(Tavro::FindGrassStageFrame(counter)->calls[15], 1u);
        Finish();
        // The guard keeps the unsigned subtraction from wrapping. At counter 9 the record of frame
        // 1 must be gone.
        if (counter >= 8) {
            EXPECT_EQ(Tavro::FindGrassStageFrame(counter - 8), nullptr);
        }
    }
}

TEST(GfxVulkanGrassProfile, GrassProfileSwitchOpensAFramePerRendererFrame) {
    const tavro_test::ChildResult child = tavro_test::RunTestChild(
        "GfxVulkanGrassProfileChild.*", {"CORVANE_GRASS_PROFILE=1", "TAVRO_TEST_GRASS_PROFILE_CHILD=1"},
        {"CORVANE_GRASS_PROFILE="});
    // The assertions run in the other process, so its output is attached to explain a failure
    // here.
    EXPECT_TRUE(child.passed) << child.output;
}

}  // namespace
}  // namespace Fast
