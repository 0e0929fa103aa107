// The GPU instance compaction on lavapipe with validation on: instance words against a CPU
// reference (decoded normal and axis, stable value, field sample plus actor contacts limited to the
// maximum bend), static anchor segments against their count, the bend history across frame stamps,
// the reuse of a frame at rest, the GPU-selected path, and the actor grid as a table.

#include "fast/tavro/grass/grass_gpu_instance_compactor.h"

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/tavro/grass/grass_collision.h"
#include "fast/tavro/grass/grass_interaction_field.h"
#include "fast/tavro/grass/grass_lod.h"
#include "grass_shader_cache_folder.h"
#include "grass_vulkan_options.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/spirv_in_process.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {
namespace {

using grass_test::SynchronizationChecked;

// x goes into the low 16 bits and y into the high 16. The cast through uint16 drops the sign
// extension, which would otherwise overwrite y when x is negative. Both inputs must lie in [-1,
// 1]. For example, -0.8 rounds to -26214, which is stored as 0x999a.
std::uint32_t PackSnorm(float x, float y) {
    auto q = [](float v) { return static_cast<std::uint32_t>(static_cast<std::uint16_t>(std::lround(v * 32767.0f))); };
    return q(x) | (q(y) << 16);
}

// Reads only the low 16 bits, so callers shift by 16 to get the second component. The clamp is for
// the bit pattern -32768, which would otherwise decode slightly below -1.
float Snorm(std::uint32_t bits) { return std::max(static_cast<float>(static_cast<std::int16_t>(bits)) / 32767.0f, -1.0f); }

// Builds a square grid of side * side anchors with x as the outer loop, so the anchor at grid cell
// (x, z) has index x * side + z. The running seed makes height, phase, normal, color and reference
// vary, so a blade read from the wrong index shows up as a mismatch.
std::vector<GrassWorldAnchor> Anchors(std::size_t side, float spacing) {
    std::vector<GrassWorldAnchor> anchors;
    std::uint32_t seed = 1;
    for (std::size_t x = 0; x < side; ++x) {
        for (std::size_t z = 0; z < side; ++z) {
            GrassWorldAnchor a;
            a.position = {spacing * static_cast<float>(x), 0.5f * static_cast<float>(x % 3), spacing * static_cast<float>(z)};
            a.height = 6.0f + static_cast<float>(seed % 5);
            a.halfWidth = 0.4f;
            a.phase = 0.1f * static_cast<float>(seed % 7);
            a.widthAxis = PackSnorm(0.6f, -0.8f);
            // Some normals fold over the octahedron's lower half.
            a.normal = seed % 4 == 0 ? PackSnorm(0.7f, 0.6f) : PackSnorm(0.1f * static_cast<float>(seed % 5), 0.2f);
            // The product wraps modulo 2^32. The multiplier is odd, so different running seeds
            // still give different anchor seeds.
            a.seed = seed * 2654435761u + 3;
            a.color = 0xff203040u + seed;
            // The upper and lower halves differ, so an instance with its two reference words
            // swapped fails the comparison.
            a.surfaceReference = 0x0102030405060708ull + seed;
            anchors.push_back(a);
            ++seed;
        }
    }
    return anchors;
}

// The 17 words the shader must write for one blade.
std::array<float, 17> ReferenceInstance(const GrassWorldAnchor& a, const GrassInteractionField& field,
                                        const std::vector<GrassInteractor>& actors,
                                        const InteractiveGrassSettings& settings) {
    const GrassInteractionSettings& s = settings.JorvInteraction;
    // A blade outside the field starts with no bend, and only the actor contacts can move it.
    std::array<float, 2> bend{0, 0};
    if (field.Contains(a.position[0], a.position[2])) {
        bend = field.Sample(a.position[0], a.position[2], a.position[1], s.VerticalMargin);
    }
    // Contacts are summed on top of the field sample before any limit is applied, so opposite
    // pushes can cancel. Limiting each contact on its own would give another result.
    for (const GrassInteractor& actor : actors) {
        const GrassCollisionResponse contact = ResolveGrassCollision(a.position, a.height, actor, settings);
        bend[0] += contact.bend[0];
        bend[1] += contact.bend[1];
    }
    const float length = std::sqrt(bend[0] * bend[0] + bend[1] * bend[1]);
    // Scales both components by the same factor, which keeps the direction. With a limit of 0.85,
    // a bend of (0.9, 1.2) has length 1.5 and becomes (0.51, 0.68).
    if (length > s.MaximumBend && length > 0.0f) {
        bend[0] *= s.MaximumBend / length;
        bend[1] *= s.MaximumBend / length;
    }
    float n[3] = {Snorm(a.normal), Snorm(a.normal >> 16), 0};
    // Octahedral decode: z is what remains of 1 after |x| and |y|, and a negative z means the
    // point was folded over from the lower half. The packed (0.7, 0.6) gives z = -0.3 and fold =
    // 0.3, so x and y become 0.4 and 0.3 before normalizing. In the upper half the fold is 0 and x
    // and y stay as they are.
    n[2] = 1.0f - std::fabs(n[0]) - std::fabs(n[1]);
    const float fold = std::max(-n[2], 0.0f);
    n[0] += n[0] >= 0.0f ? -fold : fold;
    n[1] += n[1] >= 0.0f ? -fold : fold;
    const float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    std::array<float, 17> w{};
    // Copies the integer's bit pattern into a float slot. A numeric conversion would round large
    // values and lose their low bits.
    auto bits = [](std::uint32_t u) {
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    };
    // The order here is the instance layout: position 0-2, height 3, bend 4-5, half width 6, phase
    // 7, width axis 8-9, normal 10-12, stable value 13, color 14 and the surface reference in
    // 15-16, low half first. The tests address words by these numbers, so a change of the layout
    // must be made in both places.
    w = {a.position[0], a.position[1], a.position[2], a.height, bend[0], bend[1], a.halfWidth, a.phase,
         Snorm(a.widthAxis), Snorm(a.widthAxis >> 16), n[0] / nl, n[1] / nl, n[2] / nl,
         GrassStableVisibilityValue(a.seed), bits(a.color), bits(static_cast<std::uint32_t>(a.surfaceReference)),
         bits(static_cast<std::uint32_t>(a.surfaceReference >> 32))};
    return w;
}

// Holds the compactor with all the input it reads. A test fills visible and actors, builds a
// request from them with Request, executes it with Run and compares the copied output with
// ExpectInstancesMatch, which computes its reference from the same members.
class GrassGpuInstanceCompactorTest : public ::testing::Test {
protected:
    // The compiler gets its cache folder before the compactor is initialized with it. If the
    // assertion fails, the test body is skipped but TearDown still runs.
    void SetUp() override {
        compiler.Configure(grass_test::SharedShaderCacheFolder());
        ASSERT_TRUE(compactor.Initialize(context.PhysicalDevice(), context.Device(), compiler, VK_NULL_HANDLE))
            << compactor.UnavailableReason();
        settings.JorvInteraction.MaximumBend = 0.85f;
        settings.JorvInteraction.CollisionPush = 1.0f;
    }
    // Everything made on the device is released before the context goes. The validation messages
    // are checked last, so that those raised by the shutdown calls count too.
    void TearDown() override {
        compactor.Shutdown();
        selector.Shutdown();
        for (tavro_test::VulkanTestBuffer& b : readbacks) context.DestroyBuffer(b);
        context.Teardown();
        context.ExpectNoValidationMessages();
    }

