/*
 * Stresses one pipeline bridge over a fake kit from several threads and then checks that its
 * counters add up exactly. Four threads create pipelines directly while a three-worker queue
 * serves three owned requests, and the main thread polls those requests and reads the statistics
 * and the cache. Library creation is set to fail in the kit, so the expected totals follow from
 * the loop constants. The counters are compared after the threads have joined and the owned
 * pipelines are ready.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <thread>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_pipeline_bridge_core.h"
#include "fast/pica/pica_preparation_queue.h"
#include "tavro_test/fake_nri_pica_kit.h"

namespace Fast::Renderer3ds {
namespace {

const std::vector<std::uint32_t> kStressVertexWords{0x07230203, 0x00010000, 7};
const std::vector<std::uint32_t> kStressFragmentWords{0x07230203, 0x00010000, 8};

NriPicaGraphicsPipelineDesc DescribedPipeline(std::uint32_t cull_mode) {
    NriPicaGraphicsPipelineDesc desc;
    desc.vertex_spirv = kStressVertexWords;
    desc.fragment_spirv = kStressFragmentWords;
    desc.color_count = 1;
    desc.color_formats[0] = VK_FORMAT_R8G8B8A8_UNORM;
    desc.depth_stencil_format = VK_FORMAT_D32_SFLOAT;
    desc.cull_mode = cull_mode;
    return desc;
}

// Start-up preparation threads and the preparation queue's workers create pipelines at once, while the
// recording thread requests, polls and reads the statistics; the first creation also makes the cache.
TEST(NriPicaPipelineBridgeConcurrency, CreationsOnSeveralThreadsShareStatisticsAndOneCache) {
    tavro_test::FakeNriPicaKit kit;
    kit.fail_libraries = true;  // every library attempt falls back, so the failure counters move too
    NriPicaPipelineBridge bridge;
    NriPicaExecutionConfig config;
    config.pipeline_libraries = true;
    ASSERT_TRUE(bridge.Initialize(kit, config));

    constexpr int kThreads = 4;
    constexpr int kEach = 25;
    PicaPreparationQueue queue(3);
    ::testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Takes t by value because the loop goes on changing it while the new thread runs. Threads
        // 0 and 3 both get cull mode 0, so equal descriptions may be created at the same time too.
        threads.emplace_back([&bridge, t] {
            for (int i = 0; i < kEach; ++i) {
                const auto factory = i % 2 == 0 ? NriPicaPipelineFactory::PreferLibraries : NriPicaPipelineFactory::Monolithic;
                EXPECT_TRUE(bridge.PreparePipeline(DescribedPipeline(static_cast<std::uint32_t>(t % 3)), factory));
            }
        });
    }
    for (std::uint64_t id = 1; id <= 3; ++id) {
        bridge.RequestOwnedPipeline(static_cast<NriPicaPipelineId>(id), DescribedPipeline(static_cast<std::uint32_t>(id - 1)),
                                    NriPicaPipelineFactory::Default, queue);
    }
    std::uint64_t ready = 0;
    while (ready < 3) {
        // Counted afresh on each pass, so the loop ends when one pass finds the three ids ready
        // together.
        ready = 0;
        for (std::uint64_t id = 1; id <= 3; ++id) {
            ready += bridge.PollOwnedPipeline(static_cast<NriPicaPipelineId>(id)) == kNriPicaOwnedPipelineReady ? 1 : 0;
        }
        (void)bridge.PipelineStatistics();
        (void)bridge.PipelineCache();
    }
    for (std::thread& thread : threads) thread.join();
    ::testing::internal::GetCapturedStderr();

    const NriPicaPipelineStatistics statistics = bridge.PipelineStatistics();
    const std::uint64_t creations = kThreads * kEach + 3;
    EXPECT_EQ(statistics.creation_attempts, creations);
    EXPECT_EQ(statistics.created, creations);
    // Even values of i from 0 to 24 make 13 library attempts per thread, so 4 * 26 / 2 = 52 of the
    // 103 creations fall back; the three Default requests add none.
    EXPECT_EQ(statistics.library_fallbacks, std::uint64_t{kThreads * (kEach + 1) / 2});
    EXPECT_EQ(statistics.creation_failures, statistics.library_fallbacks);
    EXPECT_EQ(statistics.pipeline_tasks, 3u);
    EXPECT_EQ(statistics.pipeline_created, 3u);
    EXPECT_EQ(kit.cache_creations, 1u);
    bridge.Shutdown();
    EXPECT_EQ(kit.live, 0);
}

}  // namespace
}  // namespace Fast::Renderer3ds
