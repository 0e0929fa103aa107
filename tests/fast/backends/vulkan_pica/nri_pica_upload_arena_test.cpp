/*
 * Tests the arena's pair of NRI buffers, one for uniform and one for vertex data, on an NRI device
 * wrapped around the test's Vulkan device. Configure sizes the pair, Copy moves chosen ranges of
 * two source arrays into it, and Shutdown releases it. What arrived is checked by a GPU transfer
 * into a staging buffer rather than through the arena itself. NRI errors are gathered by a
 * callback and must be absent when a test ends, as must Vulkan validation messages.
 */
#include "fast/backends/vulkan_pica/nri_pica_upload_arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

#include "fast/nri/commands.h"
#include "fast/nri/nri.h"
#include "fast/nri/nri_wrapper_vk.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Renderer3ds {
namespace {

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// The values wrap at 256: counting from 100, byte 155 holds 255 and byte 156 holds 0.
std::vector<std::uint8_t> ArenaCounting(std::size_t size, std::uint8_t first) {
    std::vector<std::uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

class NriPicaUploadArenaTest : public ::testing::Test {
protected:
    void SetUp() override {
        vulkan = std::make_unique<tavro_test::VulkanTestContext>();
        // Without the layer, the check for validation messages in TearDown would pass without
        // testing anything.
        ASSERT_TRUE(vulkan->ValidationLayerEnabled());
        nri::QueueFamilyVKDesc family;
        family.familyIndex = vulkan->QueueFamily();
        nri::DeviceCreationVKDesc desc;
        // The fixture travels as the user pointer and comes back in OnMessage, so it has to
        // outlive the NRI device; TearDown destroys that device while the fixture still exists.
        desc.callbackInterface = {&NriPicaUploadArenaTest::OnMessage, this};
        desc.vkInstance = vulkan->Instance();
        desc.vkPhysicalDevice = vulkan->PhysicalDevice();
        desc.vkDevice = vulkan->Device();
        desc.queueFamilies = &family;
        desc.queueFamilyNum = 1;
        ASSERT_EQ(nri::nriCreateDeviceFromVKDevice(desc, device), nri::Result::SUCCESS);
        ASSERT_EQ(nri::nriGetInterface(device, "CoreInterface", sizeof(core), &core), nri::Result::SUCCESS);
    }

    void TearDown() override {
        // Goes from the inside out: the arena's buffers, then the NRI device they came from, then
        // the Vulkan context that device wraps. The errors are read once the first two are gone,
        // so complaints about their destruction are included.
        arena.Shutdown();
        nri::nriDestroyDevice(device);
        // Calling front() on an empty vector would be undefined, but gtest evaluates the streamed
        // message only when the expectation fails, and then there is an element.
        EXPECT_TRUE(kitErrors.empty()) << kitErrors.front();
        vulkan->Teardown();
        vulkan->ExpectNoValidationMessages();
    }

    static void OnMessage(nri::Message type, const char*, std::uint32_t, const char* message, void* user) {
        if (type == nri::Message::ERROR) static_cast<NriPicaUploadArenaTest*>(user)->kitErrors.push_back(message);
    }

    // What the GPU reads from a kit buffer, copied out by a transfer.
    std::vector<std::uint8_t> GpuBytes(nri::Buffer* buffer) {
        tavro_test::VulkanTestBuffer staging = vulkan->CreateHostBuffer(buffer->size, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        // Prefilled so that bytes the transfer does not write read as 0xEE instead of whatever the
        // memory held.
        std::memset(staging.mapped, 0xEE, buffer->size);
        vulkan->Submit([&](VkCommandBuffer commands) {
            const VkBufferCopy region{0, 0, buffer->size};
            vkCmdCopyBuffer(commands, buffer->handle, staging.buffer, 1, &region);
        });
        std::vector<std::uint8_t> bytes(buffer->size);
        std::memcpy(bytes.data(), staging.mapped, buffer->size);
        vulkan->DestroyBuffer(staging);
        return bytes;
    }

    std::unique_ptr<tavro_test::VulkanTestContext> vulkan;
    nri::Device* device = nullptr;
    nri::CoreInterface core{};
    std::vector<std::string> kitErrors;
    NriPicaUploadArena arena;
};

TEST_F(NriPicaUploadArenaTest, ConfigureRefusesZeroAndOverflowingSizes) {
    EXPECT_FALSE(arena.Configure(core, *device, 0, 64));
    EXPECT_FALSE(arena.Configure(core, *device, 64, 0));
    // This is the largest multiple of 256 that 64 bits hold, so rounding leaves it representable
    // and it must still be refused. The maximum value in the next case cannot be rounded up to 256
    // without wrapping to zero.
    EXPECT_FALSE(arena.Configure(core, *device, kU64Max - 255, 64));
    EXPECT_FALSE(arena.Configure(core, *device, 64, kU64Max));
    EXPECT_EQ(arena.UniformBuffer(), nullptr);

    ASSERT_TRUE(arena.Configure(core, *device, 100, 300));
    nri::Buffer* uniform = arena.UniformBuffer();
    EXPECT_FALSE(arena.Configure(core, *device, 0, 300)) << "a refused size changes nothing";
    EXPECT_EQ(arena.UniformBuffer(), uniform);
    // The sizes compared are the requested ones, not the 256 and 512 bytes they are rounded to.
    EXPECT_TRUE(arena.Matches(100, 300));
}

TEST_F(NriPicaUploadArenaTest, EqualSizesKeepTheBuffersAndNewSizesReplaceThem) {
    ASSERT_TRUE(arena.Configure(core, *device, 100, 300));
    nri::Buffer* uniform = arena.UniformBuffer();
    nri::Buffer* vertex = arena.VertexBuffer();
    EXPECT_EQ(uniform->size, 256u) << "rounded up to 256";
    EXPECT_EQ(vertex->size, 512u);
    const std::size_t live = device->liveObjects;
    EXPECT_TRUE(arena.Configure(core, *device, 100, 300));
    EXPECT_EQ(arena.UniformBuffer(), uniform);
    EXPECT_EQ(arena.VertexBuffer(), vertex);
    EXPECT_EQ(device->liveObjects, live);

    // 301 rounds to 512 just as 300 does, yet it counts as a different size, and Configure goes on
    // to replace the pair.
    EXPECT_FALSE(arena.Matches(100, 301));
    ASSERT_TRUE(arena.Configure(core, *device, 100, 301));
    EXPECT_TRUE(arena.Matches(100, 301));
    EXPECT_EQ(device->liveObjects, live) << "the old pair is destroyed";
    arena.Shutdown();
    // Two objects fewer: the arena holds exactly its two buffers.
    EXPECT_EQ(device->liveObjects, live - 2);
    EXPECT_FALSE(arena.Matches(100, 301));
}

TEST_F(NriPicaUploadArenaTest, CopiedRangesReachTheKitBuffers) {
    ASSERT_TRUE(arena.Configure(core, *device, 256, 512));
    const std::vector<std::uint8_t> uniformSource = ArenaCounting(256, 1);
    const std::vector<std::uint8_t> vertexSource = ArenaCounting(512, 100);
    // A range is an offset and a size, and the offset applies to source and buffer alike: {128,
    // 32} covers bytes 128 to 159 in both. The vertex range {500, 12} ends exactly at 512, the
    // last position that is still allowed.
    const PicaNriUploadRange uniformRanges[] = {{0, 16}, {128, 32}};
    const PicaNriUploadRange vertexRanges[] = {{64, 64}, {500, 12}};
    std::uint64_t copied = 0;
    ASSERT_TRUE(arena.Copy(uniformSource, uniformRanges, vertexSource, vertexRanges, copied));
    EXPECT_EQ(copied, 16u + 32u + 64u + 12u);

    const std::vector<std::uint8_t> uniform = GpuBytes(arena.UniformBuffer());
    const std::vector<std::uint8_t> vertex = GpuBytes(arena.VertexBuffer());
    EXPECT_TRUE(std::equal(uniform.begin() + 128, uniform.begin() + 160, uniformSource.begin() + 128));
    EXPECT_TRUE(std::equal(uniform.begin(), uniform.begin() + 16, uniformSource.begin()));
    EXPECT_TRUE(std::equal(vertex.begin() + 64, vertex.begin() + 128, vertexSource.begin() + 64));
    EXPECT_TRUE(std::equal(vertex.begin() + 500, vertex.end(), vertexSource.begin() + 500));
}

TEST_F(NriPicaUploadArenaTest, RefusedCopiesReportNothing) {
    // Starts at 7, so that reading 0 afterwards proves that a refused Copy writes the count too.
    std::uint64_t copied = 7;
    const std::vector<std::uint8_t> source = ArenaCounting(64, 1);
    const PicaNriUploadRange ok[] = {{0, 8}};
    EXPECT_FALSE(arena.Copy(source, ok, source, ok, copied)) << "an empty arena";
    EXPECT_EQ(copied, 0u);

    ASSERT_TRUE(arena.Configure(core, *device, 64, 64));
    // The last range ends at 57 + 8 = 65, one byte past the 64-byte source. Two valid ranges come
    // before it, so a count that added up as it went would show 16 instead of 0.
    const PicaNriUploadRange pastTheSource[] = {{0, 8}, {8, 8}, {57, 8}};
    copied = 7;
    EXPECT_FALSE(arena.Copy(source, pastTheSource, source, ok, copied));
    EXPECT_EQ(copied, 0u);
    copied = 7;
    EXPECT_FALSE(arena.Copy(source, ok, source, pastTheSource, copied));
    EXPECT_EQ(copied, 0u);
    // Having no ranges is not an error: the copy succeeds and reports zero bytes.
    EXPECT_TRUE(arena.Copy(source, {}, source, {}, copied));
    EXPECT_EQ(copied, 0u);
}

}  // namespace
}  // namespace Fast::Renderer3ds
