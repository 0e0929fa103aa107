// The renderer with the GPU profiler's traces and the scanout probe switched on: both are set up with
// the renderer and released at its shut-down, and what they record raises no validation message.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backend_window_fixture.h"
#include "tavro_test/temp_dir.h"

namespace Fast {
namespace {

using vulkan_backend_test::ScopedEnv;

class GfxVulkanFrameProbeTest : public vulkan_backend_test::BackendRendererTest {
protected:
    void AfterShutdown(const GfxRenderingAPIVulkan&) override {
        std::ifstream in(csv_);
        std::string line;
        ASSERT_TRUE(std::getline(in, line)) << csv_;
        EXPECT_EQ(line, "frame,image,width,height,native_presented,samples,black,mean_rgb,hash");
        while (std::getline(in, line)) {
            unsigned long long frame = 0, samples = 0;
            unsigned image = 0, width = 0, height = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "%llu,%u,%u,%u,%*u,%llu", &frame, &image, &width, &height, &samples),
                      5)
                << line;
            EXPECT_EQ(samples, ((width + 7ull) / 8) * ((height + 7ull) / 8)) << line;
            frames_.push_back(frame);
        }
    }

    tavro_test::TempDir dir_;
    std::filesystem::path csv_ = dir_.Path() / "probe.csv";
    ScopedEnv probe_{"CORVANE_VULKAN_SCANOUT_PROBE", csv_.c_str()};
    ScopedEnv timeline_{"CORVANE_GPU_TIMELINE", "1"};
    ScopedEnv gap_{"CORVANE_GPU_GAP_TRACE", "1"};
    std::vector<unsigned long long> frames_;
};

TEST_F(GfxVulkanFrameProbeTest, EveryPresentedFrameGetsOneLineAndTheTracesStayClean) {
    constexpr int kFrames = 5;
    for (int i = 0; i < kFrames; ++i) {
        Start();
        Finish();
    }
    renderer_->WaitForIdle();
    // The lines of the last two frames are written at the shut-down.
    renderer_->Shutdown();
    ExpectNoValidationMessages(*renderer_);
    AfterShutdown(*renderer_);
    renderer_.reset();
    std::sort(frames_.begin(), frames_.end());
    ASSERT_EQ(frames_.size(), static_cast<std::size_t>(kFrames));
    for (std::size_t i = 1; i < frames_.size(); ++i) EXPECT_EQ(frames_[i], frames_[i - 1] + 1);
}

}  // namespace
}  // namespace Fast
