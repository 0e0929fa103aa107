// The GPU grass selection on lavapipe with validation on: the visible lists per source and slot
// against a CPU reference built from the level-of-detail policy and the sphere test, capacity cuts
// that keep whole clusters and then leading anchors, invalid requests and slot orders, and the
// cluster-word upload skipped while the key is unchanged.

#include "fast/tavro/grass/grass_gpu_selector.h"

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/tavro/grass/grass_frustum.h"
#include "fast/tavro/grass/grass_placement_set.h"
#include "fast/tavro/grass/grass_world_placement.h"
#include "grass_shader_cache_folder.h"
#include "grass_vulkan_options.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/grass_synthetic_placement.h"
#include "tavro_test/spirv_in_process.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {
namespace {

using grass_test::SynchronizationChecked;

using tavro_test::BuildGrassTestPlacement;
using tavro_test::GrassTestLevelViewProjection;

// A jittered field of blades, clustered and built as a world placement.
GrassWorldPlacement Field(int side, float spacing, float originX, std::uint32_t seedBase) {
    // The counter seed runs through the whole grid, x outside and z inside, and every
    // random-looking value comes from it. The same arguments therefore give the same field on
    // every run, and failures can be repeated.
    std::vector<GrassAnchor> anchors;
    std::uint32_t seed = seedBase;
    for (int x = 0; x < side; ++x) {
        for (int z = 0; z < side; ++z) {
            GrassAnchor a;
            // The multiply wraps at 32 bits and the shift keeps the top byte, so jitter is a
            // multiple of 1/256 in [0, 1). Seed 1 gives 158/256, about 0.617, and so a height of
            // 8.9375.
            const float jitter = static_cast<float>((seed * 2654435761u) >> 24) / 256.0f;
            a.position = {originX + spacing * (static_cast<float>(x) + 0.3f * jitter), 0,
                          spacing * (static_cast<float>(z) + 0.2f * jitter)};
            a.normal = {0, 1, 0};
            // Multiplying by an odd number modulo 2^32 maps different counters to different seeds,
            // so no two blades of a field share one. The second field starts at 900001, far past
            // the 22,500 counters of the first, which keeps the two fields apart as well.
            a.seed = (seed++) * 2246822519u + 7;
            a.height = 4.0f + 8.0f * jitter;
            a.width = 0.5f;
            a.widthAxis = {1, 0};
            anchors.push_back(a);
        }
    }
    return BuildGrassTestPlacement(BuildGrassPlacementSet(std::move(anchors), 40.0f));
}

// The test request and the CPU reference both take their limits from this one policy. Changing a
// number moves both sides together, but it can also empty a bin that a test expects to be filled.
GrassLodPolicy Policy() {
    GrassLodPolicy policy;
    policy.drawDistance = 1500.0f;
    policy.lodStartFraction = 0.2f;
    policy.lodEndFraction = 0.9f;
    policy.farDensity = 0.15f;
    policy.segmentLodStartDistance = 200.0f;
    policy.segmentLodEndDistance = 800.0f;
    policy.nearSegments = 3;
    policy.farSegments = 1;
    return policy;
}

// The sources hold raw pointers into the inner vectors of clusterWords. Moving a Scene keeps those
// buffers in place, but a copied Scene would still point at the words of the one it was copied
// from. Resizing an inner vector would leave its source dangling.
struct Scene {
    std::vector<GrassWorldPlacement> placements;
    std::vector<std::vector<std::uint32_t>> clusterWords;
    std::vector<GrassGpuSelectionSource> sources;
    std::vector<std::uint32_t> anchorWords;  // 12 per anchor
    std::vector<std::uint32_t> placementOfSource;
};

Scene MakeScene() {
    Scene scene;
    // The third source looks at a copy of the first field: each source owns its anchors, whose slot
    // words the count pass writes.
    scene.placements.push_back(Field(150, 12.0f, 0.0f, 1));
    scene.placements.push_back(Field(90, 15.0f, 2000.0f, 900001));
    scene.placements.push_back(scene.placements[0]);
    std::vector<std::uint32_t> bases;
    for (const GrassWorldPlacement& p : scene.placements) {
        // A base counts anchors, not words, so it is read before this placement's words are
        // appended. The first placement gets 0, and the next gets the first one's anchor count.
        bases.push_back(static_cast<std::uint32_t>(scene.anchorWords.size() / 12));
        const std::size_t at = scene.anchorWords.size();
        scene.anchorWords.resize(at + p.anchors.size() * 12);
        // The space made above is 12 words, or 48 bytes, per anchor, while the copy uses the size
        // of the struct. The two must agree: a larger GrassWorldAnchor would write past the end.
        // The cluster copy below has the same bond at 8 words, or 32 bytes.
        std::memcpy(scene.anchorWords.data() + at, p.anchors.data(), p.anchors.size() * sizeof(GrassWorldAnchor));
        std::vector<std::uint32_t> words(p.clusters.size() * 8);
        std::memcpy(words.data(), p.clusters.data(), p.clusters.size() * sizeof(GrassWorldCluster));
        scene.clusterWords.push_back(std::move(words));
    }
    // The eyes give different mixes of distance. The first stands inside its field, the second
    // about 150 units beyond the z end of its field, and the third about 600 units beyond, so the
    // third has no near blades.
    const struct {
        std::uint32_t placement;
        std::array<float, 3> eye;
        float yaw;
    } views[3] = {{0, {900.0f, 40.0f, 1700.0f}, 0.3f}, {1, {2600.0f, 30.0f, 1500.0f}, -0.2f}, {2, {300.0f, 60.0f, 2400.0f}, 0.0f}};
    for (const auto& view : views) {
        GrassGpuSelectionSource source;
        source.clusters = scene.clusterWords[view.placement].data();
        source.clusterCount = scene.placements[view.placement].clusters.size();
        // Clusters number their anchors from the start of their own placement. The base turns such
        // a number into an index in the shared anchor buffer, and that sum is what the visible
        // lists hold.
        source.anchorBase = bases[view.placement];
        source.viewProjection = GrassTestLevelViewProjection(view.eye, view.yaw);
        source.eye = view.eye;
        scene.sources.push_back(source);
        scene.placementOfSource.push_back(view.placement);
    }
    return scene;
}

// Stands for both "no bin" and "no slot". It must stay above every bin number and every slot
// position, since the reference compares both with it.
constexpr std::uint32_t kNoSlot = 0xFF;

// Bins run by segment count and then by plane count: one segment with one plane is bin 0, and
// three segments with two planes are (3 - 1) * 2 + 2 - 1 = 5. Twelve segments end at bin 23. The
// tuft is tested first because its bin lies outside this formula.
std::uint32_t BinOf(const GrassLodResolution& r) {
    if (!r.visible) return kNoSlot;
    if (r.tuft) return kGrassSelectionTuftBin;
    const std::uint32_t segments = std::clamp<std::uint32_t>(r.segments, 1, 12);
    return (segments - 1) * 2 + r.planes - 1;
}

// The expected result in the layout of the readback. The admitted counts start at zero, so pairs
// without a hit compare as zero, and their sum equals both total and the length of visible.
struct Expected {
    std::vector<std::uint32_t> visible;  // source by source, slot by slot
    std::array<std::array<std::uint32_t, kGrassSelectionMaxSlots>, kGrassSelectionMaxSources> admitted{};
    std::uint32_t total = 0;
};

// Works in two phases: it gathers hits by source, cluster and anchor, cuts them to the capacity,
// and only then groups them by source and slot. Cutting after the grouping would drop the last
// slots instead of the last clusters, which is a different selection.
Expected Reference(const Scene& scene, const GrassLodPolicy& policy, const std::vector<GrassGpuSelectionSlot>& slots,
                   float bladeScale, bool frustum, std::uint32_t capacity) {
    std::array<std::uint32_t, 25> slotOfBin;
    // Inverts the slot list, so that a bin finds its slot in one step. A bin left at kNoSlot is
    // not drawn. The array has 25 entries, so a slot with a larger bin must not be passed in.
    slotOfBin.fill(kNoSlot);
    for (std::size_t k = 0; k < slots.size(); ++k) slotOfBin[slots[k].bin] = static_cast<std::uint32_t>(k);
    // Every visible anchor in cluster-slot order, with its source and slot.
    struct Hit {
        std::uint32_t source, slot, anchor;
    };
    std::vector<Hit> hits;
    for (std::size_t s = 0; s < scene.sources.size(); ++s) {
        const GrassGpuSelectionSource& source = scene.sources[s];
        const GrassWorldPlacement& p = scene.placements[scene.placementOfSource[s]];
        const GrassFrustumRadiusScale scale = BuildGrassFrustumRadiusScale(source.viewProjection);
        for (const GrassWorldCluster& c : p.clusters) {
            // Blades scaled above one stick out of the cluster's sphere, so the reach grows by the
            // added height: a height of 12 at scale 1.5 adds 6. A scale below one leaves the reach
            // at the plain radius.
            const float reach = c.radius + c.height * std::max(0.0f, bladeScale - 1.0f);
            const float dx = c.center[0] - source.eye[0], dy = c.center[1] - source.eye[1],
                        dz = c.center[2] - source.eye[2];
            const float squared = dx * dx + dy * dy + dz * dz;
            const float limit = policy.drawDistance + reach;
            if (squared > limit * limit) continue;
            // The distance from the eye to the closest point the cluster can reach, or zero when
            // the eye is within reach. A cluster 1530 away with a reach of 40 passes the limit of
            // 1540 and gets 1490 here. The next test repeats the limit on the rounded value.
            const float nearest = std::max(0.0f, std::sqrt(squared) - reach);
            if (nearest > policy.drawDistance) continue;
            // The relation decides how much work follows: 0 drops the cluster, 1 means each anchor
            // needs its own sphere test, and 2 lets the anchors skip it. With culling off every
            // cluster counts as 2.
            const std::uint8_t relation =
                frustum ? ClassifyGrassSphereInFrustum(source.viewProjection, scale, c.center, c.radius) : 2;
            if (relation == 0) continue;
            // Taken at the nearest distance, this bounds the retention for the whole cluster. It
            // can only reject early; an anchor that passes is still judged at its own distance
            // below.
            const float retention = GrassLodRetentionUpperBound(policy, nearest);
            if (c.visibility > retention) continue;
            for (std::uint32_t k = 0; k < c.anchorCount; ++k) {
                const std::uint32_t local = c.firstAnchor + k;
                const GrassWorldAnchor& a = p.anchors[local];
                const float v = GrassStableVisibilityValue(a.seed);
                // Leaving the loop, rather than skipping one anchor, is right only while a
                // cluster's anchors are sorted by rising visibility value. The negated form also
                // stops at a value that is not a number.
                if (!(v <= retention)) break;
                const float ax = a.position[0] - source.eye[0], ay = a.position[1] - source.eye[1],
                            az = a.position[2] - source.eye[2];
                const float d2 = ax * ax + ay * ay + az * az;
                std::uint32_t bin = kNoSlot;
                if (d2 <= policy.drawDistance * policy.drawDistance) {
                    bin = BinOf(ResolveGrassLodWithStableVisibility(policy, std::sqrt(d2), v));
                }
                // A cluster that crosses the frustum's edge can hold blades outside it. Each blade
                // is tested as a sphere around its anchor: height 8 at scale 1.5 with half width
                // 0.25 gives a radius of 12.5.
                if (bin != kNoSlot && relation == 1 &&
                    ClassifyGrassSphereInFrustum(source.viewProjection, scale, a.position,
                                                 a.height * bladeScale + 2.0f * a.halfWidth) == 0) {
                    bin = kNoSlot;
                }
                const std::uint32_t slot = bin != kNoSlot ? slotOfBin[bin] : kNoSlot;
                // An anchor whose bin has no slot is left out here, before the cut, so it uses up
                // no capacity.
                if (slot != kNoSlot) hits.push_back({static_cast<std::uint32_t>(s), slot, source.anchorBase + local});
            }
        }
    }
    if (hits.size() > capacity) hits.resize(capacity);
    Expected expected;
    expected.total = static_cast<std::uint32_t>(hits.size());
    for (std::size_t s = 0; s < scene.sources.size(); ++s) {
        for (std::size_t k = 0; k < slots.size(); ++k) {
            // Rescanning all hits for each pair keeps the gathering order inside a pair. The lists
            // are compared element by element, so that order is part of the expected result.
            for (const Hit& h : hits) {
                if (h.source == s && h.slot == k) {
                    expected.visible.push_back(h.anchor);
                    ++expected.admitted[s][k];
                }
            }
        }
    }
    return expected;
}

// Each test gets a new context, selector and scene. Requests point into the members scene and
// slots, so a test that changes these after making a request changes what the request describes.
class GrassGpuSelectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        compiler.Configure(grass_test::SharedShaderCacheFolder());
        ASSERT_TRUE(selector.Initialize(context.PhysicalDevice(), context.Device(), compiler, VK_NULL_HANDLE))
            << selector.UnavailableReason();
        // The buffer is mapped, so the anchors are written straight from the CPU. It holds every
        // placement one after another, in the order the anchor bases were counted.
        anchors = context.CreateHostBuffer(scene.anchorWords.size() * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
        std::memcpy(anchors.mapped, scene.anchorWords.data(), scene.anchorWords.size() * 4);
    }
    void TearDown() override {
        // The order matters: the selector and the buffer go before the device they were made on.
        // The validation messages are checked last, so that errors raised during destruction are
        // caught too.
        selector.Shutdown();
        context.DestroyBuffer(anchors);
        context.Teardown();
        context.ExpectNoValidationMessages();
    }

