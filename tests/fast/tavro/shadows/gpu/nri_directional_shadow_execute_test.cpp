// Directional shadow map executions on lavapipe over a scene frame built here.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shadow_execute_gpu_fixture.h"
#include "tavro_test/test_program_child.h"

namespace {

using namespace shadow_execute_test;

// Runs the shadow pass on scenes built by the fixture, then checks it from three sides: the
// telemetry of the last execution, the history published for a frame, and depths read back from
// the atlas and its slots. Frame ids rise within a scene, because pages kept from one execution
// are what the next one reuses. Most later tests therefore run a first frame as a baseline and
// compare the following frames with it.
TEST_F(ShadowExecuteGpuTest, AStaticSceneIsDrawnOnceAndPublished) {
    ASSERT_TRUE(RunFrame(1, 1));
    EXPECT_EQ(pass->LastExecutionStage(), 7);
    EXPECT_GT(pass->LastLightTelemetry().pageUpdates, 0u);
    EXPECT_GT(pass->LastCasterCount(), 0u);
    EXPECT_FALSE(pass->LastExecutionUsedNativeLight());
    EXPECT_EQ(pass->LastKeyframeTelemetry().displayedLayouts, 1u);
    const NriDirectionalShadowHistorySnapshot snapshot = pass->FindLatestHistory(kNamespace, kTarget, 1);
    ASSERT_NE(snapshot.atlasImage, nullptr);
    EXPECT_GT(snapshot.state.layout.levelCount, 0u);
    EXPECT_EQ(snapshot.state.frameId, 1u);
    EXPECT_NE(snapshot.currentKeyframeView, nullptr);
    EXPECT_NEAR(snapshot.state.lightDirection[1], 0.70710678f, 1e-5f);
    // One tile means the atlas is a single 1024 x 1024 map, which the readback and the indexing
    // below rely on.
    ASSERT_EQ(snapshot.state.atlasTiles, 1u);

    // The published pages hold depths in [0, 1], the quad's below 1, and the atlas holds the slot's pages
    // where they are (outside pages nothing is defined).
    const std::vector<float> atlas = ReadDepth(snapshot.atlasImage, 1024, 1024);
    const std::vector<float> slot = ReadDepth(Inner().histories.at({kNamespace, kTarget}).slots[0].texture.image,
                                              1024, 1024);
    std::size_t pages = 0;
    std::size_t covered = 0;
    for (std::uint32_t entry : snapshot.state.pageTable) {
        // Zero and the lit marker refer to no stored page, so there are no texels to compare.
        if (entry == 0 || entry == kVirtualShadowPageLit) continue;
        ++pages;
        // Entries hold the page number plus one. At 1024 / 134 = 7 pages a row, entry 10 is page
        // 9, in column 2 and row 1, so its texels start at x = 268, y = 134.
        const std::uint32_t page = entry - 1;
        const std::uint32_t x0 = page % (1024 / 134) * 134;
        const std::uint32_t y0 = page / (1024 / 134) * 134;
        for (std::uint32_t y = y0; y < y0 + 134; ++y) {
            for (std::uint32_t x = x0; x < x0 + 134; ++x) {
                const float depth = atlas[std::size_t{y} * 1024 + x];
                ASSERT_GE(depth, 0.0f) << x << "," << y;
                ASSERT_LE(depth, 1.0f) << x << "," << y;
                ASSERT_EQ(depth, slot[std::size_t{y} * 1024 + x]) << x << "," << y;
                // Counts texels nearer than the far value 1, so that pages left entirely empty
                // cannot pass the test.
                covered += depth < 1.0f ? 1 : 0;
            }
        }
    }
    EXPECT_GT(pages, 0u);
    EXPECT_GT(covered, 0u);

    // Nothing moved: no page is drawn again, and the state is published for the new frame.
    ASSERT_TRUE(RunFrame(2, 1));
    // Both counters describe the last execution alone, so a frame served wholly from kept pages
    // reports zero for each.
    EXPECT_EQ(pass->LastLightTelemetry().pageUpdates, 0u);
    EXPECT_EQ(pass->LastCasterCount(), 0u);
    EXPECT_EQ(pass->FindLatestHistory(kNamespace, kTarget, 2).state.frameId, 2u);

    // A changed content stamp redraws its pages.
    stamp = 0x57A4;
    WriteQuad(0, 5.0f, 0.0f);
    ASSERT_TRUE(RunFrame(3, 1));
    EXPECT_GT(pass->LastLightTelemetry().pageUpdates, 0u);
}

TEST_F(ShadowExecuteGpuTest, MovingOneCasterRedrawsOnlyPagesItTouches) {
    withSecond = true;
    ASSERT_TRUE(RunFrame(1, 2));
    const std::uint32_t firstPages = pass->LastLightTelemetry().pageUpdates;
    ASSERT_GT(firstPages, 0u);
    // An unchanged frame in between shows that every page was kept, so the updates of frame 3 can
    // only come from the moved quad.
    ASSERT_TRUE(RunFrame(2, 2));
    EXPECT_EQ(pass->LastLightTelemetry().pageUpdates, 0u);

    // The far quad rises: only pages it touches are drawn again (with every caster they hold), not all.
    secondStamp = 0xB0C6;
    WriteQuad(1, 5.0f, 600.0f);
    ASSERT_TRUE(RunFrame(3, 2));
    const std::uint32_t moved = pass->LastLightTelemetry().pageUpdates;
    EXPECT_GT(moved, 0u);
    // Strictly fewer than the first frame, which had to draw everything; equality would mean the
    // move had thrown away the whole cache.
    EXPECT_LT(moved, firstPages);
    const VirtualShadowMapCache& cache = Inner().histories.at({kNamespace, kTarget}).slots[0].cache;
    for (const VirtualShadowPageUpdate& update : cache.updates) {
        // All updates share one flat caster list, and each owns the range from staticCasterFirst
        // for staticCasterCount entries: first 4 and count 2 covers entries 4 and 5. Caster 1 is
        // the second quad, and find returns the end of the range when it is absent.
        const auto first = cache.staticCasters.begin() + update.staticCasterFirst;
        EXPECT_NE(std::find(first, first + update.staticCasterCount, 1u), first + update.staticCasterCount)
            << "a redrawn page holds the moved caster";
    }
}

TEST_F(ShadowExecuteGpuTest, ADriftingLightConstructsRotatesAndBlendsThenCalmFramesDropTheOtherSlots) {
    bool constructed = false, rotated = false, blended = false, threeTiles = false;
    std::uint64_t frameId = 1;
    const auto run = [&](double degrees) {
        NriDirectionalShadowExecuteDesc desc = Execute(frameId);
        // The angle is the light's height above the horizon, with sine as y and cosine as z, so 0
        // degrees of drift gives the 45 degree light.
        const double radians = (45.0 + degrees) * 3.14159265358979323846 / 180.0;
        desc.keyLight.directionTowardSource = {0.0f, static_cast<float>(std::sin(radians)),
                                               static_cast<float>(std::cos(radians))};
        EXPECT_TRUE(RunFrame(frameId, 1, &desc)) << frameId;
        ++frameId;
    };
    // The light climbs 0.05 degrees a frame, from 45 to 45 + 0.05 * 119 = 50.95 degrees.
    // Construction, rotation and blending fall in different frames, so each flag gathers what any
    // single frame showed.
    for (int i = 0; i < 120; ++i) {
        run(0.05 * i);
        const DirectionalShadowKeyframeTelemetry& keyframe = pass->LastKeyframeTelemetry();
        constructed |= keyframe.constructionPages > 0;
        rotated |= keyframe.rotation;
        // Two displayed layouts alone are not enough: a weight below 1 shows that the older one
        // still contributes.
        blended |= keyframe.displayedLayouts == 2 && keyframe.weight < 1.0f;
        // run has already advanced frameId, so the frame just executed is frameId - 1.
        threeTiles |= pass->FindLatestHistory(kNamespace, kTarget, frameId - 1).state.atlasTiles == 3;
    }
    EXPECT_TRUE(constructed);
    EXPECT_TRUE(rotated);
    EXPECT_TRUE(blended);
    EXPECT_TRUE(threeTiles);

    // Calm: after 600 executions without construction or blending only the current slot keeps a texture.
    for (int i = 0; i < 640; ++i) run(0.05 * 119);
    const Impl::TargetHistory& history = Inner().histories.at({kNamespace, kTarget});
    // A negative slot would pass through the casts below as a huge index, so the test stops here.
    ASSERT_GE(history.currentSlot, 0);
    EXPECT_EQ(history.steadyFrames, 600u);
    for (std::int32_t s = 0; s < 3; ++s) {
        // Compares two truth values: the current slot must have an image and the other two must
        // not.
        EXPECT_EQ(history.slots[static_cast<std::size_t>(s)].texture.image != nullptr, s == history.currentSlot) << s;
    }
    // The atlas shrinks to one tile only when slot 0 is current; with slot 1 or 2 it keeps all
    // three.
    EXPECT_EQ(history.atlasTiles, history.currentSlot == 0 ? 1u : 3u);
    EXPECT_EQ(pass->FindLatestHistory(kNamespace, kTarget, frameId - 1).previousKeyframeView, nullptr);
}

// The limit is 512 candidates, inclusive. The refused frame 2 must leave frame 1 published, so a
// lookup for frame 2 still finds frame 1, and the pass must work again on the next frame that
// fits.
TEST_F(ShadowExecuteGpuTest, TooManyCandidatesFailAtTheFirstStageAndKeepThePreviousState) {
    ASSERT_TRUE(RunFrame(1, 1));
    EXPECT_FALSE(RunFrame(2, 513));
    EXPECT_EQ(pass->LastExecutionStage(), 1);
    EXPECT_EQ(pass->FindLatestHistory(kNamespace, kTarget, 2).state.frameId, 1u);
    EXPECT_TRUE(RunFrame(3, 512)) << "512 still fit";
}

TEST_F(ShadowExecuteGpuTest, RefusesWhatItMayNotRun) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(NriDirectionalShadowExecuteDesc&);
        std::uint8_t stage;
    };
    // The stage tells how far an execution came. The first four cases stop at stage 0, before any
    // work on candidates, while a missing light is noticed only at stage 2, after the candidate
    // check at stage 1.
    const Case cases[] = {
        {"shadows off", [](NriDirectionalShadowExecuteDesc& d) { d.settings.Mode = DirectionalShadowMode::Off; }, 0},
        {"another surface", [](NriDirectionalShadowExecuteDesc& d) { d.surfaceValue += 4; }, 0},
        {"unauthorized stage",
         [](NriDirectionalShadowExecuteDesc& d) { d.authorization.stage = Fast::Renderer::ExtensionStage::Composition; },
         0},
        {"another frame", [](NriDirectionalShadowExecuteDesc& d) { d.frameId = 9; }, 0},
        {"no light", [](NriDirectionalShadowExecuteDesc& d) {
             // Both the key light and the native light must be off, since either one could
             // otherwise provide a direction to cast from.
             d.keyLight.intensity = 0.0f;
             d.nativeDirectStrength = 0.0f;
         }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh description for each case, so one change does not carry over into the next.
        NriDirectionalShadowExecuteDesc desc = Execute(1);
        c.change(desc);
        EXPECT_FALSE(RunFrame(1, 1, &desc));
        EXPECT_EQ(pass->LastExecutionStage(), c.stage);
    }
}

