/*
 * Clears R32_UINT storage images through the binding on a Vulkan device and reads the texels back,
 * alongside counters of descriptor sets, descriptor updates and clear commands. A GPU test first
 * initializes the interop context, then the binding on it, then wraps its images, and records
 * clears only inside a Submit, which supplies the command buffer of slot 0. The clears return
 * false when refused, so the tests check both the return value and what reached the image. The set
 * pool is the shared state: its size and the frame in which each set was last used decide whether
 * a new image can be cleared.
 */
#include "fast/tavro/interop/nri_storage_clear_binding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fast/nri/device.h"
#include "interop_gpu_fixture.h"

namespace {

using Fast::Tavro::NriInteropAccess;
using Fast::Tavro::NriStorageClearBinding;

constexpr VkImageUsageFlags kStorageUsage =
    VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;

class NriStorageClearBindingTest : public interop_test::InteropGpuTest {
protected:
    // Teardown runs from user to used: the binding drops its descriptors, the context forgets each
    // wrapped image, the image itself is destroyed, and the base class closes the rest. Destroying
    // an image first would leave the context holding a dead handle.
    void TearDown() override {
        binding.Shutdown();
        for (tavro_test::VulkanTestImage& image : images) {
            context->ForgetTexture(image.image);
            vulkan->DestroyImage(image);
        }
        InteropGpuTest::TearDown();
    }

    // A wrapped R32_UINT storage image in GENERAL layout.
    VkImage StorageImage(std::uint32_t size = 4) {
        // The same usage flags go to creation and to wrapping, so the context's record matches the
        // real image.
        tavro_test::VulkanTestImage image = vulkan->CreateImage(size, size, VK_FORMAT_R32_UINT, kStorageUsage);
        EXPECT_TRUE(context->WrapTexture(image.image, VK_FORMAT_R32_UINT, VK_IMAGE_TYPE_2D, kStorageUsage, size, size,
                                         1, 1, VK_SAMPLE_COUNT_1_BIT));
        // A new image starts in UNDEFINED, while storage writes need GENERAL. This transition has
        // its own submission, ahead of any clear.
        vulkan->Submit([&](VkCommandBuffer commands) {
            tavro_test::VulkanTestContext::TransitionImage(commands, image.image, VK_IMAGE_LAYOUT_UNDEFINED,
                                                           VK_IMAGE_LAYOUT_GENERAL);
        });
        // Keeping the record lets Read find the image by handle and TearDown release it.
        images.push_back(image);
        return image.image;
    }

    // ReadImage needs the whole image record, hence the search by handle. An unknown handle gives
    // an empty vector, which fails a comparison with expected texels. A 4 by 4 image yields 64
    // bytes, so 16 words.
    std::vector<std::uint32_t> Read(VkImage image) {
        for (const tavro_test::VulkanTestImage& candidate : images) {
            if (candidate.image != image) continue;
            const std::vector<std::uint8_t> bytes = vulkan->ReadImage(candidate, VK_IMAGE_LAYOUT_GENERAL, 4);
            std::vector<std::uint32_t> words(bytes.size() / 4);
            std::memcpy(words.data(), bytes.data(), bytes.size());
            return words;
        }
        return {};
    }

    // Records the clears inside one submission; the layout transitions around it order the writes.
    bool Clear(VkImage image, std::uint32_t value) {
        bool cleared = false;
        Submit([&](VkCommandBuffer) { cleared = binding.ClearUint32(0, image, value); });
        return cleared;
    }

    // Orders two clears of one image.
    static void Between(VkCommandBuffer commands, VkImage image) {
        // The layout stays GENERAL, so the call serves only as a barrier. Without one, two writes
        // to the same image in one command buffer have no defined order.
        tavro_test::VulkanTestContext::TransitionImage(commands, image, VK_IMAGE_LAYOUT_GENERAL,
                                                       VK_IMAGE_LAYOUT_GENERAL);
    }

    // Dereferenced unchecked, so call it only after Initialize has succeeded.
    const nri::Device& KitDevice() const { return *NriInteropAccess::Device(*context); }

    // Counts for slot 0's current command buffer. Zero also stands for a slot without one, so the
    // tests ask inside Submit.
    std::uint64_t ClearCommands() const {
        const nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(*context, 0);
        return commands != nullptr ? commands->clearStorageCommands : 0;
    }