    // The request points into the fixture's members instead of owning the data. Fill visible and
    // anchors before calling it, and build a new request after resizing them, because a
    // reallocation leaves the old pointers dangling.
    GrassGpuInstanceCompactionRequest Request(std::uint64_t stamp) {
        GrassGpuInstanceCompactionRequest r;
        r.frameStamp = stamp;
        // The key is the same for every request, which lets a later run treat the anchors as
        // unchanged. A test that changes the segments sets its own key.
        r.anchorKey = 5;
        // The segment is a member because the request's span refers to it after this function has
        // returned.
        segment = {anchors.data(), anchors.size()};
        r.anchorSegments = std::span(&segment, 1);
        r.anchorCount = anchors.size();
        r.visibleIndices = visible.data();
        r.visibleCount = visible.size();
        r.field = &field;
        r.actors = actors;
        r.settings = &settings;
        return r;
    }

    struct Output {
        std::vector<float> instances;
        std::vector<float> previous;
        GrassGpuInstanceCompactionResult result;
        bool ok = false;
    };

    // Records the compaction in one submission and copies both result buffers to host memory in a
    // second one. The request is taken by value because the command buffer is filled in here, so
    // one request can be run several times. The mapped memory is read right after Submit, which
    // relies on Submit waiting for the work to finish.
    Output Run(GrassGpuInstanceCompactionRequest request) {
        Output out;
        context.Submit([&](VkCommandBuffer cb) {
            request.commandBuffer = cb;
            out.ok = compactor.Compact(request, out.result);
        });
        // A refused request has no buffers to copy, and with no instances the read-back buffers
        // would have size zero, which Vulkan does not allow.
        if (!out.ok || out.result.instanceCount == 0) return out;
        // An instance takes 17 words of 4 bytes, hence 68, and a previous bend two floats, hence
        // 8. The count is widened first so that the product is computed in 64 bits.
        const VkDeviceSize instanceBytes = std::uint64_t{out.result.instanceCount} * 68;
        const VkDeviceSize bendBytes = std::uint64_t{out.result.instanceCount} * 8;
        readbacks.push_back(context.CreateHostBuffer(instanceBytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT));
        readbacks.push_back(context.CreateHostBuffer(bendBytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT));
        // The references are taken only after both push_back calls, because the second may
        // reallocate the vector and invalidate a reference to the first buffer.
        tavro_test::VulkanTestBuffer& instances = readbacks[readbacks.size() - 2];
        tavro_test::VulkanTestBuffer& bends = readbacks.back();
        context.Submit([&](VkCommandBuffer cb) {
            // The instances were written in an earlier submission. This barrier makes those shader
            // writes available to the copies below, which could otherwise read older contents.
            VkMemoryBarrier barrier{};
            barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
            barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_SHADER_READ_BIT |
                                    VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT;
            barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
            vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &barrier,
                                 0, nullptr, 0, nullptr);
            const VkBufferCopy a{0, 0, instanceBytes};
            vkCmdCopyBuffer(cb, out.result.instanceBuffer, instances.buffer, 1, &a);
            const VkBufferCopy b{0, 0, bendBytes};
            vkCmdCopyBuffer(cb, out.result.previousBendBuffer, bends.buffer, 1, &b);
            // Makes the copied bytes visible to the host before they are read through the mapped
            // pointers.
            VkMemoryBarrier toHost{};
            toHost.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
            toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
            vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0,
                                 nullptr, 0, nullptr);
        });
        out.instances.assign(static_cast<const float*>(instances.mapped),
                             static_cast<const float*>(instances.mapped) + instanceBytes / 4);
        out.previous.assign(static_cast<const float*>(bends.mapped), static_cast<const float*>(bends.mapped) + bendBytes / 4);
        return out;
    }

    // Compares blade i of the output with the reference for anchor visible[i], so both content and
    // order are checked. It reads the current actors, field and settings, and must run before a
    // test changes them. minimumBent keeps the comparison from passing on input that bends
    // nothing.
    void ExpectInstancesMatch(const Output& out, std::size_t minimumBent = 10) {
        ASSERT_TRUE(out.ok) << compactor.UnavailableReason();
        ASSERT_EQ(out.instances.size(), visible.size() * 17);
        std::size_t bent = 0;
        for (std::size_t i = 0; i < visible.size(); ++i) {
            const std::array<float, 17> expected = ReferenceInstance(anchors[visible[i]], field, actors, settings);
            for (std::size_t w = 0; w < 17; ++w) {
                const float got = out.instances[17 * i + w];
                // Words 14 to 16 carry integers and may look like NaN when read as floats, so they
                // are compared as bytes. The other words are computed in floating point and get a
                // tolerance.
                if (w >= 14) {
                    EXPECT_EQ(std::memcmp(&got, &expected[w], 4), 0) << "blade " << i << " word " << w;
                } else {
                    EXPECT_NEAR(got, expected[w], 1e-5f) << "blade " << i << " word " << w;
                }
            }
            bent += expected[4] != 0.0f || expected[5] != 0.0f ? 1 : 0;
        }
        EXPECT_GE(bent, minimumBent);
    }

    // The field bent by one actor walking through the middle of the anchors.
    void StirField() {
        GrassInteractor walker;
        walker.previousPosition = {60, 0, 40};
        walker.position = {60, 0, 80};
        walker.velocity = {0, 0, 40};
        walker.radius = 12;
        walker.height = 20;
        // The walker is not moved between the updates, so each of the three 0.05 s steps sweeps
        // the same path from z = 40 to z = 80.
        for (int step = 0; step < 3; ++step) field.UpdateActors(0.05f, settings, std::span(&walker, 1));
    }

    // Declared first, so it is constructed before the members that use its device and destroyed
    // after them.
    tavro_test::VulkanTestContext context{SynchronizationChecked()};
    Renderer::CachedPassShaderCompiler compiler;
    GrassGpuInstanceCompactor compactor;
    GrassGpuSelector selector;
    InteractiveGrassSettings settings;
    GrassInteractionField field{64, 300.0f};
    // 24 * 24 = 576 anchors, reaching from 0 to 115 on x and z. The actors in the tests are placed
    // inside this square.
    std::vector<GrassWorldAnchor> anchors = Anchors(24, 5.0f);
    std::vector<std::uint32_t> visible;
    std::vector<GrassInteractor> actors;
    GrassStaticAnchorSegment segment;
    std::vector<tavro_test::VulkanTestBuffer> readbacks;
};

