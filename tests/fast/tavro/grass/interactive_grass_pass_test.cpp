// The grass pass's GPU objects on lavapipe with validation on: start-up with dynamic rendering and
// with render passes at one and four samples, its refusals, the streaming buffers and per-use
// descriptor sets, the worker pool and the disk-cache switch (in processes of their own), and the
// static anchor lookup.

#include "fast/tavro/grass/interactive_grass_pass.h"

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <thread>
#include <vector>

#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/tavro/grass/interactive_grass_pass_impl.h"
#include "tavro_test/temp_dir.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {
namespace {

constexpr std::array<VkFormat, 7> kGuideFormats = {
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,   VK_FORMAT_R16G16B16A16_SFLOAT,
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R32G32B32A32_UINT,
};

// A render pass with the first `colours` attachments of the native target and a depth attachment.
VkRenderPass MakeRenderPass(VkDevice device, std::uint32_t colours, VkSampleCountFlagBits samples) {
    std::vector<VkAttachmentDescription> attachments;
    std::vector<VkAttachmentReference> references;
    for (std::uint32_t i = 0; i <= colours; ++i) {
        const bool depth = i == colours;
        VkAttachmentDescription a{};
        a.format = depth ? VK_FORMAT_D32_SFLOAT : kGuideFormats[i];
        a.samples = samples;
        a.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        a.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        a.finalLayout = depth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachments.push_back(a);
        references.push_back({i, a.finalLayout});
    }
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = colours;
    subpass.pColorAttachments = references.data();
    subpass.pDepthStencilAttachment = &references.back();
    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = static_cast<std::uint32_t>(attachments.size());
    info.pAttachments = attachments.data();
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    VkRenderPass pass = VK_NULL_HANDLE;
    EXPECT_EQ(vkCreateRenderPass(device, &info, nullptr, &pass), VK_SUCCESS);
    return pass;
}

std::uint32_t PipelineMask(InteractiveGrassPass& pass) {
    std::uint32_t mask = 0;
    for (std::uint32_t i = 0; i < kGrassPipelineCount; ++i) {
        if (pass.Implementation().pipelines[i] != VK_NULL_HANDLE) mask |= 1u << i;
    }
    return mask;
}

// Nothing of the device is held any more.
void ExpectShutDown(InteractiveGrassPass& pass) {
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
    void SetUp() override { compiler.Configure(cache.Path()); }

    void TearDown() override {
        pass.Shutdown();
        for (VkRenderPass p : renderPasses) vkDestroyRenderPass(context.Device(), p, nullptr);
        context.Teardown();
        context.ExpectNoValidationMessages();
    }

    VkRenderPass RenderPass(std::uint32_t colours, VkSampleCountFlagBits samples) {
        renderPasses.push_back(MakeRenderPass(context.Device(), colours, samples));
        return renderPasses.back();
    }

    bool InitializeDynamic(VkSampleCountFlagBits samples, VkFormat depth) {
        return pass.Initialize(context.PhysicalDevice(), context.Device(), compiler, VK_NULL_HANDLE, VK_NULL_HANDLE,
                               samples, true, depth, VK_NULL_HANDLE);
    }

    bool InitializeWithPasses(VkSampleCountFlagBits samples) {
        return pass.Initialize(context.PhysicalDevice(), context.Device(), compiler, RenderPass(1, samples),
                               RenderPass(7, samples), samples, false, VK_FORMAT_D32_SFLOAT, VK_NULL_HANDLE);
    }

    tavro_test::TempDir cache;
    // The renderer's device relaxes stage interfaces too: the canonical programs leave guide outputs unread.
    tavro_test::VulkanTestContext context{[] {
        tavro_test::VulkanTestOptions options;
        options.maintenance4 = true;
        return options;
    }()};
    Renderer::CachedPassShaderCompiler compiler;
    std::vector<VkRenderPass> renderPasses;
    InteractiveGrassPass pass;
};

TEST_F(InteractiveGrassPassTest, StartsWithDynamicRenderingAndWithRenderPassesAtOneAndFourSamples) {
    struct Case {
        bool dynamic;
        VkSampleCountFlagBits samples;
        VkFormat depth;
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
        EXPECT_EQ(PipelineMask(pass), c.pipelines);
        InteractiveGrassPass::Impl& impl = pass.Implementation();
        // lavapipe's storage-buffer range of 2^27 bytes holds 2,796,202 anchors of 48 bytes.
        EXPECT_EQ(impl.placementCache.budget, 2796202u);
        EXPECT_EQ(impl.topology.indices.size(), 361302u);
        EXPECT_EQ(impl.indexBuffer.capacity, 2097152u);  // 1,445,208 bytes rounded up
        EXPECT_NE(impl.baseSets[0], VK_NULL_HANDLE);
        EXPECT_NE(impl.baseSets[1], VK_NULL_HANDLE);
        EXPECT_TRUE(impl.compactorAvailable) << impl.compactor.UnavailableReason();
        pass.Shutdown();
        ExpectShutDown(pass);
        pass.Shutdown();
        ExpectShutDown(pass);
    }
    // A second start-up on the same pass, without a shutdown in between.
    ASSERT_TRUE(InitializeDynamic(VK_SAMPLE_COUNT_1_BIT, VK_FORMAT_D32_SFLOAT)) << pass.UnavailableReason();
    ASSERT_TRUE(InitializeWithPasses(VK_SAMPLE_COUNT_1_BIT)) << pass.UnavailableReason();
    EXPECT_EQ(PipelineMask(pass), 0x1Bu);
}

TEST_F(InteractiveGrassPassTest, RefusalsLeaveThePassShutDownWithTheirReason) {
    ASSERT_TRUE(InitializeDynamic(VK_SAMPLE_COUNT_1_BIT, VK_FORMAT_D32_SFLOAT));
    EXPECT_FALSE(InitializeDynamic(VK_SAMPLE_COUNT_1_BIT, VK_FORMAT_UNDEFINED));
    EXPECT_EQ(pass.UnavailableReason(), "interactive grass dynamic depth format is invalid");
    ExpectShutDown(pass);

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
    impl.EnsureBuffer(slot, 1048577, kStorage, kGrassStreamMinimumBytes);
    EXPECT_EQ(slot.capacity, 2097152u);
    ASSERT_NE(slot.buffer, VK_NULL_HANDLE);
    ASSERT_NE(slot.mapped, nullptr);
    const VkBuffer first = slot.buffer;
    static_cast<std::uint8_t*>(slot.mapped)[2097151] = 7;  // the whole capacity is mapped
    impl.EnsureBuffer(slot, 1500000, kStorage, kGrassStreamMinimumBytes);
    EXPECT_EQ(slot.buffer, first);
    EXPECT_EQ(slot.capacity, 2097152u);
    Impl::BufferSlot small;
    impl.EnsureBuffer(small, 10, kStorage, kGrassStreamMinimumBytes);
    EXPECT_EQ(small.capacity, 1048576u);
    impl.ReleaseBuffer(small);
    EXPECT_EQ(small.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(small.capacity, 0u);

    // Frame 5 of parity 1: the base set first, then one-set pools made once and kept.
    EXPECT_EQ(impl.NextUse(1, 5), 0u);
    EXPECT_EQ(impl.AcquireDescriptorSet(1, 5), impl.baseSets[1]);
    EXPECT_EQ(impl.NextUse(1, 5), 1u);
    const VkDescriptorSet second = impl.AcquireDescriptorSet(1, 5);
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
    EXPECT_TRUE(impl.descriptorFrames[0].invocations.empty());

    // Two grass targets in one frame: the second use writes buffers of its own.
    const std::uint64_t use0 = impl.NextUse(0, 11);
    impl.AcquireDescriptorSet(0, 11);
    const std::uint64_t use1 = impl.NextUse(0, 11);
    impl.AcquireDescriptorSet(0, 11);
    EXPECT_EQ(use0, 0u);
    EXPECT_EQ(use1, 1u);
    for (Impl::StreamKind kind : {Impl::kInstanceStream, Impl::kEnvironmentStream, Impl::kGroupStream,
                                  Impl::kVisibleRootStream}) {
        impl.EnsureBuffer(impl.StreamBuffer(kind, 0, use0), 4096, kStorage, kGrassStreamMinimumBytes);
        impl.EnsureBuffer(impl.StreamBuffer(kind, 0, use1), 4096, kStorage, kGrassStreamMinimumBytes);
        EXPECT_NE(impl.StreamBuffer(kind, 0, use0).buffer, impl.StreamBuffer(kind, 0, use1).buffer);
        // Growing the second use's buffer leaves the first use's alone.
        const VkBuffer kept = impl.StreamBuffer(kind, 0, use0).buffer;
        impl.EnsureBuffer(impl.StreamBuffer(kind, 0, use1), 3u << 20, kStorage, kGrassStreamMinimumBytes);
        EXPECT_EQ(impl.StreamBuffer(kind, 0, use0).buffer, kept);
    }

    // Shutdown releases every buffer and pool (the validation layer reports leaks at device teardown).
    pass.Shutdown();
    ExpectShutDown(pass);
    EXPECT_TRUE(impl.descriptorFrames[1].invocations.empty());
    EXPECT_EQ(impl.descriptorFrames[1].frameId, 0u);
}

TEST(GrassWorkerThreads, VariableAndHardwareRules) {
    struct Case {
        const char* variable;
        std::uint32_t hardware;
        std::uint32_t threads;
    };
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

// The variable is read once per process, so each value runs in a process of its own.
int WorkerCountWith(const char* value) {
    if (value != nullptr) {
        setenv("CORVANE_GRASS_WORKERS", value, 1);
    } else {
        unsetenv("CORVANE_GRASS_WORKERS");
    }
    InteractiveGrassPass pass;
    const std::uint32_t threads = pass.Implementation().WorkerCount();
    // Later calls reuse the pool; a shutdown drops it and the next call makes a new one.
    Vorn::ThreadPool* pool = pass.Implementation().workers.get();
    if (pass.Implementation().WorkerCount() != threads || pass.Implementation().workers.get() != pool) return 200;
    pass.Shutdown();
    if (pass.Implementation().workers != nullptr) return 201;
    if (pass.Implementation().WorkerCount() != threads || pass.Implementation().workers == nullptr) return 202;
    setenv("CORVANE_GRASS_WORKERS", "3", 1);  // too late to matter
    pass.Shutdown();
    if (pass.Implementation().WorkerCount() != threads) return 203;
    return static_cast<int>(threads);
}

TEST(InteractiveGrassPassWorkers, CountFollowsTheVariableInProcessesOfTheirOwn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(WorkerCountWith("0")), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(std::exit(WorkerCountWith("x")), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(std::exit(WorkerCountWith("100")), ::testing::ExitedWithCode(32), "");
    EXPECT_EXIT(std::exit(WorkerCountWith("4")), ::testing::ExitedWithCode(4), "");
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
    const std::filesystem::path folder = "/nonexistent/grass_placements_v1";
    pass.SetCacheDirectory(folder);
    const bool given = pass.CacheDirectory() == folder;
    const bool empty = pass.CacheDirectory().empty();
    if (given == empty) return 2;
    return given ? 0 : 1;
}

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
    EXPECT_EQ(pass.Implementation().placementCache.budget, 8388608u);
    EXPECT_EQ(pass.LastBladeCount(), 0u);
    EXPECT_EQ(pass.LastMotionBladeCount(), 0u);
    pass.Shutdown();
    pass.ResetTemporalState();

    // Three placements of 3, 0 and 5 anchors: the empty one shares its offset with the next.
    InteractiveGrassPass::Impl& impl = pass.Implementation();
    std::vector<std::vector<GrassWorldAnchor>> anchors(3);
    anchors[0].resize(3);
    anchors[2].resize(5);
    std::uint32_t id = 0;
    for (std::vector<GrassWorldAnchor>& list : anchors) {
        for (GrassWorldAnchor& a : list) a.seed = 1000 + id++;
    }
    impl.staticSet.rootOffsets = {0, 3, 3};
    for (const std::vector<GrassWorldAnchor>& list : anchors) impl.staticSet.anchors.emplace_back(list);
    impl.staticSet.anchorCount = 8;
    for (std::uint32_t root = 0; root < 8; ++root) {
        const GrassWorldAnchor* anchor = impl.StaticAnchor(root);
        const GrassWorldAnchor* expected = root < 3 ? &anchors[0][root] : &anchors[2][root - 3];
        EXPECT_EQ(anchor, expected) << root;
        EXPECT_EQ(anchor->seed, 1000 + root);
    }
    pass.Shutdown();
    EXPECT_TRUE(impl.staticSet.anchors.empty());
    EXPECT_EQ(impl.staticSet.anchorCount, 0u);
}

}  // namespace
}  // namespace Fast::Tavro
