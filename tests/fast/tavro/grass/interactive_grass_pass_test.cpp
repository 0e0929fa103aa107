// The grass pass's GPU objects on lavapipe with validation on: start-up with dynamic rendering and
// with render passes at one and four samples, its refusals, the streaming buffers and per-use
// descriptor sets, the worker pool and the disk-cache switch (in processes of their own), and the
// static anchor lookup.

#include "fast/tavro/grass/interactive_grass_pass.h"

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/tavro/effects/pica/pica_extension_graph.h"
#include "fast/tavro/grass/grass_render_telemetry.h"
#include "fast/tavro/grass/grass_stage_profile.h"
#include "fast/tavro/grass/interactive_grass_pass_impl.h"
#include "fast/tavro/interop/passes/effect_geometry_provider_plan.h"
#include "grass_depth_target_fixture.h"
#include "grass_shader_cache_folder.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {
namespace {

// The index is the attachment slot of the native target. `MakeRenderPass` reads entry i for each
// colour attachment, so it can be asked for seven colours at most. The first seven entries of
// `kFormats` in `DrawDynamic` repeat this order, and the two tables have to change together.
constexpr std::array<VkFormat, 7> kGuideFormats = {
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,   VK_FORMAT_R16G16B16A16_SFLOAT,
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R32G32B32A32_UINT,
};

// A render pass with the first `colours` attachments of the native target and, unless `withDepth` is
// false, a depth attachment.
VkRenderPass MakeRenderPass(VkDevice device, std::uint32_t colours, VkSampleCountFlagBits samples,
                            bool withDepth = true) {
    std::vector<VkAttachmentDescription> attachments;
    std::vector<VkAttachmentReference> references;
    // With depth the loop runs one extra turn, and that last index equals `colours`. One colour
    // with depth gives i = 0 as colour and i = 1 as depth. Without depth, i never reaches
    // `colours`, so no attachment takes the depth format.
    for (std::uint32_t i = 0; i < colours + (withDepth ? 1 : 0); ++i) {
        const bool depth = i == colours;
        VkAttachmentDescription a{};
        a.format = depth ? VK_FORMAT_D32_SFLOAT : kGuideFormats[i];
        a.samples = samples;
        a.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        a.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        // The final layout is also the layout the subpass reference uses, so the image is still an
        // attachment when the pass ends. `DrawRig::Draw` depends on this when it tells `ReadImage`
        // that the target is in the colour attachment layout.
        a.finalLayout =
            depth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachments.push_back(a);
        references.push_back({i, a.finalLayout});
    }
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = colours;
    // These pointers are taken after the loop because `push_back` can move the vector's storage.
    // With seven colours and depth the vector holds eight references; the colour count stops
    // Vulkan at the seventh, and the eighth is reached through the depth pointer.
    subpass.pColorAttachments = references.data();
    subpass.pDepthStencilAttachment = withDepth ? &references.back() : nullptr;
    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = static_cast<std::uint32_t>(attachments.size());
    info.pAttachments = attachments.data();
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    VkRenderPass pass = VK_NULL_HANDLE;
    // The check is an EXPECT because GoogleTest's ASSERT macros return without a value and can't
    // be used in a function that returns a handle.
    EXPECT_EQ(vkCreateRenderPass(device, &info, nullptr, &pass), VK_SUCCESS);
    return pass;
}

// Bit i is set when slot i holds a pipeline. 0x3F means all of slots 0 to 5. 0x1B is binary
// 011011, so slots 2 and 5 are empty: attachment variant 2 in both depth modes, by the numbering
// that `GrassBatchPipeline` uses.
std::uint32_t PipelineMask(InteractiveGrassPass& pass) {
    std::uint32_t mask = 0;
    for (std::uint32_t i = 0; i < kGrassPipelineCount; ++i) {
        if (pass.Implementation().pipelines[i] != VK_NULL_HANDLE) mask |= 1u << i;
    }
    return mask;
}

// Nothing of the device is held any more.
void ExpectShutDown(InteractiveGrassPass& pass) {
    // Tests call this after a shutdown, after a refused start-up and on a pass that was never
    // started, so those three states have to look the same. `Implementation` must therefore stay
    // usable when no device is held.
    InteractiveGrassPass::Impl& impl = pass.Implementation();
    EXPECT_EQ(PipelineMask(pass), 0u);
    EXPECT_EQ(impl.device, VK_NULL_HANDLE);
    EXPECT_EQ(impl.physicalDevice, VK_NULL_HANDLE);
    EXPECT_EQ(impl.setLayout, VK_NULL_HANDLE);
    EXPECT_EQ(impl.descriptorPool, VK_NULL_HANDLE);
    EXPECT_EQ(impl.pipelineLayout, VK_NULL_HANDLE);
    EXPECT_EQ(impl.indexBuffer.buffer, VK_NULL_HANDLE);
    EXPECT_FALSE(impl.compactorAvailable);
    EXPECT_FALSE(impl.selectorAvailable);
    EXPECT_EQ(impl.workers, nullptr);
}

class InteractiveGrassPassTest : public ::testing::Test {
protected:
    void SetUp() override { compiler.Configure(grass_test::SharedShaderCacheFolder()); }

    void TearDown() override {
        // The order matters. The pass lets go of its objects first, then the render passes are
        // destroyed while the device still exists, then the device goes. The messages are checked
        // last so that whatever validation reports during teardown counts against the test as
        // well.
        pass.Shutdown();
        for (VkRenderPass p : renderPasses) vkDestroyRenderPass(context.Device(), p, nullptr);
        context.Teardown();
        context.ExpectNoValidationMessages();
    }

    // The fixture keeps ownership of the handle until `TearDown`, so a test can start the pass
    // several times, or have a start-up refused, without destroying any render pass itself.
    VkRenderPass RenderPass(std::uint32_t colours, VkSampleCountFlagBits samples) {
        renderPasses.push_back(MakeRenderPass(context.Device(), colours, samples));
        return renderPasses.back();
    }

    bool InitializeDynamic(VkSampleCountFlagBits samples, VkFormat depth) {
        return pass.Initialize(context.PhysicalDevice(), context.Device(), compiler, VK_NULL_HANDLE, VK_NULL_HANDLE,
                               samples, true, depth, VK_NULL_HANDLE);
    }

    // The one-colour render pass comes first and the seven-colour one second. C++ leaves the order
    // of the two `RenderPass` calls open, which does no harm: the handles are returned by value,
    // so growth of the vector between the calls can't invalidate them.
    bool InitializeWithPasses(VkSampleCountFlagBits samples) {
        return pass.Initialize(context.PhysicalDevice(), context.Device(), compiler, RenderPass(1, samples),
                               RenderPass(7, samples), samples, false, VK_FORMAT_D32_SFLOAT, VK_NULL_HANDLE);
    }

