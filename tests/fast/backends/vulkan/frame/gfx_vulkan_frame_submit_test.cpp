/*
 * Checks how a frame's commands reach the queue: the submit record built from plain values, the
 * choice of a memory type, and, on a real device, a frame split around outside work and the
 * readback buffer. The first two tests need no device, because they work on made-up handles and
 * property tables. The other two start a renderer on the fixture's window, read and set its state
 * through Access, and look for validation messages after Shutdown. In the split test the order is
 * strict: the prefix is submitted, the timeline is raised to the resume value, and then the rest
 * can run.
 */
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_submit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "gfx_vulkan_test_access.h"

namespace Fast {
namespace {

using Access = GfxRenderingAPIVulkanTestAccess;

// The result is only compared with other handles, so it need not name a real semaphore. The cast
// relies on VkSemaphore being a pointer type, as it is in 64-bit builds.
VkSemaphore Handle(std::uintptr_t value) { return reinterpret_cast<VkSemaphore>(value); }

TEST(BuildFrameSubmission, WaitsSignalAndTimelineRecord) {
    const VkSemaphore acquired = Handle(0x1);
    const VkSemaphore timeline = Handle(0x2);
    const VkSemaphore finished = Handle(0x3);
    // waits and waitValues run in parallel: entry i of one belongs to entry i of the other.
    // timelineRecord says whether a VkTimelineSemaphoreSubmitInfo must be chained to the submit
    // info.
    struct Case {
        const char* name;
        VkSemaphore imageAvailable, outsideWait;
        std::uint64_t outsideValue;
        VkSemaphore signal;
        std::uint64_t signalValue;
        std::vector<VkSemaphore> waits;
        std::vector<std::uint64_t> waitValues;
        bool timelineRecord;
    };
    // The record is expected as soon as an outside wait or a non-zero signal value is given. In
    // the last row the waits are acquired and timeline with values 0 and 9; the 0 only fills the
    // place of the binary semaphore, whose value Vulkan ignores, and the binary signal gets a 0 in
    // the same way.
    const Case cases[] = {
        {"nothing", VK_NULL_HANDLE, VK_NULL_HANDLE, 0, VK_NULL_HANDLE, 0, {}, {}, false},
        {"binary signal", VK_NULL_HANDLE, VK_NULL_HANDLE, 0, finished, 0, {}, {}, false},
        {"acquired", acquired, VK_NULL_HANDLE, 0, finished, 0, {acquired}, {0}, false},
        {"timeline signal", VK_NULL_HANDLE, VK_NULL_HANDLE, 0, timeline, 5, {}, {}, true},
        {"outside wait", VK_NULL_HANDLE, timeline, 9, VK_NULL_HANDLE, 0, {timeline}, {9}, true},
        {"acquired and outside wait", acquired, timeline, 9, finished, 0, {acquired, timeline}, {0, 9}, true},
    };
    const VkCommandBuffer commandBuffer = reinterpret_cast<VkCommandBuffer>(0x40);
    for (const Case& c : cases) {
        FrameSubmission s;
        BuildFrameSubmission(s, &commandBuffer, c.imageAvailable, c.outsideWait, c.outsideValue, c.signal,
                             c.signalValue);
        const VkSubmitInfo& info = s.info;
        // ASSERT leaves the test on a wrong count, so the loop below can't read past the end of a
        // shorter array.
        ASSERT_EQ(info.waitSemaphoreCount, c.waits.size()) << c.name;
        for (std::size_t i = 0; i < c.waits.size(); ++i) {
            EXPECT_EQ(info.pWaitSemaphores[i], c.waits[i]) << c.name;
            EXPECT_EQ(info.pWaitDstStageMask[i], VK_PIPELINE_STAGE_ALL_COMMANDS_BIT) << c.name;
        }
        EXPECT_EQ(info.commandBufferCount, 1u);
        EXPECT_EQ(info.pCommandBuffers[0], commandBuffer);
        // A null signal handle means that nothing is signalled, so the expected count is 0 and the
        // signal array is not read.
        const std::uint32_t signals = c.signal != VK_NULL_HANDLE ? 1 : 0;
        ASSERT_EQ(info.signalSemaphoreCount, signals) << c.name;
        if (signals != 0) {
            EXPECT_EQ(info.pSignalSemaphores[0], c.signal) << c.name;
        }
        EXPECT_EQ(s.chainsTimeline, c.timelineRecord) << c.name;
        if (!c.timelineRecord) {
            EXPECT_EQ(info.pNext, nullptr) << c.name;
            continue;
        }
        // pNext holds the address of a member of s itself, so s has to stay alive and in place
        // until its submit info has been used.
        ASSERT_EQ(info.pNext, &s.timeline) << c.name;
        // When a timeline semaphore is among the waits, Vulkan wants as many values as wait
        // semaphores, so a binary one needs an entry too.
        ASSERT_EQ(s.timeline.waitSemaphoreValueCount, c.waitValues.size()) << c.name;
        for (std::size_t i = 0; i < c.waitValues.size(); ++i) {
            EXPECT_EQ(s.timeline.pWaitSemaphoreValues[i], c.waitValues[i]) << c.name;
        }
        ASSERT_EQ(s.timeline.signalSemaphoreValueCount, signals) << c.name;
        if (signals != 0) {
            EXPECT_EQ(s.timeline.pSignalSemaphoreValues[0], c.signalValue) << c.name;
        }
    }
}

// Builds a property table in which entry i has the flags types[i]; heap indices stay 0. The list
// must fit the fixed memoryTypes array, as its length is not checked here.
VkPhysicalDeviceMemoryProperties Memory(std::vector<VkMemoryPropertyFlags> types) {
    VkPhysicalDeviceMemoryProperties properties{};
    properties.memoryTypeCount = static_cast<std::uint32_t>(types.size());
    for (std::size_t i = 0; i < types.size(); ++i) properties.memoryTypes[i].propertyFlags = types[i];
    return properties;
}

// Covers two lookups: one takes the first allowed type that has all required flags, the other
// ranks host-visible types for reading back.
TEST(MemoryTypes, RequiredFlagsAndReadbackPreference) {
    constexpr VkMemoryPropertyFlags kLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    constexpr VkMemoryPropertyFlags kVisible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    constexpr VkMemoryPropertyFlags kCoherent = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    constexpr VkMemoryPropertyFlags kCached = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;

    // Bit i of the mask allows type i. With 0b110 type 0 is ruled out, so the search for a local
    // type goes on to type 2. The mask 0b1000 names a type 3 that this table of three lacks, and
    // since required flags of 0 would fit any type, only the type count can reject it.
    const VkPhysicalDeviceMemoryProperties mixed = Memory({kLocal, kVisible | kCoherent, kLocal | kVisible});
    EXPECT_EQ(FindMemoryTypeIndex(mixed, 0b111, kLocal), 0u);
    EXPECT_EQ(FindMemoryTypeIndex(mixed, 0b110, kLocal), 2u) << "type 0 is not allowed";
    EXPECT_EQ(FindMemoryTypeIndex(mixed, 0b111, kVisible | kCoherent), 1u);
    EXPECT_EQ(FindMemoryTypeIndex(mixed, 0b111, kCached), std::nullopt);
    EXPECT_EQ(FindMemoryTypeIndex(mixed, 0b1000, 0), std::nullopt) << "bit beyond the type count";

    struct Case {
        const char* name;
        std::vector<VkMemoryPropertyFlags> types;
        std::uint32_t bits;
        std::optional<std::uint32_t> expected;
    };
    // Rank wins over position: in the third row type 2 is visible, coherent and cached, and beats
    // type 0, which is only visible and cached. The mask comes before rank: 0b01 leaves just type
    // 0 although type 1 is better. A cached type that is not host-visible does not count.
    const Case cases[] = {
        {"coherent only", {kLocal, kVisible | kCoherent}, 0b11, 1},
        {"cached beats coherent", {kVisible | kCoherent, kVisible | kCached}, 0b11, 1},
        {"cached and coherent beats cached", {kVisible | kCached, kLocal, kVisible | kCoherent | kCached}, 0b111, 2},
        {"disallowed best type", {kVisible | kCached, kVisible | kCoherent | kCached}, 0b01, 0},
        {"no host-visible type", {kLocal, kLocal | kCached}, 0b11, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindReadbackMemoryTypeIndex(Memory(c.types), c.bits), c.expected) << c.name;
    }
}

class GfxVulkanFrameSubmitTest : public vulkan_backend_test::BackendWindowTest {
protected:
    // Returns a semaphore whose counter starts at 0, so 1 is the lowest value that can be
    // signalled. The caller must destroy it. EXPECT is used because ASSERT can't return from a
    // function that has a result.
    static VkSemaphore CreateTimeline(VkDevice device) {
        VkSemaphoreTypeCreateInfo type{};
        type.sType = VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO;
        type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
        VkSemaphoreCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        info.pNext = &type;
        VkSemaphore semaphore = VK_NULL_HANDLE;
        EXPECT_EQ(vkCreateSemaphore(device, &info, nullptr, &semaphore), VK_SUCCESS);
        return semaphore;
    }
};

// Plays both sides of a split frame: the renderer submits what was recorded so far and hands out a
// second command buffer, while the test stands in for the outside work between the two.
TEST_F(GfxVulkanFrameSubmitTest, SplitSubmitsThePrefixAndTheRestWaitsForTheResumeValueOnce) {
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    const VkDevice device = Access::Device(renderer);
    const VkSemaphore timeline = CreateTimeline(device);
    const std::uint32_t slot = Access::FrameSlot(renderer);
    // Both handles are read before the split, because the split exchanges the two entries of this
    // slot.
    const VkCommandBuffer original = Access::FrameCommandBuffers(renderer)[slot];
    const VkCommandBuffer spare = Access::ContinuationCommandBuffers(renderer)[slot];

    EXPECT_EQ(renderer.SplitFrameForExternalCompute(timeline, 1, 2), VK_NULL_HANDLE) << "no frame is active";
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    // The frame is opened by hand: the buffer has to be in the recording state, and the flag below
    // is what makes the renderer treat a frame as active.
    ASSERT_EQ(vkBeginCommandBuffer(original, &begin), VK_SUCCESS);
    Access::FrameActive(renderer) = true;

    struct Refusal {
        const char* name;
        VkSemaphore semaphore;
        std::uint64_t prefix, resume;
        bool* openPass;
    };
    // A split needs a semaphore, a prefix of at least 1, a resume value above the prefix, and no
    // open render pass. Values 4 and 3, for instance, would ask the timeline to go backwards.
    const Refusal refusals[] = {
        {"prefix equals resume", timeline, 5, 5, nullptr},
        {"prefix 0", timeline, 0, 3, nullptr},
        {"prefix above resume", timeline, 4, 3, nullptr},
        {"no semaphore", VK_NULL_HANDLE, 1, 2, nullptr},
        {"legacy pass open", timeline, 1, 2, &Access::LegacyRenderPassOpen(renderer)},
        {"native pass open", timeline, 1, 2, &Access::NativePicaRenderPassOpen(renderer)},
    };
    // The pass flag is set for one call and cleared again, so each row fails for its own reason. A
    // refusal must leave the frame unsplit and no wait pending, or the valid split below would
    // start from altered state.
    for (const Refusal& r : refusals) {
        if (r.openPass != nullptr) *r.openPass = true;
        EXPECT_EQ(renderer.SplitFrameForExternalCompute(r.semaphore, r.prefix, r.resume), VK_NULL_HANDLE) << r.name;
        if (r.openPass != nullptr) *r.openPass = false;
        EXPECT_FALSE(Access::FrameSplit(renderer)) << r.name;
        EXPECT_EQ(Access::PendingOutsideWait(renderer), VK_NULL_HANDLE) << r.name;
    }

    const VkCommandBuffer continuation = renderer.SplitFrameForExternalCompute(timeline, 1, 2);
    ASSERT_EQ(continuation, spare);
    EXPECT_EQ(Access::FrameCommandBuffers(renderer)[slot], spare);
    EXPECT_EQ(Access::ContinuationCommandBuffers(renderer)[slot], original);
    EXPECT_TRUE(Access::FrameSplit(renderer));
    EXPECT_EQ(Access::PendingOutsideWait(renderer), timeline);
    EXPECT_EQ(Access::PendingOutsideWaitValue(renderer), 2u);
    // Values 3 and 4 are valid in themselves; the call is refused because this frame has already
    // been split.
    EXPECT_EQ(renderer.SplitFrameForExternalCompute(timeline, 3, 4), VK_NULL_HANDLE) << "second split";

    // The outside step: waits for the prefix, then signals the resume value.
    VkSemaphoreWaitInfo wait{};
    wait.sType = VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO;
    wait.semaphoreCount = 1;
    wait.pSemaphores = &timeline;
    const std::uint64_t prefix = 1;
    wait.pValues = &prefix;
    // Returns only once the split has really submitted the first part, which signals 1. There is
    // no timeout, so a prefix that was not submitted would show as a hang.
    ASSERT_EQ(vkWaitSemaphores(device, &wait, UINT64_MAX), VK_SUCCESS);
    VkSemaphoreSignalInfo signal{};
    signal.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO;
    signal.semaphore = timeline;
    // A host signal must raise the counter, here from 1 to 2. The rest of the frame waits for this
    // value.
    signal.value = 2;
    ASSERT_EQ(vkSignalSemaphore(device, &signal), VK_SUCCESS);

    ASSERT_EQ(vkEndCommandBuffer(continuation), VK_SUCCESS);
    VkFence fence = Access::InFlightFences(renderer)[slot];
    // Vulkan requires a fence to be unsignalled when it is handed to a submission.
    ASSERT_EQ(vkResetFences(device, 1, &fence), VK_SUCCESS);
    // No signal semaphore is passed. The wait for timeline value 2 comes from the pending state,
    // which this call uses up.
    renderer.SubmitFrameCommandBuffer(continuation, fence, VK_NULL_HANDLE, 0);
    EXPECT_EQ(Access::PendingOutsideWait(renderer), VK_NULL_HANDLE) << "the resume wait goes with one submission";
    EXPECT_EQ(Access::PendingOutsideWaitValue(renderer), 0u);
    // The GPU must be done with the timeline before it is destroyed below.
    ASSERT_EQ(vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX), VK_SUCCESS);
    Access::FrameActive(renderer) = false;