TEST_F(ShadowExecuteGpuTest, PagesHoldTheDepthsOfTheModelAndOnlyAMovedBoxRedrawsItsPages) {
    const std::vector<Triangle> plane = Square(0, 0, 200, 0);
    const std::vector<Triangle> near = Box(-60, 0, 20, 40);
    std::vector<Triangle> far = Box(70, 30, 15, 60);
    NriDirectionalShadowExecuteDesc desc = Execute(1);
    desc.settings.DepthBiasConstant = 0.0f;  // the model has no bias
    desc.settings.DepthBiasSlope = 0.0f;
    // far is captured by reference, so assigning a new box to it changes what the next call
    // uploads. The second argument of MeshDraw is the first vertex: a box has 10 triangles or 30
    // vertices, so starts at 0, 64 and 128 do not overlap.
    const auto draws = [&](std::uint64_t farStamp) {
        return std::vector<PicaSceneDrawRecordDesc>{MeshDraw(1, 0, plane, 0x9A1), MeshDraw(2, 64, near, 0x9A2),
                                                    MeshDraw(3, 128, far, farStamp)};
    };
    ASSERT_TRUE(RunDraws(desc, draws(0x9A3)));
    const std::uint32_t firstPages = pass->LastLightTelemetry().pageUpdates;
    ASSERT_GT(firstPages, 0u);
    EXPECT_EQ(CompareWithModel(Join({&plane, &near, &far})), "");

    desc.frameId = 2;
    ASSERT_TRUE(RunDraws(desc, draws(0x9A3)));
    EXPECT_EQ(pass->LastLightTelemetry().pageUpdates, 0u);

    // The box moves 10 units along x, and its new stamp below marks the content as changed; the
    // plane and the near box keep theirs.
    far = Box(80, 30, 15, 60);
    desc.frameId = 3;
    ASSERT_TRUE(RunDraws(desc, draws(0x9A4)));
    const std::uint32_t moved = pass->LastLightTelemetry().pageUpdates;
    EXPECT_GT(moved, 0u);
    EXPECT_LT(moved, firstPages);
    const VirtualShadowMapCache& cache = Inner().histories.at({kNamespace, kTarget}).slots[0].cache;
    for (const VirtualShadowPageUpdate& update : cache.updates) {
        const auto first = cache.staticCasters.begin() + update.staticCasterFirst;
        // Caster 2 is the far box, the third draw of the list.
        EXPECT_NE(std::find(first, first + update.staticCasterCount, 2u), first + update.staticCasterCount)
            << "a redrawn page holds the moved box";
    }
    // The comparison covers pages kept from frame 1 as well as redrawn ones, so a page that should
    // have been redrawn would show here with the box at its old place.
    EXPECT_EQ(CompareWithModel(Join({&plane, &near, &far})), "");
}