    // The renderer's device relaxes stage interfaces too: the canonical programs leave guide outputs unread.
    tavro_test::VulkanTestContext context{[] {
        // The context takes its options when it is constructed, before `SetUp` runs, so a lambda
        // called in the member initialiser fills them in.
        tavro_test::VulkanTestOptions options;
        options.maintenance4 = true;
        return options;
    }()};
    Renderer::CachedPassShaderCompiler compiler;
    std::vector<VkRenderPass> renderPasses;
    InteractiveGrassPass pass;
};

// All four cases run on the same pass object. A pipeline or buffer left over from one mode would
// show up in the next case's mask or in `ExpectShutDown`, which separate objects would hide.
TEST_F(InteractiveGrassPassTest, StartsWithDynamicRenderingAndWithRenderPassesAtOneAndFourSamples) {
    struct Case {
        bool dynamic;
        VkSampleCountFlagBits samples;
        VkFormat depth;
        // The mask expected once `EnsurePipelines` has run. The render pass cases lack bits 2 and
        // 5, since the variant with the eighth attachment exists with dynamic rendering alone.
        std::uint32_t pipelines;
    };
    const Case cases[] = {
        {true, VK_SAMPLE_COUNT_1_BIT, VK_FORMAT_D32_SFLOAT, 0x3F},
        {true, VK_SAMPLE_COUNT_4_BIT, VK_FORMAT_D32_SFLOAT_S8_UINT, 0x3F},
        {false, VK_SAMPLE_COUNT_1_BIT, VK_FORMAT_D32_SFLOAT, 0x1B},
        {false, VK_SAMPLE_COUNT_4_BIT, VK_FORMAT_D32_SFLOAT, 0x1B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dynamic " << c.dynamic << " samples " << c.samples);
        const bool started = c.dynamic ? InitializeDynamic(c.samples, c.depth) : InitializeWithPasses(c.samples);
        ASSERT_TRUE(started) << pass.UnavailableReason();
        EXPECT_EQ(pass.UnavailableReason(), "");
        InteractiveGrassPass::Impl& impl = pass.Implementation();
        // Grass is off by default: start-up compiles nothing; the first grass frame makes them.
        EXPECT_EQ(PipelineMask(pass), 0u);
        EXPECT_FALSE(impl.compactorAvailable);
        EXPECT_FALSE(impl.selectorAvailable);
        ASSERT_TRUE(impl.EnsurePipelines()) << pass.UnavailableReason();
        EXPECT_EQ(PipelineMask(pass), c.pipelines);
        // A repeated call must succeed again on a pass whose pipelines already exist.
        EXPECT_TRUE(impl.EnsurePipelines());
        // lavapipe's storage-buffer range of 2^27 bytes holds 2,796,202 anchors of 48 bytes.
        EXPECT_EQ(impl.placementCache.budget, 2796202u);
        EXPECT_EQ(impl.topology.indices.size(), 361302u);
        // 361302 indices of four bytes are 1,445,208 bytes. That is more than 2^20 = 1,048,576, so
        // the next power of two, 2^21, is allocated.
        EXPECT_EQ(impl.indexBuffer.capacity, 2097152u);  // 1,445,208 bytes rounded up
        EXPECT_NE(impl.baseSets[0], VK_NULL_HANDLE);
        EXPECT_NE(impl.baseSets[1], VK_NULL_HANDLE);
        EXPECT_TRUE(impl.compactorAvailable) << impl.compactor.UnavailableReason();
        // Shutdown runs twice to show that it can be repeated: the second call finds null handles
        // and must neither fail nor change anything.
        pass.Shutdown();
        ExpectShutDown(pass);
        pass.Shutdown();
        ExpectShutDown(pass);
    }
    // A second start-up on the same pass, without a shutdown in between.
    ASSERT_TRUE(InitializeDynamic(VK_SAMPLE_COUNT_1_BIT, VK_FORMAT_D32_SFLOAT)) << pass.UnavailableReason();
    ASSERT_TRUE(pass.Implementation().EnsurePipelines()) << pass.UnavailableReason();
    ASSERT_TRUE(InitializeWithPasses(VK_SAMPLE_COUNT_1_BIT)) << pass.UnavailableReason();
    // Starting again has dropped the six pipelines of the dynamic start. Had they survived, the
    // mask would not be zero here, and bits 2 and 5 would still be set in the check after the
    // pipelines are made again.
    EXPECT_EQ(PipelineMask(pass), 0u);
    ASSERT_TRUE(pass.Implementation().EnsurePipelines()) << pass.UnavailableReason();
    EXPECT_EQ(PipelineMask(pass), 0x1Bu);
}

TEST_F(InteractiveGrassPassTest, RefusalsLeaveThePassShutDownWithTheirReason) {
    // A successful start comes first so that the refusal after it has live objects to release.
    // Refusing on a fresh pass would leave `ExpectShutDown` nothing to prove.
    ASSERT_TRUE(InitializeDynamic(VK_SAMPLE_COUNT_1_BIT, VK_FORMAT_D32_SFLOAT));
    EXPECT_FALSE(InitializeDynamic(VK_SAMPLE_COUNT_1_BIT, VK_FORMAT_UNDEFINED));
    EXPECT_EQ(pass.UnavailableReason(), "interactive grass dynamic depth format is invalid");
    ExpectShutDown(pass);

    // The two render pass handles are left out one at a time, first the one-colour pass and then
    // the seven-colour one. Either gap alone must refuse the start-up, and both give the same
    // reason.
    EXPECT_FALSE(pass.Initialize(context.PhysicalDevice(), context.Device(), compiler, VK_NULL_HANDLE,
                                 RenderPass(7, VK_SAMPLE_COUNT_1_BIT), VK_SAMPLE_COUNT_1_BIT, false,
                                 VK_FORMAT_D32_SFLOAT, VK_NULL_HANDLE));
    EXPECT_EQ(pass.UnavailableReason(), "interactive grass render pass is unavailable");
    ExpectShutDown(pass);
    EXPECT_FALSE(pass.Initialize(context.PhysicalDevice(), context.Device(), compiler,
                                 RenderPass(1, VK_SAMPLE_COUNT_1_BIT), VK_NULL_HANDLE, VK_SAMPLE_COUNT_1_BIT, false,
                                 VK_FORMAT_D32_SFLOAT, VK_NULL_HANDLE));
    EXPECT_EQ(pass.UnavailableReason(), "interactive grass render pass is unavailable");
    ExpectShutDown(pass);

    // The reason stays through a shutdown and goes with the next start-up.
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "interactive grass render pass is unavailable");
    ASSERT_TRUE(InitializeWithPasses(VK_SAMPLE_COUNT_1_BIT));
    EXPECT_EQ(pass.UnavailableReason(), "");
}

TEST_F(InteractiveGrassPassTest, StreamBuffersGrowByPowersOfTwoAndEachUseOfAFrameHasItsOwn) {
    ASSERT_TRUE(InitializeDynamic(VK_SAMPLE_COUNT_1_BIT, VK_FORMAT_D32_SFLOAT));
    InteractiveGrassPass::Impl& impl = pass.Implementation();
    using Impl = InteractiveGrassPass::Impl;
    constexpr VkBufferUsageFlags kStorage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;

    Impl::BufferSlot& slot = impl.StreamBuffer(Impl::kEnvironmentStream, 0, 0);
    // One byte more than 2^20 must double the capacity to 2^21 = 2,097,152. A request of exactly
    // 2^20 would not tell rounding up from taking the minimum.
    impl.EnsureBuffer(slot, 1048577, kStorage, kGrassStreamMinimumBytes);
    EXPECT_EQ(slot.capacity, 2097152u);
    ASSERT_NE(slot.buffer, VK_NULL_HANDLE);
    ASSERT_NE(slot.mapped, nullptr);
    const VkBuffer first = slot.buffer;
    static_cast<std::uint8_t*>(slot.mapped)[2097151] = 7;  // the whole capacity is mapped
    // 1,500,000 bytes still fit in the 2,097,152 already held, so the slot keeps its buffer.
    // Replacing it would leave descriptor sets written earlier pointing at a released buffer.
    impl.EnsureBuffer(slot, 1500000, kStorage, kGrassStreamMinimumBytes);
    EXPECT_EQ(slot.buffer, first);
    EXPECT_EQ(slot.capacity, 2097152u);
    // This slot is a local and not one of the pass's own streams, so `Shutdown` knows nothing of
    // it. The test has to release it each time it has been filled.
    Impl::BufferSlot small;
    impl.EnsureBuffer(small, 10, kStorage, kGrassStreamMinimumBytes);
    // The next power of two above 10 would be 16; the minimum passed as the last argument is what
    // raises the capacity to 1,048,576.
    EXPECT_EQ(small.capacity, 1048576u);
    impl.ReleaseBuffer(small);
    EXPECT_EQ(small.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(small.capacity, 0u);
    // No bytes asked of an empty slot still makes the minimum buffer.
    impl.EnsureBuffer(small, 0, kStorage, kGrassStreamMinimumBytes);
    EXPECT_NE(small.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(small.capacity, 1048576u);
    impl.ReleaseBuffer(small);

    // Frame 5 of parity 1: the base set first, then one-set pools made once and kept.
    EXPECT_EQ(impl.NextUse(1, 5), 0u);
    EXPECT_EQ(impl.AcquireDescriptorSet(1, 5), impl.baseSets[1]);
    // `NextUse` reports the index of the coming use without taking it, and `AcquireDescriptorSet`
    // is what moves the count on. Code that needs a use's buffers must therefore ask for the index
    // before it acquires the set, as `DrawRig::Prepare` does.
    EXPECT_EQ(impl.NextUse(1, 5), 1u);
    const VkDescriptorSet second = impl.AcquireDescriptorSet(1, 5);
    // `invocations` counts the sets beyond the base set, so the second use of the frame makes its
    // first entry and the third use its second.
    EXPECT_EQ(impl.descriptorFrames[1].invocations.size(), 1u);
    const VkDescriptorSet third = impl.AcquireDescriptorSet(1, 5);
    ASSERT_EQ(impl.descriptorFrames[1].invocations.size(), 2u);
    EXPECT_NE(second, VK_NULL_HANDLE);
    EXPECT_NE(third, VK_NULL_HANDLE);
    EXPECT_NE(second, third);
    EXPECT_NE(second, impl.baseSets[1]);
    const std::array<VkDescriptorPool, 2> pools = {impl.descriptorFrames[1].invocations[0].pool,
                                                   impl.descriptorFrames[1].invocations[1].pool};
    EXPECT_NE(pools[0], pools[1]);
    // A new frame number on the same parity starts the count again at the base set. The later sets
    // then come back in the same order from the same pools, so the number of pools follows the
    // largest number of uses in one frame and not the number of frames.
    for (std::uint64_t frame : {7u, 9u}) {
        EXPECT_EQ(impl.AcquireDescriptorSet(1, frame), impl.baseSets[1]);
        EXPECT_EQ(impl.AcquireDescriptorSet(1, frame), second);
        EXPECT_EQ(impl.AcquireDescriptorSet(1, frame), third);
        EXPECT_EQ(impl.descriptorFrames[1].invocations.size(), 2u);
        EXPECT_EQ(impl.descriptorFrames[1].invocations[0].pool, pools[0]);
        EXPECT_EQ(impl.descriptorFrames[1].invocations[1].pool, pools[1]);
    }
    // The other parity keeps its own count.
    EXPECT_EQ(impl.AcquireDescriptorSet(0, 9), impl.baseSets[0]);
    // Parity 0 has been used once, and the base set served that use, so no extra pool exists for
    // it yet.
    EXPECT_TRUE(impl.descriptorFrames[0].invocations.empty());

    // Two grass targets in one frame: the second use writes buffers of its own.
    const std::uint64_t use0 = impl.NextUse(0, 11);
    impl.AcquireDescriptorSet(0, 11);
    const std::uint64_t use1 = impl.NextUse(0, 11);
    impl.AcquireDescriptorSet(0, 11);
    EXPECT_EQ(use0, 0u);
    EXPECT_EQ(use1, 1u);
    // Buffers are looked up by kind, parity and use, so the separation of the two uses is checked
    // for four kinds of stream in turn.
    for (Impl::StreamKind kind : {Impl::kInstanceStream, Impl::kEnvironmentStream, Impl::kGroupStream,
                                  Impl::kVisibleRootStream}) {
        impl.EnsureBuffer(impl.StreamBuffer(kind, 0, use0), 4096, kStorage, kGrassStreamMinimumBytes);
        impl.EnsureBuffer(impl.StreamBuffer(kind, 0, use1), 4096, kStorage, kGrassStreamMinimumBytes);
        EXPECT_NE(impl.StreamBuffer(kind, 0, use0).buffer, impl.StreamBuffer(kind, 0, use1).buffer);
        // Growing the second use's buffer leaves the first use's alone.
        const VkBuffer kept = impl.StreamBuffer(kind, 0, use0).buffer;
        // 3 << 20 is 3,145,728 bytes, more than the 1,048,576 the slot holds, so its buffer has to
        // be replaced. If the two uses shared a slot, this would take away the buffer the first
        // use of the frame had already filled.
        impl.EnsureBuffer(impl.StreamBuffer(kind, 0, use1), 3u << 20, kStorage, kGrassStreamMinimumBytes);
        EXPECT_EQ(impl.StreamBuffer(kind, 0, use0).buffer, kept);
    }

    // Shutdown releases every buffer and pool (the validation layer reports leaks at device teardown).
    pass.Shutdown();
    ExpectShutDown(pass);
    // `impl` was taken before the shutdown and is still read here: the implementation object
    // outlives `Shutdown`, which resets its contents in place.
    EXPECT_TRUE(impl.descriptorFrames[1].invocations.empty());
    EXPECT_EQ(impl.descriptorFrames[1].frameId, 0u);
}

TEST(GrassWorkerThreads, VariableAndHardwareRules) {
    struct Case {
        const char* variable;
        std::uint32_t hardware;
        std::uint32_t threads;
    };
    // A set variable overrides the hardware count. Leading digits are enough ("5x" gives 5), text
    // without digits gives 1, and the result stays within 1 to 32. 4294967297 is 2^32 + 1 and must
    // give 32, where cutting it to 32 bits would give 1. Unset, two threads are left free within 1
    // to 12: 8 gives 6, 14 gives 12, and 0 or 1 must not wrap below zero.
    const Case cases[] = {
        {"0", 8, 1},      {"x", 8, 1},         {"", 8, 1},           {"100", 8, 32},      {"32", 8, 32},
        {"31", 8, 31},    {" 7", 8, 7},        {"5x", 8, 5},         {"-1", 8, 32},       {"4294967297", 8, 32},
        {nullptr, 1, 1},  {nullptr, 2, 1},     {nullptr, 3, 1},      {nullptr, 8, 6},     {nullptr, 13, 11},
        {nullptr, 14, 12}, {nullptr, 32, 12},  {nullptr, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GrassWorkerThreads(c.variable, c.hardware), c.threads)
            << (c.variable != nullptr ? c.variable : "(unset)") << " on " << c.hardware;
    }
}

TEST(GrassPreparationFrames, OnlyAWholeDecimalCountUpToAThousandFixesTheSkippedFrames) {
    // This parser is stricter than the one for worker threads. A sign, a space or a trailing
    // letter makes the whole value count as 0, and a number above 1000 also gives 0 instead of
    // being clamped. 18446744073709551617 is 2^64 + 1, which would pass as 1 if the arithmetic
    // wrapped.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {nullptr, 0}, {"", 0}, {"0", 0},  {"1", 1},    {"3", 3},      {"1000", 1000}, {"1001", 0},
        {"3x", 0},    {" 3", 0}, {"-3", 0}, {"+3", 0}, {"x", 0},      {"18446744073709551617", 0},
    };
    for (const auto& [value, frames] : cases) {
        EXPECT_EQ(Renderer3ds::ParsePicaPreparationFrames(value), frames) << (value != nullptr ? value : "(unset)");
    }
}

// The variable is read once per process, so each value runs in a process of its own.
int WorkerCountWith(const char* value) {
    if (value != nullptr) {
        setenv("CORVANE_GRASS_WORKERS", value, 1);
    } else {
        unsetenv("CORVANE_GRASS_WORKERS");
    }
    // No device is needed here: the worker pool can be made, dropped and made again on a pass that
    // was never started.
    InteractiveGrassPass pass;
    const std::uint32_t threads = pass.Implementation().WorkerCount();
    // Later calls reuse the pool; a shutdown drops it and the next call makes a new one.
    Vorn::ThreadPool* pool = pass.Implementation().workers.get();
    // The failure codes start at 200, above the largest thread count of 32, so the parent can't
    // take a failure for a count. They also stay below 256, because an exit status keeps eight
    // bits.
    if (pass.Implementation().WorkerCount() != threads || pass.Implementation().workers.get() != pool) return 200;
    pass.Shutdown();
    if (pass.Implementation().workers != nullptr) return 201;
    if (pass.Implementation().WorkerCount() != threads || pass.Implementation().workers == nullptr) return 202;
    // The shutdown that follows drops the pool, so the next `WorkerCount` has to build one afresh.
    // It must still use the first value: a process started with "4" answers 4 here and not 3.
    setenv("CORVANE_GRASS_WORKERS", "3", 1);  // too late to matter
    pass.Shutdown();
    if (pass.Implementation().WorkerCount() != threads) return 203;
    return static_cast<int>(threads);
}

TEST(InteractiveGrassPassWorkers, CountFollowsTheVariableInProcessesOfTheirOwn) {
    // In this style GoogleTest runs the test program again for each death test instead of
    // continuing from a fork. A variable that is read once per process is therefore still unread
    // when the child sets it, whatever earlier tests have done.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(WorkerCountWith("0")), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(std::exit(WorkerCountWith("x")), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(std::exit(WorkerCountWith("100")), ::testing::ExitedWithCode(32), "");
    EXPECT_EXIT(std::exit(WorkerCountWith("4")), ::testing::ExitedWithCode(4), "");
    // The expected count for the unset variable depends on the machine, so the parent works it out
    // with the same rule. The result lies between 1 and 12 and fits an exit code.
    const int hardware = static_cast<int>(GrassWorkerThreads(nullptr, std::thread::hardware_concurrency()));
    EXPECT_EXIT(std::exit(WorkerCountWith(nullptr)), ::testing::ExitedWithCode(hardware), "");
}

// 0: the builder was given the folder; 1: an empty one.
int CacheFolderWith(const char* value) {
    if (value != nullptr) {
        setenv("CORVANE_GRASS_DISK_CACHE", value, 1);
    } else {
        unsetenv("CORVANE_GRASS_DISK_CACHE");
    }
    InteractiveGrassPass pass;
    // The path is only stored and compared in this function, so the folder doesn't have to exist.
    const std::filesystem::path folder = "/nonexistent/grass_placements_v1";
    pass.SetCacheDirectory(folder);
    const bool given = pass.CacheDirectory() == folder;
    const bool empty = pass.CacheDirectory().empty();
    // The folder is not empty, so the two flags can't both be true. Equal flags mean that both are
    // false: the pass holds some third path, which is reported as 2.
    if (given == empty) return 2;
    return given ? 0 : 1;
}

// The switch compares the text and not a number: "00" and the empty string leave the cache on,
// though as numbers they might pass for zero.
TEST(InteractiveGrassPassCache, OnlyExactlyZeroSwitchesTheDiskCacheOff) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(CacheFolderWith("0")), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(std::exit(CacheFolderWith("00")), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(CacheFolderWith("1")), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(CacheFolderWith("")), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(CacheFolderWith(nullptr)), ::testing::ExitedWithCode(0), "");
}

TEST(InteractiveGrassPassState, BeforeStartUpNothingIsHeldAndTheStaticAnchorsResolve) {
    InteractiveGrassPass pass;
    ExpectShutDown(pass);
    // This is the budget before any device is known, 2^23 anchors. Start-up replaces it with what
    // the device's storage buffer range allows, which the start-up test checks as 2,796,202.
    EXPECT_EQ(pass.Implementation().placementCache.budget, 8388608u);
    EXPECT_EQ(pass.LastBladeCount(), 0u);
    EXPECT_EQ(pass.LastMotionBladeCount(), 0u);
    pass.Shutdown();
    pass.ResetTemporalState();

    // Three placements of 3, 0 and 5 anchors: the empty one shares its offset with the next.
    InteractiveGrassPass::Impl& impl = pass.Implementation();
    // The lists must stay alive and unmoved while the static set refers to them. The pointer
    // comparison in the loop below holds because the set views this storage and doesn't copy it.
    std::vector<std::vector<GrassWorldAnchor>> anchors(3);
    anchors[0].resize(3);
    anchors[2].resize(5);
    std::uint32_t id = 0;
    for (std::vector<GrassWorldAnchor>& list : anchors) {
        for (GrassWorldAnchor& a : list) a.seed = 1000 + id++;
    }
    // Each entry is the root number at which a placement begins. Root 3 matches both the empty
    // second placement and the third, and the lookup must pick the last one that starts at or
    // before it: 3 - 3 = 0 gives the first anchor of the third list. Stopping at the first match
    // would read from an empty list.
    impl.staticSet.rootOffsets = {0, 3, 3};
    for (const std::vector<GrassWorldAnchor>& list : anchors) impl.staticSet.anchors.emplace_back(list);
    impl.staticSet.anchorCount = 8;
    for (std::uint32_t root = 0; root < 8; ++root) {
        const GrassWorldAnchor* anchor = impl.StaticAnchor(root);
        const GrassWorldAnchor* expected = root < 3 ? &anchors[0][root] : &anchors[2][root - 3];
        EXPECT_EQ(anchor, expected) << root;
        EXPECT_EQ(anchor->seed, 1000 + root);
    }
    // The views are dropped while the lists still exist. `pass` was declared before `anchors`, so
    // at the end of the test the lists are destroyed first.
    pass.Shutdown();
    EXPECT_TRUE(impl.staticSet.anchors.empty());
    EXPECT_EQ(impl.staticSet.anchorCount, 0u);
}

}  // namespace
}  // namespace Fast::Tavro

