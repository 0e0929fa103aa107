/*
 * Checks how the transient image arena turns an allocation plan into Vulkan images, on a real
 * device. Plan builds a hand-made plan, Configure realises it, and the tests then read bindings
 * through Find and counters through Stats. The fixture installs a recorded-work callback that
 * counts its calls and can be told to fail, which shows when the arena waits before it drops
 * images. A refused plan has to leave the earlier configuration current, so several tests look up
 * the old binding again after a failure.
 */
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <string>
#include <vector>

#include "fast/tavro/effects/display/effect_transient_allocation_plan.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/effect_transient_image_arena.h"
#include "interop_gpu_fixture.h"

namespace {

using namespace Fast::Tavro;

constexpr std::uint32_t kArenaUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;

struct ImageSpec {
    std::uint32_t width = 8;
    std::uint32_t height = 8;
    std::uint32_t mips = 1;
    std::uint32_t samples = 1;
};

// One resource per slot, resources numbered from 0.
EffectTransientAllocationPlan Plan(const std::vector<ImageSpec>& images) {
    // Resource k and slot k are written with the same extent, mips, samples, format and usage. A
    // test that wants a mismatch edits one side of the returned plan afterwards.
    EffectTransientAllocationPlan plan;
    for (std::size_t k = 0; k < images.size(); ++k) {
        const ImageSpec& spec = images[k];
        // Multisampled images ask for sampling alone, because storage access to them is a separate
        // optional device feature in Vulkan.
        const std::uint32_t usage = spec.samples > 1 ? std::uint32_t{VK_IMAGE_USAGE_SAMPLED_BIT} : kArenaUsage;
        EffectTransientResource& resource = plan.resources[k];
        resource.resource = static_cast<EffectResource>(k);
        resource.format = VK_FORMAT_R8G8B8A8_UNORM;
        resource.width = spec.width;
        resource.height = spec.height;
        resource.mip_levels = spec.mips;
        resource.samples = spec.samples;
        resource.usage = usage;
        resource.slot = static_cast<std::uint8_t>(k);
        EffectTransientSlot& slot = plan.slots[k];
        slot.format = resource.format;
        slot.width = spec.width;
        slot.height = spec.height;
        slot.mip_levels = spec.mips;
        slot.samples = spec.samples;
        slot.usage = usage;
        // The shifted one has to be 64 bits wide: the 39-slot plan reaches k = 38, past the end of
        // a 32-bit value. Resource 0 gives mask 1, resource 1 gives mask 2.
        slot.resource_mask = std::uint64_t{1} << k;
        slot.count = 1;
    }
    // The counts stand both in the plan and in its summary. Changing slot_count alone, as a later
    // test does, is enough to have the plan refused.
    plan.resource_count = images.size();
    plan.slot_count = images.size();
    plan.summary.requirement_count = static_cast<std::uint32_t>(images.size());
    plan.summary.resource_count = static_cast<std::uint32_t>(images.size());
    plan.summary.slot_count = static_cast<std::uint32_t>(images.size());
    return plan;
}

class EffectTransientImageArenaTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        InteropGpuTest::SetUp();
        ASSERT_TRUE(Initialize()) << context->UnavailableReason();
        // The callback stands in for the wait on recorded GPU work. It captures the fixture, so a
        // test can set boundaryResult to false midway and see the next replacement fail.
        context->SetRecordedWorkBoundary([this] {
            ++boundaryCalls;
            return boundaryResult;
        });
        ASSERT_TRUE(arena.Initialize(vulkan->Device(), *context)) << arena.UnavailableReason();
    }

    void TearDown() override {
        // The arena goes first, while the device and context it was initialized with are still up.
        arena.Shutdown();
        InteropGpuTest::TearDown();
    }

    NriEffectGraphTransientImageArena arena;
    int boundaryCalls = 0;
    bool boundaryResult = true;
};

