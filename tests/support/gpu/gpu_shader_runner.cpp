/*
 * Runs GLSL compute and fragment shaders on a Vulkan device and copies what they wrote back to the
 * caller. A run compiles the shaders unless a kept pipeline fits, places the caller's bindings in
 * descriptor set 0 by list index, submits one command recording and reads the storage buffers back
 * into the same list. Fragment runs also return the texels of their colour targets. Objects made
 * for one run belong to a Cleanup, while kept pipelines and their layouts stay in kept_ until the
 * runner is destroyed. Mapped memory is read as soon as Submit returns, so Submit must have waited
 * for the device.
 */
#include "tavro_test/gpu_shader_runner.h"

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "tavro_test/glsl_compiler.h"

namespace tavro_test {
namespace {

// Any result other than VK_SUCCESS throws, including Vulkan's positive status codes.
void Check(VkResult result, const char* what) {
  if (result != VK_SUCCESS) {
    throw std::runtime_error(std::string("gpu shader runner: ") + what + " failed (VkResult " +
                             std::to_string(static_cast<int>(result)) + ")");
  }
}

// Releases what a run created, in reverse order, also when the run throws.
class Cleanup {
 public:
  ~Cleanup() {
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) (*it)();
  }
  // Steps run when the Cleanup is destroyed, after locals declared later than it are gone, so a
  // step has to capture handles by value.
  void Add(std::function<void()> step) { steps_.push_back(std::move(step)); }