TEST(GrassGpuCompaction, ShaderCompilesAndValidates) {
    // The text is checked three ways: by the external validator, by validating the compiled SPIR-V
    // in process, where an empty string means no error, and by reflection. The last pins the
    // CompactionState block to 112 bytes, so a change to its size in the shader fails here.
    const std::string text = GrassGpuCompactionShaderText();
    const tavro_test::GlslangValidatorResult result = tavro_test::RunGlslangValidator(text, tavro_test::GlslStage::Compute);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(tavro_test::ValidateSpirvInProcess(tavro_test::CompileGlsl(text, tavro_test::GlslStage::Compute)), "");
    const tavro_test::GlslangValidatorResult reflection =
        tavro_test::RunGlslangValidator(text, tavro_test::GlslStage::Compute, {"-q"});
    EXPECT_NE(reflection.output.find("CompactionState: offset -1, type ffffffff, size 112,"), std::string::npos)
        << reflection.output;
}

TEST_F(GrassGpuInstanceCompactorTest, InstanceWordsMatchTheReference) {
    StirField();
    ASSERT_TRUE(field.Initialised());
    GrassInteractor near;
    near.previousPosition = {30, 0, 30};
    near.position = {40, 0, 35};
    near.velocity = {10, 0, 5};
    near.radius = 10;
    near.height = 15;
    // Differs from the first actor by a long jump marked as a discontinuity, so the shader has to
    // handle the flag as the CPU response does.
    GrassInteractor teleported = near;
    teleported.previousPosition = {100, 0, 100};
    teleported.position = {90, 0, 20};
    teleported.discontinuity = 1;
    actors = {near, teleported};
    // Lists every second anchor from the end: 575, 573, down to 1, which makes 288 blades. The
    // output must therefore follow the visible list and not the anchor order.
    for (std::uint32_t i = 0; i < anchors.size(); i += 2) visible.push_back(static_cast<std::uint32_t>(anchors.size()) - 1 - i);
    const Output out = Run(Request(10));
    ExpectInstancesMatch(out);
    // Each anchor takes 48 bytes in the static upload, so the 576 anchors give 27648.
    EXPECT_EQ(out.result.staticUploadBytes, anchors.size() * 48);
    EXPECT_EQ(out.result.instanceCount, visible.size());
    // A fresh history: every previous bend is the current one.
    for (std::size_t i = 0; i < visible.size(); ++i) {
        EXPECT_EQ(out.previous[2 * i], out.instances[17 * i + 4]) << i;
        EXPECT_EQ(out.previous[2 * i + 1], out.instances[17 * i + 5]) << i;
    }
    // Unchanged anchors are not uploaded again.
    EXPECT_EQ(Run(Request(11)).result.staticUploadBytes, 0u);
}

