// The grass pass's frame preparation on lavapipe with a real plan and an initialised pass: the gate
// order and statuses, the interaction clock, the statuses of the placement gathering with the real
// bridge, texture and placement caches, the static set's rebuilds and generation, the errors that
// end as status 13, the motion history, and the pipelines made on the preparation worker.

#include <gtest/gtest.h>

#include <cmath>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fast/backends/vulkan_pica/pica_scene_frame.h"
#include "fast/pica/pica_preparation_queue.h"
#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/tavro/effects/pica/pica_extension_graph.h"
#include "fast/tavro/grass/grass_render_telemetry.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/grass/interactive_grass_pass.h"
#include "fast/tavro/grass/interactive_grass_pass_impl.h"
#include "fast/tavro/grass/visual_clock.h"
#include "fast/tavro/interop/passes/effect_geometry_provider_plan.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass.h"
#include "grass_depth_target_fixture.h"
#include "grass_generated_draw_fixture.h"
#include "grass_overlay_fixture.h"
#include "grass_pass_settings_fixture.h"
#include "grass_shader_cache_folder.h"
#include "tavro_native/texturepack/razizi_texture_png.h"
#include "tavro_test/grass_synthetic_placement.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {
namespace {

constexpr std::uint64_t kPrepareTexture = 0x7E;
constexpr std::uint64_t kOtherTexture = 0x8E;
constexpr std::uint64_t kGroundSubmission = 0x4400;  // plus the field's key
constexpr std::uint32_t kGroundStride = 32;
constexpr std::uint64_t kGroundUniformBytes = 8192;

// The ground draws of fields 1 and 2 for the surface lighting: each its own generated vertex program,
// so each its own lighting pipeline, over the four corners of the field's mesh.
struct GroundDraws {
    explicit GroundDraws(tavro_test::VulkanTestContext& c) : context(c) {
        uniforms = c.CreateHostBuffer(kGroundUniformBytes,
                                      VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
        std::memset(uniforms.mapped, 0, kGroundUniformBytes);
        vertices = c.CreateHostBuffer(4 * kGroundStride, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
        std::memset(vertices.mapped, 0, 4 * kGroundStride);
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::uint64_t submission = kGroundSubmission + i + 1;
            records[i] = grass_test::GeneratedDrawRecord(submission, submission, programs[i], layout, uniforms,
                                                         kGroundUniformBytes, vertices);
        }
    }
    ~GroundDraws() {
        context.DestroyBuffer(vertices);
        context.DestroyBuffer(uniforms);
    }
    Renderer3ds::PicaResolvedDrawStreamView Stream() const {
        Renderer3ds::PicaResolvedDrawStreamView view;
        view.draws = records;
        view.vertex_bindings = streams;
        return view;
    }

    tavro_test::VulkanTestContext& context;
    tavro_test::VulkanTestBuffer uniforms;
    tavro_test::VulkanTestBuffer vertices;
    std::array<grass_test::GeneratedProgram, 2> programs{grass_test::GeneratedSurfaceProgram(91),
                                                         grass_test::GeneratedSurfaceProgram(92)};
    Renderer3ds::PicaResolvedVertexLayout layout = grass_test::PositionColourLayout(6, 3, kGroundStride);
    std::array<Renderer3ds::PicaSceneVertexBufferBinding, 1> streams{
        Renderer3ds::PicaSceneVertexBufferBinding{0, 0, 4 * kGroundStride, kGroundStride}};
    std::array<Renderer3ds::PicaResolvedDrawRecord, 2> records{};
};

class InteractiveGrassPrepareTest : public ::testing::Test {
protected:
    void SetUp() override {
        compiler.Configure(grass_test::SharedShaderCacheFolder());
        bridge.Clear();
        textures.Clear();
        VisualClock::Instance().Reset();
        plan = BuildEffectGeometryProviderPlan(BuildPicaExtensionGraph({.interactive_grass = true}),
                                               PicaExtensionPassName(PicaExtensionPass::InteractiveGrass));
        settings = grass_test::OneSourceSettings(kPrepareTexture);
        camera.has_camera = true;
        camera.eye = {500, 200, -800};
        camera.target = {500, 0, 500};
        camera.world_to_clip = grass_test::kIdentity;
        pass.Implementation().placementCache.builder.SetCacheDirectory({});
        // The CPU selects unless a test turns the GPU route on.
        pass.Implementation().gpuSelectionOn = false;
    }
    void TearDown() override {
        pass.Implementation().placementCache.builder.WaitForIdle();
        pass.Shutdown();
        context.Teardown();
        context.ExpectNoValidationMessages();
        bridge.Clear();
        textures.SetByteBudget(GrassTextureSourceCache::kDefaultByteBudget);
        textures.Clear();
    }

