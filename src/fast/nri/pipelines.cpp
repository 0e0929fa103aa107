/*
 * Turns the layer's pipeline descriptions into Vulkan graphics and compute pipelines, and creates,
 * reads back and destroys pipeline caches. For graphics, FillStates checks the description and
 * fills a PipelineStates object; CreateGraphicsPipeline then links those structures into one
 * create info, builds the pipeline from library parts or whole, and destroys the temporary shader
 * modules. The device's capabilities decide which state is fixed in the pipeline and which is left
 * to command recording. A failed creation leaves the output pointer null, and a successful one
 * raises the device's count of live objects.
 */
#include "fast/nri/pipelines.h"

#include "fast/nri/commands.h"
#include "fast/nri/corvane_nri/graphics_pipeline_libraries.h"
#include "fast/nri/corvane_nri/legacy_rendering.h"
#include "fast/nri/descriptors.h"
#include "fast/nri/formats.h"
#include "fast/nri/vk_result.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace nri {
namespace {

// NONE shares the result of ALWAYS so that a disabled test still carries a valid operator. Whether
// a test is on at all is decided in FillStates by comparing with NONE, not by the value returned
// here.
VkCompareOp ToVkCompareOp(CompareFunc func) {
  switch (func) {
    case CompareFunc::NEVER:
      return VK_COMPARE_OP_NEVER;
    case CompareFunc::EQUAL:
      return VK_COMPARE_OP_EQUAL;
    case CompareFunc::NOT_EQUAL:
      return VK_COMPARE_OP_NOT_EQUAL;
    case CompareFunc::LESS:
      return VK_COMPARE_OP_LESS;
    case CompareFunc::LESS_EQUAL:
      return VK_COMPARE_OP_LESS_OR_EQUAL;
    case CompareFunc::GREATER:
      return VK_COMPARE_OP_GREATER;
    case CompareFunc::GREATER_EQUAL:
      return VK_COMPARE_OP_GREATER_OR_EQUAL;
    case CompareFunc::NONE:
    case CompareFunc::ALWAYS:
      break;
  }
  return VK_COMPARE_OP_ALWAYS;
}

// NONE falls through to COPY, which writes the source unchanged. FillStates sets logicOpEnable
// separately, so the operator returned for NONE is not applied.
VkLogicOp ToVkLogicOp(LogicFunc func) {
  switch (func) {
    case LogicFunc::CLEAR:
      return VK_LOGIC_OP_CLEAR;
    case LogicFunc::AND:
      return VK_LOGIC_OP_AND;
    case LogicFunc::AND_REVERSE:
      return VK_LOGIC_OP_AND_REVERSE;
    case LogicFunc::AND_INVERTED:
      return VK_LOGIC_OP_AND_INVERTED;
    case LogicFunc::XOR:
      return VK_LOGIC_OP_XOR;
    case LogicFunc::OR:
      return VK_LOGIC_OP_OR;
    case LogicFunc::NOR:
      return VK_LOGIC_OP_NOR;
    case LogicFunc::EQUIVALENT:
      return VK_LOGIC_OP_EQUIVALENT;
    case LogicFunc::INVERT:
      return VK_LOGIC_OP_INVERT;
    case LogicFunc::OR_REVERSE:
      return VK_LOGIC_OP_OR_REVERSE;
    case LogicFunc::COPY_INVERTED:
      return VK_LOGIC_OP_COPY_INVERTED;
    case LogicFunc::OR_INVERTED:
      return VK_LOGIC_OP_OR_INVERTED;
    case LogicFunc::NAND:
      return VK_LOGIC_OP_NAND;
    case LogicFunc::SET:
      return VK_LOGIC_OP_SET;
    case LogicFunc::NONE:
    case LogicFunc::COPY:
      break;
  }
  return VK_LOGIC_OP_COPY;
}

// The three stencil operations are cast by number, so StencilDesc's values must keep the numbering
// of VkStencilOp; only the comparison goes through a mapping. The reference value stays 0 because
// FillStates makes it dynamic whenever the stencil test is on.
VkStencilOpState ToVkStencil(const StencilDesc& desc) {
  VkStencilOpState state{};
  state.failOp = static_cast<VkStencilOp>(desc.fail);
  state.passOp = static_cast<VkStencilOp>(desc.pass);
  state.depthFailOp = static_cast<VkStencilOp>(desc.depthFail);
  state.compareOp = ToVkCompareOp(desc.compareFunc);
  state.compareMask = desc.compareMask;
  state.writeMask = desc.writeMask;
  return state;
}

// A zeroed Vulkan structure of that type.
template <typename T>
T Made(VkStructureType type) {
  // Value initialisation also nulls pNext, which Vulkan would otherwise follow as a chain of
  // further structures.
  T value{};
  value.sType = type;
  return value;
}

// A power of two shares no bit with its predecessor: 4 & 3 is 0 and passes, 6 & 5 is 4 and fails.
// Zero needs its own test, as 0 & anything is 0 and would pass.
bool ValidSampleCount(Sample_t samples) { return samples != 0 && samples <= 64 && (samples & (samples - 1)) == 0; }

// Every Vulkan structure of one pipeline, filled from the description; the pointers inside point into
// the object itself, so it is neither copied nor moved.
struct PipelineStates {
  // Declaring the copy constructor suppresses the implicit default constructor, so it is asked for
  // explicitly. The deleted copy operations also keep the compiler from generating moves.
  PipelineStates() = default;
  PipelineStates(const PipelineStates&) = delete;
  PipelineStates& operator=(const PipelineStates&) = delete;