TEST_F(GrassGpuInstanceCompactorTest, AnIndexPastTheAnchorsGivesABladeOfNoHeight) {
    // The slot's instance buffer first holds a real blade where the bad index lands next.
    visible = {3, 5, 4};
    ASSERT_TRUE(Run(Request(1)).ok);
    // With 576 anchors the bad index is 581. It lands in output position 1, where the run with
    // stamp 1 wrote anchor 5, so leaving the slot unwritten would show that blade's words instead
    // of zeros.
    visible = {3, static_cast<std::uint32_t>(anchors.size()) + 5, 4};
    const Output out = Run(Request(3));
    ASSERT_TRUE(out.ok);
    for (std::size_t w = 0; w < 17; ++w) EXPECT_EQ(out.instances[17 + w], 0.0f) << w;
    // The blades before and after the bad index must still be complete and in their places.
    EXPECT_EQ(out.instances[0], anchors[3].position[0]);
    EXPECT_EQ(out.instances[2 * 17 + 3], anchors[4].height);
}

TEST_F(GrassGpuInstanceCompactorTest, SegmentsMustAddUpToTheAnchorCount) {
    anchors.resize(7);
    visible = {0, 6};
    // The segments hold 3 + 4 = 7 anchors, so of the counts below 7 is accepted, 6 is exceeded and
    // 8 is not reached.
    const GrassStaticAnchorSegment segments[2] = {{anchors.data(), 3}, {anchors.data() + 3, 4}};
    for (const auto& [count, message] : std::vector<std::pair<std::uint64_t, std::string>>{
             {7, ""}, {6, "grass static anchor segments exceed their count"},
             {8, "grass static anchor segments do not match their count"}}) {
        GrassGpuInstanceCompactionRequest r = Request(1);
        r.anchorSegments = segments;
        r.anchorCount = count;
        // A different key for each count, so that the anchors accepted with the first count cannot
        // stand in for the later ones.
        r.anchorKey = 100 + count;
        const Output out = Run(r);
        EXPECT_EQ(out.ok, message.empty()) << count;
        EXPECT_EQ(compactor.UnavailableReason(), message) << count;
    }
    GrassGpuInstanceCompactionRequest huge = Request(1);
    // One more than a uint32 can hold. The visible list has only two entries, so the request has
    // to be refused before the list is read.
    huge.visibleCount = 1ull << 32;
    EXPECT_FALSE(Run(huge).ok);
    EXPECT_EQ(compactor.UnavailableReason(), "grass compaction input exceeds uint32 range");
    GrassGpuInstanceCompactionRequest none = Request(1);
    none.visibleCount = 0;
    EXPECT_FALSE(Run(none).ok);
    // Starts again from a valid request, so that the null field is its only error.
    none = Request(1);
    none.field = nullptr;
    EXPECT_FALSE(Run(none).ok);
}