TEST(EffectTransientImageArena, InitializeNeedsADeviceAndAUsableContext) {
    NriEffectGraphTransientImageArena arena;
    EXPECT_EQ(arena.UnavailableReason(), "effect-graph transient image arena is not initialized");
    NriInteropContext context;
    EXPECT_FALSE(arena.Initialize(nullptr, context));
    EXPECT_EQ(arena.UnavailableReason(), "effect-graph transient image arena has no Vulkan device");
    // The address of an int serves as a handle that is not null. Initialize must therefore turn
    // down the uninitialized context before it makes a Vulkan call with this handle.
    int notADevice = 0;
    EXPECT_FALSE(arena.Initialize(reinterpret_cast<VkDevice_T*>(&notADevice), context));
    EXPECT_EQ(arena.UnavailableReason(), context.UnavailableReason());
    EXPECT_FALSE(arena.Available());

    const EffectTransientAllocationPlan plan = Plan({{}});
    EXPECT_FALSE(arena.Configure(plan));
    // A Configure on an unavailable arena replaces the context's reason with the arena's own, and
    // Shutdown then brings back the initial text.
    EXPECT_EQ(arena.UnavailableReason(), "effect-graph transient image arena is unavailable");
    EXPECT_FALSE(arena.ConfiguredFor(plan));
    EXPECT_FALSE(arena.ReplacesConfigurationFor(plan));
    EXPECT_EQ(arena.Find(EffectResource::SceneFrame), nullptr);
    arena.Shutdown();
    EXPECT_EQ(arena.UnavailableReason(), "effect-graph transient image arena is not initialized");
}

TEST_F(EffectTransientImageArenaTest, ThirtyNineSlotsConfigureAndFortyAreRefused) {
    // Resources are numbered from 0, so 39 slots end at resource 38, the one looked up below.
    const EffectTransientAllocationPlan full = Plan(std::vector<ImageSpec>(39, ImageSpec{4, 4}));
    ASSERT_TRUE(arena.Configure(full)) << arena.UnavailableReason();
    EXPECT_EQ(arena.Stats().lastSlotsAllocated, 39u);
    const NriEffectGraphTransientImageBinding* last = arena.Find(static_cast<EffectResource>(38));
    ASSERT_NE(last, nullptr);
    EXPECT_NE(last->texture.image, nullptr);

    EffectTransientAllocationPlan tooMany = full;
    // Only the count changes and the entries stay valid, so the refusal rests on the number of
    // slots alone.
    tooMany.slot_count = 40;
    EXPECT_FALSE(arena.Configure(tooMany));
    EXPECT_EQ(arena.UnavailableReason(), "effect-graph transient allocation plan is incomplete");
    EXPECT_FALSE(arena.ConfiguredFor(tooMany));
    // The earlier configuration stays current.
    EXPECT_EQ(arena.Find(static_cast<EffectResource>(38)), last);

    EffectTransientAllocationPlan unscheduled = Plan({{}});
    // A requirement left without a place makes the plan incomplete as well, even though its single
    // slot is well formed.
    unscheduled.summary.unscheduled_count = 1;
    EXPECT_FALSE(arena.Configure(unscheduled));
    EXPECT_EQ(arena.UnavailableReason(), "effect-graph transient allocation plan is incomplete");
}