namespace Fast::Tavro {
namespace {

TEST(GrassBatchPipeline, RasterDepthWhereTheRemapKeepsTheRasterisedDepth) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::array<float, 4> depth;
        std::uint32_t guestProjection;
        bool raster;
    };
    // The rows pin down the rule. A fourth component up to 0.5 turns the remap off, which keeps
    // the raster depth. Otherwise the second component must be 0, the third at most 0.5, and the
    // first -1 for the guest projection or 1 for the renderer's. A NaN in any component must end
    // in explicit depth, so the comparisons have to fail towards that side.
    const Case cases[] = {
        {{2.0f, 0.3f, 1.0f, 0.5f}, 1, true},   // remap off
        {{2.0f, 0.3f, 1.0f, 0.0f}, 0, true},
        {{-1.0f, 0.0f, 0.0f, 1.0f}, 1, true},  // the guest projection's identity remap
        {{-1.0f, 0.0f, 0.0f, 1.0f}, 0, false},
        {{1.0f, 0.0f, 0.0f, 1.0f}, 0, true},  // the renderer projection's identity remap
        {{1.0f, 0.0f, 0.0f, 1.0f}, 1, false},
        {{-1.0f, 0.0f, 0.5f, 1.0f}, 1, true},
        {{-1.0f, 0.0f, 0.6f, 1.0f}, 1, false},  // divides by w
        {{-1.0f, 0.1f, 0.0f, 1.0f}, 1, false},
        {{-1.0f, 0.0f, 0.0f, 0.6f}, 1, true},
        {{-1.0f, 0.0f, 0.0f, 0.6f}, 0, false},
        {{kNaN, 0.0f, 0.0f, 1.0f}, 1, false},
        {{-1.0f, kNaN, 0.0f, 1.0f}, 1, false},
        {{-1.0f, 0.0f, kNaN, 1.0f}, 1, false},
        {{2.0f, 0.3f, 1.0f, kNaN}, 1, false},
    };
    for (const Case& c : cases) {
        GrassStatePushConstants push;
        push.depthState = c.depth;
        push.flags[0] = c.guestProjection;
        for (std::uint32_t variant = 0; variant < 3; ++variant) {
            // Pipelines 0 to 2 write explicit depth for the three attachment variants, and 3 to 5
            // are the same variants with raster depth. Variant 1 thus gives 4 when the depth is
            // kept and 1 when it is not.
            EXPECT_EQ(GrassBatchPipeline(push, variant, true), c.raster ? variant + 3 : variant)
                << c.depth[0] << " " << c.depth[1] << " " << c.depth[2] << " " << c.depth[3] << " flags.x "
                << c.guestProjection;
            // With the last argument false the depth state no longer matters, and the explicit
            // pipeline is chosen even for rows that would qualify for raster depth.
            EXPECT_EQ(GrassBatchPipeline(push, variant, false), variant);
        }
    }
}