TEST_F(GrassGpuInstanceCompactorTest, BendHistoryFollowsConsecutiveStamps) {
    // Every anchor is visible in order, so blade i is anchor i in each of the runs.
    for (std::uint32_t i = 0; i < anchors.size(); ++i) visible.push_back(i);
    GrassInteractor actor;
    actor.previousPosition = {20, 0, 20};
    actor.position = {30, 0, 30};
    actor.radius = 15;
    actor.height = 15;
    actors = {actor};
    const Output at10 = Run(Request(10));
    ASSERT_TRUE(at10.ok);
    // The old position must be saved before the new one is set, so the second frame continues the
    // actor's path.
    actors[0].previousPosition = actors[0].position;
    actors[0].position = {50, 0, 45};
    const Output at11 = Run(Request(11));
    ASSERT_TRUE(at11.ok);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < visible.size(); ++i) {
        EXPECT_EQ(at11.previous[2 * i], at10.instances[17 * i + 4]) << i;
        EXPECT_EQ(at11.previous[2 * i + 1], at10.instances[17 * i + 5]) << i;
        changed += at11.instances[17 * i + 4] != at10.instances[17 * i + 4] ? 1 : 0;
    }
    // Without real movement, an output that simply repeated the current bend as the previous one
    // would pass the loop above.
    EXPECT_GT(changed, 5u);
    // The same stamp again gives the same previous bends (kept as half floats).
    const Output again = Run(Request(11));
    for (std::size_t i = 0; i < at11.previous.size(); ++i) EXPECT_NEAR(again.previous[i], at11.previous[i], 1e-3f) << i;
    // A gap restarts the history.
    actors[0].position = {20, 0, 60};
    // Stamp 12 never ran, so although the actor has moved, the previous bends must equal those of
    // this frame and not those of stamp 11.
    const Output at13 = Run(Request(13));
    for (std::size_t i = 0; i < visible.size(); ++i) {
        EXPECT_EQ(at13.previous[2 * i], at13.instances[17 * i + 4]) << i;
        EXPECT_EQ(at13.previous[2 * i + 1], at13.instances[17 * i + 5]) << i;
    }
}