    // Builds the request the other tests vary. The command buffer stays unset until Run fills it
    // in. The cluster key is 1 every time, so a test that changes the cluster data or the set of
    // sources must choose a new key.
    GrassGpuSelectionRequest Request(std::uint32_t capacity, bool frustum = true) {
        GrassGpuSelectionRequest r;
        r.clusterKey = 1;
        r.anchorBuffer = anchors.buffer;
        r.anchorCount = scene.anchorWords.size() / 12;
        r.sources = scene.sources.data();
        r.sourceCount = scene.sources.size();
        r.slots = slots.data();
        r.slotCount = slots.size();
        r.policy = Policy();
        r.drawDistanceSquared = r.policy.drawDistance * r.policy.drawDistance;
        r.bladeRadiusScale = 1.5f;
        r.frustumCulling = frustum;
        r.capacity = capacity;
        r.verify = true;
        return r;
    }

    // Records and runs one selection; false when Record refused.
    bool Run(GrassGpuSelectionRequest request, GrassGpuSelectionReadback& readback) {
        // The request is a copy, so setting its command buffer leaves the caller's request
        // reusable. The readback is taken even after a refusal, which is how the tests see that a
        // refused request leaves no valid result.
        bool recorded = false;
        context.Submit([&](VkCommandBuffer cb) {
            request.commandBuffer = cb;
            GrassGpuSelectionResult result;
            recorded = selector.Record(request, result);
            if (recorded) {
                EXPECT_NE(result.visibleBuffer, nullptr);
                EXPECT_EQ(result.capacity, request.capacity);
            }
        });
        readback = selector.ReadBack(request.frameIndex);
        return recorded;
    }