    NriStorageClearBinding binding;
    std::vector<tavro_test::VulkanTestImage> images;
};

TEST(NriStorageClearBindingState, ReportsWhyItCannotClear) {
    NriStorageClearBinding binding;
    EXPECT_FALSE(binding.Available());
    EXPECT_EQ(binding.UnavailableReason(), "NRI storage-clear binding is not initialized");
    // The handle is made up but not null, so the refusal comes from the missing initialization
    // rather than from a null image.
    EXPECT_FALSE(binding.ClearUint32(0, reinterpret_cast<VkImage_T*>(std::uintptr_t{0x10}), 1));

    Fast::Tavro::NriInteropContext context;
    EXPECT_FALSE(binding.Initialize(context));
    EXPECT_FALSE(binding.Available());
    EXPECT_FALSE(binding.UnavailableReason().empty());
    // After a failed Initialize the binding passes on the context's reason in place of its own
    // first message.
    EXPECT_EQ(binding.UnavailableReason(), context.UnavailableReason());
}

TEST_F(NriStorageClearBindingTest, ClearsTheFirstComponentAndReadsBack) {
    ASSERT_TRUE(Initialize());
    ASSERT_TRUE(binding.Initialize(*context));
    EXPECT_TRUE(binding.Available());
    EXPECT_EQ(binding.UnavailableReason(), "");
    const VkImage image = StorageImage();
    // Four different bytes would expose a partial or reordered write. The second clear shows that
    // zero is written like any other value and that an image can be cleared again in a later
    // frame.
    ASSERT_TRUE(Clear(image, 0x12345678u));
    EXPECT_EQ(Read(image), std::vector<std::uint32_t>(16, 0x12345678u));
    ASSERT_TRUE(Clear(image, 0u));
    EXPECT_EQ(Read(image), std::vector<std::uint32_t>(16, 0u));
}

TEST_F(NriStorageClearBindingTest, OneSetPerImageWrittenOnce) {
    ASSERT_TRUE(Initialize());
    ASSERT_TRUE(binding.Initialize(*context));
    const VkImage image = StorageImage();
    // These counters run for the whole device, so the test compares differences.
    const std::uint64_t allocations = KitDevice().descriptorSetAllocations;
    const std::uint64_t updates = KitDevice().descriptorRangeUpdates;
    Submit([&](VkCommandBuffer commands) {
        EXPECT_TRUE(binding.ClearUint32(0, image, 1));
        Between(commands, image);
        EXPECT_TRUE(binding.ClearUint32(0, image, 2));
        EXPECT_EQ(ClearCommands(), 2u);
    });
    EXPECT_EQ(KitDevice().descriptorSetAllocations - allocations, 1u);
    EXPECT_EQ(KitDevice().descriptorRangeUpdates - updates, 1u);
    EXPECT_EQ(Read(image), std::vector<std::uint32_t>(16, 2u));
}

TEST_F(NriStorageClearBindingTest, RefusesWhatItCannotBindWithoutRecording) {
    ASSERT_TRUE(Initialize());
    ASSERT_TRUE(binding.Initialize(*context));
    const VkImage image = StorageImage();
    // Created without StorageImage, so the context does not know it and the test must destroy it
    // itself.
    tavro_test::VulkanTestImage unwrapped = vulkan->CreateImage(4, 4, VK_FORMAT_R32_UINT, kStorageUsage);
    Submit([&](VkCommandBuffer) {
        EXPECT_FALSE(binding.ClearUint32(0, nullptr, 5));
        EXPECT_FALSE(binding.ClearUint32(0, unwrapped.image, 5));
        EXPECT_FALSE(binding.ClearUint32(1, image, 5)) << "slot 1 has no kit command buffer";
        EXPECT_EQ(ClearCommands(), 0u);
    });
    // Refusal comes before a set is taken, so bad requests use up no pool space.
    EXPECT_EQ(KitDevice().descriptorSetAllocations, 0u);
    vulkan->DestroyImage(unwrapped);
}

TEST_F(NriStorageClearBindingTest, PoolHoldsOneHundredTwentyEightImages) {
    ASSERT_TRUE(Initialize());
    ASSERT_TRUE(binding.Initialize(*context));
    std::vector<VkImage> handles;
    // One image more than the default capacity, each a single texel.
    for (int i = 0; i < 129; ++i) handles.push_back(StorageImage(1));
    Submit([&](VkCommandBuffer commands) {
        // Each clear targets another image, so no barrier is needed between them. Images 0 to 127
        // take every set, and image 128 finds none that this frame does not use.
        for (int i = 0; i < 128; ++i) ASSERT_TRUE(binding.ClearUint32(0, handles[i], 7)) << "image " << i;
        EXPECT_FALSE(binding.ClearUint32(0, handles[128], 7));
        EXPECT_FALSE(binding.ClearUint32(0, handles[128], 7)) << "a refused image stays refused";
        Between(commands, handles[0]);
        EXPECT_TRUE(binding.ClearUint32(0, handles[0], 9)) << "images seen before keep clearing";
    });
    EXPECT_EQ(Read(handles[0]), std::vector<std::uint32_t>{9u});
    EXPECT_EQ(Read(handles[127]), std::vector<std::uint32_t>{7u});
}

TEST_F(NriStorageClearBindingTest, AFullPoolGivesNewImagesTheSetClearedLeastRecentlyOnceItsFrameIsDone) {
    EXPECT_EQ(NriStorageClearBinding::kDefaultSetCapacity, 128u);
    ASSERT_TRUE(Initialize());
    // Two sets are enough to force a takeover with three images.
    ASSERT_TRUE(binding.Initialize(*context, 2));
    const VkImage a = StorageImage(1);
    const VkImage b = StorageImage(1);
    const VkImage c = StorageImage(1);
    // Each Submit is one frame of slot 0 that ends on the GPU before the next wraps its command buffer.
    Submit([&](VkCommandBuffer) {
        EXPECT_TRUE(binding.ClearUint32(0, a, 1));
        EXPECT_TRUE(binding.ClearUint32(0, b, 2));
        EXPECT_FALSE(binding.ClearUint32(0, c, 3)) << "both sets are in this frame";
    });
    Submit([&](VkCommandBuffer) {
        EXPECT_TRUE(binding.ClearUint32(0, c, 3)) << "a's set, the least recently cleared";
        EXPECT_TRUE(binding.ClearUint32(0, b, 4));
        EXPECT_FALSE(binding.ClearUint32(0, a, 5)) << "its set went to c, and c and b are in this frame";
    });
    // Only a takeover that succeeds counts: the refused clears of c in the first frame and of a in
    // the second add nothing.
    EXPECT_EQ(binding.Evictions(), 1u);
    EXPECT_EQ(binding.BoundImageCount(), 2u);
    // In the second frame c was cleared before b, so c's set is now the older one and goes to a.
    Submit([&](VkCommandBuffer) { EXPECT_TRUE(binding.ClearUint32(0, a, 6)) << "c's set now"; });
    EXPECT_EQ(binding.Evictions(), 2u);
    EXPECT_EQ(binding.BoundImageCount(), 2u);
    EXPECT_EQ(KitDevice().descriptorSetAllocations, 2u) << "sets move; the pool hands out no more";
    // The refused value 5 never shows in a. Image c keeps 3 although its set has moved on, since
    // losing a set does not touch the texels.
    EXPECT_EQ(Read(a), std::vector<std::uint32_t>{6u});
    EXPECT_EQ(Read(b), std::vector<std::uint32_t>{4u});
    EXPECT_EQ(Read(c), std::vector<std::uint32_t>{3u});
}

TEST_F(NriStorageClearBindingTest, ShutdownReturnsToUninitialised) {
    ASSERT_TRUE(Initialize());
    ASSERT_TRUE(binding.Initialize(*context));
    // Taken after Initialize, so the count includes the objects the binding made.
    const std::size_t live = KitDevice().liveObjects;
    binding.Shutdown();
    EXPECT_FALSE(binding.Available());
    EXPECT_EQ(binding.UnavailableReason(), "NRI storage-clear binding is not initialized");
    EXPECT_EQ(KitDevice().liveObjects, live - 2) << "layout and pool destroyed";
    EXPECT_TRUE(binding.Initialize(*context)) << "and it can start again";
}

}  // namespace
