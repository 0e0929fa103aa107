/*
 * Checks NRI's buffer-to-texture uploads and attachment clears by recording them into a Vulkan
 * command buffer and reading the image back. Each recording test wraps a context image as an NRI
 * texture, moves it through explicit layout transitions and leaves it ready for shader reads, the
 * layout ReadImage is told to expect. Refused commands return nothing, so the tests watch the
 * error log and the command buffer's counters instead, and clear the log after each expected
 * message. A separate test covers the upload alignments derived from device limits.
 */
#include "fast/nri/commands.h"
#include "fast/nri/nri.h"
#include "fast/nri/nri_wrapper_vk.h"
#include "fast/nri/transfers.h"
#include "nri_test_device.h"
#include "tavro_test/vulkan_test_context.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace {

using nri_test::NriTestDevice;
using Texel = std::array<std::uint8_t, 4>;

// The clear test needs dynamic rendering for its scope, and it names the same extension again when
// it creates its NriTestDevice.
tavro_test::VulkanTestOptions DynamicRenderingOptions() {
  tavro_test::VulkanTestOptions options;
  options.device_extensions = {VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME};
  return options;
}

// Describes an existing Vulkan image to NRI. The transfer usages are added here, so callers pass
// the same flags they gave CreateImage. The caller destroys the returned texture and, separately,
// the image, which stays with the context.
nri::Texture* Wrap(const NriTestDevice& kit, const tavro_test::VulkanTestImage& image, VkImageUsageFlags usage) {
  nri::TextureVKDesc desc;
  desc.vkImage = image.image;
  desc.vkFormat = image.format;
  desc.vkImageUsageFlags = usage | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  desc.width = static_cast<nri::Dim_t>(image.width);
  desc.height = static_cast<nri::Dim_t>(image.height);
  nri::Texture* texture = nullptr;
  EXPECT_EQ(kit.wrapper.CreateTextureVK(kit.device, desc, texture), nri::Result::SUCCESS);
  return texture;
}

// Records a barrier for one texture. `before` has to be the state the previous transition left, or
// kUndefined when the old contents do not matter.
void Transition(const NriTestDevice& kit, nri::CommandBuffer& commands, const nri::Texture* texture,
                nri::AccessLayoutStage before, nri::AccessLayoutStage after) {
  nri::TextureBarrierDesc barrier;
  barrier.texture = texture;
  barrier.before = before;
  barrier.after = after;
  nri::BarrierGroupDesc group;
  group.textures = &barrier;
  group.textureNum = 1;
  kit.core.CmdBarrier(commands, group);
}

// Rows are tightly packed at 4 bytes per texel: with a width of 16, texel (7, 3) starts at byte (3
// * 16 + 7) * 4 = 220. `x` must stay below `width`, or the read lands in a later row.
Texel At(const std::vector<std::uint8_t>& pixels, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
  Texel texel;
  std::memcpy(texel.data(), pixels.data() + (std::size_t{y} * width + x) * 4, 4);
  return texel;
}

constexpr nri::AccessLayoutStage kUndefined{nri::Access::NONE, nri::Layout::UNDEFINED, nri::Stage::NONE};
constexpr nri::AccessLayoutStage kCopyDestination{nri::Access::COPY_DESTINATION, nri::Layout::COPY_DESTINATION,
                                                  nri::Stage::COPY};
// The layout half of this state corresponds to SHADER_READ_ONLY_OPTIMAL, which is what the tests
// pass to ReadImage.
constexpr nri::AccessLayoutStage kShaderRead{nri::Access::SHADER_RESOURCE, nri::Layout::SHADER_RESOURCE,
                                             nri::Stage::FRAGMENT_SHADER};