    void ExpectMatches(const GrassGpuSelectionRequest& request, const char* what) {
        GrassGpuSelectionReadback readback;
        ASSERT_TRUE(Run(request, readback)) << what << ": " << selector.UnavailableReason();
        // The reference uses the fixture's sources and slots, not those in the request. A request
        // that carries its own slots or fewer sources cannot be checked through this helper.
        const Expected expected = Reference(scene, request.policy, slots, request.bladeRadiusScale,
                                            request.frustumCulling, request.capacity);
        ASSERT_TRUE(readback.valid) << what;
        EXPECT_EQ(readback.admittedTotal, expected.total) << what;
        EXPECT_EQ(readback.visible, expected.visible) << what;
        for (std::size_t s = 0; s < scene.sources.size(); ++s) {
            for (std::size_t k = 0; k < slots.size(); ++k) {
                EXPECT_EQ(readback.admitted[s][k], expected.admitted[s][k]) << what << " source " << s << " slot " << k;
            }
        }
    }

    tavro_test::VulkanTestContext context{SynchronizationChecked()};
    Renderer::CachedPassShaderCompiler compiler;
    GrassGpuSelector selector;
    Scene scene = MakeScene();
    // Bin 2 (two segments, one plane) has no slot: its blades are not drawn.
    std::vector<GrassGpuSelectionSlot> slots = {{0, 3, 0}, {1, 6, 3}, {3, 12, 9}, {4, 9, 21}, {5, 18, 30}};
    tavro_test::VulkanTestBuffer anchors;
};