  // The create infos below hold data() pointers into these vectors. A vector must have its final
  // contents before its pointer is taken, since a later push_back may reallocate and leave the
  // pointer dangling.
  std::vector<VkPipelineShaderStageCreateInfo> stages;
  std::vector<VkShaderModule> modules;
  std::vector<VkVertexInputBindingDescription> bindings;
  std::vector<VkVertexInputAttributeDescription> attributes;
  std::vector<VkPipelineColorBlendAttachmentState> blends;
  std::vector<VkFormat> colorFormats;
  std::vector<VkDynamicState> dynamicStates;
  VkPipelineVertexInputStateCreateInfo vertexInput = Made<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
  VkPipelineInputAssemblyStateCreateInfo inputAssembly = Made<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
  VkPipelineViewportStateCreateInfo viewport = Made<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
  VkPipelineRasterizationStateCreateInfo rasterization = Made<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
  VkPipelineMultisampleStateCreateInfo multisample = Made<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
  VkSampleMask sampleMask = 0xFFFFFFFF;
  VkPipelineDepthStencilStateCreateInfo depthStencil = Made<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
  VkPipelineColorBlendStateCreateInfo colorBlend = Made<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
  VkPipelineDynamicStateCreateInfo dynamic = Made<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
  // Chained to the create info only with dynamic rendering; otherwise a render pass carries the
  // attachment formats.
  VkPipelineRenderingCreateInfo rendering = Made<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);

};