TEST(NriTransfers, DeviceDescriptionGivesUsableUploadAlignments) {
  VkPhysicalDeviceLimits limits{};
  // Limits of zero must not become alignments of zero, which callers could not round up to. The
  // row alignment falls back to 1 and the slice alignment to 16.
  EXPECT_EQ(nri::DeviceDescFromLimits(limits).uploadBufferTextureRowAlignment, 1u);
  EXPECT_EQ(nri::DeviceDescFromLimits(limits).uploadBufferTextureSliceAlignment, 16u);
  // Limits above those floors have to come through unchanged.
  limits.optimalBufferCopyRowPitchAlignment = 128;
  limits.optimalBufferCopyOffsetAlignment = 512;
  EXPECT_EQ(nri::DeviceDescFromLimits(limits).uploadBufferTextureRowAlignment, 128u);
  EXPECT_EQ(nri::DeviceDescFromLimits(limits).uploadBufferTextureSliceAlignment, 512u);

  tavro_test::VulkanTestContext context;
  {
    NriTestDevice kit(context, {}, {});
    ASSERT_TRUE(kit.interfaces_ok);
    const nri::DeviceDesc& desc = kit.core.GetDeviceDesc(*kit.device);
    // has_single_bit is false for zero, so this rules out a zero alignment as well as one that is
    // not a power of two.
    EXPECT_TRUE(std::has_single_bit(desc.uploadBufferTextureRowAlignment));
    EXPECT_GE(desc.uploadBufferTextureSliceAlignment, 16u);
  }
  context.Teardown();
  context.ExpectNoValidationMessages();
}