// An indexed caster's indices count from the record's base vertex, as its scene draw's do: the box's
// stream starts at the plane's vertices and only the base vertex reaches the box.
TEST_F(ShadowExecuteGpuTest, IndexedCastersCountTheirIndicesFromTheBaseVertex) {
    const std::vector<Triangle> plane = Square(0, 0, 200, 0);
    const std::vector<Triangle> box = Box(-60, 0, 20, 40);
    NriDirectionalShadowExecuteDesc desc = Execute(1);
    desc.settings.DepthBiasConstant = 0.0f;  // the model has no bias
    desc.settings.DepthBiasSlope = 0.0f;
    constexpr std::uint32_t kBoxFirst = 64;
    // Byte 192000 of the mesh buffer, which holds vertices and indices alike.
    constexpr std::uint64_t kIndexBytes = std::uint64_t{3000} * 64;  // past every vertex written here
    const PicaSceneDrawRecordDesc planeDraw = MeshDraw(1, 0, plane, 0x9B1);
    PicaSceneDrawRecordDesc boxDraw = MeshDraw(2, kBoxFirst, box, 0x9B2);
    auto* indices = reinterpret_cast<std::uint16_t*>(static_cast<std::uint8_t*>(mesh.mapped) + kIndexBytes);
    // Indices run from 0 to 29 and become vertices 64 to 93 through the base vertex. Taken without
    // it, the first six would fetch the plane's vertices instead.
    for (std::uint32_t i = 0; i < boxDraw.draw_count; ++i) indices[i] = static_cast<std::uint16_t>(i);
    // The binding starts at byte 0, not at the box, and spans (64 + 30) * 64 = 6016 bytes, so the
    // base vertex stays inside it. The list lives behind a unique_ptr so that its address holds
    // when meshBindings grows.
    meshBindings.push_back(std::make_unique<std::vector<PicaSceneVertexBufferBinding>>(std::vector<PicaSceneVertexBufferBinding>{
        {0, 0, std::uint64_t{kBoxFirst + boxDraw.draw_count} * 64, 64}}));
    boxDraw.vertex_bindings = *meshBindings.back();
    boxDraw.indexed = 1;
    boxDraw.index_offset = kIndexBytes;
    boxDraw.base_vertex = kBoxFirst;
    ASSERT_TRUE(RunDraws(desc, {planeDraw, boxDraw}));
    EXPECT_EQ(CompareWithModel(Join({&plane, &box})), "");
}

