#include "fast/nri/pipelines.h"

#include "fast/nri/formats.h"
#include "fast/nri/vk_result.h"

#include <fmt/format.h>

#include <array>
#include <new>
#include <vector>

namespace nri {
namespace {

VkFilter ToVkFilter(Filter filter) { return filter == Filter::LINEAR ? VK_FILTER_LINEAR : VK_FILTER_NEAREST; }

VkSamplerAddressMode ToVkAddress(AddressMode mode) {
  switch (mode) {
    case AddressMode::REPEAT:
      return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case AddressMode::MIRRORED_REPEAT:
      return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case AddressMode::CLAMP_TO_EDGE:
      return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case AddressMode::CLAMP_TO_BORDER:
      return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
  }
  return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
}

// One stage bit only; 0 for anything else.
VkShaderStageFlagBits ToVkStage(StageBits stage) {
  switch (stage) {
    case Stage::VERTEX_SHADER:
      return VK_SHADER_STAGE_VERTEX_BIT;
    case Stage::FRAGMENT_SHADER:
      return VK_SHADER_STAGE_FRAGMENT_BIT;
    case Stage::COMPUTE_SHADER:
      return VK_SHADER_STAGE_COMPUTE_BIT;
    default:
      return static_cast<VkShaderStageFlagBits>(0);
  }
}

VkBlendFactor ToVkBlendFactor(BlendFactor factor) {
  switch (factor) {
    case BlendFactor::ZERO:
      return VK_BLEND_FACTOR_ZERO;
    case BlendFactor::ONE:
      return VK_BLEND_FACTOR_ONE;
    case BlendFactor::SRC_ALPHA:
      return VK_BLEND_FACTOR_SRC_ALPHA;
    case BlendFactor::ONE_MINUS_SRC_ALPHA:
      return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
  }
  return VK_BLEND_FACTOR_ZERO;
}

VkPipelineCache NativeCache(const PipelineCache* cache) {
  return cache != nullptr ? cache->handle : VK_NULL_HANDLE;
}

// Modules of the stages, destroyed with the helper whatever the pipeline's fate.
class StageModules {
public:
  explicit StageModules(const Device& device) : device_(device) {}
  ~StageModules() {
    for (VkShaderModule module : modules_) vkDestroyShaderModule(device_.handle, module, nullptr);
  }
  StageModules(const StageModules&) = delete;
  StageModules& operator=(const StageModules&) = delete;

