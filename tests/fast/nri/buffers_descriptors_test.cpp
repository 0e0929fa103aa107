/*
 * Exercises buffer mapping, committed-memory accounting and descriptor pools through the NRI core
 * interface on a Vulkan test device. Each test builds its kit in an inner block, destroys what it
 * created and lets the kit go out of scope before the context is torn down and its validation
 * messages are examined. The kit's error log is cumulative, so an expected error count covers
 * everything the test has done up to that line.
 */
#include "fast/nri/commands.h"
#include "fast/nri/device.h"
#include "fast/nri/nri.h"
#include "nri_test_device.h"
#include "tavro_test/vulkan_test_context.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace {

using nri_test::NriTestDevice;

TEST(NriBuffers, HostUploadBuffersMapWithinTheirSizeOnly) {
  tavro_test::VulkanTestContext context;
  {
    NriTestDevice kit(context, {}, {});
    ASSERT_TRUE(kit.interfaces_ok);
    const nri::CoreInterface& core = kit.core;
    nri::Buffer* buffer = nullptr;
    ASSERT_EQ(core.CreateCommittedBuffer(kit.device, nri::MemoryLocation::HOST_UPLOAD, 0.0f,
                                         {512, 0, nri::BufferUsage::CONSTANT_BUFFER}, buffer),
              nri::Result::SUCCESS);
    auto* whole = static_cast<std::uint8_t*>(core.MapBuffer(*buffer, 0, 512));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(core.MapBuffer(*buffer, 256, 256), whole + 256) << "nested maps share the one mapping";
    // Two successful maps take two unmaps; the log stays empty because the second one still has a
    // partner.
    core.UnmapBuffer(*buffer);
    core.UnmapBuffer(*buffer);
    EXPECT_TRUE(kit.log.errors.empty());

    constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
    // 256 + 257 = 513, one byte past the 512-byte buffer.
    EXPECT_EQ(core.MapBuffer(*buffer, 256, 257), nullptr);
    // An offset past the end is refused even when no bytes are asked for.
    EXPECT_EQ(core.MapBuffer(*buffer, 513, 0), nullptr);
    // 8 + (2^64 - 1) wraps to 7, which a plain comparison of the sum with 512 would let through.
    EXPECT_EQ(core.MapBuffer(*buffer, 8, kU64Max), nullptr) << "offset + size wraps";
    // Refused maps open nothing and both earlier ones are closed, so this unmap has no partner and
    // logs the fourth error.
    core.UnmapBuffer(*buffer);
    EXPECT_EQ(kit.log.errors.size(), 4u) << "three refused maps and an unmap without a map";
    core.DestroyBuffer(buffer);

    // A buffer of zero bytes is refused, the output pointer keeps its null and no live object is
    // left behind.
    nri::Buffer* refused = nullptr;
    EXPECT_EQ(core.CreateCommittedBuffer(kit.device, nri::MemoryLocation::HOST_UPLOAD, 0.0f,
                                         {0, 0, nri::BufferUsage::VERTEX_BUFFER}, refused),
              nri::Result::INVALID_ARGUMENT);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(kit.device->liveObjects, 0u);
  }
  context.Teardown();
  context.ExpectNoValidationMessages();
}

// The device's memory account holds every committed buffer and texture from creation to destruction, at
// least the bytes asked for.
TEST(NriBuffers, CommittedResourcesAreCountedInTheDeviceMemoryUntilDestroyed) {
  tavro_test::VulkanTestContext context;
  {
    NriTestDevice kit(context, {}, {});
    ASSERT_TRUE(kit.interfaces_ok);
    const nri::CoreInterface& core = kit.core;
    // Both counters start at zero, so the figures below belong to this test's two resources alone.
    ASSERT_EQ(kit.device->liveMemoryAllocations, 0u);
    ASSERT_EQ(kit.device->liveMemoryBytes, 0u);
    nri::Buffer* buffer = nullptr;
    ASSERT_EQ(core.CreateCommittedBuffer(kit.device, nri::MemoryLocation::DEVICE, 0.0f,
                                         {4096, 0, nri::BufferUsage::SHADER_RESOURCE_STORAGE}, buffer),
              nri::Result::SUCCESS);
    EXPECT_EQ(kit.device->liveMemoryAllocations, 1u);
    // The driver may round the allocation up, so the real size is kept as the base for the texture
    // check.
    const std::uint64_t bufferBytes = kit.device->liveMemoryBytes;
    EXPECT_GE(bufferBytes, 4096u);

    nri::TextureDesc desc;
    desc.type = nri::TextureType::TEXTURE_2D;
    desc.usage = nri::TextureUsage::SHADER_RESOURCE;
    desc.format = nri::Format::RGBA8_UNORM;
    desc.width = 64;
    desc.height = 32;
    desc.depth = 1;
    desc.mipNum = 1;
    desc.layerNum = 1;
    desc.sampleNum = 1;
    nri::Texture* texture = nullptr;
    ASSERT_EQ(core.CreateCommittedTexture(kit.device, nri::MemoryLocation::DEVICE, 0.0f, desc, texture),
              nri::Result::SUCCESS);
    EXPECT_EQ(kit.device->liveMemoryAllocations, 2u);
    // 64 x 32 texels of 4 bytes are 8192 bytes for the single mip, layer and sample; it is a lower
    // bound, as alignment can add more.
    EXPECT_GE(kit.device->liveMemoryBytes, bufferBytes + 64u * 32u * 4u);

    core.DestroyBuffer(buffer);
    EXPECT_EQ(kit.device->liveMemoryAllocations, 1u);
    core.DestroyTexture(texture);
    EXPECT_EQ(kit.device->liveMemoryAllocations, 0u);
    EXPECT_EQ(kit.device->liveMemoryBytes, 0u);
    EXPECT_TRUE(kit.log.errors.empty());
  }
  context.Teardown();
  context.ExpectNoValidationMessages();
}