TEST_F(EffectTransientImageArenaTest, APlanTwiceAllocatesOnceAndKeepsItsBindings) {
    const EffectTransientAllocationPlan plan = Plan({{16, 8}, {16, 8, 3}});
    EXPECT_FALSE(arena.ConfiguredFor(plan));
    ASSERT_TRUE(arena.Configure(plan)) << arena.UnavailableReason();
    EXPECT_TRUE(arena.ConfiguredFor(plan));
    EXPECT_FALSE(arena.Stats().lastConfigureReused);
    const NriEffectGraphTransientImageBinding* single = arena.Find(EffectResource::SceneFrame);
    const NriEffectGraphTransientImageBinding* mipped = arena.Find(EffectResource::SceneView);
    ASSERT_NE(single, nullptr);
    ASSERT_NE(mipped, nullptr);
    // This is a copy, since the pointer alone would follow a change made in place and the image
    // comparison below would then prove nothing.
    const NriEffectGraphTransientImageBinding before = *single;

    ASSERT_TRUE(arena.Configure(plan));
    const NriEffectGraphTransientImageArenaStats& stats = arena.Stats();
    // slotsAllocated runs on across calls, while lastSlotsAllocated describes the latest
    // Configure. Two slots were made by the first call and none by the second.
    EXPECT_EQ(stats.slotsAllocated, 2u);
    EXPECT_EQ(stats.lastSlotsAllocated, 0u);
    EXPECT_TRUE(stats.lastConfigureReused);
    EXPECT_EQ(stats.configurationsReused, 1u);
    EXPECT_EQ(stats.resourceCount, 2u);
    EXPECT_EQ(arena.Find(EffectResource::SceneFrame), single);
    EXPECT_EQ(single->texture.image, before.texture.image);
    EXPECT_EQ(boundaryCalls, 0);

    // Trackers follow the mip count.
    EXPECT_NE(single->tracker, nullptr);
    // An image with one mip has a single tracker, and one with more has an array with an entry per
    // mip. The other field stays null, so a user of the binding must look at the mip count first.
    EXPECT_EQ(single->mipTrackers, nullptr);
    EXPECT_EQ(single->mipTrackerCount, 0u);
    EXPECT_EQ(mipped->tracker, nullptr);
    EXPECT_NE(mipped->mipTrackers, nullptr);
    EXPECT_EQ(mipped->mipTrackerCount, 3u);
    EXPECT_EQ(mipped->mipCount, 3u);
    EXPECT_EQ(single->slot, 0u);
    EXPECT_EQ(mipped->slot, 1u);
    EXPECT_EQ(single->width, 16u);
    EXPECT_EQ(single->usage, kArenaUsage);

    EXPECT_EQ(arena.Find(EffectResource::SceneDepth), nullptr);
}

TEST_F(EffectTransientImageArenaTest, TheFifthPlanEvictsTheLeastRecentlyUsedAfterRecordedWork) {
    std::vector<EffectTransientAllocationPlan> plans;
    // Widths 8 to 12 make five plans that can't share a configuration.
    for (std::uint32_t i = 0; i < 5; ++i) plans.push_back(Plan({{8 + i, 8}}));

    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(arena.ReplacesConfigurationFor(plans[i])) << i;
        ASSERT_TRUE(arena.Configure(plans[i])) << arena.UnavailableReason();
    }
    // Plan 0 used again: plan 1 becomes the least recently used.
    ASSERT_TRUE(arena.Configure(plans[0]));
    // Asking does not count as using. If it did, this loop would leave plan 0 as the oldest, and
    // plan 0 would be evicted below instead of plan 1.
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_FALSE(arena.ReplacesConfigurationFor(plans[i])) << i;
    EXPECT_EQ(boundaryCalls, 0);

    EXPECT_TRUE(arena.ReplacesConfigurationFor(plans[4]));
    ASSERT_TRUE(arena.Configure(plans[4])) << arena.UnavailableReason();
    EXPECT_EQ(boundaryCalls, 1);
    // Four first-time plans and the fifth make five slots; the second use of plan 0 allocated
    // nothing.
    EXPECT_EQ(arena.Stats().slotsAllocated, 5u);
    EXPECT_TRUE(arena.ConfiguredFor(plans[0]));
    EXPECT_FALSE(arena.ConfiguredFor(plans[1]));
    EXPECT_TRUE(arena.ConfiguredFor(plans[4]));

    // A failed wait keeps what is realised and leaves the new images unmade.
    boundaryResult = false;
    // Plan 1 was evicted and the cache is full again, so bringing it back needs another eviction
    // and with it another wait.
    ASSERT_TRUE(arena.ReplacesConfigurationFor(plans[1]));
    EXPECT_FALSE(arena.Configure(plans[1]));
    EXPECT_EQ(arena.UnavailableReason(), "Vulkan device wait failed while replacing transient images");
    EXPECT_EQ(boundaryCalls, 2);
    EXPECT_EQ(arena.Stats().slotsAllocated, 5u);
    // Width 12 is plan 4 (8 + 4), which is still current after the failed replacement.
    EXPECT_EQ(arena.Find(EffectResource::SceneFrame)->width, 12u);
}