TEST_F(GrassGpuInstanceCompactorTest, AFrameAtRestReusesItsOutput) {
    for (std::uint32_t i = 0; i < anchors.size(); ++i) visible.push_back(i);
    GrassGpuInstanceCompactionRequest r = Request(1);
    r.allowReuse = true;
    r.visibleKey = 77;
    const Output first = Run(r);
    ASSERT_TRUE(first.ok);
    // Reuse is allowed here, but there is no earlier output to take.
    EXPECT_FALSE(first.result.reused);
    r.frameStamp = 3;  // the same frame slot two frames later
    const Output second = Run(r);
    ASSERT_TRUE(second.ok);
    EXPECT_TRUE(second.result.reused);
    EXPECT_TRUE(second.result.visibleUnchanged);
    EXPECT_EQ(second.result.instanceBuffer, first.result.instanceBuffer);
    EXPECT_EQ(second.result.uploadedBytes, 0u);
    // Only the permission changes while the input stays the same, so the blades must be compacted
    // again.
    r.allowReuse = false;
    EXPECT_FALSE(Run(r).result.reused);
}

TEST_F(GrassGpuInstanceCompactorTest, GpuSelectedBladesAreCompactedFromTheSelection) {
    ASSERT_TRUE(selector.Initialize(context.PhysicalDevice(), context.Device(), compiler, VK_NULL_HANDLE));
    // One cluster holding every anchor, ordered by stable value as the selection requires.
    std::sort(anchors.begin(), anchors.end(), [](const GrassWorldAnchor& a, const GrassWorldAnchor& b) {
        return GrassStableVisibilityValue(a.seed) < GrassStableVisibilityValue(b.seed);
    });
    GrassWorldCluster cluster;
    cluster.anchorCount = static_cast<std::uint32_t>(anchors.size());
    // The farthest anchor on the ground plane is the corner at (0, 0), about 84.9 from the center
    // and so within the radius of 90. The height of 11 matches the tallest tip: a root at 1 plus a
    // blade of 10.
    cluster.center = {60, 0, 60};
    cluster.radius = 90;
    cluster.height = 11;
    // After the sort the first anchor has the smallest stable value of the cluster.
    cluster.visibility = GrassStableVisibilityValue(anchors[0].seed);
    // The source takes clusters as plain words. The copy moves the 32 bytes into 8 words without
    // aliasing the struct. This array, the source and the slots are only pointed to, so they must
    // outlive Run.
    std::uint32_t clusterWords[8];
    std::memcpy(clusterWords, &cluster, 32);
    GrassGpuSelectionSource source;
    source.clusters = clusterWords;
    source.clusterCount = 1;
    source.eye = {60, 30, 60};
    const GrassGpuSelectionSlot slots[1] = {{1, 6, 0}};
    GrassGpuInstanceCompactionRequest r = Request(1);
    // No CPU list is given. The indices come from the selector, and the request must still be
    // accepted with a visible count of 0.
    r.visibleIndices = nullptr;
    r.visibleCount = 0;
    r.selector = &selector;
    r.selection.clusterKey = 1;
    r.selection.sources = &source;
    r.selection.sourceCount = 1;
    r.selection.slots = slots;
    r.selection.slotCount = 1;
    // The anchors lie at most 90 units from the eye, far below all the distances set here.
    // drawDistanceSquared has to be kept equal to the square of this value.
    r.selection.policy.drawDistance = 1000.0f;
    r.selection.policy.nearSegments = 1;
    r.selection.policy.farSegments = 1;
    r.selection.policy.lodStartFraction = 1.0f;
    r.selection.policy.lodEndFraction = 1.0f;
    r.selection.policy.segmentLodStartDistance = 2000.0f;
    r.selection.policy.segmentLodEndDistance = 3000.0f;
    r.selection.drawDistanceSquared = 1000000.0f;
    r.selection.frustumCulling = false;
    // Below the 576 anchors on purpose: the instance count and the admitted total are both
    // expected to stop at 100.
    r.selection.capacity = 100;
    r.selection.verify = true;
    const Output out = Run(r);
    ASSERT_TRUE(out.ok) << compactor.UnavailableReason();
    EXPECT_TRUE(out.result.gpuSelected);
    EXPECT_EQ(out.result.instanceCount, 100u);
    const GrassGpuSelectionReadback readback = selector.ReadBack(0);
    ASSERT_TRUE(readback.valid);
    ASSERT_EQ(readback.admittedTotal, 100u);
    // The selection read back becomes the visible list, so the usual comparison can check the
    // instances. No actor is set and the field was never stirred, so no blade is bent and the
    // minimum is 0.
    visible = readback.visible;
    ExpectInstancesMatch(out, 0);
}