TEST(GrassGpuSelection, ShaderPassesCompile) {
    const std::string text = GrassGpuSelectionShaderText();
    for (const char* pass : {"0", "1", "2"}) {
        // GLSL wants the version line before anything but comments and blank space, so the define
        // cannot simply go in front. The text's own first line is dropped, and a new version line
        // and the define take its place.
        const std::string defined = "#version 450\n#define GRASS_SELECTION_PASS " + std::string(pass) +
                                    text.substr(text.find('\n'));
        const tavro_test::GlslangValidatorResult result =
            tavro_test::RunGlslangValidator(defined, tavro_test::GlslStage::Compute);
        EXPECT_EQ(result.exit_code, 0) << pass << ": " << result.output;
        EXPECT_EQ(tavro_test::ValidateSpirvInProcess(tavro_test::CompileGlsl(defined, tavro_test::GlslStage::Compute)), "")
            << pass;
        // Only the count pass reads the policy, so only its reflection lists the block.
        if (std::string(pass) != "0") continue;
        const tavro_test::GlslangValidatorResult reflection =
            tavro_test::RunGlslangValidator(defined, tavro_test::GlslStage::Compute, {"-q"});
        EXPECT_NE(reflection.output.find("SelectionPolicy: offset -1, type ffffffff, size 64,"), std::string::npos)
            << reflection.output;
    }
}