// Checks the description and fills `out`, shader modules included (the caller destroys them).
Result FillStates(Device& device, const GraphicsPipelineDesc& desc, PipelineStates& out) {
  // A refusal may come after some shader modules have been created. They stay listed in
  // `out.modules`, so the caller must destroy them on failure too.
  auto refuse = [&](std::string_view text) {
    device.ReportError(fmt::format("CreateGraphicsPipeline: {}", text));
    return Result::INVALID_ARGUMENT;
  };
  if (desc.pipelineLayout == nullptr || desc.pipelineLayout->device != &device) {
    return refuse("a pipeline layout of this device is required");
  }
  if (desc.shaders == nullptr || desc.shaderNum == 0) return refuse("shaders are required");
  // Without a multisample description the structure's default values apply, and they go through
  // the same sample count check.
  const MultisampleDesc multisample = desc.multisample != nullptr ? *desc.multisample : MultisampleDesc{};
  if (!ValidSampleCount(multisample.sampleNum)) return refuse("the sample count is not a power of two up to 64");
  // Both values are cast to Vulkan's enums by number further down, so this range check keeps
  // unknown values from the driver. It relies on TRIANGLE_STRIP and BACK being the highest
  // enumerators.
  if (desc.topology > Topology::TRIANGLE_STRIP || desc.rasterization.cullMode > CullMode::BACK) {
    return refuse("unknown topology or cull mode");
  }
  const OutputMergerDesc& merger = desc.outputMerger;
  // A null colour array is accepted with a count of 0, which allows depth-only pipelines.
  if ((merger.colorNum != 0 && merger.colors == nullptr) || merger.colorNum > 8) {
    return refuse("at most eight colour attachments, with their descriptions");
  }

  // Records whether a vertex stage turns up. The fragment stage is optional, so its absence is not
  // tracked.
  bool vertex = false;
  for (std::uint32_t i = 0; i < desc.shaderNum; ++i) {
    const ShaderDesc& shader = desc.shaders[i];
    VkShaderStageFlagBits stage{};
    if (shader.stage == Stage::VERTEX_SHADER) {
      stage = VK_SHADER_STAGE_VERTEX_BIT;
      vertex = true;
    } else if (shader.stage == Stage::FRAGMENT_SHADER) {
      stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    } else {
      return refuse("only vertex and fragment shaders are supported");
    }
    // SPIR-V is a sequence of 32-bit words while the size is in bytes: 20 bytes are five words and
    // pass, 22 bytes are refused.
    if (shader.bytecode == nullptr || shader.size == 0 || shader.size % 4 != 0) {
      return refuse("a shader's SPIR-V is empty or not whole words");
    }
    VkShaderModuleCreateInfo module = Made<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    module.codeSize = static_cast<std::size_t>(shader.size);
    module.pCode = static_cast<const std::uint32_t*>(shader.bytecode);
    VkShaderModule handle = VK_NULL_HANDLE;
    const VkResult vk = vkCreateShaderModule(device.handle, &module, nullptr, &handle);
    if (vk != VK_SUCCESS) {
      device.ReportError(fmt::format("CreateGraphicsPipeline: vkCreateShaderModule failed ({})", static_cast<int>(vk)));
      return ResultFromVk(vk);
    }
    // Stored before anything else can return, so that the caller's clean-up also reaches this
    // module when a later shader or a later check fails.
    out.modules.push_back(handle);
    VkPipelineShaderStageCreateInfo info = Made<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
    info.stage = stage;
    info.module = handle;
    // The name is borrowed from the description, not copied, so the description's strings must
    // stay valid until the pipeline is created.
    info.pName = shader.entryPointName != nullptr ? shader.entryPointName : "main";
    out.stages.push_back(info);
  }
  if (!vertex) return refuse("a vertex shader is required");

  // No vertex input is a valid case, for example when the shader generates its positions. The
  // binding and attribute counts are then 0.
  if (desc.vertexInput != nullptr) {
    const VertexInputDesc& input = *desc.vertexInput;
    if ((input.streamNum != 0 && input.streams == nullptr) || (input.attributeNum != 0 && input.attributes == nullptr)) {
      return refuse("vertex streams or attributes are missing");
    }
    for (std::uint32_t i = 0; i < input.streamNum; ++i) {
      const VertexStreamDesc& stream = input.streams[i];
      // With extended dynamic state the stride is given when the buffers are bound.
      out.bindings.push_back({stream.bindingSlot, device.extendedDynamicState ? 0u : stream.stride,
                              stream.stepRate == VertexStreamStepRate::PER_INSTANCE ? VK_VERTEX_INPUT_RATE_INSTANCE
                                                                                    : VK_VERTEX_INPUT_RATE_VERTEX});
    }
    for (std::uint32_t i = 0; i < input.attributeNum; ++i) {
      const VertexAttributeDesc& attribute = input.attributes[i];
      const VkFormat format = ToVkFormat(attribute.format);
      if (format == VK_FORMAT_UNDEFINED) return refuse("a vertex attribute has no format");
      out.attributes.push_back({attribute.location, attribute.streamIndex, format, attribute.offset});
    }
  }
  // Taken once both loops have finished. For empty vectors the count of 0 keeps Vulkan from
  // reading the pointers.
  out.vertexInput.vertexBindingDescriptionCount = static_cast<std::uint32_t>(out.bindings.size());
  out.vertexInput.pVertexBindingDescriptions = out.bindings.data();
  out.vertexInput.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(out.attributes.size());
  out.vertexInput.pVertexAttributeDescriptions = out.attributes.data();

  out.inputAssembly.topology = static_cast<VkPrimitiveTopology>(desc.topology);
  // Counted dynamically with extended dynamic state; otherwise one each (more needs multiViewport).
  const std::uint32_t viewports = device.extendedDynamicState ? 0u : device.multiViewport ? device.maxViewports : 1u;
  // Vulkan requires both counts to be 0 when the with-count dynamic states are used. The viewport
  // and scissor arrays stay null on either path, because their contents are always dynamic.
  out.viewport.viewportCount = viewports;
  out.viewport.scissorCount = viewports;
  out.rasterization.polygonMode = VK_POLYGON_MODE_FILL;
  out.rasterization.cullMode = static_cast<VkCullModeFlags>(desc.rasterization.cullMode);
  out.rasterization.frontFace =
      desc.rasterization.frontCounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
  // The line width is not among the dynamic states listed here, so it must be valid; the zeroed
  // value would not be.
  out.rasterization.lineWidth = 1.0f;
  const DepthBiasDesc& bias = desc.rasterization.depthBias;
  // Any one non-zero value switches the bias on. With all three at zero it stays disabled, which
  // gives the same depth as adding a zero bias.
  if (bias.constant != 0.0f || bias.slope != 0.0f || bias.clamp != 0.0f) {
    out.rasterization.depthBiasEnable = VK_TRUE;
    out.rasterization.depthBiasConstantFactor = bias.constant;
    out.rasterization.depthBiasClamp = bias.clamp;
    out.rasterization.depthBiasSlopeFactor = bias.slope;
  }

  out.sampleMask = multisample.sampleMask;
  // Vulkan's flag for n samples has the value n, so a checked count can be cast directly: 4
  // becomes VK_SAMPLE_COUNT_4_BIT.
  out.multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(multisample.sampleNum);
  out.multisample.pSampleMask = &out.sampleMask;
  out.multisample.alphaToCoverageEnable = multisample.alphaToCoverage ? VK_TRUE : VK_FALSE;

  // Vulkan writes depth only while the depth test is enabled, so `write` together with NONE writes
  // nothing. To write without rejecting fragments, the description must use ALWAYS.
  out.depthStencil.depthTestEnable = merger.depth.compareFunc != CompareFunc::NONE ? VK_TRUE : VK_FALSE;
  out.depthStencil.depthWriteEnable = merger.depth.write ? VK_TRUE : VK_FALSE;
  out.depthStencil.depthCompareOp = ToVkCompareOp(merger.depth.compareFunc);
  // Vulkan has a single switch for both faces. If only one face names a comparison, the test is on
  // for both, and ToVkCompareOp gives the other face ALWAYS.
  out.depthStencil.stencilTestEnable =
      merger.stencil.front.compareFunc != CompareFunc::NONE || merger.stencil.back.compareFunc != CompareFunc::NONE
          ? VK_TRUE
          : VK_FALSE;
  out.depthStencil.front = ToVkStencil(merger.stencil.front);
  out.depthStencil.back = ToVkStencil(merger.stencil.back);
  // The depth bounds test itself stays off; the bounds are merely left at the full range of 0 to
  // 1.
  out.depthStencil.maxDepthBounds = 1.0f;

  for (std::uint32_t i = 0; i < merger.colorNum; ++i) {
    const ColorAttachmentDesc& color = merger.colors[i];
    const VkFormat format = ToVkFormat(color.format);
    if (format == VK_FORMAT_UNDEFINED) return refuse("a colour attachment has no format");
    // The factors and functions are cast by number below, so their ranges are checked first. This
    // happens even when blending is off for the attachment, as the values reach the create info
    // regardless.
    if (color.colorBlend.srcFactor > BlendFactor::ONE_MINUS_SRC1_ALPHA ||
        color.colorBlend.dstFactor > BlendFactor::ONE_MINUS_SRC1_ALPHA ||
        color.alphaBlend.srcFactor > BlendFactor::ONE_MINUS_SRC1_ALPHA ||
        color.alphaBlend.dstFactor > BlendFactor::ONE_MINUS_SRC1_ALPHA || color.colorBlend.func > BlendFunc::MAX ||
        color.alphaBlend.func > BlendFunc::MAX) {
      return refuse("unknown blend factor or function");
    }
    out.colorFormats.push_back(format);
    VkPipelineColorBlendAttachmentState blend{};
    blend.blendEnable = color.blendEnabled ? VK_TRUE : VK_FALSE;
    blend.srcColorBlendFactor = static_cast<VkBlendFactor>(color.colorBlend.srcFactor);
    blend.dstColorBlendFactor = static_cast<VkBlendFactor>(color.colorBlend.dstFactor);
    blend.colorBlendOp = static_cast<VkBlendOp>(color.colorBlend.func);
    blend.srcAlphaBlendFactor = static_cast<VkBlendFactor>(color.alphaBlend.srcFactor);
    blend.dstAlphaBlendFactor = static_cast<VkBlendFactor>(color.alphaBlend.dstFactor);
    blend.alphaBlendOp = static_cast<VkBlendOp>(color.alphaBlend.func);
    // Keeps the four bits Vulkan defines for red, green, blue and alpha; higher bits are dropped
    // silently.
    blend.colorWriteMask = color.colorWriteMask & 0xF;
    out.blends.push_back(blend);
  }
  out.colorBlend.logicOpEnable = merger.logicFunc != LogicFunc::NONE ? VK_TRUE : VK_FALSE;
  out.colorBlend.logicOp = ToVkLogicOp(merger.logicFunc);
  out.colorBlend.attachmentCount = static_cast<std::uint32_t>(out.blends.size());
  out.colorBlend.pAttachments = out.blends.data();

  // This list must agree with the values filled in above. With extended dynamic state the viewport
  // and scissor counts and the strides were given as 0, so the matching commands must supply them
  // before a draw.
  if (device.extendedDynamicState) {
    out.dynamicStates = {VK_DYNAMIC_STATE_VIEWPORT_WITH_COUNT_EXT, VK_DYNAMIC_STATE_SCISSOR_WITH_COUNT_EXT};
    if (desc.vertexInput != nullptr) out.dynamicStates.push_back(VK_DYNAMIC_STATE_VERTEX_INPUT_BINDING_STRIDE_EXT);
  } else {
    out.dynamicStates = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  }
  // The reference is not part of the pipeline, so it has to be set while recording for pipelines
  // that test stencil.
  if (out.depthStencil.stencilTestEnable == VK_TRUE) out.dynamicStates.push_back(VK_DYNAMIC_STATE_STENCIL_REFERENCE);
  const auto constantFactor = [](BlendFactor factor) {
    return factor == BlendFactor::CONSTANT_COLOR || factor == BlendFactor::ONE_MINUS_CONSTANT_COLOR ||
           factor == BlendFactor::CONSTANT_ALPHA || factor == BlendFactor::ONE_MINUS_CONSTANT_ALPHA;
  };
  // Blend constants become dynamic as soon as one attachment uses them. The break matters because
  // Vulkan forbids listing a dynamic state twice: with attachments 0 and 2 both using
  // CONSTANT_COLOR, the state is added once, at 0.
  for (std::uint32_t i = 0; i < merger.colorNum; ++i) {
    const ColorAttachmentDesc& color = merger.colors[i];
    if (constantFactor(color.colorBlend.srcFactor) || constantFactor(color.colorBlend.dstFactor) ||
        constantFactor(color.alphaBlend.srcFactor) || constantFactor(color.alphaBlend.dstFactor)) {
      out.dynamicStates.push_back(VK_DYNAMIC_STATE_BLEND_CONSTANTS);
      break;
    }
  }

  // The formats and the blend states were pushed in the same loop, so both have one entry per
  // colour attachment in the same order, as Vulkan expects.
  out.rendering.colorAttachmentCount = static_cast<std::uint32_t>(out.colorFormats.size());
  out.rendering.pColorAttachmentFormats = out.colorFormats.data();
  // A combined format such as D24S8 fills both the depth and the stencil format. A depth-only one
  // leaves the stencil format at zero, which is VK_FORMAT_UNDEFINED, and a stencil-only one is
  // refused.
  if (merger.depthStencilFormat != Format::UNKNOWN) {
    const VkFormat depth = ToVkFormat(merger.depthStencilFormat);
    const VkImageAspectFlags aspects = FormatAspects(depth);
    if ((aspects & VK_IMAGE_ASPECT_DEPTH_BIT) == 0) return refuse("the depth-stencil format has no depth");
    out.rendering.depthAttachmentFormat = depth;
    if ((aspects & VK_IMAGE_ASPECT_STENCIL_BIT) != 0) out.rendering.stencilAttachmentFormat = depth;
  }
  return Result::SUCCESS;
}