TEST_F(EffectTransientImageArenaTest, InvalidSampleCountsAreRefused) {
    ASSERT_TRUE(arena.Configure(Plan({{8, 8}})));
    const NriEffectGraphTransientImageBinding* kept = arena.Find(EffectResource::SceneFrame);

    // The second image asks for 3 samples, which is not a power of two. The valid first image must
    // not be allocated or counted either, so the total stays at 1.
    EXPECT_FALSE(arena.Configure(Plan({{8, 8}, {8, 8, 1, 3}})));
    EXPECT_EQ(arena.UnavailableReason(), "effect-graph transient image sample count is invalid");
    EXPECT_EQ(arena.Stats().slotsAllocated, 1u);
    EXPECT_EQ(arena.Stats().lastSlotsAllocated, 0u);
    EXPECT_EQ(arena.Find(EffectResource::SceneFrame), kept);
    EXPECT_EQ(arena.Find(EffectResource::SceneView), nullptr);

    EffectTransientAllocationPlan badResource = Plan({{8, 8}, {8, 8}});
    // Here the slot keeps its valid sample count and the resource alone is wrong, which is
    // reported with a reason of its own.
    badResource.resources[1].samples = 3;
    EXPECT_FALSE(arena.Configure(badResource));
    EXPECT_EQ(arena.UnavailableReason(), "effect-graph transient resource sample count is invalid");
    EXPECT_EQ(arena.Find(EffectResource::SceneView), nullptr);

    EffectTransientAllocationPlan badSlot = Plan({{8, 8}, {8, 8}});
    // With two slots the valid indices are 0 and 1, so 2 is the first one out of range.
    badSlot.resources[1].slot = 2;
    EXPECT_FALSE(arena.Configure(badSlot));
    EXPECT_EQ(arena.UnavailableReason(), "effect-graph transient resource slot is invalid");
}

TEST_F(EffectTransientImageArenaTest, InvalidateKeepsTheTotalsAndShutdownZeroesThem) {
    const EffectTransientAllocationPlan plan = Plan({{8, 8}, {8, 8}});
    ASSERT_TRUE(arena.Configure(plan));
    ASSERT_TRUE(arena.Configure(plan));
    arena.InvalidateScreenResources();
    // Recorded work completes before the images go.
    EXPECT_EQ(boundaryCalls, 1);
    EXPECT_EQ(arena.Find(EffectResource::SceneFrame), nullptr);
    EXPECT_FALSE(arena.ConfiguredFor(plan));
    EXPECT_EQ(arena.Stats().slotsAllocated, 2u);
    EXPECT_EQ(arena.Stats().configurationsReused, 1u);
    // resourceCount describes the current configuration and falls to zero with it, unlike the
    // running totals above.
    EXPECT_EQ(arena.Stats().resourceCount, 0u);
    EXPECT_FALSE(arena.Stats().lastConfigureReused);
    // Nothing is realised any more, so the second call has no work to wait for and the count stays
    // at 1.
    arena.InvalidateScreenResources();
    EXPECT_EQ(boundaryCalls, 1);

    ASSERT_TRUE(arena.Configure(plan));
    // The same plan is allocated afresh after the invalidation: 2 slots before and 2 now.
    EXPECT_EQ(arena.Stats().slotsAllocated, 4u);
    arena.Shutdown();
    EXPECT_FALSE(arena.Available());
    EXPECT_EQ(arena.Stats().slotsAllocated, 0u);
    EXPECT_EQ(arena.Stats().configurationsReused, 0u);
    EXPECT_EQ(arena.UnavailableReason(), "effect-graph transient image arena is not initialized");
}

}  // namespace