TEST_F(GrassGpuSelectorTest, VisibleListsMatchTheCpuReference) {
    const Expected all = Reference(scene, Policy(), slots, 1.5f, true, 0xFFFFFFFFu);
    // Guards the test itself: with few or no blades, two empty lists would match and prove
    // nothing. The loop below asks the same of each source.
    ASSERT_GT(all.total, 1000u);
    for (std::size_t s = 0; s < 3; ++s) {
        std::uint32_t perSource = 0;
        for (std::uint32_t n : all.admitted[s]) perSource += n;
        EXPECT_GT(perSource, 0u) << s;
    }
    ExpectMatches(Request(all.total), "capacity equal to the total");
    ExpectMatches(Request(all.total + 5000), "capacity above the total");
    const Expected unculled = Reference(scene, Policy(), slots, 1.5f, false, 0xFFFFFFFFu);
    // Shows that the frustum test removes something in this scene; otherwise the culled runs could
    // not tell a working test from a missing one.
    EXPECT_GT(unculled.total, all.total);
    GrassGpuSelectionRequest other = Request(unculled.total + 1, false);
    other.frameIndex = 1;
    ExpectMatches(other, "frustum culling off, frame slot 1");
}

TEST_F(GrassGpuSelectorTest, CapacityCutsKeepWholeClustersThenLeadingAnchors) {
    const std::uint32_t total = Reference(scene, Policy(), slots, 1.5f, true, 0xFFFFFFFFu).total;
    // Inside a cluster: the first cluster's anchor count plus a few.
    const std::uint32_t inside = scene.placements[0].clusters[0].anchorCount + 3;
    // One admits a single blade, and the last value drops exactly one. The first cluster can admit
    // at most its own anchor count, so the second value always reaches past it.
    for (const std::uint32_t capacity : {1u, inside, total / 2 + 1, total - 1}) {
        ExpectMatches(Request(capacity), ("capacity " + std::to_string(capacity)).c_str());
    }
}