// A null handle is valid for Vulkan and means that the pipeline is created without a cache.
VkPipelineCache CacheHandle(const GraphicsPipelineDesc& desc) {
  return desc.pipelineCache != nullptr ? desc.pipelineCache->handle : VK_NULL_HANDLE;
}

}  // namespace

// Once FillStates has run, failures are kept in `result` instead of being returned at once, so
// that control reaches the loop destroying the shader modules. New steps between the two must
// follow the same pattern, or the modules leak.
Result CreateGraphicsPipeline(Device* device, const GraphicsPipelineDesc& desc, Pipeline*& pipeline) {
  pipeline = nullptr;
  if (device == nullptr) return Result::INVALID_ARGUMENT;
  const bool libraries = (desc.creationFlags & PipelineBit::GRAPHICS_PIPELINE_LIBRARIES) != 0;
  // Not an error: callers that ask for libraries retry without them.
  if (libraries && (!device->HasDeviceExtension(VK_EXT_GRAPHICS_PIPELINE_LIBRARY_EXTENSION_NAME) ||
                    !device->HasDeviceExtension(VK_KHR_PIPELINE_LIBRARY_EXTENSION_NAME))) {
    return Result::UNSUPPORTED;
  }
  if (desc.pipelineCache != nullptr && desc.pipelineCache->device != device) {
    device->ReportError("CreateGraphicsPipeline: the pipeline cache belongs to another device");
    return Result::INVALID_ARGUMENT;
  }
  // Allocated before any Vulkan object exists, so running out of memory here needs no clean-up.
  // The unique_ptr frees the wrapper on each later failure.
  auto made = std::unique_ptr<Pipeline>(new (std::nothrow) Pipeline{device, VK_NULL_HANDLE,
                                                                    VK_PIPELINE_BIND_POINT_GRAPHICS, true});
  if (!made) return Result::OUT_OF_MEMORY;
  // `create` will point into this object, so it must live until the creation calls have returned.
  PipelineStates states;
  Result result = FillStates(*device, desc, states);
  VkGraphicsPipelineCreateInfo create = Made<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
  if (result == Result::SUCCESS && libraries && device->extendedDynamicState) {
    // Cull mode, front face and depth-stencil state become dynamic, recorded at every bind.
    if (!made->dynamicState.Capture(device->dynamicStateCommands, states.rasterization, states.depthStencil)) {
      result = Result::UNSUPPORTED;
    } else {
      // States FillStates has already listed are skipped, since Vulkan does not allow duplicates
      // in the list.
      for (VkDynamicState state : corvane_nri::DynamicPipelineState::States) {
        if (std::find(states.dynamicStates.begin(), states.dynamicStates.end(), state) == states.dynamicStates.end()) {
          states.dynamicStates.push_back(state);
        }
      }
    }
  }
  if (result == Result::SUCCESS) {
    // Set here and not in FillStates because the library path above may still have added states
    // and moved the vector's storage.
    states.dynamic.dynamicStateCount = static_cast<std::uint32_t>(states.dynamicStates.size());
    states.dynamic.pDynamicStates = states.dynamicStates.data();
    // Without the cache control feature the flag is dropped, not refused. The pipeline is then
    // compiled even if it was not cached, so a caller cannot count on a quick return.
    if ((desc.creationFlags & PipelineBit::FAIL_UNLESS_CACHED) != 0 && device->pipelineCreationCacheControl) {
      create.flags |= VK_PIPELINE_CREATE_FAIL_ON_PIPELINE_COMPILE_REQUIRED_BIT;
    }
    create.stageCount = static_cast<std::uint32_t>(states.stages.size());
    create.pStages = states.stages.data();
    create.pVertexInputState = &states.vertexInput;
    create.pInputAssemblyState = &states.inputAssembly;
    create.pViewportState = &states.viewport;
    create.pRasterizationState = &states.rasterization;
    create.pMultisampleState = &states.multisample;
    create.pDepthStencilState = &states.depthStencil;
    create.pColorBlendState = &states.colorBlend;
    create.pDynamicState = &states.dynamic;
    create.layout = desc.pipelineLayout->handle;
    create.basePipelineIndex = -1;
    // With dynamic rendering the render pass stays null and the chained formats take its place;
    // exactly one of the two describes the attachments.
    if (device->dynamicRendering) {
      create.pNext = &states.rendering;
    } else {
      // Any render pass with the same attachment formats and samples serves every begin-rendering.
      create.renderPass = device->GetOrCreateRenderPass(corvane_nri::PipelineRenderPassDesc(*device, desc));
      create.subpass = 0;
      // The creation below is then skipped, while the shader modules are still destroyed.
      if (create.renderPass == VK_NULL_HANDLE) result = Result::FAILURE;
    }
  }
  VkPipeline handle = VK_NULL_HANDLE;
  if (result == Result::SUCCESS) {
    // Starting from this code sends a request without libraries straight to the whole build below.
    // The library builder returns the same code to ask for that fallback; its other errors are not
    // retried.
    VkResult vk = VK_ERROR_FEATURE_NOT_PRESENT;
    if (libraries) {
      // FillStates pushed one stage per shader in the same order, so programs[i] holds the code of
      // create.pStages[i]. The bytes are borrowed from the description.
      std::vector<corvane_nri::ProgramBytes> programs;
      for (std::uint32_t i = 0; i < desc.shaderNum; ++i) {
        programs.push_back({static_cast<const std::uint32_t*>(desc.shaders[i].bytecode), desc.shaders[i].size});
      }
      vk = desc.pipelineLayout->libraries.Create(device->handle, vkCreateGraphicsPipelines, vkDestroyPipeline, nullptr,
                                  CacheHandle(desc), create, programs.data(), &handle);
    }
    // A shape the parts cannot express is built whole.
    if (vk == VK_ERROR_FEATURE_NOT_PRESENT) {
      vk = vkCreateGraphicsPipelines(device->handle, CacheHandle(desc), 1, &create, nullptr, &handle);
    }
    // Tested before the error branch because this code is positive and `vk < 0` would let it pass
    // as a success with no usable pipeline.
    if (vk == VK_PIPELINE_COMPILE_REQUIRED) {
      // Asked for a cached-only creation: a quiet failure.
      result = Result::FAILURE;
    } else if (vk < 0) {
      // The code is shown as unsigned hexadecimal and as a signed number: -3 appears as 0xFFFFFFFD
      // (-3).
      device->ReportError(fmt::format("vkCreateGraphicsPipelines(): failed, result = 0x{:08X} ({})!",
                                      static_cast<std::uint32_t>(vk), static_cast<int>(vk)));
      result = ResultFromVk(vk);
    }
    // Covers a failed call that still left a handle behind, so that no pipeline outlives a
    // failure.
    if (result != Result::SUCCESS && handle != VK_NULL_HANDLE) {
      vkDestroyPipeline(device->handle, handle, nullptr);
      handle = VK_NULL_HANDLE;
    }
  }
  // Vulkan needs the modules only while pipelines are being created, so they go on success and
  // failure alike.
  for (VkShaderModule module : states.modules) vkDestroyShaderModule(device->handle, module, nullptr);
  if (result != Result::SUCCESS) return result;
  made->handle = handle;
  // Mirrors the choice made in FillStates: true exactly when the pipeline was given the with-count
  // viewport and scissor states.
  made->countedViewports = device->extendedDynamicState;
  // Ownership passes to the caller only after the last step that can fail, and the live count
  // rises with it.
  pipeline = made.release();
  ++device->liveObjects;
  return Result::SUCCESS;
}