TEST(NriTransfers, UploadsRowsAtThePitchIntoARegionAndRefusesWhatDoesNotFit) {
  tavro_test::VulkanTestContext context;
  // A row of this image takes 16 * 4 = 64 bytes. The pitch of 128 used below leaves a gap after
  // each row, so an upload that ignored the pitch would show wrong texels.
  tavro_test::VulkanTestImage image = context.CreateImage(16, 8, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT);
  std::vector<std::uint8_t> pixels;
  {
    NriTestDevice kit(context, {}, {});
    ASSERT_TRUE(kit.interfaces_ok);
    const nri::CoreInterface& core = kit.core;
    nri::Texture* texture = Wrap(kit, image, VK_IMAGE_USAGE_SAMPLED_BIT);
    ASSERT_NE(texture, nullptr);
    // A staging buffer needs no usage of its own.
    nri::Buffer* staging = nullptr;
    ASSERT_EQ(core.CreateCommittedBuffer(kit.device, nri::MemoryLocation::HOST_UPLOAD, 0.0f, {4096, 0}, staging),
              nri::Result::SUCCESS);
    nri::Buffer* refused = nullptr;
    // The same description is refused in device memory: without host access, a buffer with no
    // usage would serve no purpose that NRI can infer.
    EXPECT_EQ(core.CreateCommittedBuffer(kit.device, nri::MemoryLocation::DEVICE, 0.0f, {4096, 0}, refused),
              nri::Result::INVALID_ARGUMENT);
    ASSERT_EQ(kit.log.errors.size(), 1u);
    // Emptied after each expected refusal, so that later checks can count from zero.
    kit.log.errors.clear();

    // Every texel of the image once, as 16 x 8 at pitch 128 from offset 256; row y holds y + 1.
    auto* mapped = static_cast<std::uint8_t*>(core.MapBuffer(*staging, 0, 4096));
    ASSERT_NE(mapped, nullptr);
    for (std::uint32_t y = 0; y < 8; ++y) {
      for (std::uint32_t x = 0; x < 16; ++x) {
        // Each texel encodes its own position. Texel (7, 3) is written at 256 + 3 * 128 + 7 * 4 =
        // 668 as {4, 7, 0x40, 0xFF}, so a shifted row or column is visible in the values read
        // back.
        const std::uint8_t texel[4] = {static_cast<std::uint8_t>(y + 1), static_cast<std::uint8_t>(x), 0x40, 0xFF};
        std::memcpy(mapped + 256 + y * 128 + x * 4, texel, 4);
      }
    }
    core.UnmapBuffer(*staging);

    context.Submit([&](VkCommandBuffer vk_command_buffer) {
      nri::CommandBuffer* commands = nullptr;
      ASSERT_EQ(kit.wrapper.CreateCommandBufferVK(kit.device, {vk_command_buffer, nri::QueueType::GRAPHICS}, commands),
                nri::Result::SUCCESS);
      Transition(kit, *commands, texture, kUndefined, kCopyDestination);
      // Rows 0-2 and then the rest through a region that covers the remaining rows (height 0).
      core.CmdUploadBufferToTexture(*commands, *texture, {0, 0, 0, 16, 3, 1, 0, 0}, *staging, {256, 128, 384});
      // Zero extents stand for what remains from the given origin: the full 16 texels across and,
      // from row 3, 8 - 3 = 5 rows. That makes the slice 5 * 128 = 640 bytes. The data offset, 256
      // + 384 = 640, is where row 3 begins in the buffer.
      core.CmdUploadBufferToTexture(*commands, *texture, {0, 3, 0, 0, 0, 0, 0, 0}, *staging,
                                    {256 + 3 * 128, 128, 640});
      EXPECT_EQ(commands->uploadCommands, 2u);
      EXPECT_TRUE(kit.log.errors.empty());

      struct Refusal {
        const char* what;
        nri::TextureRegionDesc region;
        nri::TextureDataLayoutDesc layout;
      };
      // The sums behind the rows: 6 + 3 rows exceed 8; a row needs 64 bytes, more than 60; neither
      // a pitch of 66 nor an offset of 2 is a multiple of the 4-byte texel. Eight rows from offset
      // 3584 end at 3584 + 7 * 128 + 64 = 4544, past the 4096 bytes.
      const Refusal refusals[] = {
          {"rows past the level", {0, 6, 0, 16, 3, 1, 0, 0}, {0, 128, 384}},
          {"a mip the texture lacks", {0, 0, 0, 1, 1, 1, 1, 0}, {0, 128, 128}},
          {"a pitch shorter than a row", {0, 0, 0, 16, 1, 1, 0, 0}, {0, 60, 60}},
          {"a pitch of partial texels", {0, 0, 0, 8, 1, 1, 0, 0}, {0, 66, 66}},
          {"an offset inside a texel", {0, 0, 0, 1, 1, 1, 0, 0}, {2, 4, 4}},
          {"rows past the buffer's end", {0, 0, 0, 16, 8, 1, 0, 0}, {4096 - 512, 128, 1024}},
          {"an offset past the buffer", {0, 0, 0, 1, 1, 1, 0, 0}, {8192, 4, 4}},
      };
      for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        core.CmdUploadBufferToTexture(*commands, *texture, refusal.region, *staging, refusal.layout);
        EXPECT_EQ(kit.log.errors.size(), 1u);
        kit.log.errors.clear();
      }
      // The counter has not moved since the two good uploads, so a refused command is not counted
      // as recorded.
      EXPECT_EQ(commands->uploadCommands, 2u);
      Transition(kit, *commands, texture, kCopyDestination, kShaderRead);
      // Only the wrapper may go here: the Vulkan command buffer is still needed by Submit after
      // this callback returns.
      core.DestroyCommandBuffer(commands);
    });
    pixels = context.ReadImage(image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // The staging buffer has to outlive the submitted copies, so it is destroyed only after the
    // image has been read back.
    core.DestroyBuffer(staging);
    core.DestroyTexture(texture);
  }
  ASSERT_EQ(pixels.size(), 16u * 8u * 4u);
  // The samples sit at the edges of the two uploads: the first texel, the end of row 2 where the
  // first upload stops, row 3 where the second starts, and the last texel.
  EXPECT_EQ(At(pixels, 16, 0, 0), (Texel{1, 0, 0x40, 0xFF}));
  EXPECT_EQ(At(pixels, 16, 15, 2), (Texel{3, 15, 0x40, 0xFF}));
  EXPECT_EQ(At(pixels, 16, 7, 3), (Texel{4, 7, 0x40, 0xFF}));
  EXPECT_EQ(At(pixels, 16, 15, 7), (Texel{8, 15, 0x40, 0xFF}));
  context.DestroyImage(image);
  context.Teardown();
  context.ExpectNoValidationMessages();
}