TEST_F(GrassGpuSelectorTest, InvalidRequestsRecordNothing) {
    GrassGpuSelectionReadback readback;
    std::vector<GrassGpuSelectionSource> many(17, scene.sources[0]);
    GrassGpuSelectionRequest tooManySources = Request(100);
    tooManySources.sources = many.data();
    tooManySources.sourceCount = 17;
    std::vector<GrassGpuSelectionSlot> eight(8);
    // The eight bins are distinct and rising, so the number of slots is the only thing wrong with
    // this request.
    for (std::uint32_t k = 0; k < 8; ++k) eight[k].bin = k;
    GrassGpuSelectionRequest tooManySlots = Request(100);
    tooManySlots.slots = eight.data();
    tooManySlots.slotCount = 8;
    GrassGpuSelectionRequest noCapacity = Request(0);
    GrassGpuSelectionRequest noAnchors = Request(100);
    noAnchors.anchorCount = 0;
    GrassGpuSelectionSource empty = scene.sources[0];
    empty.clusterCount = 0;
    GrassGpuSelectionRequest noClusters = Request(100);
    noClusters.sources = &empty;
    noClusters.sourceCount = 1;
    for (const GrassGpuSelectionRequest& r : {tooManySources, tooManySlots, noCapacity, noAnchors, noClusters}) {
        EXPECT_FALSE(Run(r, readback));
        EXPECT_FALSE(readback.valid);
        // These refusals give no reason text, unlike a wrong slot order, which the next test
        // expects to be named.
        EXPECT_EQ(selector.UnavailableReason(), "");
    }
}

TEST_F(GrassGpuSelectorTest, SlotsMustBeDistinctBinsInBinOrder) {
    GrassGpuSelectionReadback readback;
    // Bins may be skipped, and 24 is the highest accepted. The refused lists each break one rule:
    // falling order, a repeated bin, and a bin past the end.
    const std::vector<std::vector<GrassGpuSelectionSlot>> accepted = {{{0, 3, 0}, {1, 3, 0}, {24, 3, 0}}};
    const std::vector<std::vector<GrassGpuSelectionSlot>> refused = {
        {{1, 3, 0}, {0, 3, 0}}, {{3, 3, 0}, {3, 3, 0}}, {{25, 3, 0}}};
    for (const auto& list : accepted) {
        GrassGpuSelectionRequest r = Request(100);
        r.slots = list.data();
        r.slotCount = list.size();
        EXPECT_TRUE(Run(r, readback)) << selector.UnavailableReason();
    }
    for (const auto& list : refused) {
        GrassGpuSelectionRequest r = Request(100);
        r.slots = list.data();
        r.slotCount = list.size();
        r.frameIndex = 1;
        EXPECT_FALSE(Run(r, readback));
        EXPECT_EQ(selector.UnavailableReason(), "grass selection slots must be distinct bins in bin order");
    }
}

TEST_F(GrassGpuSelectorTest, ReplacingASharedBufferWaitsThroughTheOwnersCallback) {
    int waits = 0;
    selector.SetIdleWait([&] {
        ++waits;
        vkDeviceWaitIdle(context.Device());
    });
    GrassGpuSelectionRequest one = Request(1000);
    one.sourceCount = 1;
    GrassGpuSelectionReadback readback;
    ASSERT_TRUE(Run(one, readback));
    // The first run creates its buffers with nothing to replace, so it must not wait.
    EXPECT_EQ(waits, 0);
    GrassGpuSelectionRequest all = Request(1000);
    // Key 1 stands for the clusters of one source only. Three sources are different cluster data
    // and need a key of their own.
    all.clusterKey = 2;
    ASSERT_TRUE(Run(all, readback));  // more cluster slots: the shared cluster buffers are replaced
    EXPECT_GE(waits, 1);
    const int before = waits;
    // TearDown calls Shutdown again after this, so a second call must stay harmless.
    selector.Shutdown();
    EXPECT_EQ(waits, before + 1);
}