TEST(NriDescriptors, PoolsHandOutTheirSetsAndThenRefuseQuietly) {
  tavro_test::VulkanTestContext context;
  {
    NriTestDevice kit(context, {}, {});
    ASSERT_TRUE(kit.interfaces_ok);
    const nri::CoreInterface& core = kit.core;
    // One storage texture per set, so a pool of two sets and two storage textures runs out of both
    // at the same moment.
    const nri::DescriptorRangeDesc range{0, 1, nri::DescriptorType::STORAGE_TEXTURE, nri::Stage::COMPUTE_SHADER,
                                         nri::DescriptorRangeBit::NONE};
    // The layout description points at this set, which points at the range, so both must live
    // until CreatePipelineLayout returns.
    const nri::DescriptorSetDesc set{0, &range, 1};
    nri::PipelineLayoutDesc layoutDesc{};
    layoutDesc.descriptorSets = &set;
    layoutDesc.descriptorSetNum = 1;
    layoutDesc.shaderStages = nri::Stage::COMPUTE_SHADER;
    nri::PipelineLayout* layout = nullptr;
    ASSERT_EQ(core.CreatePipelineLayout(kit.device, layoutDesc, layout), nri::Result::SUCCESS);
    nri::DescriptorPoolDesc poolDesc{};
    poolDesc.descriptorSetMaxNum = 2;
    poolDesc.storageTextureMaxNum = 2;
    nri::DescriptorPool* pool = nullptr;
    ASSERT_EQ(core.CreateDescriptorPool(kit.device, poolDesc, pool), nri::Result::SUCCESS);

    std::array<nri::DescriptorSet*, 3> sets{};
    EXPECT_EQ(core.AllocateDescriptorSets(*pool, *layout, 0, sets.data(), 3, 0), nri::Result::OUT_OF_MEMORY)
        << "all or nothing";
    // Getting both sets here shows that the refused request for three used up nothing.
    EXPECT_EQ(core.AllocateDescriptorSets(*pool, *layout, 0, sets.data(), 2, 0), nri::Result::SUCCESS);
    EXPECT_NE(sets[0], sets[1]);
    EXPECT_EQ(core.AllocateDescriptorSets(*pool, *layout, 0, &sets[2], 1, 0), nri::Result::OUT_OF_MEMORY);
    // The pool is empty by now too, yet the answer is INVALID_ARGUMENT, so a bad set index takes
    // precedence over a lack of room.
    EXPECT_EQ(core.AllocateDescriptorSets(*pool, *layout, 1, &sets[2], 1, 0), nri::Result::INVALID_ARGUMENT)
        << "the layout has no set 1";
    EXPECT_EQ(kit.device->descriptorSetAllocations, 2u);
    // Running out is an ordinary result that a caller can act on, so the two OUT_OF_MEMORY answers
    // are not logged.
    EXPECT_EQ(kit.log.errors.size(), 1u) << "only the wrong set index is an error";

    // The sets are not freed one by one; they go with their pool.
    core.DestroyDescriptorPool(pool);
    core.DestroyPipelineLayout(layout);
    EXPECT_EQ(kit.device->liveObjects, 0u);
  }
  context.Teardown();
  context.ExpectNoValidationMessages();
}

}  // namespace