    bool Start() {
        return pass.Initialize(context.PhysicalDevice(), context.Device(), compiler, VK_NULL_HANDLE, VK_NULL_HANDLE,
                               VK_SAMPLE_COUNT_1_BIT, true, VK_FORMAT_D32_SFLOAT, VK_NULL_HANDLE);
    }
    void Observe(std::uint64_t key, std::uint8_t value) {
        textures.ObserveDecoded(key, 4, 4, std::vector<std::uint8_t>(64, value));
    }
    // A 1,000-unit square of grass with `texture`, published in `frame` for target (0xA, 1).
    void Field(std::uint64_t key, std::uint64_t frame, std::uint64_t texture = kPrepareTexture,
               std::uint64_t target = 0xA) {
        GrassSceneMesh mesh = grass_test::Source(key, frame, 1, 1000.0f);
        mesh.rgba8Hash = texture;
        mesh.textureContentHash = texture;
        mesh.targetKey = target;
        mesh.submission = kGroundSubmission + key;
        mesh.worldSpaceVertices = true;
        for (GrassSourceVertex& v : const_cast<std::vector<GrassSourceVertex>&>(*mesh.vertices)) {
            v.position[0] += 1200.0f * static_cast<float>(key);
        }
        bridge.Publish(mesh);
    }
    bool Prepare(InteractiveGrassPass& target, std::uint64_t frame, bool trackMotion = true,
                 const EffectGeometryProviderPlan* usePlan = nullptr) {
        VkCommandBuffer commandBuffer = context.BeginOneTimeCommands();
        const NriDirectionalShadowHistorySnapshot history;
        const bool drew = target.Prepare(commandBuffer, 64, 64, camera, settings, toon, drawStream, frame, 0xA, 1, 0,
                                         usePlan != nullptr ? *usePlan : plan, history, {0.5f, 0.5f}, true,
                                         trackMotion, nullptr);
        context.EndOneTimeCommands(commandBuffer);
        return drew;
    }
    bool Prepare(std::uint64_t frame, bool trackMotion = true) { return Prepare(pass, frame, trackMotion); }
    // Records `DrawPrepared` into a cleared 256 x 256 colour target with a depth attachment; the
    // number of pixels it covered (alpha not 0). With a `review` name the picture is also kept as a
    // PNG in the test's temporary folder for a person to look at.
    std::size_t DrawCoverage(bool& drew, const char* review = nullptr) {
        constexpr std::uint32_t kSize = 256;
        const std::vector<std::uint8_t> texels = grass_test::DrawIntoClearedTarget(
            context, kSize, [&](VkCommandBuffer cb) { return pass.DrawPrepared(cb, kSize, kSize, plan, 0); }, drew);
        if (review != nullptr) {
            const std::filesystem::path png = std::filesystem::path(::testing::TempDir()) / review;
            ::Tavro::Renderer::WriteRaziziTexturePng(png, kSize, kSize, texels);
            std::printf("grass review picture: %s\n", png.string().c_str());
        }
        std::size_t covered = 0;
        for (std::size_t i = 3; i < texels.size(); i += 4) covered += texels[i] != 0 ? 1 : 0;
        return covered;
    }
    static std::uint8_t Status() {
        return static_cast<std::uint8_t>(GrassRenderTelemetry::Instance().Snapshot().status);
    }
    InteractiveGrassPass::Impl& Impl() { return pass.Implementation(); }
    // A task that holds the queue's single worker until the gate opens: what is queued after it waits.
    static std::shared_ptr<std::promise<void>> Hold(Renderer3ds::PicaPreparationQueue& queue) {
        auto gate = std::make_shared<std::promise<void>>();
        queue.Submit([opened = gate->get_future().share()] { opened.wait(); });
        return gate;
    }
    void LookAt(const std::array<float, 3>& eye, const std::array<float, 3>& target) {
        camera.eye = eye;
        camera.target = target;
        camera.world_to_clip = tavro_test::GrassTestLookingAt(eye, target);
    }
    void LookAtFieldOne() { LookAt({1700, 300, -400}, {1700, 0, 500}); }