// The trace switches are read once per process: this runs in a child started with them set.
TEST_F(ShadowExecuteGpuTest, TraceChild) {
    if (std::getenv("TAVRO_TEST_SHADOW_TRACE_CHILD") == nullptr) GTEST_SKIP() << "runs in the child of TraceRuns";
    const auto draws = [&](std::uint64_t stamp) {
        PicaSceneDrawRecordDesc owned = MeshDraw(1, 0, Square(0, 0, 40, 10), stamp);
        // The trace prints the owner in full and its upper half again as the actor, 0042.
        owned.temporal_identity.owner = 0x0000004200000007ull;
        owned.temporal_identity.lifetime = 5;
        // Without an owner a caster is traced only with the world switch.
        PicaSceneDrawRecordDesc world = MeshDraw(2, 6, Square(80, 0, 20, 10), 0x3333);
        return std::vector<PicaSceneDrawRecordDesc>{owned, world};
    };
    testing::internal::CaptureStderr();
    ASSERT_TRUE(RunDraws(Execute(1), draws(0x1111)));
    ASSERT_TRUE(RunDraws(Execute(2), draws(0x2222)));
    const std::string frames = testing::internal::GetCapturedStderr();
    EXPECT_NE(frames.find("[shadow-caster-trace] v=1 warmup=0 interval=120 clock=unix_ms\n"), std::string::npos)
        << frames;

    // Rebuilds the target key of the trace line: each byte is xored in and the product with the
    // 64-bit FNV prime wraps, low byte first, over eight bytes of namespace and then four of
    // target. Zero bytes still multiply, so the byte counts and their order matter.
    std::uint64_t key = 0x14650fb0739d0383ull;
    for (std::uint64_t v = kNamespace, i = 0; i < 8; ++i, v >>= 8) key = (key ^ (v & 0xFF)) * 0x100000001b3ull;
    for (std::uint64_t v = kTarget, i = 0; i < 4; ++i, v >>= 8) key = (key ^ (v & 0xFF)) * 0x100000001b3ull;
    char target[128];
    std::snprintf(target, sizeof target, "target=%016llx owner=0000004200000007 actor=0042 lifetime=5 ",
                  static_cast<unsigned long long>(key));
    // The stability line is written when the pass is destroyed, so a second capture surrounds only
    // the reset.
    testing::internal::CaptureStderr();
    pass.reset();
    const std::string flushed = testing::internal::GetCapturedStderr();
    EXPECT_NE(flushed.find(std::string("[shadow-caster-stability] v=1 ") + target), std::string::npos) << flushed;
    // Two executions form one pair. The stamp went from 0x1111 to 0x2222 with the same caster
    // present, which counts as a version change and not as a membership change.
    EXPECT_NE(flushed.find(" observed=2 pairs=1 unchanged=0 membership_changes=0 version_changes=1 "),
              std::string::npos)
        << flushed;
    EXPECT_EQ(flushed.find("owner=0000000000000000"), std::string::npos) << "the world caster is not traced";
}

