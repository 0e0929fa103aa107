#pragma once

// Reads one texel of every single-sample image of a native PICA render target on the GPU: a compute
// shader fetches the colour image, the six guides, the shadow storage, the depth and the stencil.

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "tavro_test/glsl_compiler.h"

namespace vulkan_backend_test {

// Indices into the result: colour and guides as bytes (motion and depth as float bits), the shadow
// storage, outline guide and stencil as integers.
enum PicaTargetTexel : std::size_t {
    kColorTexel = 0,
    kNormalTexel = 1,
    kMaterialTexel = 2,
    kMotionTexel = 3,
    kAmbientTexel = 4,
    kFogTexel = 5,
    kOutlineTexel = 6,
    kShadowTexel = 7,
    kDepthTexel = 8,
    kStencilTexel = 9,
    kPicaTargetTexelCount = 10,
};

using PicaTargetTexels = std::array<std::array<std::uint32_t, 4>, kPicaTargetTexelCount>;

inline constexpr const char* kPicaTargetReadbackGlsl = R"(#version 450
layout(local_size_x = 1) in;
layout(set = 0, binding = 0) uniform sampler2D color_image;
layout(set = 0, binding = 1) uniform sampler2D normal_guide;
layout(set = 0, binding = 2) uniform sampler2D material_guide;
layout(set = 0, binding = 3) uniform sampler2D motion_guide;
layout(set = 0, binding = 4) uniform sampler2D ambient_guide;
layout(set = 0, binding = 5) uniform sampler2D fog_guide;
layout(set = 0, binding = 6) uniform usampler2D outline_guide;
layout(set = 0, binding = 7) uniform usampler2D shadow_storage;
layout(set = 0, binding = 8) uniform sampler2D depth_image;
layout(set = 0, binding = 9) uniform usampler2D stencil_image;
layout(set = 0, binding = 10) buffer Result { uvec4 texels[10]; };
layout(push_constant) uniform Texel { ivec2 at; };
uvec4 bytes(vec4 v) { return uvec4(round(clamp(v, 0.0, 1.0) * 255.0)); }
void main() {
    texels[0] = bytes(texelFetch(color_image, at, 0));
    texels[1] = bytes(texelFetch(normal_guide, at, 0));
    texels[2] = bytes(texelFetch(material_guide, at, 0));
    texels[3] = floatBitsToUint(texelFetch(motion_guide, at, 0));
    texels[4] = bytes(texelFetch(ambient_guide, at, 0));
    texels[5] = bytes(texelFetch(fog_guide, at, 0));
    texels[6] = texelFetch(outline_guide, at, 0);
    texels[7] = texelFetch(shadow_storage, at, 0);
    texels[8] = floatBitsToUint(texelFetch(depth_image, at, 0));
    texels[9] = texelFetch(stencil_image, at, 0);
}
)";

inline bool PicaDepthFormatHasStencil(VkFormat format) {
    return format == VK_FORMAT_D24_UNORM_S8_UINT || format == VK_FORMAT_D32_SFLOAT_S8_UINT;
}