  Result Add(const ShaderDesc& shader, const char* caller) {
    const VkShaderStageFlagBits stage = ToVkStage(shader.stage);
    if (stage == 0 || shader.bytecode == nullptr || shader.size == 0 || shader.size % 4 != 0) {
      device_.ReportError(fmt::format("{}: a shader needs one known stage and whole SPIR-V words", caller));
      return Result::INVALID_ARGUMENT;
    }
    VkShaderModuleCreateInfo create{};
    create.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    create.codeSize = static_cast<std::size_t>(shader.size);
    create.pCode = static_cast<const std::uint32_t*>(shader.bytecode);
    VkShaderModule module = VK_NULL_HANDLE;
    const VkResult vk = vkCreateShaderModule(device_.handle, &create, nullptr, &module);
    if (vk != VK_SUCCESS) {
      device_.ReportError(fmt::format("{}: vkCreateShaderModule failed ({})", caller, static_cast<int>(vk)));
      return ResultFromVk(vk);
    }
    modules_.push_back(module);
    VkPipelineShaderStageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage = stage;
    info.module = module;
    info.pName = shader.entryPointName != nullptr ? shader.entryPointName : "main";
    stages_.push_back(info);
    return Result::SUCCESS;
  }
  const std::vector<VkPipelineShaderStageCreateInfo>& Stages() const { return stages_; }

private:
  const Device& device_;
  std::vector<VkShaderModule> modules_;
  std::vector<VkPipelineShaderStageCreateInfo> stages_;
};

Result AdoptPipeline(Device& device, VkPipeline handle, VkPipelineBindPoint bindPoint, Pipeline*& pipeline) {
  pipeline = new (std::nothrow) Pipeline{&device, handle, bindPoint, true};
  if (pipeline == nullptr) {
    vkDestroyPipeline(device.handle, handle, nullptr);
    return Result::OUT_OF_MEMORY;
  }
  ++device.liveObjects;
  return Result::SUCCESS;
}

}  // namespace

Result CreateSampler(Device* device, const SamplerDesc& desc, Descriptor*& sampler) {
  sampler = nullptr;
  if (device == nullptr) return Result::INVALID_ARGUMENT;
  VkSamplerCreateInfo create{};
  create.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  create.magFilter = ToVkFilter(desc.magnification);
  create.minFilter = ToVkFilter(desc.minification);
  create.mipmapMode = desc.mip == Filter::LINEAR ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
  create.addressModeU = ToVkAddress(desc.addressU);
  create.addressModeV = ToVkAddress(desc.addressV);
  create.addressModeW = ToVkAddress(desc.addressW);
  create.minLod = desc.mipMin;
  create.maxLod = desc.mipMax;
  auto made = std::unique_ptr<Descriptor>(new (std::nothrow) Descriptor);
  if (!made) return Result::OUT_OF_MEMORY;
  made->device = device;
  const VkResult vk = vkCreateSampler(device->handle, &create, nullptr, &made->sampler);
  if (vk != VK_SUCCESS) {
    device->ReportError(fmt::format("CreateSampler: vkCreateSampler failed ({})", static_cast<int>(vk)));
    return ResultFromVk(vk);
  }
  sampler = made.release();
  ++device->liveObjects;
  return Result::SUCCESS;
}

Result CreateGraphicsPipeline(Device* device, const GraphicsPipelineDesc& desc, const PipelineCache* pipelineCache,
                              Pipeline*& pipeline) {
  pipeline = nullptr;
  if (device == nullptr) return Result::INVALID_ARGUMENT;
  if (desc.pipelineLayout == nullptr || desc.shaders == nullptr || desc.shaderNum == 0 ||
      (desc.colorNum != 0 && desc.colors == nullptr) || desc.sampleNum == 0) {
    device->ReportError("CreateGraphicsPipeline: a layout, shaders and a sample count are required");
    return Result::INVALID_ARGUMENT;
  }
  if (device->cmdBeginRendering == nullptr) {
    device->ReportError("CreateGraphicsPipeline: the device offers no dynamic rendering");
    return Result::UNSUPPORTED;
  }
  StageModules modules(*device);
  for (std::uint32_t i = 0; i < desc.shaderNum; ++i) {
    if (const Result result = modules.Add(desc.shaders[i], "CreateGraphicsPipeline"); result != Result::SUCCESS) {
      return result;
    }
  }
  std::vector<VkFormat> formats;
  std::vector<VkPipelineColorBlendAttachmentState> blends;
  for (std::uint32_t i = 0; i < desc.colorNum; ++i) {
    const ColorAttachmentDesc& color = desc.colors[i];
    const VkFormat format = ToVkFormat(color.format);
    if (format == VK_FORMAT_UNDEFINED) {
      device->ReportError("CreateGraphicsPipeline: a colour attachment has no known format");
      return Result::INVALID_ARGUMENT;
    }
    formats.push_back(format);
    VkPipelineColorBlendAttachmentState blend{};
    blend.blendEnable = color.blendEnabled ? VK_TRUE : VK_FALSE;
    blend.srcColorBlendFactor = ToVkBlendFactor(color.colorBlend.srcFactor);
    blend.dstColorBlendFactor = ToVkBlendFactor(color.colorBlend.dstFactor);
    blend.colorBlendOp = VK_BLEND_OP_ADD;
    blend.srcAlphaBlendFactor = ToVkBlendFactor(color.alphaBlend.srcFactor);
    blend.dstAlphaBlendFactor = ToVkBlendFactor(color.alphaBlend.dstFactor);
    blend.alphaBlendOp = VK_BLEND_OP_ADD;
    blend.colorWriteMask = color.colorWriteMask & 0xF;  // the bits match VkColorComponentFlagBits
    blends.push_back(blend);
  }

  VkPipelineVertexInputStateCreateInfo vertexInput{};
  vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
  VkPipelineInputAssemblyStateCreateInfo assembly{};
  assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
  assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  VkPipelineViewportStateCreateInfo viewport{};
  viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
  viewport.viewportCount = 1;
  viewport.scissorCount = 1;
  VkPipelineRasterizationStateCreateInfo raster{};
  raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
  raster.polygonMode = VK_POLYGON_MODE_FILL;
  raster.cullMode = VK_CULL_MODE_NONE;
  raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
  raster.lineWidth = 1.0f;
  const VkSampleMask sampleMask = desc.sampleMask;
  VkPipelineMultisampleStateCreateInfo multisample{};
  multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
  multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(desc.sampleNum);
  multisample.pSampleMask = &sampleMask;
  VkPipelineDepthStencilStateCreateInfo depth{};
  depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
  VkPipelineColorBlendStateCreateInfo blend{};
  blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
  blend.attachmentCount = static_cast<std::uint32_t>(blends.size());
  blend.pAttachments = blends.data();
  const std::array<VkDynamicState, 2> dynamicStates{VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  VkPipelineDynamicStateCreateInfo dynamic{};
  dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
  dynamic.dynamicStateCount = static_cast<std::uint32_t>(dynamicStates.size());
  dynamic.pDynamicStates = dynamicStates.data();
  VkPipelineRenderingCreateInfo rendering{};
  rendering.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
  rendering.colorAttachmentCount = static_cast<std::uint32_t>(formats.size());
  rendering.pColorAttachmentFormats = formats.data();

  VkGraphicsPipelineCreateInfo create{};
  create.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
  create.pNext = &rendering;
  create.stageCount = static_cast<std::uint32_t>(modules.Stages().size());
  create.pStages = modules.Stages().data();
  create.pVertexInputState = &vertexInput;
  create.pInputAssemblyState = &assembly;
  create.pViewportState = &viewport;
  create.pRasterizationState = &raster;
  create.pMultisampleState = &multisample;
  create.pDepthStencilState = &depth;
  create.pColorBlendState = &blend;
  create.pDynamicState = &dynamic;
  create.layout = desc.pipelineLayout->handle;
  VkPipeline handle = VK_NULL_HANDLE;
  const VkResult vk = vkCreateGraphicsPipelines(device->handle, NativeCache(pipelineCache), 1, &create, nullptr, &handle);
  if (vk != VK_SUCCESS) {
    device->ReportError(
        fmt::format("CreateGraphicsPipeline: vkCreateGraphicsPipelines failed ({})", static_cast<int>(vk)));
    return ResultFromVk(vk);
  }
  return AdoptPipeline(*device, handle, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
}

Result CreateComputePipeline(Device* device, const ComputePipelineDesc& desc, const PipelineCache* pipelineCache,
                             Pipeline*& pipeline) {
  pipeline = nullptr;
  if (device == nullptr) return Result::INVALID_ARGUMENT;
  if (desc.pipelineLayout == nullptr || desc.shader.stage != Stage::COMPUTE_SHADER) {
    device->ReportError("CreateComputePipeline: a layout and a compute shader are required");
    return Result::INVALID_ARGUMENT;
  }
  StageModules modules(*device);
  if (const Result result = modules.Add(desc.shader, "CreateComputePipeline"); result != Result::SUCCESS) {
    return result;
  }
  VkComputePipelineCreateInfo create{};
  create.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
  create.stage = modules.Stages().front();
  create.layout = desc.pipelineLayout->handle;
  VkPipeline handle = VK_NULL_HANDLE;
  const VkResult vk = vkCreateComputePipelines(device->handle, NativeCache(pipelineCache), 1, &create, nullptr, &handle);
  if (vk != VK_SUCCESS) {
    device->ReportError(fmt::format("CreateComputePipeline: vkCreateComputePipelines failed ({})", static_cast<int>(vk)));
    return ResultFromVk(vk);
  }
  return AdoptPipeline(*device, handle, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
}

void CmdSetRootConstants(CommandBuffer& commandBuffer, BindPoint bindPoint, std::uint32_t rootConstantIndex,
                         const void* data, std::uint32_t size) {
  const PipelineLayout* layout = commandBuffer.pipelineLayouts[bindPoint == BindPoint::COMPUTE ? 1 : 0];
  if (layout == nullptr || rootConstantIndex >= layout->rootConstants.size() || data == nullptr || size == 0 ||
      size > layout->rootConstants[rootConstantIndex].size) {
    commandBuffer.device->ReportError("CmdSetRootConstants: no layout with a root-constant block that size is set");
    return;
  }
  const VkPushConstantRange& range = layout->rootConstants[rootConstantIndex];
  vkCmdPushConstants(commandBuffer.handle, layout->handle, range.stageFlags, range.offset, size, data);
}

void CmdSetViewports(CommandBuffer& commandBuffer, const Viewport* viewports, std::uint32_t viewportNum) {
  if (viewports == nullptr || viewportNum == 0) {
    commandBuffer.device->ReportError("CmdSetViewports: no viewport");
    return;
  }
  std::vector<VkViewport> out(viewportNum);
  for (std::uint32_t i = 0; i < viewportNum; ++i) {
    const Viewport& in = viewports[i];
    out[i] = {in.x, in.y, in.width, in.height, in.depthMin, in.depthMax};
    if (!in.originBottomLeft) {
      out[i].y = in.y + in.height;
      out[i].height = -in.height;
    }
  }
  vkCmdSetViewport(commandBuffer.handle, 0, viewportNum, out.data());
}

void CmdSetScissors(CommandBuffer& commandBuffer, const Rect* rects, std::uint32_t rectNum) {
  if (rects == nullptr || rectNum == 0) {
    commandBuffer.device->ReportError("CmdSetScissors: no rectangle");
    return;
  }
  std::vector<VkRect2D> out(rectNum);
  for (std::uint32_t i = 0; i < rectNum; ++i) {
    // Vulkan refuses negative offsets; the part left of or above the target draws nothing anyway.
    const std::int32_t x = rects[i].x;
    const std::int32_t y = rects[i].y;
    const std::int32_t right = x + rects[i].width;
    const std::int32_t bottom = y + rects[i].height;
    const std::int32_t x0 = x < 0 ? 0 : x;
    const std::int32_t y0 = y < 0 ? 0 : y;
    out[i] = {{x0, y0},
              {static_cast<std::uint32_t>(right > x0 ? right - x0 : 0),
               static_cast<std::uint32_t>(bottom > y0 ? bottom - y0 : 0)}};
  }
  vkCmdSetScissor(commandBuffer.handle, 0, rectNum, out.data());
}

void CmdDraw(CommandBuffer& commandBuffer, const DrawDesc& drawDesc) {
  vkCmdDraw(commandBuffer.handle, drawDesc.vertexNum, drawDesc.instanceNum, drawDesc.baseVertex,
            drawDesc.baseInstance);
}

void CmdDispatch(CommandBuffer& commandBuffer, const DispatchDesc& dispatchDesc) {
  vkCmdDispatch(commandBuffer.handle, dispatchDesc.x, dispatchDesc.y, dispatchDesc.z);
}

void CmdCopyTexture(CommandBuffer& commandBuffer, const Texture& dstTexture, const Texture& srcTexture) {
  const TextureDesc& dst = dstTexture.desc;
  const TextureDesc& src = srcTexture.desc;
  if (dst.width != src.width || dst.height != src.height || dst.format != src.format) {
    commandBuffer.device->ReportError("CmdCopyTexture: the textures differ in extent or format");
    return;
  }
  const VkImageAspectFlags aspects = FormatAspects(ToVkFormat(src.format));
  VkImageCopy region{};
  region.srcSubresource = {aspects, 0, 0, 1};
  region.dstSubresource = {aspects, 0, 0, 1};
  region.extent = {src.width, src.height, src.depth != 0 ? src.depth : 1u};
  vkCmdCopyImage(commandBuffer.handle, srcTexture.handle, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dstTexture.handle,
                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
}

}  // namespace nri