TEST_F(GrassGpuSelectorTest, PairsAFrameDoesNotUseHoldNoCommand) {
    // Three sources and five slots, then one source and one slot into the same frame slot: the
    // second frame's control words must not keep the first frame's commands for the other pairs.
    GrassGpuSelectionReadback readback;
    ASSERT_TRUE(Run(Request(1000000), readback));
    std::uint32_t earlier = 0;
    // Slots 1 and 4 are unused by the second request. They must hold blades now, or leftover
    // commands would look the same as cleared ones.
    for (std::size_t s = 0; s < 3; ++s) earlier += readback.admitted[s][1] + readback.admitted[s][4];
    ASSERT_GT(earlier, 0u);
    GrassGpuSelectionRequest narrow = Request(1000000);
    narrow.sourceCount = 1;
    narrow.slotCount = 1;
    tavro_test::VulkanTestBuffer control = context.CreateHostBuffer(4096, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    bool recorded = false;
    context.Submit([&](VkCommandBuffer cb) {
        narrow.commandBuffer = cb;
        GrassGpuSelectionResult result;
        recorded = selector.Record(narrow, result);
        if (!recorded) return;
        // Copies 1024 words, which must cover both the draw table and the rank table for every
        // source. A higher source limit may need a larger copy and buffer.
        const VkBufferCopy copy{0, 0, 4096};
        vkCmdCopyBuffer(cb, result.controlBuffer, control.buffer, 1, &copy);
        VkMemoryBarrier toHost{};
        toHost.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        // Makes the copied words visible to CPU reads. Without it the mapped memory could still
        // show older contents after the submit.
        vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0, nullptr,
                             0, nullptr);
    });
    ASSERT_TRUE(recorded) << selector.UnavailableReason();
    const auto* words = static_cast<const std::uint32_t*>(control.mapped);
    const std::uint32_t used = selector.ReadBack(0).admitted[0][0];
    EXPECT_GT(used, 0u);
    // Each pair has one five-word indexed indirect draw command, whose second word is the instance
    // count. With a single pair in use, that count is also the overall total in word 3.
    EXPECT_EQ(words[kGrassSelectionDrawBase + 1], used);
    EXPECT_EQ(words[3], used);
    for (std::uint32_t s = 0; s < kGrassSelectionMaxSources; ++s) {
        for (std::uint32_t k = 0; k < 8; ++k) {
            if (s == 0 && k == 0) continue;
            for (std::uint32_t w = 0; w < 5; ++w) {
                // Sources are eight pairs apart whatever the slot count, so source 2, slot 3
                // starts 5 * (8 * 2 + 3) = 95 words after the base.
                EXPECT_EQ(words[kGrassSelectionDrawBase + 5 * (8 * s + k) + w], 0u) << s << " " << k << " " << w;
            }
            EXPECT_EQ(words[kGrassSelectionRankBase + 8 * s + k], 0u) << s << " " << k;
        }
    }
    context.DestroyBuffer(control);
}

TEST_F(GrassGpuSelectorTest, AnUnchangedClusterKeyKeepsTheUploadedWords) {
    const GrassGpuSelectionRequest request = Request(1000000);
    GrassGpuSelectionReadback first;
    ASSERT_TRUE(Run(request, first));
    const std::uint64_t uploaded = selector.UploadedClusterBytes();
    EXPECT_GT(uploaded, 0u);
    // Cluster words changed behind an unchanged key have no effect: the GPU keeps the old ones.
    for (std::uint32_t& word : scene.clusterWords[0]) word = 0;
    GrassGpuSelectionReadback second;
    ASSERT_TRUE(Run(request, second));
    EXPECT_EQ(selector.UploadedClusterBytes(), uploaded);
    EXPECT_EQ(second.visible, first.visible);
    // A new key uploads them.
    GrassGpuSelectionRequest changed = request;
    changed.clusterKey = 2;
    GrassGpuSelectionReadback third;
    ASSERT_TRUE(Run(changed, third));
    EXPECT_GT(selector.UploadedClusterBytes(), uploaded);
    // Zeroed clusters have no anchors, so the first source drops out. The third source has its own
    // copy of the words and keeps its blades, hence fewer rather than none.
    EXPECT_LT(third.admittedTotal, first.admittedTotal);
}

}  // namespace
}  // namespace Fast::Tavro