// `Access` reaches the renderer's device, depth format and one-off command buffers. Without a stencil
// the stencil texel reads the shadow storage again; without guides their texels read the colour (or, for
// the integer one, the shadow storage) again.
template <class Access>
PicaTargetTexels ReadPicaTarget(Fast::GfxRenderingAPIVulkan& renderer,
                                const Fast::GfxRenderingAPIVulkan::NativePicaRenderTarget& target, std::int32_t x = 0,
                                std::int32_t y = 0) {
    const VkDevice device = Access::Device(renderer);
    const VkFormat depthFormat = Access::DepthFormat(renderer);
    const bool stencil = PicaDepthFormatHasStencil(depthFormat);
    const std::vector<std::uint32_t> spirv =
        tavro_test::CompileGlsl(kPicaTargetReadbackGlsl, tavro_test::GlslStage::Compute);
    std::array<VkDescriptorSetLayoutBinding, 11> bindings{};
    for (std::uint32_t i = 0; i < bindings.size(); ++i) {
        bindings[i] = {i, i == 10 ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER : VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1,
                       VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
    }
    VkDescriptorSetLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layoutInfo.bindingCount = static_cast<std::uint32_t>(bindings.size());
    layoutInfo.pBindings = bindings.data();
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    vkCreateDescriptorSetLayout(device, &layoutInfo, nullptr, &setLayout);
    const VkPushConstantRange pushRange{VK_SHADER_STAGE_COMPUTE_BIT, 0, 8};
    VkPipelineLayoutCreateInfo pipelineLayoutInfo{};
    pipelineLayoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    pipelineLayoutInfo.setLayoutCount = 1;
    pipelineLayoutInfo.pSetLayouts = &setLayout;
    pipelineLayoutInfo.pushConstantRangeCount = 1;
    pipelineLayoutInfo.pPushConstantRanges = &pushRange;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    vkCreatePipelineLayout(device, &pipelineLayoutInfo, nullptr, &pipelineLayout);
    VkShaderModuleCreateInfo moduleInfo{};
    moduleInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    moduleInfo.codeSize = spirv.size() * 4;
    moduleInfo.pCode = spirv.data();
    VkShaderModule module = VK_NULL_HANDLE;
    vkCreateShaderModule(device, &moduleInfo, nullptr, &module);
    VkComputePipelineCreateInfo pipelineInfo{};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    pipelineInfo.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipelineInfo.stage.module = module;
    pipelineInfo.stage.pName = "main";
    pipelineInfo.layout = pipelineLayout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline);
    const std::array<VkDescriptorPoolSize, 2> sizes{{{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 10},
                                                     {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1}}};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = 2;
    poolInfo.pPoolSizes = sizes.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool);
    VkDescriptorSetAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocate.descriptorPool = pool;
    allocate.descriptorSetCount = 1;
    allocate.pSetLayouts = &setLayout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    vkAllocateDescriptorSets(device, &allocate, &set);
    VkSamplerCreateInfo samplerInfo{};
    samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    VkSampler sampler = VK_NULL_HANDLE;
    vkCreateSampler(device, &samplerInfo, nullptr, &sampler);
    Fast::GfxRenderingAPIVulkan::BufferAllocation result = renderer.CreateBuffer(
        kPicaTargetTexelCount * 16, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, true);

    // Sampling needs single-aspect views of the depth image.
    const auto aspectView = [&](VkImageAspectFlags aspect) {
        VkImageViewCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        info.image = target.depth.image;
        info.viewType = VK_IMAGE_VIEW_TYPE_2D;
        info.format = depthFormat;
        info.subresourceRange = {aspect, 0, 1, 0, 1};
        VkImageView view = VK_NULL_HANDLE;
        vkCreateImageView(device, &info, nullptr, &view);
        return view;
    };
    const VkImageView depthView = aspectView(VK_IMAGE_ASPECT_DEPTH_BIT);
    const VkImageView stencilView = stencil ? aspectView(VK_IMAGE_ASPECT_STENCIL_BIT) : VK_NULL_HANDLE;

    std::array<VkImageView, 10> views{target.color.view,
                                      target.normal_guide.view,
                                      target.material_guide.view,
                                      target.rigid_motion_guide.view,
                                      target.ambient_guide.view,
                                      target.fog_guide.view,
                                      target.outline_geometry_guide.view,
                                      target.shadow_storage.view,
                                      depthView,
                                      stencilView};
    std::array<VkImage, 10> images{target.color.image,
                                   target.normal_guide.image,
                                   target.material_guide.image,
                                   target.rigid_motion_guide.image,
                                   target.ambient_guide.image,
                                   target.fog_guide.image,
                                   target.outline_geometry_guide.image,
                                   target.shadow_storage.image,
                                   target.depth.image,
                                   target.depth.image};
    std::array<bool, 10> standIn{};
    for (std::size_t i = 1; i <= 6; ++i) {
        if (views[i] != VK_NULL_HANDLE) continue;
        views[i] = i == 6 ? target.shadow_storage.view : target.color.view;
        standIn[i] = true;
    }
    if (!stencil) {
        views[kStencilTexel] = target.shadow_storage.view;
        standIn[kStencilTexel] = true;
    }
    const auto layoutOf = [&](std::size_t i) {
        if (i == kShadowTexel || (standIn[i] && (i == kOutlineTexel || i == kStencilTexel))) {
            return VK_IMAGE_LAYOUT_GENERAL;
        }
        return i >= kDepthTexel ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    };
    std::array<VkDescriptorImageInfo, 10> imageInfos{};
    std::array<VkWriteDescriptorSet, 11> writes{};
    const VkDescriptorBufferInfo bufferInfo{result.buffer, 0, VK_WHOLE_SIZE};
    for (std::uint32_t i = 0; i < writes.size(); ++i) {
        writes[i] = {};
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = set;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
        if (i == 10) {
            writes[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
            writes[i].pBufferInfo = &bufferInfo;
            continue;
        }
        imageInfos[i] = {sampler, views[i], layoutOf(i)};
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[i].pImageInfo = &imageInfos[i];
    }
    vkUpdateDescriptorSets(device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);

    const VkCommandBuffer commands = Access::BeginImmediate(renderer);
    std::vector<VkImageMemoryBarrier> barriers;
    // One barrier per image: the stencil shares the depth's.
    for (std::uint32_t i = 0; i < kStencilTexel; ++i) {
        if (i == kShadowTexel || standIn[i]) continue;
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
        barrier.oldLayout = i == kDepthTexel ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL
                                             : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        barrier.newLayout = layoutOf(i);
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = images[i];
        barrier.subresourceRange = {
            i == kDepthTexel
                ? VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT | (stencil ? VK_IMAGE_ASPECT_STENCIL_BIT : 0))
                : VkImageAspectFlags(VK_IMAGE_ASPECT_COLOR_BIT),
            0, 1, 0, 1};
        barriers.push_back(barrier);
    }
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0,
                         nullptr, 0, nullptr, static_cast<std::uint32_t>(barriers.size()), barriers.data());
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipelineLayout, 0, 1, &set, 0, nullptr);
    const std::array<std::int32_t, 2> at{x, y};
    vkCmdPushConstants(commands, pipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, 8, at.data());
    vkCmdDispatch(commands, 1, 1, 1);
    // Back to the layouts the renderer keeps them in.
    for (VkImageMemoryBarrier& barrier : barriers) {
        std::swap(barrier.oldLayout, barrier.newLayout);
        barrier.srcAccessMask = VK_ACCESS_SHADER_READ_BIT;
        barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    }
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                         nullptr, 0, nullptr, static_cast<std::uint32_t>(barriers.size()), barriers.data());
    VkMemoryBarrier toHost{};
    toHost.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    toHost.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0,
                         nullptr, 0, nullptr);
    Access::EndImmediate(renderer, commands);

    PicaTargetTexels texels{};
    std::memcpy(texels.data(), result.mapped, sizeof(texels));
    renderer.DestroyBuffer(result);
    vkDestroyImageView(device, depthView, nullptr);
    if (stencilView != VK_NULL_HANDLE) vkDestroyImageView(device, stencilView, nullptr);
    vkDestroySampler(device, sampler, nullptr);
    vkDestroyDescriptorPool(device, pool, nullptr);
    vkDestroyPipeline(device, pipeline, nullptr);
    vkDestroyShaderModule(device, module, nullptr);
    vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
    vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
    return texels;
}

}  // namespace vulkan_backend_test