// The checks finish before the first Vulkan object is made, so they can return directly. From then
// on each exit must release what exists: first the module, later the pipeline.
Result CreateComputePipeline(Device* device, const ComputePipelineDesc& desc, Pipeline*& pipeline) {
  pipeline = nullptr;
  if (device == nullptr) return Result::INVALID_ARGUMENT;
  const ShaderDesc& shader = desc.shader;
  if (desc.pipelineLayout == nullptr || desc.pipelineLayout->device != device ||
      shader.stage != Stage::COMPUTE_SHADER || shader.bytecode == nullptr || shader.size == 0 ||
      shader.size % 4 != 0) {
    device->ReportError("CreateComputePipeline: a pipeline layout of this device and a compute shader of whole "
                        "SPIR-V words are required");
    return Result::INVALID_ARGUMENT;
  }
  if (desc.pipelineCache != nullptr && desc.pipelineCache->device != device) {
    device->ReportError("CreateComputePipeline: the pipeline cache belongs to another device");
    return Result::INVALID_ARGUMENT;
  }
  VkShaderModuleCreateInfo moduleInfo = Made<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
  moduleInfo.codeSize = static_cast<std::size_t>(shader.size);
  moduleInfo.pCode = static_cast<const std::uint32_t*>(shader.bytecode);
  VkShaderModule module = VK_NULL_HANDLE;
  VkResult vk = vkCreateShaderModule(device->handle, &moduleInfo, nullptr, &module);
  if (vk != VK_SUCCESS) {
    device->ReportError(fmt::format("CreateComputePipeline: vkCreateShaderModule failed ({})", static_cast<int>(vk)));
    return ResultFromVk(vk);
  }
  VkComputePipelineCreateInfo create = Made<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
  create.stage = Made<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
  create.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  create.stage.module = module;
  create.stage.pName = shader.entryPointName != nullptr ? shader.entryPointName : "main";
  create.layout = desc.pipelineLayout->handle;
  const VkPipelineCache cache = desc.pipelineCache != nullptr ? desc.pipelineCache->handle : VK_NULL_HANDLE;
  VkPipeline handle = VK_NULL_HANDLE;
  vk = vkCreateComputePipelines(device->handle, cache, 1, &create, nullptr, &handle);
  // Destroyed before the result is looked at, so the success and failure paths share one clean-up.
  vkDestroyShaderModule(device->handle, module, nullptr);
  if (vk != VK_SUCCESS) {
    device->ReportError(fmt::format("CreateComputePipeline: vkCreateComputePipelines failed ({})", static_cast<int>(vk)));
    return ResultFromVk(vk);
  }
  // Here the wrapper is allocated after the Vulkan pipeline, the reverse of the graphics path, so
  // a failed allocation has to destroy the pipeline again.
  pipeline = new (std::nothrow) Pipeline{device, handle, VK_PIPELINE_BIND_POINT_COMPUTE, true};
  if (pipeline == nullptr) {
    vkDestroyPipeline(device->handle, handle, nullptr);
    return Result::OUT_OF_MEMORY;
  }
  ++device->liveObjects;
  return Result::SUCCESS;
}