    vkDestroySemaphore(device, timeline, nullptr);
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

TEST_F(GfxVulkanFrameSubmitTest, ReadbackBufferIsMappedAndMemoryLookupsFailWithTheirTexts) {
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    bool coherent = false;
    const GfxRenderingAPIVulkan::BufferAllocation buffer = renderer.CreateReadbackBuffer(4096, &coherent);
    ASSERT_NE(buffer.mapped, nullptr);
    EXPECT_EQ(buffer.size, 4096u);
    // Touches all 4096 bytes, so a mapping shorter than the buffer's stated size could show up
    // here.
    std::memset(buffer.mapped, 0xAB, 4096);

    VkPhysicalDeviceMemoryProperties properties{};
    vkGetPhysicalDeviceMemoryProperties(Access::PhysicalDevice(renderer), &properties);
    // With all bits set the whole table is open to the lookup, and the coherent flag reported for
    // the buffer must agree with the type it returns.
    const std::uint32_t type = renderer.FindReadbackMemoryType(~0u);
    EXPECT_EQ(coherent, (properties.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0);
    const VkDevice device = Access::Device(renderer);
    // The test releases the buffer and its memory itself, before Shutdown destroys the device;
    // freeing mapped memory also unmaps it.
    vkDestroyBuffer(device, buffer.buffer, nullptr);
    vkFreeMemory(device, buffer.memory, nullptr);

    try {
        // An empty mask allows no type, so the lookup fails even though no flags are required. The
        // two lookups throw different texts, which tells a reader of the log which one failed.
        renderer.FindMemoryType(0, 0);
        ADD_FAILURE() << "no allowed type";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Vulkan memory type was not found");
    }
    try {
        renderer.FindReadbackMemoryType(0);
        ADD_FAILURE() << "no allowed type";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Vulkan readback memory type was not found");
    }
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

}  // namespace
}  // namespace Fast