 private:
  std::vector<std::function<void()>> steps_;
};

VkShaderModule CreateModule(VkDevice device, const std::vector<std::uint32_t>& spirv, Cleanup& cleanup) {
  VkShaderModuleCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
  // The size is in bytes although pCode points to words: 5 words give 20.
  info.codeSize = spirv.size() * sizeof(std::uint32_t);
  info.pCode = spirv.data();
  VkShaderModule module = VK_NULL_HANDLE;
  Check(vkCreateShaderModule(device, &info, nullptr, &module), "vkCreateShaderModule");
  cleanup.Add([device, module] { vkDestroyShaderModule(device, module, nullptr); });
  return module;
}

// Descriptor set 0 with one buffer or image per binding, and the pipeline layout over it.
struct BoundResources {
  std::vector<VulkanTestBuffer> buffers;  // per binding; empty for an image
  // Holds image bindings only, so its positions do not match binding numbers: with a uniform
  // buffer at 0 and an image at 1, the image is images[0].
  std::vector<VulkanTestImage> images;
  // One sampler serves all image bindings of a run; it stays null when there are none.
  VkSampler sampler = VK_NULL_HANDLE;
  VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  // Stays null when the binding list is empty, which the recording code tests before binding it.
  VkDescriptorSet set = VK_NULL_HANDLE;
  VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
};

VkDescriptorType DescriptorType(GpuBufferBinding::Kind kind) {
  switch (kind) {
    case GpuBufferBinding::Kind::Uniform: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case GpuBufferBinding::Kind::Storage: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    case GpuBufferBinding::Kind::CombinedImageSampler: return VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
  }
  // Reached only by a value outside the cases above.
  throw std::runtime_error("gpu shader runner: unknown binding kind");
}

// Bytes per texel, used both to check uploaded data and to size the readback. A format has to be
// listed here before an image binding or a colour target can use it.
std::size_t TexelSize(VkFormat format) {
  switch (format) {
    case VK_FORMAT_R8G8B8A8_UNORM:
    case VK_FORMAT_R32_UINT: return 4;
    case VK_FORMAT_R16G16B16A16_UNORM:
    case VK_FORMAT_R16G16B16A16_SFLOAT: return 8;
    case VK_FORMAT_R32G32B32A32_UINT:
    case VK_FORMAT_R32G32B32A32_SINT:
    case VK_FORMAT_R32G32B32A32_SFLOAT: return 16;
    default:
      throw std::runtime_error("gpu shader runner: unsupported image format " +
                               std::to_string(static_cast<int>(format)));
  }
}

// Nearest filtering with the level of detail clamped to 0 returns stored texels unblended, and
// coordinates outside the image give the edge texel.
VkSampler CreateSampler(VkDevice device, Cleanup& cleanup) {
  VkSamplerCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  info.magFilter = VK_FILTER_NEAREST;
  info.minFilter = VK_FILTER_NEAREST;
  info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
  info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.maxLod = 0.0f;
  info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
  VkSampler sampler = VK_NULL_HANDLE;
  Check(vkCreateSampler(device, &info, nullptr, &sampler), "vkCreateSampler");
  cleanup.Add([device, sampler] { vkDestroySampler(device, sampler, nullptr); });
  return sampler;
}

// A sampled image holding the binding's texels, left in SHADER_READ_ONLY_OPTIMAL.
VulkanTestImage UploadImage(VulkanTestContext& context, const GpuBufferBinding& binding, std::uint32_t index,
                            Cleanup& cleanup) {
  // Starting from size_t keeps the product out of narrower arithmetic. A 4 by 2 image in
  // R16G16B16A16_SFLOAT needs 4 * 2 * 8 = 64 bytes.
  const std::size_t size = std::size_t{binding.width} * binding.height * TexelSize(binding.format);
  // The texels must be tightly packed, with no row padding, and an image with a zero side is
  // refused.
  if (size == 0 || binding.bytes.size() != size) {
    throw std::runtime_error("gpu shader runner: image binding " + std::to_string(index) + " holds " +
                             std::to_string(binding.bytes.size()) + " bytes, not " + std::to_string(size));
  }
  VulkanTestImage image =
      context.CreateImage(binding.width, binding.height, binding.format, VK_IMAGE_USAGE_SAMPLED_BIT);
  // Registered before the upload, so the image is released even if the upload throws.
  cleanup.Add([&context, image]() mutable { context.DestroyImage(image); });
  context.UploadSampledImage(image, binding.bytes.data(), size);
  return image;
}

// The set layout of a binding list and the pipeline layout over it.
struct Layouts {
  VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
  VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
};

// Shared by the per-run cleanup, the failure path for a kept pipeline and the runner's destructor.
void DestroyLayouts(VkDevice device, const Layouts& layouts) {
  vkDestroyPipelineLayout(device, layouts.pipeline_layout, nullptr);
  vkDestroyDescriptorSetLayout(device, layouts.set_layout, nullptr);
}

// Returns a pair the caller must destroy with DestroyLayouts. When anything fails it throws and
// leaves nothing behind.
Layouts CreateLayouts(VkDevice device, const std::vector<GpuBufferBinding>& bindings, VkShaderStageFlags stages,
                      std::uint32_t push_constant_size) {
  std::vector<VkDescriptorSetLayoutBinding> layout_bindings;
  for (std::uint32_t i = 0; i < bindings.size(); ++i) {
    // The position in the list is the binding number, so the shader has to declare its resources
    // with the same numbers. Each binding holds one descriptor and is visible to all the given
    // stages.
    layout_bindings.push_back({i, DescriptorType(bindings[i].kind), 1, stages, nullptr});
  }
  Layouts layouts;
  VkDescriptorSetLayoutCreateInfo layout_info{};
  layout_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  layout_info.bindingCount = static_cast<std::uint32_t>(layout_bindings.size());
  layout_info.pBindings = layout_bindings.data();
  Check(vkCreateDescriptorSetLayout(device, &layout_info, nullptr, &layouts.set_layout), "vkCreateDescriptorSetLayout");

  VkPipelineLayoutCreateInfo pipeline_layout_info{};
  pipeline_layout_info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  pipeline_layout_info.setLayoutCount = 1;
  pipeline_layout_info.pSetLayouts = &layouts.set_layout;
  const VkPushConstantRange push_range{stages, 0, push_constant_size};
  // Vulkan does not allow a push constant range of size zero, so without push constants no range
  // is declared.
  if (push_constant_size != 0) {
    pipeline_layout_info.pushConstantRangeCount = 1;
    pipeline_layout_info.pPushConstantRanges = &push_range;
  }
  const VkResult made = vkCreatePipelineLayout(device, &pipeline_layout_info, nullptr, &layouts.pipeline_layout);
  // No Cleanup knows the set layout yet, so it is released here before Check throws.
  if (made != VK_SUCCESS) vkDestroyDescriptorSetLayout(device, layouts.set_layout, nullptr);
  Check(made, "vkCreatePipelineLayout");
  return layouts;
}

// With `kept`, the run uses those layouts (owned elsewhere) instead of making its own.
BoundResources BindResources(VulkanTestContext& context, const std::vector<GpuBufferBinding>& bindings,
                             VkShaderStageFlags stages, Cleanup& cleanup, std::uint32_t push_constant_size = 0,
                             const Layouts* kept = nullptr) {
  const VkDevice device = context.Device();
  BoundResources bound;
  std::vector<VkDescriptorPoolSize> pool_sizes;
  // Sized up front because the descriptor writes below keep pointers to its elements, which growth
  // would invalidate.
  std::vector<VkDescriptorImageInfo> image_infos(bindings.size());
  for (std::uint32_t i = 0; i < bindings.size(); ++i) {
    const GpuBufferBinding& binding = bindings[i];
    // One entry per binding, even when types repeat; Vulkan adds up entries of the same type. Two
    // uniform buffers and an image give room for two uniform descriptors and one image descriptor.
    pool_sizes.push_back({DescriptorType(binding.kind), 1});
    if (binding.kind == GpuBufferBinding::Kind::CombinedImageSampler) {
      if (bound.sampler == VK_NULL_HANDLE) bound.sampler = CreateSampler(device, cleanup);
      bound.images.push_back(UploadImage(context, binding, i, cleanup));
      image_infos[i] = {bound.sampler, bound.images.back().view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
      // An empty placeholder keeps buffers[i] in step with bindings[i], which the descriptor
      // writes and the readback depend on.
      bound.buffers.emplace_back();
      continue;
    }
    // Vulkan has no zero-sized buffers. A storage binding meant purely for output therefore still
    // has to arrive with bytes of the wanted size.
    if (binding.bytes.empty()) {
      throw std::runtime_error("gpu shader runner: binding " + std::to_string(i) + " is empty");
    }
    const VkBufferUsageFlags usage = binding.kind == GpuBufferBinding::Kind::Uniform
                                         ? VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT
                                         : VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    VulkanTestBuffer buffer = context.CreateHostBuffer(binding.bytes.size(), usage);
    std::memcpy(buffer.mapped, binding.bytes.data(), binding.bytes.size());
    bound.buffers.push_back(buffer);
    cleanup.Add([&context, buffer]() mutable { context.DestroyBuffer(buffer); });
  }

  Layouts layouts;
  // Kept layouts get no cleanup step: they belong to the runner's kept pipeline, and destroying
  // them after this run would break its next use.
  if (kept != nullptr) {
    layouts = *kept;
  } else {
    layouts = CreateLayouts(device, bindings, stages, push_constant_size);
    cleanup.Add([device, layouts] { DestroyLayouts(device, layouts); });
  }
  bound.set_layout = layouts.set_layout;
  bound.pipeline_layout = layouts.pipeline_layout;

  // Without bindings there is nothing to allocate, and the set stays null. The pipeline layout
  // exists by now, as a pipeline needs one even then.
  if (bindings.empty()) return bound;
  VkDescriptorPoolCreateInfo pool_info{};
  pool_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  pool_info.maxSets = 1;
  pool_info.poolSizeCount = static_cast<std::uint32_t>(pool_sizes.size());
  pool_info.pPoolSizes = pool_sizes.data();
  Check(vkCreateDescriptorPool(device, &pool_info, nullptr, &bound.pool), "vkCreateDescriptorPool");
  // Destroying the pool also frees the set allocated from it, so the set needs no step of its own.
  cleanup.Add([device, pool = bound.pool] { vkDestroyDescriptorPool(device, pool, nullptr); });

  VkDescriptorSetAllocateInfo alloc{};
  alloc.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  alloc.descriptorPool = bound.pool;
  alloc.descriptorSetCount = 1;
  alloc.pSetLayouts = &bound.set_layout;
  Check(vkAllocateDescriptorSets(device, &alloc, &bound.set), "vkAllocateDescriptorSets");

  // Like image_infos, both arrays have their final size before any pointer into them is taken.
  std::vector<VkDescriptorBufferInfo> buffer_infos(bindings.size());
  std::vector<VkWriteDescriptorSet> writes(bindings.size());
  for (std::uint32_t i = 0; i < bindings.size(); ++i) {
    writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    writes[i].dstSet = bound.set;
    writes[i].dstBinding = i;
    writes[i].descriptorCount = 1;
    writes[i].descriptorType = DescriptorType(bindings[i].kind);
    if (bindings[i].kind == GpuBufferBinding::Kind::CombinedImageSampler) {
      writes[i].pImageInfo = &image_infos[i];
    } else {
      // The buffer was made for exactly this binding's bytes, so the whole of it is bound.
      buffer_infos[i] = {bound.buffers[i].buffer, 0, VK_WHOLE_SIZE};
      writes[i].pBufferInfo = &buffer_infos[i];
    }
  }
  // Vulkan reads the writes and the infos they point to during this call, so these arrays may go
  // out of scope afterwards.
  vkUpdateDescriptorSets(device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
  return bound;
}

// Waiting for the device to finish does not by itself make shader writes visible to the CPU; this
// barrier does. It has to be recorded after the dispatch or draw and outside the rendering scope.
void BarrierToHost(VkCommandBuffer cb, VkPipelineStageFlags from) {
  VkMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
  barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
  vkCmdPipelineBarrier(cb, from, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &barrier, 0, nullptr, 0, nullptr);
}

// Uniform and image bindings are inputs and keep their bytes. For a list of uniform, image and
// storage, only index 2 is copied, from buffers[2]. The byte vectors must still have the size they
// had in BindResources, as that fixed the size of each buffer.
void ReadStorageBuffers(const BoundResources& bound, std::vector<GpuBufferBinding>& bindings) {
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    if (bindings[i].kind != GpuBufferBinding::Kind::Storage) continue;
    std::memcpy(bindings[i].bytes.data(), bound.buffers[i].mapped, bindings[i].bytes.size());
  }
}

}  // namespace

// Builds its pipeline anew on each call; keep_pipelines_ plays no part here. The bindings are both
// input and output: storage entries hold the shader's results on return.
void GpuShaderRunner::RunCompute(std::string_view compute_glsl, std::vector<GpuBufferBinding>& bindings,
                                 std::uint32_t groups_x, std::uint32_t groups_y) {
  const VkDevice device = context_.Device();
  // Declared before what it guards, so the mapped buffers live until ReadStorageBuffers has copied
  // them, and a throw on the way releases what exists so far.
  Cleanup cleanup;
  const VkShaderModule module = CreateModule(device, CompileGlsl(compute_glsl, GlslStage::Compute, "compute"), cleanup);
  const BoundResources bound = BindResources(context_, bindings, VK_SHADER_STAGE_COMPUTE_BIT, cleanup);

  VkComputePipelineCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
  info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  info.stage.module = module;
  info.stage.pName = "main";
  info.layout = bound.pipeline_layout;
  VkPipeline pipeline = VK_NULL_HANDLE;
  Check(vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline), "vkCreateComputePipelines");
  cleanup.Add([device, pipeline] { vkDestroyPipeline(device, pipeline, nullptr); });