// With no initial bytes the cache starts empty. Saved bytes are compared with this device first,
// because Vulkan may accept foreign data and silently start empty; the caller gets a warning and
// FAILURE instead, and can ask again without data.
Result CreatePipelineCache(Device* device, const PipelineCacheDesc& desc, PipelineCache*& pipelineCache) {
  pipelineCache = nullptr;
  if (device == nullptr) return Result::INVALID_ARGUMENT;
  if (desc.initialDataSize != 0) {
    if (desc.initialData == nullptr) {
      device->ReportError("CreatePipelineCache: initial bytes without their data");
      return Result::INVALID_ARGUMENT;
    }
    // The header Vulkan writes first: size, version, vendor, device and cache identity of the device.
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(device->physicalDevice, &properties);
    VkPipelineCacheHeaderVersionOne header{};
    // Data shorter than the header is rejected without being read. Longer data is copied into a
    // local header, as the caller's bytes need not be aligned for the structure.
    bool matches = desc.initialDataSize >= sizeof(header);
    if (matches) {
      std::memcpy(&header, desc.initialData, sizeof(header));
      // The stored header size must cover the known fields and fit in the data: with 4096 bytes
      // given, 32 passes while 5000 fails. The UUID also tells apart drivers with incompatible
      // caches on the same hardware, which the vendor and device numbers cannot.
      matches = header.headerSize >= sizeof(header) && header.headerSize <= desc.initialDataSize &&
                header.headerVersion == VK_PIPELINE_CACHE_HEADER_VERSION_ONE &&
                header.vendorID == properties.vendorID && header.deviceID == properties.deviceID &&
                std::memcmp(header.pipelineCacheUUID, properties.pipelineCacheUUID, VK_UUID_SIZE) == 0;
    }
    if (!matches) {
      ReportMessage(device->callbacks, Message::WARNING,
                    "CreatePipelineCache: the initial bytes were made for another device or are damaged",
                    SourceLocation::Current());
      return Result::FAILURE;
    }
  }
  auto made = std::unique_ptr<PipelineCache>(new (std::nothrow) PipelineCache);
  if (!made) return Result::OUT_OF_MEMORY;
  made->device = device;
  VkPipelineCacheCreateInfo create = Made<VkPipelineCacheCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO);
  create.initialDataSize = static_cast<std::size_t>(desc.initialDataSize);
  create.pInitialData = desc.initialData;
  // Vulkan writes the handle straight into the wrapper. On failure the unique_ptr frees the
  // wrapper, and there is no cache to destroy.
  const VkResult vk = vkCreatePipelineCache(device->handle, &create, nullptr, &made->handle);
  if (vk != VK_SUCCESS) {
    device->ReportError(fmt::format("CreatePipelineCache: vkCreatePipelineCache failed ({})", static_cast<int>(vk)));
    return ResultFromVk(vk);
  }
  pipelineCache = made.release();
  ++device->liveObjects;
  return Result::SUCCESS;
}

