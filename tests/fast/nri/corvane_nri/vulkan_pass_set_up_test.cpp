// The set-up of passes on raw Vulkan: what a description fills when a pass changes nothing, where each
// changed member lands, and pipelines, a set layout and barriers made from them drawing and computing on
// lavapipe with validation on.

#include "fast/nri/corvane_nri/vulkan_image_barriers.h"
#include "fast/nri/corvane_nri/vulkan_pass_pipelines.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/vulkan_test_context.h"

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using corvane_nri::VulkanGraphicsPipelineDesc;
using corvane_nri::VulkanGraphicsPipelineStates;
using corvane_nri::VulkanImageUse;

// Gives a non-null handle to compare against. It must not reach a Vulkan call, since no render
// pass exists behind it.
VkRenderPass FakeRenderPass() { return reinterpret_cast<VkRenderPass>(std::uintptr_t{0x10}); }

// Only the render pass and subpass are set here, so the other values checked come from the
// description's own defaults. A changed default would alter passes that rely on it without saying
// so, and this test makes that visible.
TEST(VulkanPassSetUp, AnUnchangedDescriptionFillsTheDefaultsEveryPassShares) {
  VulkanGraphicsPipelineDesc desc;
  desc.renderPass = FakeRenderPass();
  desc.subpass = 2;
  // The checks below follow pointers out of the create-info, so states has to stay alive as long
  // as info is read.
  const VulkanGraphicsPipelineStates states(desc);
  const VkGraphicsPipelineCreateInfo& info = states.Info();

  EXPECT_EQ(info.pNext, nullptr);  // a render pass: no dynamic-rendering formats
  EXPECT_EQ(info.renderPass, FakeRenderPass());
  EXPECT_EQ(info.subpass, 2u);
  // Both stages are listed even though the description was given no shader modules.
  ASSERT_EQ(info.stageCount, 2u);
  EXPECT_EQ(info.pStages[0].stage, VK_SHADER_STAGE_VERTEX_BIT);
  EXPECT_EQ(info.pStages[1].stage, VK_SHADER_STAGE_FRAGMENT_BIT);
  EXPECT_STREQ(info.pStages[1].pName, "main");
  EXPECT_EQ(info.pStages[1].pSpecializationInfo, nullptr);
  // With no vertex bindings, a vertex shader has to derive its positions itself, as kCornerVertex
  // does from gl_VertexIndex.
  EXPECT_EQ(info.pVertexInputState->vertexBindingDescriptionCount, 0u);
  EXPECT_EQ(info.pInputAssemblyState->topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
  EXPECT_EQ(info.pTessellationState, nullptr);
  // A count of one with null arrays is valid only because viewport and scissor are dynamic, which
  // the checks on pDynamicState confirm. The command buffer must then set both before drawing.
  EXPECT_EQ(info.pViewportState->viewportCount, 1u);
  EXPECT_EQ(info.pViewportState->pViewports, nullptr);
  EXPECT_EQ(info.pViewportState->pScissors, nullptr);
  const VkPipelineRasterizationStateCreateInfo& raster = *info.pRasterizationState;
  EXPECT_EQ(raster.polygonMode, VK_POLYGON_MODE_FILL);
  EXPECT_EQ(raster.cullMode, static_cast<VkCullModeFlags>(VK_CULL_MODE_NONE));
  EXPECT_EQ(raster.frontFace, VK_FRONT_FACE_COUNTER_CLOCKWISE);
  EXPECT_EQ(raster.lineWidth, 1.0f);
  EXPECT_EQ(raster.depthBiasEnable, VK_FALSE);
  EXPECT_EQ(info.pMultisampleState->rasterizationSamples, VK_SAMPLE_COUNT_1_BIT);
  EXPECT_EQ(info.pMultisampleState->pSampleMask, nullptr);
  const VkPipelineDepthStencilStateCreateInfo& depth = *info.pDepthStencilState;
  EXPECT_EQ(depth.sType, VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
  EXPECT_EQ(depth.depthTestEnable, VK_FALSE);
  EXPECT_EQ(depth.depthWriteEnable, VK_FALSE);
  EXPECT_EQ(depth.stencilTestEnable, VK_FALSE);
  EXPECT_EQ(depth.maxDepthBounds, 0.0f);
  ASSERT_EQ(info.pColorBlendState->attachmentCount, 1u);
  EXPECT_EQ(info.pColorBlendState->logicOpEnable, VK_FALSE);
  EXPECT_EQ(info.pColorBlendState->pAttachments[0].blendEnable, VK_FALSE);
  // The full mask matters even with blending off: a zero mask would discard the colour output.
  EXPECT_EQ(info.pColorBlendState->pAttachments[0].colorWriteMask, 0xFu);
  ASSERT_NE(info.pDynamicState, nullptr);
  ASSERT_EQ(info.pDynamicState->dynamicStateCount, 2u);
  EXPECT_EQ(info.pDynamicState->pDynamicStates[0], VK_DYNAMIC_STATE_VIEWPORT);
  EXPECT_EQ(info.pDynamicState->pDynamicStates[1], VK_DYNAMIC_STATE_SCISSOR);
  EXPECT_EQ(info.basePipelineHandle, VK_NULL_HANDLE);
  // Vulkan reads the base handle and index only for derivative pipelines, so index 0 has no effect
  // here.
  EXPECT_EQ(info.basePipelineIndex, 0);
}

// The changed values differ from the defaults checked in the previous test, so a member that never
// reaches its structure shows up as a leftover default.
TEST(VulkanPassSetUp, EachChangedMemberReachesItsState) {
  // The two formats differ, and so do the two blends, so reading a single entry also proves that
  // the order was kept.
  const std::array<VkFormat, 2> formats{VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R16G16B16A16_SFLOAT};
  const std::array<VkPipelineColorBlendAttachmentState, 2> blends{corvane_nri::VulkanStraightAlphaBlend(),
                                                                  corvane_nri::VulkanOpaqueBlend()};
  const VkViewport viewport{0, 0, 8, 4, 0, 1};
  const VkRect2D scissor{{0, 0}, {8, 4}};
  VulkanGraphicsPipelineDesc desc;
  desc.topology = VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
  // The description stores only the addresses of the viewport and scissor, so both locals must
  // outlive its use.
  desc.viewport = &viewport;
  desc.scissor = &scissor;
  // With no dynamic states the pipeline needs its viewport and scissor up front, which is why both
  // are supplied above. The expected result is a null pDynamicState, not a structure with a zero
  // count.
  desc.dynamicStates = {};
  desc.rasterization.cullMode = VK_CULL_MODE_BACK_BIT;
  desc.samples = VK_SAMPLE_COUNT_4_BIT;
  desc.alphaToCoverage = VK_TRUE;
  // The arguments are depth test, depth write and compare operation in that order. Test on with
  // write off tells the first two apart.
  desc.depthStencil = corvane_nri::VulkanPassDepth(true, false, VK_COMPARE_OP_GREATER);
  desc.blends = blends;
  desc.logicOpEnable = VK_TRUE;
  desc.logicOp = VK_LOGIC_OP_XOR;
  // No render pass is set in this test, so the attachment formats have to travel in the structure
  // chained to pNext.
  desc.colorFormats = formats;
  // The format holds both depth and stencil, so it is named for both aspects.
  desc.depthFormat = VK_FORMAT_D24_UNORM_S8_UINT;
  desc.stencilFormat = VK_FORMAT_D24_UNORM_S8_UINT;
  desc.basePipelineIndex = -1;
  const VulkanGraphicsPipelineStates states(desc);
  const VkGraphicsPipelineCreateInfo& info = states.Info();

  EXPECT_EQ(info.renderPass, VK_NULL_HANDLE);
  // This has to stop the test on failure, because the next line dereferences the pointer.
  ASSERT_NE(info.pNext, nullptr);
  const auto& rendering = *static_cast<const VkPipelineRenderingCreateInfo*>(info.pNext);
  EXPECT_EQ(rendering.sType, VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
  ASSERT_EQ(rendering.colorAttachmentCount, 2u);
  EXPECT_EQ(rendering.pColorAttachmentFormats[1], VK_FORMAT_R16G16B16A16_SFLOAT);
  EXPECT_EQ(rendering.depthAttachmentFormat, VK_FORMAT_D24_UNORM_S8_UINT);
  EXPECT_EQ(rendering.stencilAttachmentFormat, VK_FORMAT_D24_UNORM_S8_UINT);
  EXPECT_EQ(info.pInputAssemblyState->topology, VK_PRIMITIVE_TOPOLOGY_POINT_LIST);
  EXPECT_EQ(info.pViewportState->pViewports[0].width, 8.0f);
  EXPECT_EQ(info.pViewportState->pScissors[0].extent.height, 4u);
  EXPECT_EQ(info.pDynamicState, nullptr);
  EXPECT_EQ(info.pRasterizationState->cullMode, static_cast<VkCullModeFlags>(VK_CULL_MODE_BACK_BIT));
  // The line width was not changed. It checks that editing cullMode leaves the other rasterization
  // defaults in place.
  EXPECT_EQ(info.pRasterizationState->lineWidth, 1.0f);
  EXPECT_EQ(info.pMultisampleState->rasterizationSamples, VK_SAMPLE_COUNT_4_BIT);
  EXPECT_EQ(info.pMultisampleState->alphaToCoverageEnable, VK_TRUE);
  EXPECT_EQ(info.pDepthStencilState->depthTestEnable, VK_TRUE);
  EXPECT_EQ(info.pDepthStencilState->depthWriteEnable, VK_FALSE);
  EXPECT_EQ(info.pDepthStencilState->depthCompareOp, VK_COMPARE_OP_GREATER);
  ASSERT_EQ(info.pColorBlendState->attachmentCount, 2u);
  // The target is weighted by one minus the source alpha: a source alpha of 0.25 keeps 0.75 of the
  // colour already there. The second attachment uses the opaque state and has blending off.
  EXPECT_EQ(info.pColorBlendState->pAttachments[0].dstColorBlendFactor, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(info.pColorBlendState->pAttachments[1].blendEnable, VK_FALSE);
  EXPECT_EQ(info.pColorBlendState->logicOp, VK_LOGIC_OP_XOR);
  EXPECT_EQ(info.basePipelineIndex, -1);
}

TEST(VulkanPassSetUp, BarriersCarryBothUsesAndIgnoreQueueOwnership) {
  // A made-up handle is enough, since the barrier is only filled in and compared, not recorded.
  const VkImage image = reinterpret_cast<VkImage>(std::uintptr_t{0x20});
  // The two uses differ in layout, access and stage, so swapping source and destination would fail
  // the checks. The stages are not checked here because VkImageMemoryBarrier has no field for
  // them; they are arguments of the barrier command.
  const VulkanImageUse from{VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                            VK_PIPELINE_STAGE_TRANSFER_BIT};
  const VulkanImageUse to{VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_SHADER_READ_BIT,
                          VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT};
  // Three levels and two layers are different numbers, so exchanged arguments would be noticed.
  const VkImageMemoryBarrier barrier =
      corvane_nri::VulkanImageBarrier(image, corvane_nri::VulkanColorRange(3, 2), from, to);
  EXPECT_EQ(barrier.sType, VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
  EXPECT_EQ(barrier.oldLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  EXPECT_EQ(barrier.newLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  EXPECT_EQ(barrier.srcAccessMask, static_cast<VkAccessFlags>(VK_ACCESS_TRANSFER_WRITE_BIT));
  EXPECT_EQ(barrier.dstAccessMask, static_cast<VkAccessFlags>(VK_ACCESS_SHADER_READ_BIT));
  // Zero is a valid queue family index, so a zeroed structure would not do; both fields need the
  // ignored value explicitly.
  EXPECT_EQ(barrier.srcQueueFamilyIndex, VK_QUEUE_FAMILY_IGNORED);
  EXPECT_EQ(barrier.dstQueueFamilyIndex, VK_QUEUE_FAMILY_IGNORED);
  EXPECT_EQ(barrier.image, image);
  EXPECT_EQ(barrier.subresourceRange.aspectMask, static_cast<VkImageAspectFlags>(VK_IMAGE_ASPECT_COLOR_BIT));
  EXPECT_EQ(barrier.subresourceRange.levelCount, 3u);
  EXPECT_EQ(barrier.subresourceRange.layerCount, 2u);
}

// One oversized triangle covers the whole target: its long edge runs from (3, -1) to (-1, 3)
// through the corner (1, 1). The positions come from the vertex index, so no vertex buffer is
// needed.
constexpr const char* kCornerVertex = R"(#version 450
void main() {
  // Back-facing under the counter-clockwise front face: drawn only because the default culls nothing.
  const vec2 corners[3] = vec2[](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
  gl_Position = vec4(corners[gl_VertexIndex], 0.5, 1.0);
}
)";

// Full alpha and a green of zero make the result differ from a cleared target, which is zero in
// all channels.
constexpr const char* kMagentaFragment = R"(#version 450
layout(location = 0) out vec4 color;
void main() { color = vec4(1.0, 0.0, 1.0, 1.0); }
)";

// Reads the single texel (1, 1) and packs it into one integer, with the first component in the
// lowest byte. The rgba8 qualifier has to agree with the format of the image view bound at binding
// 1.
constexpr const char* kCompute = R"(#version 450
layout(local_size_x = 1) in;
layout(set = 0, binding = 0) buffer Out { uint value; };
layout(set = 0, binding = 1, rgba8) uniform readonly image2D picture;
void main() { value = packUnorm4x8(imageLoad(picture, ivec2(1, 1))); }
)";

// Wraps compiled words in a shader module that the caller must destroy. A failure is recorded
// without leaving the test, because the fatal assertions of GoogleTest work only in functions that
// return void.
VkShaderModule Module(VkDevice device, const std::vector<std::uint32_t>& words) {
  VkShaderModuleCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
  // Vulkan expects the code size in bytes, although the code pointer is to 32-bit words.
  info.codeSize = words.size() * sizeof(std::uint32_t);
  info.pCode = words.data();
  VkShaderModule module = VK_NULL_HANDLE;
  EXPECT_EQ(vkCreateShaderModule(device, &info, nullptr, &module), VK_SUCCESS);
  return module;
}

// Draws with the default description through dynamic rendering, then reads the picture back through a
// compute pipeline on a set layout made from a binding list, every step behind a helper barrier.
TEST(VulkanPassSetUp, ADefaultPipelineDrawsAndAComputePassReadsItBack) {
  tavro_test::PrepareGpuTestEnvironment();
  tavro_test::VulkanTestContext context;
  const VkDevice device = context.Device();
  // The image is used in two ways, so it needs both usage bits: colour attachment for the draw and
  // storage for the compute read.
  tavro_test::VulkanTestImage image = context.CreateImage(
      4, 4, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_STORAGE_BIT);
  tavro_test::VulkanTestBuffer result = context.CreateHostBuffer(4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
  // Clearing the buffer keeps leftover memory from passing as a result if the compute shader never
  // writes.
  std::memset(result.mapped, 0, 4);

  // Binding numbers and types mirror the declarations in kCompute: the output buffer at 0 and the
  // picture at 1.
  const std::array<VkDescriptorSetLayoutBinding, 2> bindings{
      corvane_nri::VulkanSetBinding(0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_SHADER_STAGE_COMPUTE_BIT),
      corvane_nri::VulkanSetBinding(1, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, VK_SHADER_STAGE_COMPUTE_BIT)};
  VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
  ASSERT_EQ(corvane_nri::CreateVulkanSetLayout(device, bindings, setLayout), VK_SUCCESS);
  // The same structure serves both layouts. The first is created while the set count is still
  // zero, since the drawing shaders use no descriptors; the set layout is added afterwards for the
  // compute pipeline.
  VkPipelineLayoutCreateInfo layoutInfo{};
  layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  VkPipelineLayout drawLayout = VK_NULL_HANDLE;
  ASSERT_EQ(vkCreatePipelineLayout(device, &layoutInfo, nullptr, &drawLayout), VK_SUCCESS);
  layoutInfo.setLayoutCount = 1;
  layoutInfo.pSetLayouts = &setLayout;
  VkPipelineLayout computeLayout = VK_NULL_HANDLE;
  ASSERT_EQ(vkCreatePipelineLayout(device, &layoutInfo, nullptr, &computeLayout), VK_SUCCESS);

  // The compiled words are temporaries that disappear at the end of each statement. That is fine
  // because Vulkan needs the code only while the module is being created.
  const VkShaderModule vertex = Module(device, tavro_test::CompileGlsl(kCornerVertex, tavro_test::GlslStage::Vertex));
  const VkShaderModule fragment = Module(device, tavro_test::CompileGlsl(kMagentaFragment, tavro_test::GlslStage::Fragment));
  const VkShaderModule compute = Module(device, tavro_test::CompileGlsl(kCompute, tavro_test::GlslStage::Compute));
  const VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
  // Only shaders, layout and colour format are given, so the draw exercises the defaults. Leaving
  // the render pass unset makes this a dynamic-rendering pipeline, and its format has to match the
  // image drawn to.
  VulkanGraphicsPipelineDesc desc;
  desc.vertex = vertex;
  desc.fragment = fragment;
  desc.layout = drawLayout;
  desc.colorFormats = {&format, 1};
  VkPipeline draw = VK_NULL_HANDLE;
  ASSERT_EQ(corvane_nri::CreateVulkanGraphicsPipeline(device, VK_NULL_HANDLE, desc, draw), VK_SUCCESS);
  VkPipeline read = VK_NULL_HANDLE;
  ASSERT_EQ(corvane_nri::CreateVulkanComputePipeline(device, VK_NULL_HANDLE, compute, computeLayout, read),
            VK_SUCCESS);

  // The pool has room for exactly one set, with one descriptor of each type the set layout asks
  // for.
  const std::array<VkDescriptorPoolSize, 2> sizes{
      {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1}, {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1}}};
  VkDescriptorPoolCreateInfo poolInfo{};
  poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  poolInfo.maxSets = 1;
  poolInfo.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
  poolInfo.pPoolSizes = sizes.data();
  VkDescriptorPool pool = VK_NULL_HANDLE;
  ASSERT_EQ(vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool), VK_SUCCESS);
  VkDescriptorSetAllocateInfo allocate{};
  allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  allocate.descriptorPool = pool;
  allocate.descriptorSetCount = 1;
  allocate.pSetLayouts = &setLayout;
  VkDescriptorSet set = VK_NULL_HANDLE;
  ASSERT_EQ(vkAllocateDescriptorSets(device, &allocate, &set), VK_SUCCESS);
  const VkDescriptorBufferInfo bufferInfo{result.buffer, 0, 4};
  // The layout named here has to be the one the image is in when the dispatch runs, which the
  // second image barrier establishes. A storage image needs no sampler.
  const VkDescriptorImageInfo imageInfo{VK_NULL_HANDLE, image.view, VK_IMAGE_LAYOUT_GENERAL};
  // Zero initialisation leaves the first write at binding 0, so only the second sets dstBinding.
  std::array<VkWriteDescriptorSet, 2> writes{};
  for (VkWriteDescriptorSet& write : writes) {
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.descriptorCount = 1;
  }
  writes[0].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
  writes[0].pBufferInfo = &bufferInfo;
  writes[1].dstBinding = 1;
  writes[1].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
  writes[1].pImageInfo = &imageInfo;
  vkUpdateDescriptorSets(device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);

  // The image holds nothing worth keeping before the draw, and the attachment is cleared on load,
  // so the first transition starts from a default use.
  const VulkanImageUse fresh{};
  const VulkanImageUse target{VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                              VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT};
  // Storage images are accessed in the general layout here. Read access is enough because kCompute
  // declares the picture readonly.
  const VulkanImageUse storage{VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_SHADER_READ_BIT,
                               VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT};
  const VkImageSubresourceRange range = corvane_nri::VulkanColorRange();
  // The steps are recorded in dependency order: prepare the target, draw, hand the image to
  // compute, dispatch, then make the buffer visible to the host.
  context.Submit([&](VkCommandBuffer cb) {
    // The layout change comes before rendering begins, so the image already has the layout that
    // the attachment below declares.
    corvane_nri::CmdVulkanImageBarrier(cb, image.image, range, fresh, target);
    VkRenderingAttachmentInfo attachment{};
    attachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    attachment.imageView = image.view;
    attachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // The clear value is left at zero, so a draw that covers nothing would read back as 0 and not
    // as magenta.
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    // Without storing, the drawn colour could be discarded at the end of rendering and the compute
    // shader would have nothing defined to read.
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    VkRenderingInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
    rendering.renderArea = {{0, 0}, {4, 4}};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &attachment;
    vkCmdBeginRendering(cb, &rendering);
    const VkViewport viewport{0, 0, 4, 4, 0, 1};
    const VkRect2D scissor{{0, 0}, {4, 4}};
    // The pipeline leaves viewport and scissor dynamic, so both must be set before the draw. They
    // cover the full 4 by 4 image.
    vkCmdSetViewport(cb, 0, 1, &viewport);
    vkCmdSetScissor(cb, 0, 1, &scissor);
    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, draw);
    // Three vertices and one instance run gl_VertexIndex through 0, 1 and 2, the entries of the
    // corner array.
    vkCmdDraw(cb, 3, 1, 0, 0);
    vkCmdEndRendering(cb);
    // Makes the colour writes visible to the compute stage and moves the image to the general
    // layout. Without it the dispatch could read too early, or in a layout the descriptor does not
    // name.
    corvane_nri::CmdVulkanImageBarrier(cb, image.image, range, target, storage);
    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, read);
    vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE, computeLayout, 0, 1, &set, 0, nullptr);
    vkCmdDispatch(cb, 1, 1, 1);
    // The shader's buffer write also has to be made visible to the CPU. A global memory barrier
    // does this without naming the buffer.
    VkMemoryBarrier toHost{};
    toHost.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    toHost.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0,
                         nullptr, 0, nullptr);
  });
  std::uint32_t packed = 0;
  // The mapped memory is read with no further wait, so this relies on the submitted work having
  // finished when Submit returns.
  std::memcpy(&packed, result.mapped, 4);
  EXPECT_EQ(packed, 0xFFFF00FFu);  // RGBA (255, 0, 255, 255), red in the low byte

  // The descriptor set has no destroy call of its own, because destroying its pool frees it. These
  // objects must go before the context is torn down, as their destruction needs the device.
  vkDestroyPipeline(device, read, nullptr);
  vkDestroyPipeline(device, draw, nullptr);
  vkDestroyShaderModule(device, compute, nullptr);
  vkDestroyShaderModule(device, fragment, nullptr);
  vkDestroyShaderModule(device, vertex, nullptr);
  vkDestroyDescriptorPool(device, pool, nullptr);
  vkDestroyPipelineLayout(device, computeLayout, nullptr);
  vkDestroyPipelineLayout(device, drawLayout, nullptr);
  vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
  context.DestroyBuffer(result);
  context.DestroyImage(image);
  context.Teardown();
  // Checking after the teardown also takes in messages raised while objects are being destroyed.
  context.ExpectNoValidationMessages();
}

}  // namespace