  context_.Submit([&](VkCommandBuffer cb) {
    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    if (bound.set != VK_NULL_HANDLE) {
      vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE, bound.pipeline_layout, 0, 1, &bound.set, 0, nullptr);
    }
    // These are workgroup counts, not invocations: with a local size of 8 in x, groups_x = 4 runs
    // 32 invocations along x.
    vkCmdDispatch(cb, groups_x, groups_y, 1);
    BarrierToHost(cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
  });
  ReadStorageBuffers(bound, bindings);
}

// Reinterprets raw bytes as 32-bit floats without converting them. The count rounds down, so 18
// bytes give 4 floats and the last 2 bytes are dropped. Empty input gives an empty result and
// skips memcpy, whose pointers could be null.
std::vector<float> TexelFloats(const std::vector<std::uint8_t>& bytes) {
  std::vector<float> values(bytes.size() / sizeof(float));
  if (!bytes.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

std::vector<std::vector<float>> GpuShaderRunner::RunFragment(std::string_view fragment_glsl,
                                                             std::vector<GpuBufferBinding>& bindings,
                                                             std::uint32_t width, std::uint32_t height,
                                                             std::uint32_t targets, std::string_view vertex_glsl) {
  // The targets take their format, write mask and clear value from GpuColorTarget's defaults. The
  // conversion below is meaningful only if that format has 32-bit float channels.
  const std::vector<GpuColorTarget> float_targets(targets);
  std::vector<std::vector<float>> pixels;
  for (const auto& bytes : RunFragmentTargets(fragment_glsl, bindings, width, height, float_targets, vertex_glsl)) {
    // A 2 by 2 target with four float channels comes back as 64 bytes and turns into 16 floats.
    pixels.push_back(TexelFloats(bytes));
  }
  return pixels;
}

// What a kept pipeline was made from.
struct GpuShaderRunner::KeptPipeline {
  // The full shader texts are stored and compared, so two different programs cannot be taken for
  // one another.
  std::string vertex;
  std::string fragment;
  // Descriptor types in binding order. Buffer sizes and contents are not part of a pipeline and
  // are left out, so runs with new data can share it.
  std::vector<VkDescriptorType> kinds;
  std::uint32_t push_size = 0;
  // Formats and write masks are fixed in the pipeline. Clear values are supplied when the draw is
  // recorded, so they are not part of the key.
  std::vector<std::pair<VkFormat, VkColorComponentFlags>> targets;
  // Owned by the entry together with the pipeline, and released by the runner's destructor.
  Layouts layouts;
  VkPipeline pipeline = VK_NULL_HANDLE;

  static std::vector<VkDescriptorType> KindsOf(const std::vector<GpuBufferBinding>& bindings) {
    std::vector<VkDescriptorType> kinds;
    for (const GpuBufferBinding& binding : bindings) kinds.push_back(DescriptorType(binding.kind));
    return kinds;
  }
  static std::vector<std::pair<VkFormat, VkColorComponentFlags>> TargetsOf(const std::vector<GpuColorTarget>& targets) {
    std::vector<std::pair<VkFormat, VkColorComponentFlags>> made;
    for (const GpuColorTarget& target : targets) made.emplace_back(target.format, target.write_mask);
    return made;
  }
  // Tells whether the pipeline fits a call. Image size is not asked for, because viewport and
  // scissor are dynamic: a 4 by 4 run and a 64 by 64 run of the same program share one pipeline.
  // Of the push constants only the byte count matters, not the values.
  bool Matches(std::string_view vertex_glsl, std::string_view fragment_glsl, const std::vector<GpuBufferBinding>& bindings,
               std::uint32_t push, const std::vector<GpuColorTarget>& colour_targets) const {
    return vertex == vertex_glsl && fragment == fragment_glsl && push_size == push && kinds == KindsOf(bindings) &&
           targets == TargetsOf(colour_targets);
  }
};

GpuShaderRunner::GpuShaderRunner(VulkanTestContext& context, bool keep_pipelines)
    : context_(context), keep_pipelines_(keep_pipelines) {}

// Uses context_, so the context has to outlive the runner.
GpuShaderRunner::~GpuShaderRunner() {
  for (const auto& kept : kept_) {
    vkDestroyPipeline(context_.Device(), kept->pipeline, nullptr);
    DestroyLayouts(context_.Device(), kept->layouts);
  }
}

namespace {

// A pipeline drawing three vertices without vertex input into colour attachments of `targets`, with
// dynamic viewport and scissor.
VkPipeline CreateGraphicsPipeline(VkDevice device, std::string_view vertex_glsl, std::string_view fragment_glsl,
                                  VkPipelineLayout layout, const std::vector<GpuColorTarget>& targets) {
  const auto count = static_cast<std::uint32_t>(targets.size());
  // Shader modules are needed only while the pipeline is created, so this local Cleanup destroys
  // them on return or on a throw.
  Cleanup modules;
  const VkShaderModule vertex = CreateModule(device, CompileGlsl(vertex_glsl, GlslStage::Vertex, "vertex"), modules);
  const VkShaderModule fragment =
      CreateModule(device, CompileGlsl(fragment_glsl, GlslStage::Fragment, "fragment"), modules);

  VkPipelineShaderStageCreateInfo stages[2]{};
  stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
  stages[0].module = vertex;
  stages[0].pName = "main";
  // Copies the structure type and entry point name; the stage and module are then replaced.
  stages[1] = stages[0];
  stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
  stages[1].module = fragment;

  // Left without bindings or attributes, so the vertex shader has to derive its positions itself,
  // for instance from gl_VertexIndex.
  VkPipelineVertexInputStateCreateInfo vertex_input{};
  vertex_input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
  VkPipelineInputAssemblyStateCreateInfo assembly{};
  assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
  assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  VkPipelineViewportStateCreateInfo viewport_state{};
  viewport_state.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
  // Only the counts are fixed here. The rectangles are set while recording, which lets a kept
  // pipeline serve any image size.
  viewport_state.viewportCount = 1;
  viewport_state.scissorCount = 1;
  VkPipelineRasterizationStateCreateInfo raster{};
  raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
  raster.polygonMode = VK_POLYGON_MODE_FILL;
  // Without culling, the winding order chosen by the vertex shader does not matter.
  raster.cullMode = VK_CULL_MODE_NONE;
  raster.lineWidth = 1.0f;
  VkPipelineMultisampleStateCreateInfo multisample{};
  multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
  multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  // Value-initialised entries have blending off, so a shader output replaces the target's value in
  // the channels of the write mask.
  std::vector<VkPipelineColorBlendAttachmentState> blend_attachments(count);
  std::vector<VkFormat> formats(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // A location without an attachment is not written at all.
    blend_attachments[i].colorWriteMask = targets[i].format == VK_FORMAT_UNDEFINED ? 0 : targets[i].write_mask;
    // An undefined format stays in the list, so later targets keep their locations: with targets
    // RGBA8, undefined, RGBA8, the third is still location 2. The draw has to pass a null image
    // view for such a slot.
    formats[i] = targets[i].format;
  }
  VkPipelineColorBlendStateCreateInfo blend{};
  blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
  blend.attachmentCount = count;
  blend.pAttachments = blend_attachments.data();
  const VkDynamicState dynamic_states[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  VkPipelineDynamicStateCreateInfo dynamic{};
  dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
  dynamic.dynamicStateCount = 2;
  dynamic.pDynamicStates = dynamic_states;
  // With dynamic rendering, the attachment formats are given here in place of a render pass. Their
  // number and order have to match the attachments passed to vkCmdBeginRendering.
  VkPipelineRenderingCreateInfo rendering_info{};
  rendering_info.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
  rendering_info.colorAttachmentCount = count;
  rendering_info.pColorAttachmentFormats = formats.data();

  VkGraphicsPipelineCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
  // The chained formats take effect because info.renderPass stays null.
  info.pNext = &rendering_info;
  info.stageCount = 2;
  info.pStages = stages;
  info.pVertexInputState = &vertex_input;
  info.pInputAssemblyState = &assembly;
  info.pViewportState = &viewport_state;
  info.pRasterizationState = &raster;
  info.pMultisampleState = &multisample;
  info.pColorBlendState = &blend;
  info.pDynamicState = &dynamic;
  info.layout = layout;
  VkPipeline pipeline = VK_NULL_HANDLE;
  Check(vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline), "vkCreateGraphicsPipelines");
  return pipeline;
}

}  // namespace

std::vector<std::vector<std::uint8_t>> GpuShaderRunner::RunFragmentTargets(std::string_view fragment_glsl,
                                                                           std::vector<GpuBufferBinding>& bindings,
                                                                           std::uint32_t width, std::uint32_t height,
                                                                           const std::vector<GpuColorTarget>& targets,
                                                                           std::string_view vertex_glsl,
                                                                           const std::vector<std::uint8_t>& push_constants) {
  const VkDevice device = context_.Device();
  VkPhysicalDeviceProperties properties{};
  vkGetPhysicalDeviceProperties(context_.PhysicalDevice(), &properties);
  // Checked before anything is created, so an excess of targets gives a readable error.
  if (targets.size() > properties.limits.maxColorAttachments) {
    throw std::runtime_error("gpu shader runner: " + std::to_string(targets.size()) +
                             " colour targets, the device has " +
                             std::to_string(properties.limits.maxColorAttachments));
  }
  for (const GpuColorTarget& target : targets) {
    // Called only for its exception, so an unreadable format stops the run here and not after the
    // draw, when the texels are fetched. Undefined formats pass, as they mark locations without an
    // attachment.
    if (target.format != VK_FORMAT_UNDEFINED) TexelSize(target.format);  // throws for a format it cannot read
  }
  const VkShaderStageFlags stages_used = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
  const auto push_size = static_cast<std::uint32_t>(push_constants.size());
  const auto count = static_cast<std::uint32_t>(targets.size());
  Cleanup cleanup;
  const KeptPipeline* kept = nullptr;
  for (const auto& entry : kept_) {
    // The loop needs no early exit: an entry is added only when none matches, so at most one can
    // match.
    if (entry->Matches(vertex_glsl, fragment_glsl, bindings, push_size, targets)) kept = entry.get();
  }
  if (kept == nullptr && keep_pipelines_) {
    auto made = std::make_unique<KeptPipeline>();
    made->layouts = CreateLayouts(device, bindings, stages_used, push_size);
    // The new layouts belong neither to kept_ nor to a Cleanup yet, so a failed compile or
    // pipeline creation has to release them here. Nothing is kept in that case, and the next call
    // with the same program tries again.
    try {
      made->pipeline = CreateGraphicsPipeline(device, vertex_glsl, fragment_glsl, made->layouts.pipeline_layout, targets);
    } catch (...) {
      DestroyLayouts(device, made->layouts);
      throw;
    }
    made->vertex = std::string(vertex_glsl);
    made->fragment = std::string(fragment_glsl);
    made->kinds = KeptPipeline::KindsOf(bindings);
    made->push_size = push_size;
    made->targets = KeptPipeline::TargetsOf(targets);
    // Moved in only once complete, so Matches and the destructor do not meet a half-made entry.
    kept_.push_back(std::move(made));
    // The entry lives behind a unique_ptr, so this pointer stays valid even if kept_ reallocates.
    kept = kept_.back().get();
  }
  // Buffers, images and the descriptor set are made anew for each run; a kept entry supplies only
  // the layouts, and its pipeline was created with those same layouts.
  const BoundResources bound =
      BindResources(context_, bindings, stages_used, cleanup, push_size, kept != nullptr ? &kept->layouts : nullptr);
  VkPipeline pipeline = kept != nullptr ? kept->pipeline : VK_NULL_HANDLE;
  // Taken when pipelines are not kept; the pipeline then lasts for this run only.
  if (pipeline == VK_NULL_HANDLE) {
    pipeline = CreateGraphicsPipeline(device, vertex_glsl, fragment_glsl, bound.pipeline_layout, targets);
    // Added after the steps of BindResources, so the pipeline is destroyed before its layout.
    cleanup.Add([device, pipeline] { vkDestroyPipeline(device, pipeline, nullptr); });
  }

  std::vector<VulkanTestImage> images;
  for (const GpuColorTarget& target : targets) {
    // An empty image stands in for a location without an attachment, so images[i] always belongs
    // to targets[i].
    images.push_back(target.format == VK_FORMAT_UNDEFINED
                         ? VulkanTestImage{}
                         : context_.CreateImage(width, height, target.format, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT));
  }
  // The list is captured by value because the local vector is destroyed before the cleanup runs.
  cleanup.Add([this, images]() mutable {
    for (auto& image : images)
      if (image.image != VK_NULL_HANDLE) context_.DestroyImage(image);
  });

  context_.Submit([&](VkCommandBuffer cb) {
    std::vector<VkRenderingAttachmentInfo> attachments(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      attachments[i].sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
      // The structure type is already set, since it has to be valid in an unused slot too. The
      // view stays null, which tells Vulkan to discard writes to this location.
      if (images[i].image == VK_NULL_HANDLE) continue;
      // Coming from UNDEFINED lets the driver discard the old contents, which is fine as the
      // attachment is cleared next.
      VulkanTestContext::TransitionImage(cb, images[i].image, VK_IMAGE_LAYOUT_UNDEFINED,
                                         VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
      attachments[i].sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
      attachments[i].imageView = images[i].view;
      attachments[i].imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
      // The clear gives a defined value to pixels the triangle misses and to channels the write
      // mask leaves out.
      attachments[i].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
      // Storing is needed because ReadImage fetches the texels after the rendering has ended.
      attachments[i].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
      attachments[i].clearValue.color = targets[i].clear;
    }
    VkRenderingInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
    rendering.renderArea = {{0, 0}, {width, height}};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = count;
    rendering.pColorAttachments = attachments.data();
    vkCmdBeginRendering(cb, &rendering);
    // With a positive height, Vulkan's y axis points down: y = -1 in clip space, at w = 1, is the
    // top edge of the image.
    const VkViewport viewport{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f};
    const VkRect2D scissor{{0, 0}, {width, height}};
    // The pipeline declares viewport and scissor as dynamic, so both have to be set before the
    // draw in each recording.
    vkCmdSetViewport(cb, 0, 1, &viewport);
    vkCmdSetScissor(cb, 0, 1, &scissor);
    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    if (bound.set != VK_NULL_HANDLE) {
      vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, bound.pipeline_layout, 0, 1, &bound.set, 0, nullptr);
    }
    // The stages and size must agree with the range declared in CreateLayouts, and Vulkan requires
    // the size to be a multiple of 4. A size of zero is not allowed, hence the test.
    if (push_size != 0) vkCmdPushConstants(cb, bound.pipeline_layout, stages_used, 0, push_size, push_constants.data());
    // One triangle fills the whole target only if the vertex shader places it so, for example with
    // corners (-1, -1), (3, -1) and (-1, 3).
    vkCmdDraw(cb, 3, 1, 0, 0);
    vkCmdEndRendering(cb);
    BarrierToHost(cb, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
  });
  ReadStorageBuffers(bound, bindings);

  std::vector<std::vector<std::uint8_t>> texels;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (images[i].image == VK_NULL_HANDLE) {
      // An empty vector keeps the result in step with targets: for RGBA8, undefined, RGBA8 the
      // caller finds its data at indices 0 and 2.
      texels.emplace_back();
      continue;
    }
    // The layout named here has to be the one the draw left the image in. The texel size comes
    // from the same table as the format check at the start, so it cannot throw at this point.
    texels.push_back(context_.ReadImage(images[i], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                        static_cast<std::uint32_t>(TexelSize(targets[i].format))));
  }
  return texels;
}

}  // namespace tavro_test
