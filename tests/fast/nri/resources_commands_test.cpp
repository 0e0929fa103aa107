/*
 * Exercises textures, views, viewports, barriers and rendering scopes through the layer, on
 * resources it creates itself and on Vulkan handles it merely wraps. Command tests record into a
 * command buffer lent by the context and then read counters and flags on the wrapper, so a refused
 * command is recognised by an unchanged counter plus a logged error. Expected errors are cleared
 * once counted, which keeps later checks on the log meaningful. Wrapped handles remain the test's
 * to release, after the layer's device is gone.
 */
#include "fast/nri/commands.h"
#include "fast/nri/draws.h"
#include "fast/nri/nri.h"
#include "fast/nri/nri_wrapper_vk.h"
#include "nri_test_device.h"
#include "tavro_test/vulkan_test_context.h"

#include <gtest/gtest.h>

namespace {

using nri_test::NriTestDevice;

// Describes a square, single-sampled 2D texture; size serves as both width and height, which also
// suits the cube views below.
nri::TextureDesc Desc(nri::Format format, nri::TextureUsageBits usage, nri::Dim_t size, nri::Mip_t mips,
                      nri::Dim_t layers) {
  nri::TextureDesc desc;
  desc.type = nri::TextureType::TEXTURE_2D;
  desc.usage = usage;
  desc.format = format;
  desc.width = size;
  desc.height = size;
  desc.depth = 1;
  desc.mipNum = mips;
  desc.layerNum = layers;
  desc.sampleNum = 1;
  return desc;
}

// In the rows below the texture can always be created and only the view may be refused, which
// separates faults in the view from faults in the texture.
TEST(NriResources, CommittedTexturesTakeEveryViewTheirShapeAllows) {
  tavro_test::VulkanTestContext context;
  {
    NriTestDevice nri_device(context, {}, {});
    const nri::CoreInterface& core = nri_device.core;
    struct Case {
      nri::TextureDesc desc;
      nri::Texture2DViewType view;
      nri::Dim_t layers;
      bool made;
    };
    using T = nri::Texture2DViewType;
    namespace U = nri::TextureUsage;
    // A cube view needs six faces, so six layers pass and four do not. The 16-texel texture has
    // the full chain of five mips: 16, 8, 4, 2, 1. The last two rows differ in usage alone: a
    // depth attachment view is refused when the texture was not created for that use.
    const Case cases[] = {
        {Desc(nri::Format::RGBA8_UNORM, U::SHADER_RESOURCE, 8, 1, 6), T::SHADER_RESOURCE_CUBE, 6, true},
        {Desc(nri::Format::RGBA8_UNORM, U::SHADER_RESOURCE, 8, 1, 4), T::SHADER_RESOURCE_CUBE, 4, false},
        {Desc(nri::Format::RGBA16_SFLOAT, U::SHADER_RESOURCE_STORAGE, 8, 1, 3), T::SHADER_RESOURCE_STORAGE_2D_ARRAY, 3,
         true},
        {Desc(nri::Format::R32_SFLOAT, U::SHADER_RESOURCE, 16, 5, 2), T::SHADER_RESOURCE_2D_ARRAY, 2, true},
        {Desc(nri::Format::D32_SFLOAT, U::DEPTH_STENCIL_ATTACHMENT | U::SHADER_RESOURCE, 8, 1, 1),
         T::DEPTH_STENCIL_ATTACHMENT, 1, true},
        {Desc(nri::Format::D32_SFLOAT, U::SHADER_RESOURCE, 8, 1, 1), T::DEPTH_STENCIL_ATTACHMENT, 1, false},
    };
    for (const Case& c : cases) {
      nri::Texture* texture = nullptr;
      ASSERT_EQ(core.CreateCommittedTexture(nri_device.device, nri::MemoryLocation::DEVICE, 0.0f, c.desc, texture),
                nri::Result::SUCCESS);
      EXPECT_NE(core.GetTextureNativeObject(texture), nullptr);
      nri::Texture2DViewDesc view_desc;
      view_desc.texture = texture;
      view_desc.viewType = c.view;
      // The view spans the texture's whole mip chain.
      view_desc.mipNum = c.desc.mipNum;
      view_desc.layerNum = c.layers;
      nri::Descriptor* view = nullptr;
      EXPECT_EQ(core.CreateTextureView(view_desc, view) == nri::Result::SUCCESS, c.made)
          << static_cast<int>(c.view);
      // A refused view must leave no descriptor behind, and asking for the native object of a null
      // one gives null.
      EXPECT_EQ(core.GetDescriptorNativeObject(view) != nullptr, c.made);
      // Also runs for the refused rows, where view holds null, so destroying null has to be
      // accepted.
      core.DestroyDescriptor(view);
      core.DestroyTexture(texture);
    }
    // A made-up non-null value that is never followed; the null check below shows that a refused
    // creation resets it.
    nri::Texture* texture = reinterpret_cast<nri::Texture*>(1);
    EXPECT_NE(core.CreateCommittedTexture(nri_device.device, nri::MemoryLocation::DEVICE, 0.0f,
                                          Desc(nri::Format::UNKNOWN, U::SHADER_RESOURCE, 8, 1, 1), texture),
              nri::Result::SUCCESS);
    EXPECT_EQ(texture, nullptr);
    // A valid format this time, but a texture with no usage at all is refused as well.
    EXPECT_NE(core.CreateCommittedTexture(nri_device.device, nri::MemoryLocation::DEVICE, 0.0f,
                                          Desc(nri::Format::RGBA8_UNORM, U::NONE, 8, 1, 1), texture),
              nri::Result::SUCCESS);
    EXPECT_EQ(nri_device.log.errors.size(), 4u);  // two refused views, two refused textures
    nri_device.log.errors.clear();
  }
  context.Teardown();
  context.ExpectNoValidationMessages();
}

// A bottom-left viewport inside a scope counts its rows from the area's bottom: its top row is
// area height - y - height, so a viewport that does not start at row 0 with the full height lands where
// the guest put it instead of mirrored; a top-left one passes unchanged.
TEST(NriCommands, BottomLeftViewportsCountTheirRowsFromTheScopesBottom) {
    // The viewport fields are x, y, width, height, the depth range and the bottom-left flag.
    struct Case {
        nri::Viewport viewport;
        bool inScope;
        float top;  // the first row from the top that the viewport covers
    };
    // The area is 100 rows high. For the row with y 70 and height 30 the top is 100 - 70 - 30 = 0,
    // so the Vulkan viewport starts at y 30 with height -30.
    const VkRect2D area{{0, 0}, {64, 100}};
    const Case cases[] = {
        {{0, 0, 64, 100, 0, 1, true}, true, 0},     // the whole area
        {{0, 0, 64, 20, 0, 1, true}, true, 80},     // the bottom rows
        {{8, 70, 32, 30, 0, 1, true}, true, 0},     // the top rows
        {{8, 30, 32, 10, 0, 1, true}, true, 60},    // in between
        {{0, 30, 64, 10, 0, 1, false}, true, 30},   // top-left origin
        {{0, 30, 64, 10, 0, 1, true}, false, 30},   // no scope: a flip around the viewport itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.viewport.y << " " << c.viewport.height << " " << c.inScope);
        // A null area means that no rendering scope is open. There is then no height to count
        // from, so the flip stays within the viewport: y 30 and height 10 become y 40 and height
        // -10, covering the same rows.
        const VkViewport vk = nri::ToVkViewport(c.viewport, c.inScope ? &area : nullptr);
        EXPECT_EQ(vk.x, c.viewport.x);
        EXPECT_EQ(vk.width, c.viewport.width);
        if (c.viewport.originBottomLeft) {
            // Vulkan flips the image when the viewport height is negative, with y then naming the
            // lower edge. The values are small whole numbers that floats hold exactly, so
            // comparing for equality is sound.
            EXPECT_EQ(vk.height, -c.viewport.height);
            EXPECT_EQ(vk.y + vk.height, c.top);  // a negative height ends the rows above its y
        } else {
            EXPECT_EQ(vk.height, c.viewport.height);
            EXPECT_EQ(vk.y, c.top);
        }
        EXPECT_EQ(vk.minDepth, 0.0f);
        EXPECT_EQ(vk.maxDepth, 1.0f);
    }
}

TEST(NriCommands, WrappersRecordBarriersAndBindPipelines) {
  tavro_test::VulkanTestContext context;
  // Belongs to the test, not to the layer: the texture below only wraps it, and it is released
  // after the layer's device has gone.
  tavro_test::VulkanTestImage image = context.CreateImage(8, 8, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT);
  {
    NriTestDevice nri_device(context, {}, {});
    const nri::CoreInterface& core = nri_device.core;
    const nri::WrapperVKInterface& wrapper = nri_device.wrapper;
    EXPECT_EQ(wrapper.GetPhysicalDeviceVK(nri_device.device), context.PhysicalDevice());
    EXPECT_EQ(nri::nriConvertVKFormatToNRI(VK_FORMAT_D32_SFLOAT), nri::Format::D32_SFLOAT);
    // A format without a counterpart in the layer's conversion gives UNKNOWN instead of a near
    // match.
    EXPECT_EQ(nri::nriConvertVKFormatToNRI(VK_FORMAT_BC1_RGB_UNORM_BLOCK), nri::Format::UNKNOWN);

    nri::TextureVKDesc texture_desc;
    texture_desc.vkImage = image.image;
    texture_desc.vkFormat = image.format;
    texture_desc.vkImageUsageFlags = VK_IMAGE_USAGE_SAMPLED_BIT;
    texture_desc.width = 8;
    texture_desc.height = 8;
    nri::Texture* texture = nullptr;
    ASSERT_EQ(wrapper.CreateTextureVK(nri_device.device, texture_desc, texture), nri::Result::SUCCESS);
    // The usage was given as Vulkan flags and has to come back translated: the sampled bit becomes
    // SHADER_RESOURCE.
    EXPECT_EQ(core.GetTextureDesc(texture).usage, nri::TextureUsage::SHADER_RESOURCE);

    context.Submit([&](VkCommandBuffer vk_command_buffer) {
      nri::CommandBuffer* command_buffer = nullptr;
      // An ASSERT inside the lambda leaves just the lambda, so the test goes on after a failure
      // here.
      ASSERT_EQ(wrapper.CreateCommandBufferVK(nri_device.device, {vk_command_buffer, nri::QueueType::GRAPHICS},
                                              command_buffer),
                nri::Result::SUCCESS);
      EXPECT_EQ(core.GetCommandBufferNativeObject(command_buffer), vk_command_buffer);
      // An empty group must not cost a Vulkan command, so the counter stays at zero.
      core.CmdBarrier(*command_buffer, {});
      EXPECT_EQ(command_buffer->barrierCommands, 0u);
      nri::TextureBarrierDesc barrier;
      barrier.texture = texture;
      // An undefined layout before the barrier says that the old contents need not be kept, which
      // fits an image nothing has been written to.
      barrier.before = {nri::Access::NONE, nri::Layout::UNDEFINED, nri::Stage::NONE};
      barrier.after = {nri::Access::SHADER_RESOURCE, nri::Layout::SHADER_RESOURCE, nri::Stage::FRAGMENT_SHADER};
      const nri::GlobalBarrierDesc global{{nri::Access::NONE, nri::Stage::ALL},
                                          {nri::Access::SHADER_RESOURCE, nri::Stage::COMPUTE_SHADER}};
      nri::BarrierGroupDesc group;
      group.globals = &global;
      group.globalNum = 1;
      group.textures = &barrier;
      group.textureNum = 1;
      core.CmdBarrier(*command_buffer, group);
      // The global and the texture barrier travel in one command, so the counter rises by one and
      // not by two.
      EXPECT_EQ(command_buffer->barrierCommands, 1u);
      // The group points at barrier, so this change reaches it without rebuilding. The global
      // barrier in it is still valid, yet the unchanged counter shows that one bad entry refuses
      // the whole group.
      barrier.texture = nullptr;  // refused and reported, nothing recorded
      core.CmdBarrier(*command_buffer, group);
      EXPECT_EQ(command_buffer->barrierCommands, 1u);
      EXPECT_EQ(nri_device.log.errors.size(), 1u);
      nri_device.log.errors.clear();
      core.DestroyCommandBuffer(command_buffer);
    });

    // An invented handle that is good enough for wrapping and unwrapping; it must not reach a
    // Vulkan call, which the validation check at the end would notice.
    VkBuffer vk_buffer = reinterpret_cast<VkBuffer>(0x10);
    nri::Buffer* buffer = nullptr;
    // A wrapped buffer needs a size: the same handle is refused with 0 bytes and accepted with 64.
    EXPECT_NE(wrapper.CreateBufferVK(nri_device.device, {vk_buffer, 0}, buffer), nri::Result::SUCCESS);
    ASSERT_EQ(wrapper.CreateBufferVK(nri_device.device, {vk_buffer, 64}, buffer), nri::Result::SUCCESS);
    core.DestroyBuffer(buffer);
    nri::Pipeline* pipeline = nullptr;
    // First a null handle, then a non-null one whose second field is not accepted; either is
    // enough for a refusal.
    EXPECT_NE(wrapper.CreatePipelineVK(nri_device.device, {nullptr, 0}, pipeline), nri::Result::SUCCESS);
    EXPECT_NE(wrapper.CreatePipelineVK(nri_device.device, {reinterpret_cast<VkPipeline>(0x20), 7}, pipeline),
              nri::Result::SUCCESS);
    // Drops the errors of the deliberate refusals, so that the final check sees just what
    // destroying the texture and the device reports.
    nri_device.log.errors.clear();
    core.DestroyTexture(texture);  // the wrapper only
    // Everything destroyed: the device goes without a report.
    nri::nriDestroyDevice(nri_device.device);
    nri_device.device = nullptr;
    EXPECT_TRUE(nri_device.log.errors.empty());
  }
  context.DestroyImage(image);
  context.Teardown();
  context.ExpectNoValidationMessages();
}

// The device is described as Vulkan 1.2 with no extensions, while dynamic rendering is core from
// 1.3 or comes with an extension, so no rendering scope can be opened.
TEST(NriCommands, RenderingWithoutDynamicRenderingRecordsNothingAndIsReported) {
  tavro_test::VulkanTestContext context;
  {
    NriTestDevice nri_device(context, {}, {});
    const nri::CoreInterface& core = nri_device.core;
    context.Submit([&](VkCommandBuffer vk_command_buffer) {
      nri::CommandBuffer* command_buffer = nullptr;
      ASSERT_EQ(nri_device.wrapper.CreateCommandBufferVK(nri_device.device,
                                                         {vk_command_buffer, nri::QueueType::GRAPHICS}, command_buffer),
                nri::Result::SUCCESS);
      core.CmdBeginRendering(*command_buffer, {});
      // The flag must stay false after the refusal, or later commands would be treated as if they
      // were inside a scope.
      EXPECT_FALSE(command_buffer->rendering);
      // As the begin was refused there is no scope to end, and the count of two below covers both
      // calls.
      core.CmdEndRendering(*command_buffer);
      EXPECT_EQ(nri_device.log.errors.size(), 2u);
      nri_device.log.errors.clear();
      core.DestroyCommandBuffer(command_buffer);
    });
  }
  context.Teardown();
  context.ExpectNoValidationMessages();
}

}  // namespace