TEST(NriTransfers, AttachmentClearsFillTheirRectanglesInsideTheOpenScopeOnly) {
  tavro_test::VulkanTestContext context(DynamicRenderingOptions());
  tavro_test::VulkanTestImage image =
      context.CreateImage(32, 32, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
  std::vector<std::uint8_t> pixels;
  {
    NriTestDevice kit(context, {}, {VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME});
    ASSERT_TRUE(kit.interfaces_ok);
    const nri::CoreInterface& core = kit.core;
    nri::Texture* color = Wrap(kit, image, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
    ASSERT_NE(color, nullptr);
    nri::TextureDesc depthDesc;
    depthDesc.usage = nri::TextureUsage::DEPTH_STENCIL_ATTACHMENT;
    depthDesc.format = nri::Format::D32_SFLOAT;
    depthDesc.width = 32;
    depthDesc.height = 32;
    depthDesc.depth = 1;
    depthDesc.mipNum = 1;
    depthDesc.layerNum = 1;
    depthDesc.sampleNum = 1;
    nri::Texture* depth = nullptr;
    ASSERT_EQ(core.CreateCommittedTexture(kit.device, nri::MemoryLocation::DEVICE, 0.0f, depthDesc, depth),
              nri::Result::SUCCESS);
    nri::Descriptor* colorView = nullptr;
    nri::Descriptor* depthView = nullptr;
    ASSERT_EQ(core.CreateTextureView({color, nri::Texture2DViewType::COLOR_ATTACHMENT, nri::Format::RGBA8_UNORM},
                                     colorView),
              nri::Result::SUCCESS);
    ASSERT_EQ(core.CreateTextureView({depth, nri::Texture2DViewType::DEPTH_STENCIL_ATTACHMENT, nri::Format::D32_SFLOAT},
                                     depthView),
              nri::Result::SUCCESS);

    // Serves only the upload that is expected to be refused inside the rendering scope, so its
    // contents are never written.
    nri::Buffer* staging = nullptr;
    ASSERT_EQ(core.CreateCommittedBuffer(kit.device, nri::MemoryLocation::HOST_UPLOAD, 0.0f, {256, 0}, staging),
              nri::Result::SUCCESS);
    context.Submit([&](VkCommandBuffer vk_command_buffer) {
      nri::CommandBuffer* commands = nullptr;
      ASSERT_EQ(kit.wrapper.CreateCommandBufferVK(kit.device, {vk_command_buffer, nri::QueueType::GRAPHICS}, commands),
                nri::Result::SUCCESS);
      const nri::ClearDesc red{{.color32f = {1.0f, 0.0f, 0.0f, 1.0f}}, nri::Plane::COLOR, 0};
      const nri::Rect whole{0, 0, 32, 32};
      // No scope yet.
      core.CmdClearAttachments(*commands, &red, 1, &whole, 1);
      // Outside a scope there is no attachment to clear, so the command reports an error and
      // records nothing.
      EXPECT_EQ(kit.log.errors.size(), 1u);
      kit.log.errors.clear();

      // Both attachments reach their layouts before the scope opens, since beginning to render
      // needs them there already.
      Transition(kit, *commands, color, kUndefined,
                 {nri::Access::COLOR_ATTACHMENT_READ | nri::Access::COLOR_ATTACHMENT_WRITE,
                  nri::Layout::COLOR_ATTACHMENT, nri::Stage::COLOR_ATTACHMENT});
      Transition(kit, *commands, depth, kUndefined,
                 {nri::Access::DEPTH_STENCIL_ATTACHMENT_READ | nri::Access::DEPTH_STENCIL_ATTACHMENT_WRITE,
                  nri::Layout::DEPTH_STENCIL_ATTACHMENT, nri::Stage::DEPTH_STENCIL_ATTACHMENT});
      nri::AttachmentDesc colorAttachment;
      colorAttachment.descriptor = colorView;
      // The clear value is left at its default, which is what the untouched quarter of the image
      // shows in the end.
      colorAttachment.loadOp = nri::LoadOp::CLEAR;
      nri::RenderingDesc rendering;
      rendering.colors = &colorAttachment;
      rendering.colorNum = 1;
      rendering.depth.descriptor = depthView;
      rendering.depth.loadOp = nri::LoadOp::CLEAR;
      core.CmdBeginRendering(*commands, rendering);
      ASSERT_TRUE(commands->rendering);

      // The left half and the lower right quarter red, the depth in one go with the colour.
      const std::array<nri::Rect, 2> rects{{{0, 0, 16, 32}, {16, 16, 16, 16}}};
      core.CmdClearAttachments(*commands, &red, 1, rects.data(), 2);
      // The second call clears colour and depth together, but is given one rectangle only, the
      // left half, which is red already. The expected colours therefore do not change.
      const std::array<nri::ClearDesc, 2> both{{red, {{.depthStencil = {0.5f, 0}}, nri::Plane::DEPTH, 0}}};
      core.CmdClearAttachments(*commands, both.data(), 2, rects.data(), 1);
      // Counts calls, not rectangles or planes: two calls cover two rectangles and then two
      // planes.
      EXPECT_EQ(commands->clearAttachmentCommands, 2u);
      EXPECT_TRUE(kit.log.errors.empty());

      struct Refusal {
        const char* what;
        nri::ClearDesc clear;
        nri::Rect rect;
      };
      // The scope has one colour attachment, at index 0, and a depth attachment without stencil.
      // On the 32 x 32 area, a rectangle from x = 30 with width 4 ends at 34, and one at x = -1
      // starts too early. Empty rectangles are errors, not silent no-ops.
      const Refusal refusals[] = {
          {"a colour attachment the scope lacks", {{}, nri::Plane::COLOR, 1}, whole},
          {"a stencil the scope lacks", {{}, nri::Plane::DEPTH | nri::Plane::STENCIL, 0}, whole},
          {"no plane", {{}, nri::Plane::NONE, 0}, whole},
          {"colour with depth", {{}, nri::Plane::COLOR | nri::Plane::DEPTH, 0}, whole},
          {"a rectangle past the area", red, {30, 0, 4, 4}},
          {"a rectangle before the area", red, {-1, 0, 4, 4}},
          {"an empty rectangle", red, {0, 0, 0, 4}},
      };
      for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        core.CmdClearAttachments(*commands, &refusal.clear, 1, &refusal.rect, 1);
        EXPECT_EQ(kit.log.errors.size(), 1u);
        kit.log.errors.clear();
      }
      // A count of zero with a valid pointer and a null pointer with a count of one are both
      // reported as errors.
      core.CmdClearAttachments(*commands, &red, 0, &whole, 1);
      core.CmdClearAttachments(*commands, &red, 1, nullptr, 1);
      EXPECT_EQ(kit.log.errors.size(), 2u);
      kit.log.errors.clear();
      EXPECT_EQ(commands->clearAttachmentCommands, 2u);
      // Uploads belong outside a scope.
      core.CmdUploadBufferToTexture(*commands, *color, {0, 0, 0, 1, 1, 1, 0, 0}, *staging, {0, 4, 4});
      EXPECT_EQ(commands->uploadCommands, 0u);
      EXPECT_EQ(kit.log.errors.size(), 1u);
      kit.log.errors.clear();
      core.CmdEndRendering(*commands);
      // The layout change waits until the scope has ended, because the image is in use as an
      // attachment until then.
      Transition(kit, *commands, color,
                 {nri::Access::COLOR_ATTACHMENT_READ | nri::Access::COLOR_ATTACHMENT_WRITE,
                  nri::Layout::COLOR_ATTACHMENT, nri::Stage::COLOR_ATTACHMENT},
                 kShaderRead);
      core.DestroyCommandBuffer(commands);
    });
    core.DestroyBuffer(staging);
    pixels = context.ReadImage(image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // Views go before the textures they were made from.
    core.DestroyDescriptor(colorView);
    core.DestroyDescriptor(depthView);
    core.DestroyTexture(depth);
    core.DestroyTexture(color);
  }
  const Texel red{255, 0, 0, 255};
  // Alpha is 0 too: this is the load operation's clear value, not an opaque black.
  const Texel black{0, 0, 0, 0};
  // (5, 5) and (15, 31) lie in the left half, the latter in its last column and row. (20, 5) is in
  // the upper right, outside both rectangles, so it keeps the load clear. (20, 20) is in the lower
  // right quarter.
  EXPECT_EQ(At(pixels, 32, 5, 5), red);
  EXPECT_EQ(At(pixels, 32, 15, 31), red);
  EXPECT_EQ(At(pixels, 32, 20, 5), black);
  EXPECT_EQ(At(pixels, 32, 20, 20), red);
  context.DestroyImage(image);
  context.Teardown();
  context.ExpectNoValidationMessages();
}

}  // namespace
