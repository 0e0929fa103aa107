/*
 * Takes the provider through preparation, execution, clearing and shutdown, and judges it by its
 * counters, its exact error texts and, after a clear, the output texels. The preparation tests
 * call Initialize and Prepare themselves; the tests that execute frames start with Ready and then
 * run frames whose numbers and targets decide what the provider does. The counters add up over the
 * life of a provider and each test makes its own, so the expected values hold for that exact
 * sequence of calls: an added call means counting again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_kernels_seams.h"
#include "provider_fixture.h"

namespace gi_provider_test {
namespace {

// The search goes on one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
std::size_t Count(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

TEST_F(ProviderGpuTest, PreparesOnAWorkerAndReportsReadyOnce) {
    ScreenSpaceGiProvider provider;
    provider.Initialize(vulkan_->PhysicalDevice(), Device(), *context_, 2);
    EXPECT_EQ(provider.LastError(), "pipelines not created");
    ::testing::internal::CaptureStderr();
    // The first call starts the worker and returns false; the result is picked up by a later call.
    EXPECT_FALSE(provider.Prepare());
    EXPECT_EQ(provider.LastError(), "creating pipelines");
    EXPECT_GT(provider.Stats().prepareMs, 0.0);
    while (!provider.Prepare()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A further call after success stays true and must not print the ready line again, which the
    // count of 1 below checks.
    EXPECT_TRUE(provider.Prepare());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(err, "CORVANE_SCREEN_SPACE_GI pipelines_ready=1 worker_ms="), 1u) << err;
    EXPECT_TRUE(provider.KernelsReady());
    EXPECT_EQ(provider.LastError(), "");
    EXPECT_TRUE(provider.Stats().pipelinesReady);
    EXPECT_GT(provider.Stats().workerMs, 0.0);

    provider.Shutdown();
    EXPECT_FALSE(provider.KernelsReady());
    EXPECT_FALSE(provider.Stats().pipelinesReady);
    EXPECT_EQ(provider.LastError(), "not initialized");
    // After Shutdown the provider is back in its uninitialised state, so Prepare refuses until
    // Initialize is called again.
    EXPECT_FALSE(provider.Prepare());

    // Shutdown waits for an outstanding worker.
    provider.Initialize(vulkan_->PhysicalDevice(), Device(), *context_, 2);
    EXPECT_FALSE(provider.Prepare());
    provider.Shutdown();
    EXPECT_EQ(provider.LastError(), "not initialized");
}

// Has the signature of vkCreateComputePipelines, so it can stand in for it. The null handle leaves
// the caller nothing to destroy, and the result code has the value -2, the number in the expected
// text.
VKAPI_ATTR VkResult VKAPI_CALL FailingPipelines(VkDevice, VkPipelineCache, std::uint32_t, const VkComputePipelineCreateInfo*,
                                                const VkAllocationCallbacks*, VkPipeline* pipelines) {
    pipelines[0] = VK_NULL_HANDLE;
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

VKAPI_ATTR VkResult VKAPI_CALL ThrowingPipelines(VkDevice, VkPipelineCache, std::uint32_t,
                                                 const VkComputePipelineCreateInfo*, const VkAllocationCallbacks*,
                                                 VkPipeline*) {
    // With no std::exception to ask for a message, the reason becomes "unknown error".
    throw 7;  // not a std::exception: the kernels release what they made and pass it on to the worker's future
}

// A failed preparation, by result or by an exception on the worker, is the failed state; Prepare never throws.
TEST_F(ProviderGpuTest, FailedPreparationIsPermanentAndNeverThrows) {
    struct Case {
        PFN_vkCreateComputePipelines factory;
        const char* reason;
    };
    const Case cases[] = {{FailingPipelines, "pipeline creation failed: diffuse_gi_normal.comp failed (VkResult -2)"},
                          {ThrowingPipelines, "pipeline creation failed: unknown error"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The factory is shared by the whole process, so it must be in place before Prepare starts
        // the worker.
        DG::SetComputePipelineFactory(c.factory);
        ScreenSpaceGiProvider provider;
        provider.Initialize(vulkan_->PhysicalDevice(), Device(), *context_, 2);
        // Starts as true so that the check below also fails if the first Prepare throws before it
        // assigns a value.
        bool ready = true;
        EXPECT_NO_THROW({
            ready = provider.Prepare();
            while (!ready && provider.LastError() == "creating pipelines") {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                ready = provider.Prepare();
            }
        });
        // Reset only after the loop has seen the worker's outcome, and before any later test needs
        // working pipelines.
        DG::SetComputePipelineFactory(nullptr);
        EXPECT_FALSE(ready);
        EXPECT_EQ(provider.LastError(), c.reason);
        // The factory is already reset here, so the same reason again shows that the provider
        // keeps the failure and does not retry.
        EXPECT_FALSE(provider.Prepare());
        EXPECT_EQ(provider.LastError(), c.reason);
        EXPECT_FALSE(provider.Stats().pipelinesReady);
    }
}

TEST_F(ProviderGpuTest, ThreeTargetsAlternateAndAFourthIsCleared) {
    ScreenSpaceGiProvider provider;
    Ready(provider);
    const Guides& guides = MakeGuides(16, 12);
    Output* outputs[4] = {&MakeOutput(16, 12), &MakeOutput(16, 12), &MakeOutput(16, 12), &MakeOutput(16, 12)};
    for (std::uint64_t frame = 10; frame < 13; ++frame)
        for (std::uint64_t target = 0; target < 3; ++target) {
            // Names the failing step: frame 12 with target 2 is traced as 122.
            SCOPED_TRACE(frame * 10 + target);
            ASSERT_TRUE(Execute(provider, Frame(frame, target, guides), *outputs[target])) << provider.LastError();
        }
    EXPECT_EQ(provider.Stats().instancesCreated, 3u);
    EXPECT_EQ(provider.Stats().instancesRetired, 0u);
    // Three frames times three targets give 9 executions, and each target keeps the instance it
    // got in frame 10.
    EXPECT_EQ(provider.Stats().executions, 9u);
    EXPECT_EQ(provider.Stats().instanceCount, 3u);
    EXPECT_GT(provider.Stats().bufferBytes, 0u);
    // Both counts match the two transitions that Plan declares for one execution.
    EXPECT_EQ(provider.LastBarrierExecution().PlannedGraphTransitionCount(), 2u);
    EXPECT_EQ(provider.LastBarrierExecution().EmittedGraphTransitionCount(), 2u);
    EXPECT_GT(provider.LastBarrierExecution().EmittedPrivateTransitionCount(), 0u);

    // Every instance executed in frame 12: a fourth target gets none, and its clear writes J = 0 itself.
    const ScreenSpaceGiFrame fourth = Frame(12, 3, guides);
    EXPECT_FALSE(Execute(provider, fourth, *outputs[3]));
    EXPECT_EQ(provider.Stats().instancesRetired, 0u);
    EXPECT_TRUE(Clear(provider, fourth, *outputs[3])) << provider.LastError();
    EXPECT_EQ(provider.Stats().clears, 1u);
    // The clear needs no instance of its own, so the count stays at three.
    EXPECT_EQ(provider.Stats().instanceCount, 3u);
    for (const std::uint16_t half : ReadOutput(*outputs[3])) ASSERT_EQ(half, 0u);

    // The next frame retires the least recently used one for it.
    ASSERT_TRUE(Execute(provider, Frame(13, 3, guides), *outputs[3])) << provider.LastError();
    EXPECT_EQ(provider.Stats().instancesRetired, 1u);
    EXPECT_EQ(provider.Stats().instancesCreated, 4u);
    // Target 0 ran first in every frame and so was the least recently used in frame 13. With it
    // gone, target 1 stands at the front.
    EXPECT_EQ(provider.Instances().front()->targetKey[0], 1u);

    provider.InvalidateScreenResources();
    EXPECT_EQ(provider.Stats().instanceCount, 0u);
    EXPECT_EQ(provider.Stats().bufferBytes, 0u);
    // One instance was retired in frame 13, and the remaining three are retired here.
    EXPECT_EQ(provider.Stats().instancesRetired, 4u);
}

TEST_F(ProviderGpuTest, RepublicationResetAndClear) {
    ScreenSpaceGiProvider provider;
    Ready(provider);
    const Guides& guides = MakeGuides(16, 12);
    Output& output = MakeOutput(16, 12);
    // Declares the history usable, so the provider tries a reprojection; with the default matrices
    // that attempt must fail.
    temporal_.history_valid = true;
    temporal_.history_reset = false;
    ASSERT_TRUE(Execute(provider, Frame(20, 0, guides), output)) << provider.LastError();
    // Same frame number and same target: the finished result is published again without executing,
    // so the reprojection is not tried a second time either.
    ASSERT_TRUE(Execute(provider, Frame(20, 0, guides), output));
    EXPECT_EQ(provider.Stats().executions, 1u);
    EXPECT_EQ(provider.Stats().republications, 1u);
    // Singular view matrices: the reprojection is rejected and the frame is a camera cut.
    EXPECT_EQ(provider.Stats().reprojectionFailures, 1u);

    provider.ResetHistory();
    EXPECT_EQ(provider.Stats().historyResets, 1u);
    // The reset withdraws the finished result, so the same frame 20 now executes instead of being
    // republished.
    ASSERT_TRUE(Execute(provider, Frame(20, 0, guides), output));
    EXPECT_EQ(provider.Stats().executions, 2u);
    EXPECT_EQ(provider.Stats().republications, 1u);

    ASSERT_TRUE(Clear(provider, Frame(21, 0, guides), output)) << provider.LastError();
    EXPECT_EQ(provider.Stats().clears, 1u);
    // A cleared output must not count as a finished result of the instance.
    EXPECT_FALSE(provider.Instances().front()->outputValid);
    for (const std::uint16_t half : ReadOutput(output)) ASSERT_EQ(half, 0u);

    // Frames in flight 2 and slot 3 use the second set.
    ScreenSpaceGiFrame slot = Frame(22, 0, guides);
    slot.frameSlot = 3;
    ASSERT_TRUE(Execute(provider, slot, output)) << provider.LastError();
    EXPECT_EQ(provider.Instances().front()->adapterSets.size(), 2u);
    // The index is the slot modulo the frames in flight: 3 % 2 = 1, 4 % 3 = 1, and 2 % 3 = 2.
    EXPECT_EQ(ScreenSpaceGiAdapterSetIndex(3, 2), 1u);
    EXPECT_EQ(ScreenSpaceGiAdapterSetIndex(1, 2), 1u);
    EXPECT_EQ(ScreenSpaceGiAdapterSetIndex(4, 3), 1u);
    EXPECT_EQ(ScreenSpaceGiAdapterSetIndex(2, 3), 2u);
}

TEST_F(ProviderGpuTest, UndeclaredOutputLeavesInstancesAlone) {
    ScreenSpaceGiProvider provider;
    Ready(provider);
    const Guides& guides = MakeGuides(16, 12);
    Output& output = MakeOutput(16, 12);
    ASSERT_TRUE(Execute(provider, Frame(30, 0, guides), output)) << provider.LastError();
    Output& noStorage = MakeOutput(16, 12, false);
    // Target 1 is new, so a check made too late would show up as a second instance in the counters
    // below.
    EXPECT_FALSE(Execute(provider, Frame(31, 1, guides), noStorage));
    EXPECT_EQ(provider.LastError(), "GlobalIllumination output or view undeclared");
    EXPECT_EQ(provider.Stats().instanceCount, 1u);
    EXPECT_EQ(provider.Stats().instancesCreated, 1u);

    provider.ResetHistory();
    const std::string before = provider.LastError();
    EXPECT_FALSE(Clear(provider, Frame(31, 1, guides), noStorage));
    // A refused clear leaves the error text as it was, so the reason stored earlier is not lost.
    EXPECT_EQ(provider.LastError(), before);
    EXPECT_EQ(provider.Stats().instanceCount, 1u);

    // Missing camera or temporal view: undeclared as well.
    ScreenSpaceGiFrame noCamera = Frame(32, 0, guides);
    noCamera.camera = nullptr;
    EXPECT_FALSE(Execute(provider, noCamera, output));
    EXPECT_EQ(provider.LastError(), "GlobalIllumination output or view undeclared");

    // A missing guide view: the adapter refuses and the frame falls back.
    ScreenSpaceGiFrame noMotion = Frame(33, 0, guides);
    // Only the view in this copy of the frame is removed; the guides themselves stay complete.
    noMotion.guides.motion = nullptr;
    EXPECT_FALSE(Execute(provider, noMotion, output));
    EXPECT_EQ(provider.LastError(), "adapter inputs unavailable");
}

TEST_F(ProviderGpuTest, WorkFactorOverrideRunsAtFullResolution) {
    setenv("TAVRO_GRAPHICS_SSGI_WORK_FACTOR", "1", 1);
    ScreenSpaceGiProvider provider;
    Ready(provider);
    // Unset as soon as the provider is ready, so that it does not reach the later tests of the
    // process.
    unsetenv("TAVRO_GRAPHICS_SSGI_WORK_FACTOR");
    const Guides& guides = MakeGuides(16, 12);
    Output& output = MakeOutput(16, 12);
    ASSERT_TRUE(Execute(provider, Frame(40, 0, guides), output)) << provider.LastError();
    const DG::PassExtent& extent = provider.Instances().front()->extent;
    // The settings still ask for half resolution, so a scale of 1 and buffers of 16 x 12 show that
    // the override wins.
    EXPECT_EQ(extent.workScale, 1u);
    EXPECT_EQ(extent.bufferWidth, 16u);
    EXPECT_EQ(extent.bufferHeight, 12u);
}

TEST_F(ProviderGpuTest, SampledDepthViewWrapsOnce) {
    ScreenSpaceGiProvider provider;
    // Called before Initialize: a null image gives a null view even without a device.
    EXPECT_EQ(provider.SampledDepthView(nullptr, VK_FORMAT_D32_SFLOAT, 4, 4), nullptr);
    provider.Initialize(vulkan_->PhysicalDevice(), Device(), *context_, 2);
    tavro_test::VulkanTestImage depth = vulkan_->CreateImage(8, 4, VK_FORMAT_R32_SFLOAT, VK_IMAGE_USAGE_SAMPLED_BIT);
    VkImageView_T* view = provider.SampledDepthView(depth.image, VK_FORMAT_R32_SFLOAT, 8, 4);
    EXPECT_NE(view, nullptr);
    // The same image, format and size must return the view made first and not a second one.
    EXPECT_EQ(provider.SampledDepthView(depth.image, VK_FORMAT_R32_SFLOAT, 8, 4), view);
    EXPECT_EQ(provider.SampledDepthView(nullptr, VK_FORMAT_R32_SFLOAT, 8, 4), nullptr);
    // The context has to drop what it holds for this image before the image is destroyed, since
    // Vulkan may give the same handle to a later one. The image is not in guides_, so the test
    // destroys it itself.
    context_->ForgetTexture(depth.image);
    vulkan_->DestroyImage(depth);
}

}  // namespace
}  // namespace gi_provider_test