// Meant to be called twice: with null data it stores the needed size in `size`, and with a buffer
// `size` gives the capacity going in and the bytes written coming out.
Result GetPipelineCacheData(const PipelineCache& pipelineCache, void* data, std::uint64_t& size) {
  const Device& device = *pipelineCache.device;
  std::size_t bytes = data != nullptr ? static_cast<std::size_t>(size) : 0;
  const VkResult vk = vkGetPipelineCacheData(device.handle, pipelineCache.handle, &bytes, data);
  // The buffer was too small, for instance because a pipeline was added between the calls: 1000
  // bytes were reported, but 1200 are needed now. `size` is left unchanged and the buffer may hold
  // partial data, so the caller should query the size again.
  if (vk == VK_INCOMPLETE) return Result::FAILURE;
  if (vk != VK_SUCCESS) {
    device.ReportError(fmt::format("GetPipelineCacheData: vkGetPipelineCacheData failed ({})", static_cast<int>(vk)));
    return ResultFromVk(vk);
  }
  size = bytes;
  return Result::SUCCESS;
}

// Null is ignored. Pipelines built with the cache stay valid, since Vulkan uses it only during
// their creation.
void DestroyPipelineCache(PipelineCache* pipelineCache) {
  if (pipelineCache == nullptr) return;
  vkDestroyPipelineCache(pipelineCache->device->handle, pipelineCache->handle, nullptr);
  // The device is reached through the wrapper, so the count must be lowered before the wrapper is
  // deleted.
  --pipelineCache->device->liveObjects;
  delete pipelineCache;
}

}  // namespace nri