constexpr std::uint32_t kGrassPassTargetSize = 128;
// The record is 1680 bytes long, which makes 420 floats. The indices in `Environment` count
// floats, so a change to the record's layout moves them as well.
constexpr std::size_t kRecordFloats = 1680 / 4;

struct Blade {
    float x, y, height, halfWidth, seed;

    // The 17 words of one instance record: upright, no bend, width along x.
    std::array<std::uint32_t, 17> Words() const {
        // The 14 floats fill the first 56 bytes of the record, with the seed in word 13. The last
        // three words keep the zeros of `w`. Roots use this same layout, so `Prepare` can pack
        // both lists in the same way.
        const float f[14] = {x, y, 0, height, 0, 0, halfWidth, 0.5f, 1, 0, 0, 1, 0, seed};
        std::array<std::uint32_t, 17> w{};
        std::memcpy(w.data(), f, sizeof f);
        return w;
    }
};

// Full retention at the blades' distance, flat colour, nothing else (offsets in floats).
std::vector<float> Environment() {
    std::vector<float> e(kRecordFloats, 0.0f);
    e[268 + 2] = 1.0f;  // maximum bend
    e[272 + 0] = 64.0f;  // camera far in front
    e[272 + 1] = 64.0f;
    e[272 + 2] = -1000.0f;
    for (int c = 0; c < 3; ++c) e[276 + c] = e[280 + c] = 0.5f;
    e[288 + 0] = e[288 + 1] = 1.0f;
    e[340 + 0] = 0.3f;  // curvature
    e[344 + 1] = 1000.0f;  // reference distance
    e[344 + 2] = 1.0f;
    e[348 + 0] = 10000.0f;
    e[348 + 1] = 0.5f;
    e[348 + 2] = 0.25f;
    return e;
}

