/*
 * Exercises the Vulkan renderer's resource handling on a live device: uniform buffer growth,
 * texture upload by mip level, samplers, fallback images, layout transitions and ImGui texture
 * handles. The tests drive the renderer directly and look into its private records through the
 * access classes. Where contents matter, a coordinate-coded image goes in through the upload
 * calls, is copied back from the GPU and is compared byte for byte. The upload calls take no slot,
 * so they act on the texture selected last, which makes the order of SelectTexture and upload
 * calls significant. Resources the GPU may still use are expected in retirement lists instead of
 * being destroyed at once.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/imgui/imgui_vulkan_state.h"
#include "gfx_vulkan_resource_test_access.h"
#include "gfx_vulkan_test_access.h"
#include "imgui_test_context.h"

namespace vulkan_backend_test {
namespace {

using VulkanResourceAccess = Fast::GfxRenderingAPIVulkanResourceTestAccess;
using Record = Fast::GfxRenderingAPIVulkan::TextureRecord;
constexpr VkDeviceSize kMiB = 1024 * 1024;

// RGBA8 pixels that name their own coordinates and level, so a misplaced row or level shows.
std::vector<std::uint8_t> CoordinateImage(std::uint32_t width, std::uint32_t height, std::uint32_t level) {
    // The width is widened to size_t before multiplying, so the byte count is not computed in 32
    // bits.
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(std::size_t{y} * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            // Red and green hold only the low eight bits, so the ninth bit and up go here: x in
            // the low nibble, y in the high one. Column 299 gives red 43 and blue 1, which tells
            // it apart from column 43 with blue 0.
            p[2] = static_cast<std::uint8_t>((x >> 8) | ((y >> 8) << 4));
            // The added 1 keeps level 0 from having zero alpha, so untouched zeroed memory cannot
            // pass for it. Level 8 gives 129; the value stays distinct through level 15, which
            // gives 241.
            p[3] = static_cast<std::uint8_t>(level * 16 + 1);
        }
    }
    return pixels;
}

// Adds GPU readback and upload helpers to the renderer fixture. The helpers work on the fixture's
// renderer_, and UploadedTexture leaves its new texture selected in slot 0, which later upload
// calls in a test rely on.
class VulkanResourcesTest : public BackendRendererTest {
protected:

    // One mip level of a sampled image, copied out by the test and the layout restored.
    std::vector<std::uint8_t> ReadBack(VkImage image, std::uint32_t level, std::uint32_t width, std::uint32_t height,
                                       std::uint32_t pixelBytes) {
        Fast::GfxRenderingAPIVulkan& r = *renderer_;
        // The caller passes the extent of the mip level, not of the base image, and the texel size
        // of the image's format: 4 bytes for the RGBA8 textures, 16 for the geometry guide. A
        // wrong texel size would make the buffer too small for the copy or the result too long.
        const VkDeviceSize bytes = VkDeviceSize{width} * height * pixelBytes;
        // Host-visible memory lets the CPU read the copy through the mapping, and host-coherent
        // memory means no explicit invalidate is needed before the memcpy below.
        auto buffer = r.CreateBuffer(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                     VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, true);
        const VkCommandBuffer commands = r.BeginImmediateCommands();
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        // The level must already be in the shader-read layout. Naming the true old layout, not
        // UNDEFINED, is what preserves the contents across the transition.
        barrier.oldLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        barrier.srcAccessMask = VK_ACCESS_SHADER_READ_BIT;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image;
        // Only the one level is transitioned, so levels that have not been uploaded yet, and may
        // be in another layout, are left alone.
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, level, 1, 0, 1};
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &barrier);
        VkBufferImageCopy copy{};
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
        copy.imageExtent = {width, height, 1};
        vkCmdCopyImageToBuffer(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer.buffer, 1, &copy);
        // The same barrier is reused in the opposite direction, so layouts and access masks both
        // have to be turned round. Without this the renderer's idea of the layout would no longer
        // match the image, and a second ReadBack of the level would start from the wrong one.
        std::swap(barrier.oldLayout, barrier.newLayout);
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &barrier);
        // The mapped bytes are read right after this call, so the copy has to be finished when it
        // returns; the buffer is destroyed only after the memcpy.
        r.EndImmediateCommands(commands);
        std::vector<std::uint8_t> pixels(bytes);
        std::memcpy(pixels.data(), buffer.mapped, bytes);
        r.DestroyBuffer(buffer);
        return pixels;
    }

    // A new texture in slot 0 with a full upload.
    std::uint32_t UploadedTexture(std::uint32_t width, std::uint32_t height) {
        // The texture must be selected before the upload, because UploadTexture finds its target
        // through the selected slot and not through an identifier.
        const std::uint32_t id = renderer_->NewTexture();
        renderer_->SelectTexture(0, id);
        const auto pixels = CoordinateImage(width, height, 0);
        renderer_->UploadTexture(pixels.data(), width, height);
        return id;
    }

    // Uses at(), so an identifier that was deleted or never issued throws instead of quietly
    // adding an empty record.
    Record& TextureOf(std::uint32_t id) { return VulkanResourceAccess::Textures(*renderer_).at(id); }
};

TEST_F(VulkanResourcesTest, UniformBufferDoublesWhenFullAndDropsTheSetsThatNamedIt) {
    Fast::GfxRenderingAPIVulkan& r = *renderer_;
    // Growth acts on the current frame slot. Choosing slot 1 lets the end of the test show that
    // slot 0 keeps its own buffer at 4 MiB.
    VulkanResourceAccess::FrameSlot(r) = 1;
    auto& frame = VulkanResourceAccess::Frame(r, 1);
    ASSERT_EQ(frame.uniformBuffer.size, 4 * kMiB);
    ASSERT_NE(frame.uniformBuffer.mapped, nullptr);
    EXPECT_EQ(VulkanResourceAccess::Frame(r, 0).vertexBuffer.size, 64 * kMiB);

    // Leaves 512 bytes, and the request is 256 + 256, so it ends exactly at the buffer's end. A
    // capacity check that used >= in place of > would grow the buffer here.
    frame.uniformCursor = 4 * kMiB - 512;
    r.EnsureFrameUniformCapacity(256, 256);  // fits exactly
    EXPECT_EQ(frame.uniformBuffer.size, 4 * kMiB);
    EXPECT_EQ(frame.uniformCursor, 4 * kMiB - 512);

    // Plants one cached descriptor set so that the growth has something to drop. Cached sets name
    // the old buffer, and reusing them after the growth would bind memory that is due for
    // destruction.
    frame.textureDescriptors[{}] = r.AllocateTextureDescriptorSet();
    const VkBuffer old = frame.uniformBuffer.buffer;
    // With 100 bytes left the 512-byte request no longer fits, so the size doubles from 4 to 8 MiB
    // and the cursor returns to the start of the new buffer.
    frame.uniformCursor = 4 * kMiB - 100;
    r.EnsureFrameUniformCapacity(256, 256);
    EXPECT_EQ(frame.uniformBuffer.size, 8 * kMiB);
    EXPECT_NE(frame.uniformBuffer.mapped, nullptr);
    EXPECT_EQ(frame.uniformCursor, 0u);
    EXPECT_TRUE(frame.textureDescriptors.empty());
    // The old buffer is queued and not destroyed, since commands already recorded for the frame
    // may still refer to it.
    ASSERT_EQ(frame.deferredBufferDestroys.size(), 1u);
    EXPECT_EQ(frame.deferredBufferDestroys[0].buffer, old);

    // A single request larger than double the buffer is taken whole.
    r.EnsureFrameUniformCapacity(20 * kMiB, 16);
    EXPECT_EQ(frame.uniformBuffer.size, 20 * kMiB);
    EXPECT_EQ(VulkanResourceAccess::Frame(r, 0).uniformBuffer.size, 4 * kMiB);
}

TEST_F(VulkanResourcesTest, EveryUploadedLevelReadsBackByteForByte) {
    const std::uint32_t id = UploadedTexture(300, 200);
    Record& record = TextureOf(id);
    // The chain runs down to 1 x 1: 300 halves eight times before it reaches 1, which with level 0
    // makes nine levels.
    EXPECT_EQ(record.mipLevels, 9u);
    EXPECT_EQ(record.uploadedLevels, 1u);
    EXPECT_EQ(record.cpuCopy, CoordinateImage(300, 200, 0));
    for (std::uint32_t level = 1; level < record.mipLevels; ++level) {
        // Each side halves separately and stops at 1. At level 8 the width is 300 >> 8 = 1, while
        // 200 >> 8 is 0 and has to be raised to 1.
        const std::uint32_t w = std::max(300u >> level, 1u);
        const std::uint32_t h = std::max(200u >> level, 1u);
        const auto pixels = CoordinateImage(w, h, level);
        ASSERT_TRUE(renderer_->UploadTextureMipLevel(level, pixels.data(), w, h)) << level;
    }
    EXPECT_EQ(record.uploadedLevels, 9u);
    // Reading starts only after the whole chain is uploaded, so a later level that overwrote an
    // earlier one would show up too.
    for (std::uint32_t level = 0; level < record.mipLevels; ++level) {
        SCOPED_TRACE(level);
        const std::uint32_t w = std::max(300u >> level, 1u);
        const std::uint32_t h = std::max(200u >> level, 1u);
        EXPECT_EQ(ReadBack(record.image, level, w, h, 4), CoordinateImage(w, h, level));
    }

    const std::uint32_t small = UploadedTexture(1, 1);
    EXPECT_EQ(TextureOf(small).mipLevels, 1u);
}

TEST_F(VulkanResourcesTest, FallbackImagesHoldWhiteAndTheGeometryGuideClear) {
    Fast::GfxRenderingAPIVulkan& r = *renderer_;
    Record& white = VulkanResourceAccess::WhiteFallback(r);
    ASSERT_TRUE(white.created);
    EXPECT_EQ(ReadBack(white.image, 0, 1, 1, 4), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));

    Record& guide = VulkanResourceAccess::GeometryGuideFallback(r);
    ASSERT_TRUE(guide.created);
    EXPECT_EQ(guide.layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // The guide has 16 bytes per texel, four 32-bit channels, unlike the 4 bytes of the white
    // image.
    const auto bytes = ReadBack(guide.image, 0, 1, 1, 16);
    std::uint32_t values[4];
    std::memcpy(values, bytes.data(), sizeof(values));
    // The channels are compared as bit patterns, so the match is exact. 0x3F800000 is the 32-bit
    // float 1.0, making the clear value 0, 0, 0, 1.
    EXPECT_EQ(values[0], 0u);
    EXPECT_EQ(values[1], 0u);
    EXPECT_EQ(values[2], 0u);
    EXPECT_EQ(values[3], 0x3F800000u);
}

// The calls of a texture image's creation, as the check routine was told them.
std::vector<std::string> gCheckedCalls;

// Stored in the renderer as a plain function pointer, which cannot carry captures; that is why the
// log is a global. The name is logged before the result is tested, so a failing call is the last
// entry in the list.
void RecordCheckedCall(VkResult result, const char* call) {
    gCheckedCalls.emplace_back(call);
    if (result != VK_SUCCESS) throw std::runtime_error(call);
}

TEST_F(VulkanResourcesTest, EachFallbackImageNamesItsOwnCalls) {
    Fast::GfxRenderingAPIVulkan& r = *renderer_;
    // The fallback images may still be in use by submitted work, so the device has to be idle
    // before they are destroyed directly.
    r.WaitForIdle();
    r.DestroyTexture(VulkanResourceAccess::WhiteFallback(r));
    r.DestroyTexture(VulkanResourceAccess::GeometryGuideFallback(r));
    gCheckedCalls.clear();
    VulkanResourceAccess::TextureImageCheck(r) = &RecordCheckedCall;
    r.CreateFallbackTexture();
    // Takes the hook out again before the expectations, so image creations after this point are
    // not added to the log.
    VulkanResourceAccess::TextureImageCheck(r) = nullptr;

    // The comparison fixes the order as well as the names: the white image is complete before the
    // guide is begun, and each goes through create, allocate and bind.
    EXPECT_EQ(gCheckedCalls, (std::vector<std::string>{
                                 "vkCreateImage(texture)",
                                 "vkAllocateMemory(texture)",
                                 "vkBindImageMemory(texture)",
                                 "vkCreateImage(geometry guide fallback)",
                                 "vkAllocateMemory(geometry guide fallback)",
                                 "vkBindImageMemory(geometry guide fallback)",
                             }));
    EXPECT_TRUE(VulkanResourceAccess::WhiteFallback(r).created);
    EXPECT_TRUE(VulkanResourceAccess::GeometryGuideFallback(r).created);
}

TEST_F(VulkanResourcesTest, MipLevelsArriveInOrderOnly) {
    Fast::GfxRenderingAPIVulkan& r = *renderer_;
    const auto level1 = CoordinateImage(150, 100, 1);
    const auto level2 = CoordinateImage(75, 50, 2);
    const auto level3 = CoordinateImage(37, 25, 3);

    const std::uint32_t id = r.NewTexture();
    r.SelectTexture(0, id);
    EXPECT_FALSE(r.UploadTextureMipLevel(1, level1.data(), 150, 100));  // nothing created yet
    const auto level0 = CoordinateImage(300, 200, 0);
    r.UploadTexture(level0.data(), 300, 200);

    struct Step {
        std::uint32_t level;
        const std::vector<std::uint8_t>* pixels;
        std::uint32_t width, height;
        bool accepted;
        std::uint32_t uploadedAfter;
    };
    // The steps run in sequence on one texture, so each row depends on the count the rows before
    // it left. Level 3 is refused while one or two levels are present and accepted once levels 0
    // to 2 are there. Uploading level 1 a second time is accepted but leaves the count at 2. The
    // 300 x 200 chain ends at level 8, so level 9 is refused even with the count at 4.
    const Step steps[] = {
        {0, &level0, 300, 200, false, 1},  // level 0 goes through UploadTexture
        {3, &level3, 37, 25, false, 1},    // beyond the next level
        {1, &level1, 150, 100, true, 2},
        {1, &level1, 150, 100, true, 2},  // again
        {3, &level3, 37, 25, false, 2},
        {2, &level2, 75, 50, true, 3},
        {3, &level3, 37, 25, true, 4},
        {9, &level3, 1, 1, false, 4},  // past the chain
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.level);
        EXPECT_EQ(r.UploadTextureMipLevel(step.level, step.pixels->data(), step.width, step.height), step.accepted);
        EXPECT_EQ(TextureOf(id).uploadedLevels, step.uploadedAfter);
    }
    EXPECT_FALSE(r.UploadTextureMipLevel(1, nullptr, 150, 100));
    // Identifier 0 names no texture, as NewTexture starts at 1. The same level 1 upload was
    // accepted as a repeat above, so its refusal now comes from the newly selected slot alone.
    r.SelectTexture(1, 0);
    EXPECT_FALSE(r.UploadTextureMipLevel(1, level1.data(), 150, 100));  // empty slot

    // Out of order one level below: the data lands, the count does not move.
    const std::uint32_t other = UploadedTexture(300, 200);
    // Calls the step beneath UploadTextureMipLevel, which takes the record directly and does not
    // apply the order check. Level 2 is written while only level 0 counts as uploaded.
    r.UploadTextureLevel(TextureOf(other), 2, level2.data(), 75, 50);
    EXPECT_EQ(TextureOf(other).uploadedLevels, 1u);
    EXPECT_EQ(ReadBack(TextureOf(other).image, 2, 75, 50, 4), level2);
}

TEST_F(VulkanResourcesTest, SamplerLevelsStayWithinTheUploadedOnes) {
    Fast::Renderer3ds::NativeSamplerState state{5, 3, 0, 2, -0.5f, 3, 8};
    struct Case {
        std::uint32_t uploaded;
        float minLod, maxLod;
    };
    // Both limits are held to the last uploaded level. The state asks for levels 3 to 8: with
    // three uploaded the last is level 2, so both limits become 2, and with nine uploaded the
    // range stays 3 to 8. With none uploaded the last level counts as 0 and does not wrap below
    // zero.
    for (const Case c : {Case{0, 0.0f, 0.0f}, Case{1, 0.0f, 0.0f}, Case{3, 2.0f, 2.0f}, Case{9, 3.0f, 8.0f}}) {
        SCOPED_TRACE(c.uploaded);
        const VkSamplerCreateInfo info = Fast::TextureSamplerCreateInfo(state, c.uploaded);
        EXPECT_EQ(info.minLod, c.minLod);
        EXPECT_EQ(info.maxLod, c.maxLod);
    }
    const VkSamplerCreateInfo info = Fast::TextureSamplerCreateInfo(state, 9);
    EXPECT_EQ(info.minFilter, VK_FILTER_LINEAR);
    EXPECT_EQ(info.magFilter, VK_FILTER_LINEAR);
    EXPECT_EQ(info.mipmapMode, VK_SAMPLER_MIPMAP_MODE_LINEAR);
    EXPECT_EQ(info.addressModeU, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);
    EXPECT_EQ(info.addressModeV, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT);
    EXPECT_EQ(info.addressModeW, VK_SAMPLER_ADDRESS_MODE_REPEAT);
    EXPECT_EQ(info.mipLodBias, -0.5f);

    state = {4, 2, 7, 1, 0.0f, 0, 0};
    const VkSamplerCreateInfo nearest = Fast::TextureSamplerCreateInfo(state, 1);
    EXPECT_EQ(nearest.minFilter, VK_FILTER_NEAREST);
    EXPECT_EQ(nearest.magFilter, VK_FILTER_NEAREST);
    EXPECT_EQ(nearest.mipmapMode, VK_SAMPLER_MIPMAP_MODE_LINEAR);
    EXPECT_EQ(nearest.addressModeU, VK_SAMPLER_ADDRESS_MODE_REPEAT);  // unknown code
}

TEST_F(VulkanResourcesTest, SamplersAreRecreatedOnlyForAChange) {
    Fast::GfxRenderingAPIVulkan& r = *renderer_;
    const std::uint32_t id = UploadedTexture(16, 16);
    // Earlier work in this renderer may already have retired samplers, so the checks below count
    // from this baseline.
    const std::size_t retired = VulkanResourceAccess::RetiredSamplers(r).size();

    struct WrapCase {
        std::uint32_t wrap;
        std::uint8_t code;
    };
    // The wrap argument is translated to the native code before it is stored: 0 becomes 1, 1
    // becomes 2, and both 2 and 3 become 0. Comparing the stored codes is what makes the step from
    // 2 to 3 no change at all.
    for (const WrapCase c : {WrapCase{0, 1}, WrapCase{1, 2}, WrapCase{2, 0}, WrapCase{3, 0}}) {
        r.SetSamplerParameters(0, true, c.wrap, 0);
        EXPECT_EQ(TextureOf(id).samplerState.wrap_s, c.code) << c.wrap;
        EXPECT_EQ(TextureOf(id).samplerState.min_filter, 1);
    }
    // Wraps 0, 1, 2, then 3 equal to 2: three new samplers.
    EXPECT_EQ(VulkanResourceAccess::RetiredSamplers(r).size(), retired + 3);
    const VkSampler current = TextureOf(id).sampler;
    r.SetSamplerParameters(0, true, 3, 0);
    EXPECT_EQ(TextureOf(id).sampler, current);

    Fast::Renderer3ds::NativeSamplerState state = TextureOf(id).samplerState;
    // A different min_level is recorded in the state while the sampler object stays the same; the
    // different max_level after it does lead to a new sampler, the fourth one retired since the
    // baseline.
    state.min_level = 3;
    EXPECT_TRUE(r.SetNativeSamplerParameters(0, state));
    EXPECT_EQ(TextureOf(id).sampler, current);
    EXPECT_EQ(TextureOf(id).samplerState.min_level, 3u);
    state.max_level = 2;
    EXPECT_TRUE(r.SetNativeSamplerParameters(0, state));
    EXPECT_NE(TextureOf(id).sampler, current);
    EXPECT_EQ(VulkanResourceAccess::RetiredSamplers(r).size(), retired + 4);

    EXPECT_FALSE(r.SetNativeSamplerParameters(8, state));
    // Selecting an identifier that was never issued is accepted; the slot simply finds no texture,
    // and setting its sampler then reports false.
    r.SelectTexture(2, 999);
    EXPECT_FALSE(r.SetNativeSamplerParameters(2, state));

    // A texture without an image only records the state; its first upload applies it.
    const std::uint32_t pending = r.NewTexture();
    // Slot 3 is now the last one selected, so the UploadTexture below goes to the pending texture.
    r.SelectTexture(3, pending);
    r.SetSamplerParameters(3, true, 2, 2);
    EXPECT_EQ(TextureOf(pending).sampler, VK_NULL_HANDLE);
    const auto pixels = CoordinateImage(4, 4, 0);
    r.UploadTexture(pixels.data(), 4, 4);
    EXPECT_TRUE(TextureOf(pending).samplerCreatedWithValid);
    // Wrap 2 was stored as code 0, so the sampler made by the upload carries the state that was
    // set beforehand and not a default.
    EXPECT_EQ(TextureOf(pending).samplerCreatedWith.wrap_t, 0);
}

TEST_F(VulkanResourcesTest, IdentifiersAreNeverReusedAndDeletedTexturesAreGone) {
    Fast::GfxRenderingAPIVulkan& r = *renderer_;
    // Expects a renderer that has issued no identifiers yet: the fallback images take none.
    EXPECT_EQ(r.NewTexture(), 1u);
    EXPECT_EQ(r.NewTexture(), 2u);
    r.SelectTexture(5, 2);
    const auto pixels = CoordinateImage(8, 8, 0);
    r.UploadTexture(pixels.data(), 8, 8);
    EXPECT_TRUE(TextureOf(2).created);
    r.DeleteTexture(2);
    // Deleting a second time must do nothing, since the record is already gone from the map.
    r.DeleteTexture(2);
    EXPECT_EQ(VulkanResourceAccess::Textures(r).count(2), 0u);
    EXPECT_EQ(r.NewTexture(), 3u);
    // The slot keeps the identifier but finds nothing.
    EXPECT_FALSE(r.SetNativeSamplerParameters(5, {}));

    // Destroying a record that never had an image must leave it in its empty state, with no Vulkan
    // handle set.
    Record empty;
    r.DestroyTexture(empty);
    EXPECT_FALSE(empty.created);
    EXPECT_EQ(empty.image, VK_NULL_HANDLE);

    r.SetTextureFilter(Fast::FilteringMode::Linear);
    EXPECT_EQ(r.GetTextureFilter(), Fast::FilteringMode::Linear);
}

TEST_F(VulkanResourcesTest, ReplacingAnImageMakesANewOneOfTheNewSize) {
    const std::uint32_t id = UploadedTexture(64, 32);
    const auto pixels = CoordinateImage(20, 10, 0);
    // Slot 0 still holds the first texture, so this upload replaces its image under the same
    // identifier. The chain shrinks from seven levels for 64 x 32 to five for 20 x 10 (20, 10, 5,
    // 2, 1), and the uploaded count starts again at 1.
    renderer_->UploadTexture(pixels.data(), 20, 10);
    Record& record = TextureOf(id);
    EXPECT_EQ(record.width, 20u);
    EXPECT_EQ(record.mipLevels, 5u);
    EXPECT_EQ(record.uploadedLevels, 1u);
    EXPECT_EQ(ReadBack(record.image, 0, 20, 10, 4), pixels);
}

TEST_F(VulkanResourcesTest, OnlyThreeLayoutTransitionsExist) {
    Fast::GfxRenderingAPIVulkan& r = *renderer_;
    const VkImage image = TextureOf(UploadedTexture(4, 4)).image;
    struct Case {
        VkImageLayout from, to;
    };
    for (const Case c : {Case{VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL},
                         Case{VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_UNDEFINED},
                         Case{VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}}) {
        try {
            // Each pair is a reversed or unlisted direction and has to be refused with an
            // exception, so that no barrier with guessed access masks is recorded. An exception of
            // another type is not caught here and fails the test as well.
            r.TransitionImageLayout(image, 0, 1, c.from, c.to);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "unsupported TAVRO Vulkan image layout transition");
        }
    }
}

TEST_F(VulkanResourcesTest, GuiTextureHandlesAreStableUntilTheSamplerChanges) {
    // The ImGui back end that serves the handles needs a current context, so it is created before
    // the first GetTextureById.
    ImGuiContext* context = ImGui::CreateContext();
    Fast::GfxRenderingAPIVulkan& r = *renderer_;
    const std::uint32_t pending = r.NewTexture();
    EXPECT_EQ(r.GetTextureById(static_cast<int>(pending)), nullptr);  // not created
    EXPECT_EQ(r.GetTextureById(12345), nullptr);

    const std::uint32_t id = UploadedTexture(8, 8);
    void* handle = r.GetTextureById(static_cast<int>(id));
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(VulkanResourceAccess::ImGuiBackendInitialized(r));
    EXPECT_EQ(r.GetTextureById(static_cast<int>(id)), handle);

    // The GUI handle is a descriptor set that names the sampler, so replacing the sampler must
    // clear it; the next GetTextureById makes a new one. The new value is not compared with the
    // old, because Vulkan may hand out a freed handle's value again.
    r.RecreateSampler(TextureOf(id));
    EXPECT_EQ(TextureOf(id).guiTexture, VK_NULL_HANDLE);
    void* renewed = r.GetTextureById(static_cast<int>(id));
    ASSERT_NE(renewed, nullptr);
    EXPECT_EQ(TextureOf(id).guiTexture, renewed);
    r.DeleteTexture(id);

    // The back end has to shut down while its ImGui context still exists, so the context is
    // destroyed last.
    renderer_->Shutdown();
    EXPECT_FALSE(VulkanResourceAccess::ImGuiBackendInitialized(r));
    ImGui::DestroyContext(context);
}

// An interface texture that ImGui drew is deleted and parked until its slot's fence, and a swap-chain
// rebuild (a resize, a VSync change, an out-of-date present) makes the ImGui back end anew before that
// fence: the parked record may hand the new back end no set of the old one, whose pool is gone, and the
// set of the texture that stays lives on through the parked one's release and the draws after it.
TEST_F(VulkanResourcesTest, AGuiTextureDeletedBeforeASwapChainRebuildFreesNoSetOfTheNewBackEnd) {
    const ScopedImGuiContext imgui(*renderer_, 320.0f, 240.0f);
    Fast::GfxRenderingAPIVulkan& r = *renderer_;
    const std::uint32_t dropped = UploadedTexture(8, 8);
    const std::uint32_t kept = UploadedTexture(4, 4);
    // Records one full frame that draws the given textures. Handles are fetched anew inside the
    // frame, so the first frame after a rebuild makes its sets in the new back end. The lambda
    // returns nothing because ASSERT_NE leaves its function with a bare return.
    const auto frame = [&](std::initializer_list<std::uint32_t> drawn) {
        Start();
        r.ClearFramebuffer(true, true);
        r.NewImGuiFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::Begin("textures");
        for (const std::uint32_t id : drawn) {
            void* handle = r.GetTextureById(static_cast<int>(id));
            ASSERT_NE(handle, nullptr);
            ImGui::Image(static_cast<ImTextureID>(handle), ImVec2(32, 32));
        }
        ImGui::End();
        ImGui::Render();
        r.RenderImGuiDrawData(ImGui::GetDrawData());
        Finish();
    };
    // Collects the GUI sets of the textures waiting in both frame slots. Records whose image is
    // already gone are skipped, while a waiting record without a set still adds a null entry, so
    // the size counts the waiting textures.
    const auto parked = [&] {
        std::vector<VkDescriptorSet> sets;
        for (std::uint32_t slot = 0; slot < 2; ++slot) {
            for (const Record& record : VulkanResourceAccess::DeferredTextureDestroys(r, slot)) {
                if (record.created) sets.push_back(record.guiTexture);
            }
        }
        return sets;
    };
    // Looks the set up in the current back end's own table, so a handle left from the earlier back
    // end is recognised unless its value has been issued again. Without a back end the answer is
    // false.
    const auto madeByTheBackEnd = [](VkDescriptorSet set) {
        const Fast::ImGuiVulkan::Backend* backend = Fast::ImGuiVulkan::CurrentBackend();
        return backend != nullptr && backend->textures.count(set) != 0;
    };

    // Both textures are drawn so that each owns a set in the first back end before one of them is
    // deleted.
    frame({dropped, kept});
    r.DeleteTexture(dropped);
    ASSERT_EQ(parked().size(), 1u);
    Fast::GfxRenderingAPIVulkanTestAccess::RecreateSwapchain(r);
    frame({kept});  // the new back end, and a new set for the texture that stays
    const VkDescriptorSet keptSet = TextureOf(kept).guiTexture;
    ASSERT_TRUE(madeByTheBackEnd(keptSet));
    for (const VkDescriptorSet set : parked()) {
        EXPECT_TRUE(set == VK_NULL_HANDLE || madeByTheBackEnd(set)) << "a parked record holds a set of the old back end";
    }
    // With two frame slots, three more frames bring each slot round at least once, so its fence is
    // waited on and the parked texture is released.
    for (int more = 0; more < 3; ++more) frame({kept});
    EXPECT_TRUE(parked().empty());
    // A stale set in the parked record could have the same handle value as the kept texture's new
    // set, and releasing it would then free the live one. Checking the table after the release,
    // and that the handle is unchanged, covers that case.
    EXPECT_TRUE(madeByTheBackEnd(keptSet)) << "the live texture's set was freed";
    EXPECT_EQ(TextureOf(kept).guiTexture, keptSet);
}

}  // namespace
}  // namespace vulkan_backend_test