TEST(GrassActorCells, GridCases) {
    // Without actors there is no grid, and a width of 0 is how the table says so.
    EXPECT_EQ(BuildGrassActorCells({}, 1.0f).width, 0u);
    GrassInteractor walker;
    walker.previousPosition = {0, 0, 0};
    walker.position = {50, 0, 0};
    walker.radius = 5;
    // The union is 60 wide: one-unit cells, one cell of margin around it.
    GrassActorCells cells = BuildGrassActorCells(std::span(&walker, 1), 1.0f);
    EXPECT_FLOAT_EQ(cells.inverseCellSize, 1.0f);
    EXPECT_FLOAT_EQ(cells.originX, -6.0f);
    EXPECT_FLOAT_EQ(cells.originZ, -6.0f);
    // With the radius of 5 the union spans -5 to 55 on x and -5 to 5 on z. That gives 60 + 3 = 63
    // columns and 10 + 3 = 13 rows.
    EXPECT_EQ(cells.width, 63u);
    EXPECT_EQ(cells.height, 13u);
    // The words begin with one list start per cell and a closing one, followed by the actor
    // indices. Here 63 * 13 = 819 cells give 820 starts and 819 indices, one for each cell, so the
    // closing start is 819.
    ASSERT_EQ(cells.words.size(), 63u * 13u + 1u + 63u * 13u);
    EXPECT_EQ(cells.words[63 * 13], 63u * 13u);

    // Two actors: the cells of each list their indices in request order.
    GrassInteractor second = walker;
    second.previousPosition = second.position = {0, 0, 40};
    const GrassInteractor pair[2] = {walker, second};
    cells = BuildGrassActorCells(pair, 1.0f);
    const std::uint32_t count = cells.width * cells.height;
    // Finds the cell of a world position, row by row, and returns the indices between its start
    // and the next cell's start. The extra closing start makes this work for the last cell too.
    auto listed = [&](float x, float z) {
        const auto cx = static_cast<std::uint32_t>(std::floor((x - cells.originX) * cells.inverseCellSize));
        const auto cz = static_cast<std::uint32_t>(std::floor((z - cells.originZ) * cells.inverseCellSize));
        const std::uint32_t cell = cz * cells.width + cx;
        return std::vector<std::uint32_t>(cells.words.begin() + count + 1 + cells.words[cell],
                                          cells.words.begin() + count + 1 + cells.words[cell + 1]);
    };
    EXPECT_EQ(listed(25, 0), std::vector<std::uint32_t>{0});
    EXPECT_EQ(listed(0, 40), std::vector<std::uint32_t>{1});
    // The walker's strip ends at z = 5 and the second actor's square at x = 5, so this point is
    // reached by neither and its list is empty.
    EXPECT_EQ(listed(30, 25), std::vector<std::uint32_t>{});

    GrassInteractor broken = walker;
    // A position that is not a number cannot give a grid size, so the result is the same empty
    // table as for no actors.
    broken.position[0] = NAN;
    EXPECT_EQ(BuildGrassActorCells(std::span(&broken, 1), 1.0f).width, 0u);
    GrassInteractor tiny;  // a zero-area union still gets the minimum radius
    EXPECT_GT(BuildGrassActorCells(std::span(&tiny, 1), 0.0f).width, 0u);
}

}  // namespace
}  // namespace Fast::Tavro