// World x and y straight onto the target, the guest's projection (clip z negated to 0.5).
GrassStatePushConstants Push(std::uint32_t segments, bool grouped) {
    GrassStatePushConstants push;
    // One world unit is one pixel on the 128 pixel target: x = 12 gives 12 / 64 - 1 = -0.8125 in
    // clip space, which is column (-0.8125 + 1) * 64 = 12. The tests can therefore use blade
    // positions directly as column numbers. Elements 12 to 15 are the translation column.
    push.positionToClip[0] = 1.0f / 64.0f;
    push.positionToClip[5] = 1.0f / 64.0f;
    push.positionToClip[12] = -1.0f;
    push.positionToClip[13] = -1.0f;
    push.positionToClip[14] = -0.5f;
    push.positionToClip[15] = 1.0f;
    // The second flag carries the segment count and the grouped bit together, so a grouped batch
    // needs push constants built with `grouped` set; marking the batch alone doesn't change them.
    push.flags = {1, segments | (grouped ? kGrassGroupedBatchFlag : 0u), 1, 0};
    return push;
}

// A pass started with render passes over a 128 x 128 colour target, and a hand-prepared frame.
class DrawRig {
public:
    DrawRig() {
        compiler.Configure(grass_test::SharedShaderCacheFolder());
        VkDevice device = context.Device();
        // Both render passes are made without depth, so the framebuffer needs a single view. The
        // seven-colour pass has no framebuffer: nothing is drawn in it, but start-up refuses when
        // it is missing.
        canonical = MakeRenderPass(device, 1, VK_SAMPLE_COUNT_1_BIT, false);
        instrumented = MakeRenderPass(device, 7, VK_SAMPLE_COUNT_1_BIT, false);
        target = context.CreateImage(kGrassPassTargetSize, kGrassPassTargetSize, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
        VkFramebufferCreateInfo fbInfo{};
        fbInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        fbInfo.renderPass = canonical;
        fbInfo.attachmentCount = 1;
        fbInfo.pAttachments = &target.view;
        fbInfo.width = fbInfo.height = kGrassPassTargetSize;
        fbInfo.layers = 1;
        vkCreateFramebuffer(device, &fbInfo, nullptr, &framebuffer);

        atlas = context.CreateImage(1, 1, VK_FORMAT_R32G32B32A32_SFLOAT, VK_IMAGE_USAGE_SAMPLED_BIT);
        const float texel[4] = {0, 0, 0, 0};
        context.UploadSampledImage(atlas, texel, sizeof texel);
        VkImageViewCreateInfo viewInfo{};
        // A second view of the one-texel image is made by hand because binding 1 is given a 2D
        // array view. The rig owns this view, so the destructor destroys it before the image.
        viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        viewInfo.image = atlas.image;
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
        viewInfo.format = VK_FORMAT_R32G32B32A32_SFLOAT;
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCreateImageView(device, &viewInfo, nullptr, &atlasView);
        VkSamplerCreateInfo samplerInfo{};
        samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
        vkCreateSampler(device, &samplerInfo, nullptr, &sampler);

        indirect = context.CreateHostBuffer(256, VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT);
        dummy = context.CreateHostBuffer(256, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
        std::memset(dummy.mapped, 0, 256);
        plan = BuildEffectGeometryProviderPlan(BuildPicaExtensionGraph({.interactive_grass = true}),
                                               PicaExtensionPassName(PicaExtensionPass::InteractiveGrass));
    }

    ~DrawRig() {
        // The pass goes first, while the device and the buffers its frame refers to still exist.
        // The rig's own handles follow, views and framebuffer before their images, and the context
        // comes last.
        pass.Shutdown();
        VkDevice device = context.Device();
        vkDestroySampler(device, sampler, nullptr);
        vkDestroyImageView(device, atlasView, nullptr);
        vkDestroyFramebuffer(device, framebuffer, nullptr);
        vkDestroyRenderPass(device, canonical, nullptr);
        vkDestroyRenderPass(device, instrumented, nullptr);
        context.DestroyBuffer(indirect);
        context.DestroyBuffer(dummy);
        context.DestroyImage(atlas);
        context.DestroyImage(target);
        context.Teardown();
    }

    // Also makes the pipelines that the first grass frame would make: the rig draws without `Prepare`.
    bool Start(bool dynamicRendering = false) {
        // The pipelines are attempted after a successful start and not otherwise. If either step
        // fails the result is false, and `UnavailableReason` is what the tests print.
        return pass.Initialize(context.PhysicalDevice(), context.Device(), compiler, canonical, instrumented,
                               VK_SAMPLE_COUNT_1_BIT, dynamicRendering, VK_FORMAT_D32_SFLOAT, VK_NULL_HANDLE) &&
               pass.Implementation().EnsurePipelines();
    }

    // Records `DrawPrepared` inside dynamic rendering over the first `colours` attachments of the native
    // target (colour 0 the read-back target) and a depth attachment; colour 0's alpha as in `Draw`.
    std::vector<std::string> DrawDynamic(Renderer3ds::PicaAttachmentRequirements attachments, std::uint32_t colours,
                                         bool& drew) {
        constexpr std::array<VkFormat, 8> kFormats = {
            VK_FORMAT_R8G8B8A8_UNORM,      VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,
            VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,
            VK_FORMAT_R32G32B32A32_UINT,   VK_FORMAT_R16G16B16A16_UNORM};
        VkDevice device = context.Device();
        std::vector<tavro_test::VulkanTestImage> guides;
        // Slot 0 is the rig's own target, so the loop begins at 1 and attachment i is found at
        // `guides[i - 1]`.
        for (std::uint32_t i = 1; i < colours; ++i) {
            guides.push_back(context.CreateImage(kGrassPassTargetSize, kGrassPassTargetSize, kFormats[i], VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT));
        }
        grass_test::DepthTarget depth = grass_test::CreateDepthTarget(context, kGrassPassTargetSize);

        context.Submit([&](VkCommandBuffer cb) {
            tavro_test::VulkanTestContext::TransitionImage(cb, target.image, VK_IMAGE_LAYOUT_UNDEFINED,
                                                           VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
            for (const tavro_test::VulkanTestImage& guide : guides) {
                tavro_test::VulkanTestContext::TransitionImage(cb, guide.image, VK_IMAGE_LAYOUT_UNDEFINED,
                                                               VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
            }
            grass_test::TransitionDepthToAttachment(cb, depth.image);

            // The elements are zero-initialised, so the clear colour has alpha 0. The read-back
            // counts a pixel as covered when its alpha is not 0, which would fail with any other
            // clear value.
            std::vector<VkRenderingAttachmentInfo> colourInfos(colours);
            for (std::uint32_t i = 0; i < colours; ++i) {
                VkRenderingAttachmentInfo& info = colourInfos[i];
                info.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
                info.imageView = i == 0 ? target.view : guides[i - 1].view;
                info.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
                info.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
                info.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            }
            const VkRenderingAttachmentInfo depthAttachment = grass_test::ClearedDepthAttachment(depth.view);
            VkRenderingInfo rendering{};
            rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
            rendering.renderArea = {{0, 0}, {kGrassPassTargetSize, kGrassPassTargetSize}};
            rendering.layerCount = 1;
            rendering.colorAttachmentCount = colours;
            rendering.pColorAttachments = colourInfos.data();
            rendering.pDepthAttachment = &depthAttachment;
            vkCmdBeginRendering(cb, &rendering);
            drew = pass.DrawPrepared(cb, kGrassPassTargetSize, kGrassPassTargetSize, plan, attachments);
            vkCmdEndRendering(cb);
        });
        const std::vector<std::uint8_t> texels = context.ReadImage(target, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        grass_test::DestroyDepthTarget(device, depth);
        for (tavro_test::VulkanTestImage& guide : guides) context.DestroyImage(guide);
        std::vector<std::string> rows(kGrassPassTargetSize, std::string(kGrassPassTargetSize, '0'));
        for (std::uint32_t y = 0; y < kGrassPassTargetSize; ++y) {
            for (std::uint32_t x = 0; x < kGrassPassTargetSize; ++x) {
                if (texels[4 * (y * kGrassPassTargetSize + x) + 3] != 0) rows[y][x] = '1';
            }
        }
        return rows;
    }

    // What the frame preparation leaves for the draw: the frame's set with every binding written, the
    // stream buffers of parity 0 filled, the batches and the prepared flag.
    void Prepare(const std::vector<Blade>& instances, const std::vector<Blade>& roots,
                 const std::vector<std::array<std::uint32_t, 2>>& groups, std::vector<GrassDrawBatch> batches) {
        using Impl = InteractiveGrassPass::Impl;
        Impl& impl = pass.Implementation();
        ++frame;
        // The index has to be read before the set is acquired, because acquiring moves the count
        // on. As the frame number has just gone up, the index starts again at 0, and successive
        // calls refill the same buffers.
        const std::uint64_t use = impl.NextUse(0, frame);
        const VkDescriptorSet set = impl.AcquireDescriptorSet(0, frame);
        auto fill = [&](Impl::StreamKind kind, const void* data, std::size_t bytes, VkBufferUsageFlags usage) {
            Impl::BufferSlot& slot = impl.StreamBuffer(kind, 0, use);
            // An empty stream asks for one byte, so its binding still gets a real buffer to
            // describe. The copy below is skipped then, since an empty vector's data pointer may
            // be null.
            impl.EnsureBuffer(slot, bytes == 0 ? 1 : bytes, usage, kGrassStreamMinimumBytes);
            // The buffer is kept from one prepared frame to the next, so it is cleared over its
            // whole capacity. Otherwise records of an earlier, longer frame would remain behind
            // the new ones.
            std::memset(slot.mapped, 0, slot.capacity);
            if (bytes != 0) std::memcpy(slot.mapped, data, bytes);
            return slot.buffer;
        };
        std::vector<std::uint32_t> instanceWords, rootWords;
        for (const Blade& b : instances) {
            const auto w = b.Words();
            instanceWords.insert(instanceWords.end(), w.begin(), w.end());
        }
        for (const Blade& b : roots) {
            const auto w = b.Words();
            rootWords.insert(rootWords.end(), w.begin(), w.end());
        }
        const std::vector<float> environment = Environment();
        const VkBuffer instanceBuffer = fill(Impl::kInstanceStream, instanceWords.data(), instanceWords.size() * 4,
                                             VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
        const VkBuffer environmentBuffer = fill(Impl::kEnvironmentStream, environment.data(), environment.size() * 4,
                                                VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
        const VkBuffer groupBuffer =
            fill(Impl::kGroupStream, groups.data(), groups.size() * 8, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
        const VkBuffer rootBuffer = fill(Impl::kVisibleRootStream, rootWords.data(), rootWords.size() * 4,
                                         VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
        // The grouped roots are read through binding 2; the visible-root list is not read without shadows.
        const std::array<VkBuffer, 9> storage = {environmentBuffer, VK_NULL_HANDLE, rootBuffer,
                                                 groupBuffer,       dummy.buffer,   dummy.buffer,
                                                 dummy.buffer,      dummy.buffer,   dummy.buffer};
        // Both arrays are local and of fixed size, so the addresses stored in `writes` stay valid
        // until `vkUpdateDescriptorSets` has read them. Entry 1 stays unused here because that
        // binding describes an image.
        std::array<VkDescriptorBufferInfo, 9> bufferInfos{};
        std::array<VkWriteDescriptorSet, 9> writes{};
        const VkDescriptorImageInfo imageInfo{sampler, atlasView, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        for (std::uint32_t b = 0; b < 9; ++b) {
            writes[b].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[b].dstSet = set;
            writes[b].dstBinding = b;
            writes[b].descriptorCount = 1;
            if (b == 1) {
                writes[b].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
                writes[b].pImageInfo = &imageInfo;
            } else {
                bufferInfos[b] = {storage[b], 0, VK_WHOLE_SIZE};
                writes[b].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
                writes[b].pBufferInfo = &bufferInfos[b];
            }
        }
        vkUpdateDescriptorSets(context.Device(), 9, writes.data(), 0, nullptr);
        impl.frameDescriptorSet = set;
        impl.frameInstanceBuffer = instanceBuffer;
        impl.frameIndirectBuffer = indirect.buffer;
        impl.drawBatches = std::move(batches);
        // `DrawPrepared` records nothing unless this is set, and it clears the flag when it uses
        // the frame. A test that draws again has to call `Prepare` again.
        impl.prepared = true;
    }

    // Records `DrawPrepared` into the open render pass; the target's alpha per pixel, row 0 first.
    std::vector<std::string> Draw(Renderer3ds::PicaAttachmentRequirements attachments, bool& drew,
                                  const EffectGeometryProviderPlan* usePlan = nullptr) {
        context.Submit([&](VkCommandBuffer cb) {
            VkClearValue clear{};
            VkRenderPassBeginInfo begin{};
            begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
            begin.renderPass = canonical;
            begin.framebuffer = framebuffer;
            begin.renderArea = {{0, 0}, {kGrassPassTargetSize, kGrassPassTargetSize}};
            begin.clearValueCount = 1;
            begin.pClearValues = &clear;
            vkCmdBeginRenderPass(cb, &begin, VK_SUBPASS_CONTENTS_INLINE);
            // The caller learns the result through `drew`, while the return value shows what
            // reached the image. The refusal tests need both, to see that a false result also left
            // the target empty.
            drew = pass.DrawPrepared(cb, kGrassPassTargetSize, kGrassPassTargetSize, usePlan != nullptr ? *usePlan : plan, attachments);
            vkCmdEndRenderPass(cb);
        });
        const std::vector<std::uint8_t> texels = context.ReadImage(target, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        std::vector<std::string> rows(kGrassPassTargetSize, std::string(kGrassPassTargetSize, '0'));
        for (std::uint32_t y = 0; y < kGrassPassTargetSize; ++y) {
            for (std::uint32_t x = 0; x < kGrassPassTargetSize; ++x) {
                if (texels[4 * (y * kGrassPassTargetSize + x) + 3] != 0) rows[y][x] = '1';
            }
        }
        return rows;
    }

    tavro_test::VulkanTestContext context{[] {
        tavro_test::VulkanTestOptions options;
        options.maintenance4 = true;
        options.synchronization_validation = true;
        return options;
    }()};
    Renderer::CachedPassShaderCompiler compiler;
    VkRenderPass canonical = VK_NULL_HANDLE;
    VkRenderPass instrumented = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    tavro_test::VulkanTestImage target{}, atlas{};
    VkImageView atlasView = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    tavro_test::VulkanTestBuffer indirect{}, dummy{};
    EffectGeometryProviderPlan plan;
    InteractiveGrassPass pass;
    std::uint64_t frame = 0;
};

// Covered pixels in the columns [x0, x1).
int Covered(const std::vector<std::string>& rows, std::uint32_t x0, std::uint32_t x1) {
    // The range leaves out `x1`, which may equal the row length but not exceed it. The widest
    // window in the batch test ends at 116 + 12 = 128, exactly the target's width.
    int covered = 0;
    for (const std::string& row : rows) {
        for (std::uint32_t x = x0; x < x1; ++x) covered += row[x] == '1' ? 1 : 0;
    }
    return covered;
}

// The batch starts out direct and ungrouped. Callers change the fields afterwards, and a grouped
// batch must also get new push constants, because these are built with the grouped flag off.
GrassDrawBatch Batch(std::uint32_t first, std::uint32_t count, std::uint8_t segments) {
    GrassDrawBatch batch;
    batch.first = first;
    batch.count = count;
    batch.segments = segments;
    batch.type = 1;
    batch.pushConstants = Push(segments, false);
    return batch;
}

// Direct, grouped and indirect batches: each blade covers its own columns and nothing else is drawn.
TEST(InteractiveGrassPassDraw, RecordsDirectGroupedAndIndirectBatches) {
    DrawRig rig;
    ASSERT_TRUE(rig.Start()) << rig.pass.UnavailableReason();
    ASSERT_TRUE(rig.plan.Valid());
    const InteractiveGrassPass::Impl& impl = rig.pass.Implementation();

    // Instances 0 and 1 drawn directly with three segments, instance 2 by a hand-filled indirect command
    // with two; the group of roots 0 and 1 (x 80 and 96) as one-segment blades by the replicated range.
    const std::vector<Blade> instances = {{12, 8, 50, 3, 0.1f}, {36, 8, 50, 3, 0.1f}, {116, 8, 50, 3, 0.1f}};
    const std::vector<Blade> roots = {{64, 8, 50, 3, 0.1f}, {84, 8, 50, 3, 0.05f}};
    const GrassIndexRange two = impl.topology.plain[1][0];
    // The five words follow Vulkan's indexed indirect command: index count, instance count, first
    // index, vertex offset, first instance. The last word selects instance 2, the blade at x =
    // 116, so a draw that ignored it would put the blade in another column.
    const std::uint32_t command[5] = {two.count, 1, two.first, 0, 2};
    // The command is placed 20 bytes in, the size of one command, to match `indirectOffset` below.
    // A draw that read from offset 0 would miss it.
    std::memcpy(static_cast<std::uint8_t*>(rig.indirect.mapped) + 20, command, sizeof command);
    GrassDrawBatch grouped = Batch(0, 1, 1);
    grouped.grouped = 1;
    grouped.groupClass = 2;
    grouped.pushConstants = Push(1, true);
    GrassDrawBatch indirect = Batch(2, 1, 2);
    indirect.indirect = 1;
    indirect.indirectOffset = 20;
    // The three batches are told apart by their columns: the direct one covers x = 12 and 36, the
    // grouped one 64 and 84, the indirect one 116. The single group entry {0, 2} starts at root 0
    // and spans two roots.
    rig.Prepare(instances, roots, {{0, 2}}, {Batch(0, 2, 3), grouped, indirect});

    bool drew = false;
    const std::vector<std::string> rows = rig.Draw(0, drew);
    EXPECT_TRUE(drew);
    EXPECT_FALSE(impl.prepared);
    // The blades curve towards +x as they rise.
    for (std::uint32_t x : {12u, 36u, 64u, 84u, 116u}) EXPECT_GT(Covered(rows, x - 3, x + 12), 80) << x;
    EXPECT_EQ(Covered(rows, 0, 8), 0);
    EXPECT_EQ(Covered(rows, 28, 32), 0);
    EXPECT_EQ(Covered(rows, 52, 60), 0);
    EXPECT_EQ(Covered(rows, 103, 112), 0);
    // Drawn by the guest's own projection, blades take the guest's rows, counted from the target's
    // bottom as its draws store them: the rows above their tips are the image's first rows.
    int above = 0;
    int below = 0;
    // The blades stand at y = 8 and are 50 high, so they reach from 8 to about 58 rows above the
    // bottom, image rows 70 to 120. The first 64 rows must therefore be empty; with the rows the
    // other way round the blades would fall there.
    for (std::uint32_t y = 0; y < kGrassPassTargetSize - 64; ++y) above += Covered({rows[y]}, 0, kGrassPassTargetSize);
    for (std::uint32_t y = kGrassPassTargetSize - 64; y < kGrassPassTargetSize; ++y) below += Covered({rows[y]}, 0, kGrassPassTargetSize);
    EXPECT_EQ(above, 0);
    EXPECT_GT(below, 400);

    // Consumed: a second call draws nothing.
    EXPECT_FALSE(rig.Draw(0, drew).empty());
    EXPECT_FALSE(drew);
    rig.context.ExpectNoValidationMessages();
}

TEST(InteractiveGrassPassDraw, RefusesWithoutAUsablePlanAndTheEighthAttachmentWithRenderPasses) {
    DrawRig rig;
    ASSERT_TRUE(rig.Start()) << rig.pass.UnavailableReason();
    InteractiveGrassPass::Impl& impl = rig.pass.Implementation();
    const std::vector<Blade> blades = {{40, 8, 50, 3, 0.1f}};
    // The flag starts as true so that the first expectation of false can be met by the draw's own
    // result alone.
    bool drew = true;

    // An invalid plan: nothing recorded, the frame stays prepared.
    rig.Prepare(blades, {}, {}, {Batch(0, 1, 3)});
    const EffectGeometryProviderPlan invalid;
    EXPECT_EQ(Covered(rig.Draw(0, drew, &invalid), 0, kGrassPassTargetSize), 0);
    EXPECT_FALSE(drew);
    // A refusal for the plan comes before the frame is used up. The next draw in this test relies
    // on that and runs without another `Prepare`.
    EXPECT_TRUE(impl.prepared);

    // The eighth attachment alone selects the variant render passes do not have; the frame is no
    // longer reported as drawing.
    GrassRenderTelemetrySnapshot drawing;
    // The frame number is there to be recognised: the correction must keep 9 and change what was
    // published about drawing.
    drawing.frame = 9;
    drawing.drew = 1;
    drawing.status = GrassRenderStatus::Drawing;
    GrassRenderTelemetry::Instance().Publish(drawing);
    EXPECT_EQ(Covered(rig.Draw(0x40, drew), 0, kGrassPassTargetSize), 0);
    EXPECT_FALSE(drew);
    // Here, unlike with the invalid plan, the refusal does consume the frame.
    EXPECT_FALSE(impl.prepared);
    const GrassRenderTelemetrySnapshot corrected = GrassRenderTelemetry::Instance().Snapshot();
    EXPECT_EQ(corrected.frame, 9u);
    EXPECT_EQ(corrected.drew, 0);
    EXPECT_EQ(corrected.status, GrassRenderStatus::PipelineUnavailable);

    // Without a prepared frame the draw refuses and the telemetry stays as it is.
    GrassRenderTelemetry::Instance().Publish(drawing);
    EXPECT_EQ(Covered(rig.Draw(0x40, drew), 0, kGrassPassTargetSize), 0);
    EXPECT_FALSE(drew);
    EXPECT_EQ(GrassRenderTelemetry::Instance().Snapshot().status, GrassRenderStatus::Drawing);

    // A prepared frame without batches binds its state and succeeds.
    rig.Prepare(blades, {}, {}, {});
    EXPECT_EQ(Covered(rig.Draw(0x01, drew), 0, kGrassPassTargetSize), 0);
    // `drew` says that the frame was recorded, not that a pixel was covered: this frame has blades
    // uploaded but no batch that draws them.
    EXPECT_TRUE(drew);
    EXPECT_FALSE(impl.prepared);
    // The telemetry is shared by the whole process, so the published state is cleared for the
    // tests that run after this one.
    GrassRenderTelemetry::Instance().Reset();
    rig.context.ExpectNoValidationMessages();
}

// With dynamic rendering every attachment variant has its pipelines: the guide layouts of seven and
// eight attachments draw the same blades as the colour alone, by both depth modes.
TEST(InteractiveGrassPassDraw, EveryAttachmentVariantDrawsWithDynamicRendering) {
    DrawRig rig;
    ASSERT_TRUE(rig.Start(true)) << rig.pass.UnavailableReason();
    struct Case {
        Renderer3ds::PicaAttachmentRequirements attachments;
        std::uint32_t colours;
    };
    // Each requirement is paired with the number of colour attachments its pipelines were made
    // for: none needs 1, bits within 0x3F need 7, and 0x40 with or without others needs 8. The
    // rendering has to be opened with the same attachment layout as the pipeline. A draw consumes
    // its frame, so the loop prepares a new one each time.
    for (const Case& c : {Case{0, 1}, Case{0x01, 7}, Case{0x3F, 7}, Case{0x40, 8}, Case{0x41, 8}}) {
        SCOPED_TRACE(testing::Message() << "requirements " << int(c.attachments));
        GrassDrawBatch explicitDepth = Batch(1, 1, 3);
        explicitDepth.pushConstants.depthState = {-1.0f, 0.0f, 0.0f, 1.0f};
        // `GrassBatchPipeline` requires 0 in this component for raster depth, so 0.25 forces the
        // explicit pipeline for the blade at x = 88, while the other batch keeps the default depth
        // state.
        explicitDepth.pushConstants.depthState[1] = 0.25f;  // a remap that is not the identity
        rig.Prepare({{24, 8, 50, 3, 0.1f}, {88, 8, 50, 3, 0.1f}}, {}, {}, {Batch(0, 1, 3), explicitDepth});
        bool drew = false;
        const std::vector<std::string> rows = rig.DrawDynamic(c.attachments, c.colours, drew);
        EXPECT_TRUE(drew);
        EXPECT_GT(Covered(rows, 21, 36), 80);
        EXPECT_GT(Covered(rows, 85, 100), 80);
        EXPECT_EQ(Covered(rows, 40, 80), 0);
    }
    rig.context.ExpectNoValidationMessages();
}

// With the stage profile on (read once per process) each batch books into the depth mode it was drawn
// with: 0 passed, else the failing check.
int DrawWithProfileCounters() {
    // The variable has to be set before anything in this process reads it, and the profile frame
    // has to be open before the draw, whose counts are read back from the current frame.
    setenv("CORVANE_GRASS_PROFILE", "1", 1);
    OpenGrassStageProfileFrame(3);
    DrawRig rig;
    if (!rig.Start()) return 10;
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Choice {
        std::array<float, 4> depth;
        std::uint32_t guestProjection;
        std::uint32_t instances;
    };
    // Raster: 1, 2 and 16 instances; explicit: 4 and 8.
    const Choice choices[] = {{{0, 0, 0, 0.5f}, 1, 1},
                              {{-1, 0, 0, 1}, 1, 2},
                              {{-1, 0, 0, 1}, 0, 4},
                              {{kNaN, 0, 0, 1}, 1, 8},
                              {{1, 0, 0, 1}, 0, 16}};
    std::vector<GrassDrawBatch> batches;
    // All batches start at instance 0 and overlap on the same blade position. Sixteen records are
    // needed because the largest batch draws that many.
    std::vector<Blade> blades(16, Blade{64, 8, 50, 3, 0.1f});
    for (const Choice& c : choices) {
        GrassDrawBatch batch = Batch(0, c.instances, 3);
        batch.pushConstants.depthState = c.depth;
        batch.pushConstants.flags[0] = c.guestProjection;
        batches.push_back(batch);
    }
    rig.Prepare(blades, {}, {}, batches);
    bool drew = false;
    const std::vector<std::string> rows = rig.Draw(0, drew);
    if (!drew) return 11;
    if (Covered(rows, 56, 72) == 0) return 12;
    const GrassStageFrame& frame = CurrentGrassStageFrame();
    // The batch sizes are distinct powers of two, so a sum shows which batches were counted: 1 + 2
    // + 16 = 19 for raster depth and 4 + 8 = 12 for explicit depth. A batch booked on the wrong
    // side changes both sums.
    if (frame.raster_depth_batches != 3 || frame.raster_depth_instances != 19) return 13;
    if (frame.explicit_depth_batches != 2 || frame.explicit_depth_instances != 12) return 14;
    // The messages go to stderr because the parent sees just the exit code and the child's error
    // output; code 15 alone would not say what validation complained about.
    for (const std::string& message : rig.context.ValidationMessages()) std::fprintf(stderr, "%s\n", message.c_str());
    return rig.context.ValidationMessages().empty() ? 0 : 15;
}

TEST(InteractiveGrassPassDraw, TheDepthChoiceShowsInTheStageProfile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(DrawWithProfileCounters()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace Fast::Tavro