// Traced casters are observed per execution and flushed when the pass is destroyed.
TEST(ShadowCasterTrace, TraceRuns) {
    // The child's process starts with the switches already in place; setting them here would come
    // too late for a process that has read them. The warmup of 0 reappears in the header line the
    // child expects.
    const tavro_test::ChildResult child = tavro_test::RunTestChild(
        "ShadowExecuteGpuTest.TraceChild",
        {"TAVRO_TEST_SHADOW_TRACE_CHILD=1", "CORVANE_SHADOW_CASTER_TRACE=1", "CORVANE_SHADOW_CASTER_TRACE_WARMUP=0"},
        {"CORVANE_SHADOW_CASTER_TRACE", "TAVRO_TEST_SHADOW_TRACE_CHILD"});
    EXPECT_TRUE(child.passed) << child.output;
}

// Adds a room whose shell, a flat roof, stands in for the drawn floor as the caster. Floor and
// roof have the same extent but different heights, so the depths in the pages tell which of the
// two was cast.
class RoomShellExecuteGpuTest : public ShadowExecuteGpuTest {
protected:
    void SetUp() override {
        ShadowExecuteGpuTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the code below would use a pass that may not exist.
        if (HasFatalFailure()) return;
        auto shell = std::make_shared<RoomShadowShell>();
        shell->key = 0x5E11;
        shell->checksum = 0xC0FFEE;
        // A 100 x 100 roof at height 30 over the room's floor.
        shell->vertices = {{-50, 30, -50}, {50, 30, -50}, {50, 30, 50}, {-50, 30, 50}};
        shell->indices = {0, 1, 2, 0, 2, 3};
        shell->masks = {0, 0};
        shell->bounds = {{-50, 30, -50}, {50, 30, 50}, true};
        auto scene = std::make_shared<RoomShadowShellScene>();
        scene->scope = 0x1234;
        scene->instances.push_back({shell->key, shell, false});
        shells = scene;
        environment.enabled = true;
        environment.shadowCasterFaces = ShadowCasterFaces::InteriorShells;
        environment.directionalLights[0].directionTowardSource = {0.0f, 0.70710678f, 0.70710678f};
        environment.directionalLights[0].intensity = 1.0f;
        // Replaces the pass's clock with the now member, so the tests can step over the log
        // interval without waiting.
        Inner().steadyNanoseconds = [this] { return now; };
    }

    NriDirectionalShadowExecuteDesc ShellExecute(std::uint64_t frameId) {
        NriDirectionalShadowExecuteDesc desc = Execute(frameId);
        // The description points at the member itself, so a test that changes environment before
        // the run has its change seen.
        desc.environment = &environment;
        desc.keyLight = environment.directionalLights[0];
        desc.settings.DepthBiasConstant = 0.0f;
        desc.settings.DepthBiasSlope = 0.0f;
        return desc;
    }