    tavro_test::VulkanTestContext context{[] {
        tavro_test::VulkanTestOptions options;
        options.maintenance4 = true;
        return options;
    }()};
    Renderer::CachedPassShaderCompiler compiler;
    InteractiveGrassPass pass;
    GrassSceneBridge& bridge = GrassSceneBridge::Instance();
    GrassTextureSourceCache& textures = GrassTextureSourceCache::Instance();
    EffectGeometryProviderPlan plan;
    InteractiveGrassSettings settings;
    ToonSurfaceParameters toon;
    Renderer3ds::PicaPerspectiveCameraState camera;
    Renderer3ds::PicaResolvedDrawStreamView drawStream;  // the title's draws the surface lighting relights
};

TEST_F(InteractiveGrassPrepareTest, GatesPublishTheirStatusInOrder) {
    ASSERT_TRUE(Start()) << pass.UnavailableReason();
    const EffectGeometryProviderPlan invalid;
    settings.Quality = GrassQuality::Off;
    EXPECT_FALSE(Prepare(pass, 5, true, &invalid));
    EXPECT_EQ(Status(), 1);  // the plan's gate comes first
    EXPECT_FALSE(Prepare(5));
    EXPECT_EQ(Status(), 0);
    // With grass off nothing is compiled: not the blade pipelines, the compactor or the selector.
    for (const VkPipeline pipeline : Impl().pipelines) EXPECT_EQ(pipeline, VK_NULL_HANDLE);
    EXPECT_FALSE(Impl().compactorAvailable);
    EXPECT_FALSE(Impl().selectorAvailable);
    settings.Quality = GrassQuality::Medium;

    InteractiveGrassPass uninitialised;
    EXPECT_FALSE(Prepare(uninitialised, 5));
    EXPECT_EQ(Status(), 2);

    camera.has_camera = false;
    settings.Sources.clear();
    EXPECT_FALSE(Prepare(5));
    EXPECT_EQ(Status(), 3);  // even without rules
    // The first frame with grass on made them.
    EXPECT_NE(Impl().pipelines[0], VK_NULL_HANDLE);
    EXPECT_TRUE(Impl().compactorAvailable) << Impl().compactor.UnavailableReason();
    EXPECT_TRUE(Impl().selectorAvailable) << Impl().selector.UnavailableReason();
    camera.has_camera = true;
    EXPECT_FALSE(Prepare(5));
    EXPECT_EQ(Status(), 4);
    settings.Sources.resize(1);
    settings.Sources[0].Target.Rgba8Hash = kPrepareTexture;
    settings.Budget.MaxInstancesPerRoom = 0;
    EXPECT_FALSE(Prepare(5));
    EXPECT_EQ(Status(), 5);

    const GrassRenderTelemetrySnapshot snapshot = GrassRenderTelemetry::Instance().Snapshot();
    EXPECT_EQ(snapshot.frame, 5u);
    EXPECT_EQ(snapshot.rules, 1u);
    EXPECT_EQ(snapshot.drew, 0u);
    EXPECT_TRUE(pass.UnavailableReason().empty());
}

TEST_F(InteractiveGrassPrepareTest, TheFallbackClockAdvancesOncePerFrameIndex) {
    ASSERT_TRUE(Start());
    Prepare(7);
    EXPECT_EQ(Status(), 6);
    const double once = Impl().clock.fallbackTime;
    EXPECT_EQ(once, static_cast<double>(0.016666668f));
    Prepare(7);
    EXPECT_EQ(Impl().clock.fallbackTime, once);
    Prepare(8);
    EXPECT_EQ(Impl().clock.fallbackTime, 2.0 * once);
    pass.ResetTemporalState();
    EXPECT_EQ(Impl().clock.fallbackTime, 0.0);
}

// The interaction field is stepped only while grass is on: an ordinary frame lets a trail recover,
// and a frame with grass off leaves nothing of it for when grass is on again.
TEST_F(InteractiveGrassPrepareTest, ATrailLeftWhenGrassGoesOffIsGoneWhenItComesBack) {
    ASSERT_TRUE(Start());
    const auto bent = [&] {
        const std::vector<std::array<float, 2>>& bends = Impl().interactionField.Bends();
        return std::any_of(bends.begin(), bends.end(),
                           [](const std::array<float, 2>& b) { return b != std::array<float, 2>{}; });
    };
    const auto trail = [&] {
        GrassInteractor actor;
        actor.previousPosition = {-40.0f, 0.0f, 0.0f};
        actor.position = {40.0f, 0.0f, 0.0f};
        actor.velocity = {2400.0f, 0.0f, 0.0f};
        actor.radius = 30.0f;
        actor.height = 60.0f;
        Impl().interactionField.Stamp(settings, actor);
        // Placed where it is, as the first actor seen would place it.
        Impl().interactionField.ShiftTo(Impl().interactionField.Centre());
    };
    struct Case {
        const char* name;
        bool offBetween;
        bool bentAfter;
    };
    const Case cases[] = {{"grass stays on", false, true}, {"grass off for a frame", true, false}};
    std::uint64_t frame = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.Quality = GrassQuality::Medium;
        Prepare(++frame);
        trail();
        ASSERT_TRUE(bent());
        if (c.offBetween) {
            settings.Quality = GrassQuality::Off;
            Prepare(++frame);
            settings.Quality = GrassQuality::Medium;
        }
        Prepare(++frame);
        EXPECT_EQ(bent(), c.bentAfter);
        Impl().interactionField.Reset();
    }
}

TEST_F(InteractiveGrassPrepareTest, GatheringStatusesWithTheRealCaches) {
    ASSERT_TRUE(Start());
    Field(1, 10);
    Prepare(10);
    EXPECT_EQ(Status(), 6);  // meshes published, but the texture is unknown

    Observe(kPrepareTexture, 0xFF);
    Field(1, 11, kOtherTexture);
    Prepare(11);
    EXPECT_EQ(Status(), 7);

    Field(1, 12, kPrepareTexture, 0xB);
    Prepare(12);
    EXPECT_EQ(Status(), 8);
    EXPECT_EQ(GrassRenderTelemetry::Instance().Snapshot().matches, 1u);

    textures.Clear();
    Observe(kPrepareTexture, 0x00);  // black: the rule keeps no anchor
    Field(1, 13);
    Prepare(13);
    EXPECT_EQ(Status(), 10);
}

TEST_F(InteractiveGrassPrepareTest, AFieldInViewDrawsAndAFieldOutOfViewEndsWithoutBlades) {
    ASSERT_TRUE(Start());
    Observe(kPrepareTexture, 0xFF);
    Field(1, 20);
    // The identity matrix sees nothing of a field 1,200 units away: no blade, no batch.
    EXPECT_FALSE(Prepare(20));
    EXPECT_EQ(Status(), 11);
    EXPECT_EQ(pass.UnavailableReason(), "");
    EXPECT_FALSE(Impl().prepared);

    LookAtFieldOne();
    Field(1, 21);
    EXPECT_TRUE(Prepare(21));
    EXPECT_EQ(Status(), 12);
    EXPECT_TRUE(GrassRenderTelemetry::Instance().Snapshot().drew);
    EXPECT_TRUE(Impl().prepared);
    EXPECT_GT(pass.LastBladeCount(), 0u);
    EXPECT_FALSE(Impl().drawBatches.empty());
    EXPECT_NE(Impl().frameInstanceBuffer, VK_NULL_HANDLE);
    EXPECT_NE(Impl().frameDescriptorSet, VK_NULL_HANDLE);
    const std::uint32_t blades = pass.LastBladeCount();
    bool drew = false;
    EXPECT_GT(DrawCoverage(drew, "grass_cpu_route.png"), 0u) << "blades reach the target";
    EXPECT_TRUE(drew);
    // The same frame again is a selection hit with the same blades.
    Field(1, 22);
    EXPECT_TRUE(Prepare(22)) << int{Status()} << " " << pass.UnavailableReason();
    EXPECT_EQ(pass.LastBladeCount(), blades);
    EXPECT_TRUE(Impl().selectionCache.HasKey());
    EXPECT_GT(DrawCoverage(drew), 0u);
    // Without the compactor the instances are built on the CPU and draw the same way.
    const bool compacted = GrassRenderTelemetry::Instance().Snapshot().gpu_compaction;
    Impl().compactorAvailable = false;
    Field(1, 23);
    EXPECT_TRUE(Prepare(23));
    EXPECT_FALSE(GrassRenderTelemetry::Instance().Snapshot().gpu_compaction);
    EXPECT_EQ(pass.LastBladeCount(), blades);
    EXPECT_GT(DrawCoverage(drew), 0u);
    EXPECT_TRUE(drew);
    EXPECT_TRUE(compacted || !Impl().compactor.UnavailableReason().empty());

    camera.eye = {500, 200, -800};
    camera.target = {500, 0, 500};
    camera.world_to_clip = grass_test::kIdentity;
    Field(1, 24);
    EXPECT_FALSE(Prepare(24));
    const GrassRenderTelemetrySnapshot snapshot = GrassRenderTelemetry::Instance().Snapshot();
    EXPECT_EQ(snapshot.placements, 1u);
    EXPECT_GT(snapshot.anchors, 0u);
    EXPECT_EQ(Impl().staticSet.placements.size(), 1u);
    EXPECT_EQ(Impl().staticSet.anchorCount, snapshot.anchors);
    EXPECT_EQ(Impl().staticGeneration, 1u);
    ASSERT_EQ(Impl().environmentRecords.size(), 1u);
    EXPECT_EQ(Impl().environmentRecords[0].motion_state[2], 1.0f) << "the previous frame's record is the history";
    EXPECT_EQ(Impl().motionHistory.size(), 1u);
    EXPECT_FALSE(Impl().prepared);
}

TEST_F(InteractiveGrassPrepareTest, TheSnapshotCarriesTheMidrangeStatisticsOfTheResolvedPlacements) {
    ASSERT_TRUE(Start());
    settings.Performance.MidrangeClustersEnabled = true;
    settings.Performance.MidrangeAdaptiveEnabled = true;
    Observe(kPrepareTexture, 0xFF);
    Field(1, 20);
    Field(2, 20);
    // Out of view: the frame ends after the placements were attached, which is where they are counted.
    EXPECT_FALSE(Prepare(20));
    ASSERT_EQ(Status(), 11) << pass.UnavailableReason();
    ASSERT_EQ(Impl().staticSet.placements.size(), 2u);
    std::uint64_t clusters = 0, large = 0, limited = 0;
    std::uint32_t largest = 0;
    for (const auto& placement : Impl().staticSet.placements) {
        clusters += placement->midrange.clusters.size();
        large += placement->midrange.largeClusterCount;
        largest = std::max(largest, placement->midrange.largestCluster);
        limited += placement->midrange.splitInteriorRanges;
    }
    ASSERT_GT(clusters, 0u) << "the fixture must build midrange clusters";
    ASSERT_GT(largest, 0u);
    const GrassRenderTelemetrySnapshot snapshot = GrassRenderTelemetry::Instance().Snapshot();
    EXPECT_EQ(snapshot.prepared_draw_clusters, clusters);
    EXPECT_EQ(snapshot.large_draw_clusters, large);
    EXPECT_EQ(snapshot.maximum_cluster_members, largest);
    EXPECT_EQ(snapshot.capacity_limited_ranges, limited);
}

TEST_F(InteractiveGrassPrepareTest, TheGpuRouteDrawsIndirectlyAndAFailedCompactionFallsBackToTheCpu) {
    ASSERT_TRUE(Start());
    EXPECT_FALSE(Impl().selectorAvailable) << "made when grass first runs";
    Impl().gpuSelectionOn = true;
    Observe(kPrepareTexture, 0xFF);
    LookAtFieldOne();
    Field(1, 20);
    EXPECT_TRUE(Prepare(20)) << "the first grass frame draws, on the GPU route";
    EXPECT_EQ(Status(), 12);
    ASSERT_TRUE(Impl().selectorAvailable);
    ASSERT_FALSE(Impl().drawBatches.empty());
    for (const GrassDrawBatch& b : Impl().drawBatches) EXPECT_EQ(b.indirect, 1u);
    EXPECT_NE(Impl().frameIndirectBuffer, VK_NULL_HANDLE);
    EXPECT_FALSE(Impl().selectionCache.HasKey());
    bool drew = false;
    EXPECT_GT(DrawCoverage(drew, "grass_gpu_route.png"), 0u) << "the indirect draws reach the target";
    EXPECT_TRUE(drew);
    // The next frame of the same parity reads the first one's count back.
    Field(1, 21);
    EXPECT_TRUE(Prepare(21));
    EXPECT_GT(pass.LastBladeCount(), 0u);
    EXPECT_GT(DrawCoverage(drew), 0u);

    // A compaction that fails under GPU selection ends the frame and leaves the CPU to select.
    Impl().compactHook = [](const GrassGpuInstanceCompactionRequest&, GrassGpuInstanceCompactionResult&) {
        return false;
    };
    testing::internal::CaptureStderr();
    Field(1, 22);
    EXPECT_FALSE(Prepare(22));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[grass] GPU selection disabled: "), std::string::npos) << log;
    EXPECT_EQ(Status(), 11);
    EXPECT_FALSE(Impl().selectorAvailable);
    EXPECT_TRUE(Impl().compactorAvailable) << "a failure under GPU selection leaves the compactor in use";
    Impl().compactHook = nullptr;
    Field(1, 23);
    EXPECT_TRUE(Prepare(23));
    EXPECT_EQ(Status(), 12);
    EXPECT_TRUE(GrassRenderTelemetry::Instance().Snapshot().gpu_compaction) << "the CPU-selected blades still compact";
    for (const GrassDrawBatch& b : Impl().drawBatches) EXPECT_EQ(b.indirect, 0u);
    EXPECT_GT(DrawCoverage(drew), 0u);
}

// Turning grass on makes no pipeline on the drawing thread: its frames are skipped as "preparing"
// until the preparation worker hands the pipelines over, then grass draws; turned off and on again it
// draws at once, and a new start-up (a sample count change) prepares again.
TEST_F(InteractiveGrassPrepareTest, PipelinesAreMadeOnThePreparationWorkerWhileFramesSkipAsPreparing) {
    Renderer3ds::PicaPreparationQueue queue(1);
    const auto waitForQueued = [&queue] {
        std::promise<void> reached;
        queue.Submit([&reached] { reached.set_value(); });
        reached.get_future().wait();
    };
    pass.SetPreparationQueue(&queue);
    Observe(kPrepareTexture, 0xFF);
    LookAtFieldOne();

    for (int startUp = 0; startUp < 2; ++startUp) {
        SCOPED_TRACE(startUp);
        const std::uint64_t frame = 20 + 10 * static_cast<std::uint64_t>(startUp);
        ASSERT_TRUE(Start()) << pass.UnavailableReason();
        std::shared_ptr<std::promise<void>> gate = Hold(queue);
        for (std::uint64_t f = frame; f < frame + 2; ++f) {
            Field(1, f);
            EXPECT_FALSE(Prepare(f));
            EXPECT_STREQ(GrassRenderStatusName(GrassRenderTelemetry::Instance().Snapshot().status), "preparing");
            EXPECT_EQ(Impl().pipelines[0], VK_NULL_HANDLE);
            EXPECT_FALSE(Impl().prepared);
            EXPECT_EQ(pass.UnavailableReason(), "");
        }
        gate->set_value();
        waitForQueued();
        EXPECT_NE(Impl().pipelineThread, std::thread::id());
        EXPECT_NE(Impl().pipelineThread, std::this_thread::get_id());
        Field(1, frame + 2);
        EXPECT_TRUE(Prepare(frame + 2)) << int{Status()} << " " << pass.UnavailableReason();
        EXPECT_EQ(Status(), 12);
        bool drew = false;
        EXPECT_GT(DrawCoverage(drew), 0u);
        EXPECT_TRUE(drew);

        settings.Quality = GrassQuality::Off;
        Field(1, frame + 3);
        EXPECT_FALSE(Prepare(frame + 3));
        EXPECT_EQ(Status(), 0);
        settings.Quality = GrassQuality::Medium;
        Field(1, frame + 4);
        EXPECT_TRUE(Prepare(frame + 4)) << int{Status()};
    }

    // A shutdown while the preparation still waits behind another task makes and releases it there.
    ASSERT_TRUE(Start());
    std::shared_ptr<std::promise<void>> gate = Hold(queue);
    Field(1, 40);
    EXPECT_FALSE(Prepare(40));
    EXPECT_EQ(queue.Pending(), 2u);
    pass.Shutdown();
    EXPECT_EQ(Impl().pipelines[0], VK_NULL_HANDLE);
    EXPECT_EQ(Impl().pipelineThread, std::this_thread::get_id());
    gate->set_value();
    queue.Drain();

    // With a fixed count (test runs judged by frame number) exactly that many frames skip, whatever the
    // worker's pace, and the next one waits for it.
    Impl().fixedPreparationFrames = 2;
    ASSERT_TRUE(Start());
    for (std::uint64_t f = 50; f < 54; ++f) {
        Field(1, f);
        const bool drew = Prepare(f);
        if (f == 51) Prepare(f);  // a second target of the same frame does not count again
        EXPECT_EQ(drew, f >= 52) << f;
        EXPECT_EQ(Status(), f >= 52 ? 12 : 14) << f;
    }
    pass.SetPreparationQueue(nullptr);
}

// A field whose surface lighting pipeline the worker still makes sits the frame out, and only it: the
// field already lit goes on drawing, the frame skips as "preparing" only when no other field is left,
// and the new field joins once its pipeline is there.
TEST_F(InteractiveGrassPrepareTest, AFieldWaitingForItsLightingPipelineLeavesTheOthersDrawing) {
    Renderer3ds::PicaPreparationQueue queue(1);
    pass.SetPreparationQueue(&queue);
    const struct ShutdownFirst {  // the lighting pass's builds are completed on the queue
        InteractiveGrassPass& pass;
        ~ShutdownFirst() { pass.Shutdown(); }
    } shutdownFirst{pass};
    const GroundDraws grounds(context);
    drawStream = grounds.Stream();
    Observe(kPrepareTexture, 0xFF);
    LookAtFieldOne();
    ASSERT_TRUE(Start()) << pass.UnavailableReason();
    std::uint64_t frame = 20;
    const auto frameWith = [&](const std::vector<std::uint64_t>& fields) {
        for (const std::uint64_t key : fields) Field(key, frame);
        return Prepare(frame++);
    };
    const auto settle = [&] {
        queue.Drain();
        Impl().placementCache.builder.WaitForIdle();
    };

    // The blade pipelines, field 1's placement and its lighting pipeline come over a few frames.
    bool drew = false;
    for (int attempt = 0; attempt < 4 && !drew; ++attempt) {
        drew = frameWith({1});
        settle();
    }
    ASSERT_TRUE(drew) << int{Status()} << " " << pass.UnavailableReason();

    // Field 2 comes into view while the worker is held: its placement is built, its pipeline is not.
    std::shared_ptr<std::promise<void>> gate = Hold(queue);
    frameWith({1, 2});
    Impl().placementCache.builder.WaitForIdle();
    // Looking past field 1 into field 2.
    const std::array<std::array<float, 3>, 2> fieldTwoView{{{2900, 300, -400}, {3500, 0, 500}}};
    struct Case {
        const char* name;
        std::vector<std::uint64_t> fields;
        bool fieldTwoInView;
        GrassRenderStatus status;
        std::uint64_t placements;  // those the frame takes up
    };
    for (const Case& c : {Case{"field 1 lit, field 2 waiting", {1, 2}, false, GrassRenderStatus::Drawing, 1},
                          Case{"field 2 waiting alone", {2}, false, GrassRenderStatus::PipelinesPreparing, 0},
                          Case{"only the waiting field 2 in view", {1, 2}, true,
                               GrassRenderStatus::PipelinesPreparing, 1}}) {
        SCOPED_TRACE(c.name);
        if (c.fieldTwoInView) LookAt(fieldTwoView[0], fieldTwoView[1]);
        const bool drawing = c.status == GrassRenderStatus::Drawing;
        EXPECT_EQ(frameWith(c.fields), drawing);
        const GrassRenderTelemetrySnapshot snapshot = GrassRenderTelemetry::Instance().Snapshot();
        EXPECT_STREQ(GrassRenderStatusName(snapshot.status), GrassRenderStatusName(c.status));
        EXPECT_EQ(snapshot.scoped, c.fields.size());
        EXPECT_EQ(snapshot.placements, c.placements) << "the waiting field is not taken up";
        EXPECT_EQ(Impl().prepared, drawing);
        if (drawing) {
            EXPECT_EQ(Impl().staticSet.placements.size(), c.placements);
            bool drawn = false;
            EXPECT_GT(DrawCoverage(drawn), 0u);
            EXPECT_TRUE(drawn);
        }
        LookAtFieldOne();
    }

    // With its pipeline there field 2 joins, and draws where it alone is in view.
    gate->set_value();
    settle();
    EXPECT_TRUE(frameWith({1, 2})) << int{Status()};
    EXPECT_EQ(GrassRenderTelemetry::Instance().Snapshot().placements, 2u);
    EXPECT_EQ(Impl().staticSet.placements.size(), 2u);
    LookAt(fieldTwoView[0], fieldTwoView[1]);
    EXPECT_TRUE(frameWith({1, 2})) << int{Status()};
    pass.SetPreparationQueue(nullptr);
}

// The texture of the surfaces in view stays while the title streams many more textures than the cache's
// budget holds: the next frames go on drawing, also one whose rule change needs a new placement built
// from it.
TEST_F(InteractiveGrassPrepareTest, TheSourcesOfTheSurfacesInViewOutlastCachePressure) {
    ASSERT_TRUE(Start());
    Observe(kPrepareTexture, 0xFF);
    LookAtFieldOne();
    Field(1, 20);
    ASSERT_TRUE(Prepare(20)) << int{Status()};
    textures.SetByteBudget(64);
    for (std::uint64_t key = 0x5000; key < 0x5008; ++key) Observe(key, 0x80);
    EXPECT_TRUE(textures.Contains(kPrepareTexture));
    EXPECT_FALSE(textures.Contains(0x5000));
    Field(1, 21);
    EXPECT_TRUE(Prepare(21)) << int{Status()};
    settings.Generation.Seed += 1;
    for (std::uint64_t key = 0x5008; key < 0x5010; ++key) Observe(key, 0x80);
    Field(1, 22);
    EXPECT_TRUE(Prepare(22)) << int{Status()};
    EXPECT_EQ(Status(), 12);
    EXPECT_EQ(Impl().placementCache.builder.Stats().failures, 0u);
}

TEST_F(InteractiveGrassPrepareTest, TheStaticSetRebuildsOnlyForANewListOrShadowFlag) {
    ASSERT_TRUE(Start());
    Observe(kPrepareTexture, 0xFF);
    Observe(kOtherTexture, 0xFF);
    settings.Sources.resize(2);
    settings.Sources[1].RuleId = 4;
    settings.Sources[1].Target.Rgba8Hash = kOtherTexture;
    const auto frame = [&](std::uint64_t f) {
        Field(1, f);
        Field(2, f, kOtherTexture);
        Prepare(f);
        EXPECT_EQ(Status(), 11);  // nothing in view
        return Impl().staticGeneration;
    };
    EXPECT_EQ(frame(30), 1u);
    EXPECT_EQ(Impl().staticSet.placements.size(), 2u);
    EXPECT_EQ(Impl().staticSet.rootOffsets[1], Impl().staticSet.anchors[0].size());
    EXPECT_EQ(frame(31), 1u);  // the same placements in the same order
    // The previous frame's record gives this frame's motion data.
    EXPECT_EQ(Impl().environmentRecords[0].motion_state[2], 1.0f);

    std::swap(settings.Sources[0], settings.Sources[1]);
    EXPECT_EQ(frame(32), 2u);  // reordered
    EXPECT_EQ(frame(33), 2u);

    // The shadow flag alone; the generation skips 0.
    Impl().staticGeneration = ~0ull;
    Impl().forcedShadowFlag = false;
    EXPECT_EQ(frame(34), ~0ull);  // the kept flag was false too
    Impl().activeShadowFlag = true;
    EXPECT_EQ(frame(35), 1u);
    Impl().forcedShadowFlag.reset();

    // Without motion tracking the history empties.
    Field(1, 36);
    Field(2, 36, kOtherTexture);
    Prepare(36, false);
    EXPECT_TRUE(Impl().motionHistory.empty());
    EXPECT_EQ(Impl().environmentRecords[0].motion_state, GrassVec4{});
}

TEST_F(InteractiveGrassPrepareTest, AFailedRebuildEndsAsStatusThirteenAndTheNextFrameRebuilds) {
    ASSERT_TRUE(Start());
    Observe(kPrepareTexture, 0xFF);
    Field(1, 40);
    Prepare(40);
    ASSERT_EQ(Impl().staticGeneration, 1u);
    // Placements built without shadow grids cannot be drawn with shadows.
    Impl().forcedShadowFlag = true;
    Field(1, 41);
    Prepare(41);
    EXPECT_EQ(Status(), 13);
    EXPECT_EQ(pass.UnavailableReason(), "grass shadow grid does not cover the immutable placement");
    EXPECT_TRUE(Impl().staticSet.placements.empty());
    EXPECT_EQ(Impl().staticSet.anchorCount, 0u);
    EXPECT_TRUE(Impl().activePlacements.empty());
    EXPECT_EQ(Impl().staticGeneration, 1u);

    Impl().forcedShadowFlag.reset();
    Field(1, 42);
    Prepare(42);
    EXPECT_EQ(Impl().staticGeneration, 2u);  // rebuilt although the placements are the same
    EXPECT_EQ(Impl().staticSet.placements.size(), 1u);
    EXPECT_EQ(Status(), 11);
    // The reason of the caught error stays until the next start-up.
    EXPECT_EQ(pass.UnavailableReason(), "grass shadow grid does not cover the immutable placement");
}

TEST_F(InteractiveGrassPrepareTest, AnchorsPastThirtyTwoBitRootIdsEndAsStatusThirteen) {
    ASSERT_TRUE(Start());
    Observe(kPrepareTexture, 0xFF);
    Field(1, 50);
    Prepare(50);
    ASSERT_EQ(Impl().staticGeneration, 1u);
    Impl().syntheticAnchorCounts = {0xFFFFFFFFull, 1};
    Field(1, 51);
    Prepare(51);
    EXPECT_EQ(Status(), 13);
    EXPECT_EQ(pass.UnavailableReason(), "interactive grass static anchor index overflow");
    EXPECT_TRUE(Impl().activePlacements.empty());
    EXPECT_EQ(Impl().staticGeneration, 1u);

    Impl().syntheticAnchorCounts.clear();
    Field(1, 52);
    Prepare(52);
    EXPECT_EQ(Impl().staticGeneration, 2u);
    EXPECT_EQ(Status(), 11);
    EXPECT_EQ(pass.UnavailableReason(), "interactive grass static anchor index overflow");
}

// "TAVRO_GRASS_DIAGNOSTICS" is read once per process, so each case runs in a process of its own;
// the exit code names the first check that failed.
TEST_F(InteractiveGrassPrepareTest, DiagnosticLinesFollowTheSwitchReadOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [&](bool on) {
        if (on) {
            setenv("TAVRO_GRASS_DIAGNOSTICS", "1", 1);
        } else {
            unsetenv("TAVRO_GRASS_DIAGNOSTICS");
        }
        if (!Start()) std::_Exit(10);
        Observe(kPrepareTexture, 0xFF);
        ::testing::internal::CaptureStderr();
        Field(1, 30);
        Prepare(30);
        if (on) {
            unsetenv("TAVRO_GRASS_DIAGNOSTICS");  // too late to matter
        } else {
            setenv("TAVRO_GRASS_DIAGNOSTICS", "1", 1);
        }
        Field(1, 31);
        Field(2, 31);
        Prepare(31);  // a rebuild, not a multiple of 30
        const std::string lines = ::testing::internal::GetCapturedStderr();
        const bool lighting =
            lines.find("Grass native surface lighting: frame=30 available=0 requested=1\n") != std::string::npos;
        const bool entry30 = lines.find("[grass-entry] frame=30 static_rebuild_ms=") != std::string::npos;
        const bool entry31 = lines.find("[grass-entry] frame=31 static_rebuild_ms=") != std::string::npos &&
                             lines.find(" sources=2 anchors=") != std::string::npos;
        const bool quiet = lines.find("Grass native surface lighting: frame=31") == std::string::npos;
        std::fflush(stderr);
        if (lighting != on) std::_Exit(1);
        if (entry30 != on) std::_Exit(2);
        if (entry31 != on) std::_Exit(3);
        if (!quiet) std::_Exit(4);
        std::_Exit(0);
    };
    EXPECT_EXIT(run(true), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(run(false), ::testing::ExitedWithCode(0), "");
}

// With the GPU selection verified ("CORVANE_GRASS_GPU_SELECTION_VERIFY", read when the pass is made)
// the CPU selects beside the GPU and each frame's read-back (scripted here) is compared with the CPU
// list of the same parity.
TEST_F(InteractiveGrassPrepareTest, GpuVerificationComparesAScriptedReadBackWithTheCpuList) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [&] {
        if (!Start()) std::_Exit(10);
        Impl().gpuSelectionOn = true;
        Impl().gpuSelectionVerifyOn = true;
        Observe(kPrepareTexture, 0xFF);
        LookAtFieldOne();
        GrassGpuSelectionReadback invalid;
        Impl().scriptedReadBack = invalid;
        ::testing::internal::CaptureStderr();
        Field(1, 41);
        if (!Prepare(41)) std::_Exit(1);
        const std::vector<std::uint32_t> cpu = Impl().selectedRoots;
        if (cpu.size() < 2) std::_Exit(2);
        GrassGpuSelectionReadback reordered;
        reordered.valid = true;
        reordered.admittedTotal = static_cast<std::uint32_t>(cpu.size());
        reordered.visible.assign(cpu.rbegin(), cpu.rend());
        Impl().scriptedReadBack = reordered;
        Field(1, 42);
        if (!Prepare(42)) std::_Exit(3);
        if (pass.LastBladeCount() != cpu.size()) std::_Exit(4);
        GrassGpuSelectionReadback other = reordered;
        other.visible = {0xFFFFFFF0u};
        Impl().scriptedReadBack = other;
        Field(1, 43);
        Prepare(43);
        const std::string lines = ::testing::internal::GetCapturedStderr();
        if (lines.find("[grass-gpu-selection] frame=41") != std::string::npos) std::_Exit(5);  // nothing to compare
        const std::string same = "[grass-gpu-selection] frame=42 cpu=" + std::to_string(cpu.size()) +
                                 " gpu=" + std::to_string(cpu.size()) + " differing=1 first=0 ";
        if (lines.find(same) == std::string::npos) std::_Exit(6);
        if (lines.find("[grass-gpu-selection-roots] frame=43 only_cpu=" + std::to_string(cpu.size()) +
                       " only_gpu=1 ") == std::string::npos) {
            std::_Exit(7);
        }
        if (lines.find("differing=" + std::to_string(cpu.size() + 1) + " first=0 frames=2 ") == std::string::npos) {
            std::_Exit(8);
        }
        std::_Exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

// The GPU route draws before its count is known: the count stays pending until a read-back
// arrives, and a CPU-route frame is never pending.
TEST_F(InteractiveGrassPrepareTest, TheGpuRouteCountIsPendingUntilAReadBackArrives) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Impl().EnsurePipelines()) << pass.UnavailableReason();
    ASSERT_TRUE(Impl().selectorAvailable);
    Impl().gpuSelectionOn = true;
    Observe(kPrepareTexture, 0xFF);
    LookAtFieldOne();
    Impl().scriptedReadBack = GrassGpuSelectionReadback{};
    Field(1, 50);
    ASSERT_TRUE(Prepare(50));
    EXPECT_EQ(pass.LastBladeCount(), 0u);
    EXPECT_TRUE(pass.LastBladeCountPending());
    GrassGpuSelectionReadback arrived;
    arrived.valid = true;
    arrived.admittedTotal = 37;
    Impl().scriptedReadBack = arrived;
    Field(1, 51);
    ASSERT_TRUE(Prepare(51));
    EXPECT_EQ(pass.LastBladeCount(), 37u);
    EXPECT_FALSE(pass.LastBladeCountPending());
    Impl().scriptedReadBack = GrassGpuSelectionReadback{};
    Field(1, 52);
    ASSERT_TRUE(Prepare(52));
    EXPECT_TRUE(pass.LastBladeCountPending()) << "a lost read-back is pending again";
    Impl().scriptedReadBack.reset();
    Impl().gpuSelectionOn = false;
    Field(1, 53);
    ASSERT_TRUE(Prepare(53));
    EXPECT_GT(pass.LastBladeCount(), 0u);
    EXPECT_FALSE(pass.LastBladeCountPending());
}

}  // namespace
}  // namespace Fast::Tavro