    // A static room floor drawn by the title's draw pass, carrying the room's shell scene.
    PicaSceneDrawRecordDesc Floor(std::uint64_t identity) {
        // The identity is added to the stamp so that several floors differ in content stamp while
        // sharing the same vertices.
        PicaSceneDrawRecordDesc desc = MeshDraw(identity, 0, floor, 0xF100 + identity);
        desc.composition_provenance = 1;
        desc.room_shadow_shells = shells;
        return desc;
    }

    std::string RunCaptured(const NriDirectionalShadowExecuteDesc& desc, std::size_t floors, bool* result) {
        std::vector<PicaSceneDrawRecordDesc> draws;
        for (std::size_t i = 0; i < floors; ++i) draws.push_back(Floor(i + 1));
        testing::internal::CaptureStderr();
        *result = RunDraws(desc, draws);
        return testing::internal::GetCapturedStderr();
    }

    std::vector<Triangle> floor = Square(0, 0, 50, 0);
    std::shared_ptr<const RoomShadowShellScene> shells;
    PicaEnvironmentLighting environment;
    std::int64_t now = 1'000'000'000;
};

// With a shell ready, the floor is taken out and the roof cast in its place, and one log line
// reports the counts. The scope 4660 is the scene's 0x1234 in decimal.
TEST_F(RoomShellExecuteGpuTest, ShellsReplaceTheRoomGeometryAndTheLineIsThrottled) {
    bool result = false;
    std::string log = RunCaptured(ShellExecute(1), 1, &result);
    ASSERT_TRUE(result);
    EXPECT_NE(log.find("CORVANE_ROOM_SHADOW_SHELL event=replace status=replaced frame=1 native_casters=1 "
                       "shell_triangles=2 rooms=1 scope=4660 native_candidates=1 native_drawable=1 room_candidates=1 "
                       "snapshots=1 ready_snapshots=1 missing_snapshots=0 reject_unknown_domain=0 "
                       "reject_other_domain=0 reject_actor=0 reject_other_pass=0 reject_alpha_test=0 "
                       "reject_translucent=0 reject_alpha_program=0 reject_pipeline=0\n"),
              std::string::npos)
        << log;
    // Only the roof casts: the floor it replaced is gone from the pages.
    EXPECT_GT(pass->LastCasterCount(), 0u);
    const std::vector<Triangle> roof = Square(0, 0, 50, 30);
    EXPECT_EQ(CompareWithModel(roof), "");

    // One nanosecond short of 2 s since the first line, so frame 2 is silent. One more makes
    // exactly 2 s, which is enough, and the silent frame has not restarted the interval.
    now += 1'999'999'999;
    log = RunCaptured(ShellExecute(2), 1, &result);
    EXPECT_TRUE(result);
    EXPECT_EQ(log.find("CORVANE_ROOM_SHADOW_SHELL"), std::string::npos) << "within 2 s of the last line";
    now += 1;
    log = RunCaptured(ShellExecute(3), 1, &result);
    EXPECT_TRUE(result);
    EXPECT_NE(log.find("status=replaced frame=3 "), std::string::npos) << log;
}

// 512 floors fill the candidate limit by themselves, which leaves no room for the shell. The
// execution still succeeds, and the log reports zero replaced casters and shell triangles. All the
// floors coincide, so the model needs only one.
TEST_F(RoomShellExecuteGpuTest, TooManyCastersWithTheShellsKeepTheTitlesOwnGeometry) {
    bool result = false;
    const std::string log = RunCaptured(ShellExecute(1), 512, &result);
    ASSERT_TRUE(result);
    EXPECT_NE(log.find("status=caster_limit frame=1 native_casters=0 shell_triangles=0 rooms=1"), std::string::npos)
        << log;
    EXPECT_EQ(CompareWithModel(floor), "") << "the floor still casts";
}

TEST_F(RoomShellExecuteGpuTest, OtherCasterFacesWriteNoLine) {
    // The records still carry the shell scene; the face setting alone turns the replacement and
    // its log line off.
    environment.shadowCasterFaces = ShadowCasterFaces::Both;
    bool result = false;
    const std::string log = RunCaptured(ShellExecute(1), 1, &result);
    ASSERT_TRUE(result);
    EXPECT_EQ(log.find("CORVANE_ROOM_SHADOW_SHELL"), std::string::npos) << log;
}

}  // namespace
