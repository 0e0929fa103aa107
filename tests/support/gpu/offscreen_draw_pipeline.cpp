/*
 * Sets up one fixed offscreen draw of three vertices into a colour target, repeats it on request
 * and reads the texels back. The constructor does all the setup in dependency order: source images
 * and target, sampler, descriptor set, pipeline layout, render pass, framebuffer, pipeline, and a
 * timestamp query pool where the queue supports one. Draw records against that state, with push
 * constants as its only per-call input, and ReadTarget fetches the target's texels afterwards.
 * Images, shaders and sizes are fixed at construction, so other inputs need another object. A
 * Vulkan call that fails a Check surfaces as std::runtime_error naming the call.
 */
#include "tavro_test/offscreen_draw_pipeline.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "tavro_test/glsl_compiler.h"
#include "tavro_test/plain_graphics_pipeline.h"

namespace tavro_test {
namespace {

void Check(VkResult result, const char* what) {
  if (result != VK_SUCCESS) {
    throw std::runtime_error(std::string("offscreen draw pipeline: ") + what + " failed (VkResult " +
                             std::to_string(static_cast<int>(result)) + ")");
  }
}

// Gives the byte size used to check and size the source image uploads: four 8-bit channels or one
// 32-bit channel make 4, four 32-bit channels make 16. An unlisted format throws, so a new source
// format has to be added here first. The target format does not pass through this function.
std::size_t TexelSize(VkFormat format) {
  switch (format) {
    case VK_FORMAT_R8G8B8A8_UNORM:
    case VK_FORMAT_R8G8B8A8_SRGB:
    case VK_FORMAT_R32_SFLOAT:
    case VK_FORMAT_R32_UINT: return 4;
    case VK_FORMAT_R32G32B32A32_SFLOAT:
    case VK_FORMAT_R32G32B32A32_UINT: return 16;
    default:
      throw std::runtime_error("offscreen draw pipeline: unsupported image format " +
                               std::to_string(static_cast<int>(format)));
  }
}

// Compiles the text and wraps it in a module that the caller must destroy. The word vector can go
// when this returns, because vkCreateShaderModule needs the code only during the call.
VkShaderModule CreateModule(VkDevice device, std::string_view glsl, GlslStage stage) {
  const std::vector<std::uint32_t> words = CompileGlsl(glsl, stage);
  VkShaderModuleCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
  // codeSize counts bytes although pCode points to 32-bit words, so 100 words give 400.
  info.codeSize = words.size() * sizeof(std::uint32_t);
  info.pCode = words.data();
  VkShaderModule module = VK_NULL_HANDLE;
  Check(vkCreateShaderModule(device, &info, nullptr, &module), "vkCreateShaderModule");
  return module;
}

}  // namespace

OffscreenDrawPipeline::OffscreenDrawPipeline(VulkanTestContext& context, const OffscreenDrawDesc& desc)
    : context_(context), desc_(desc) {
  const VkDevice device = context_.Device();

  // images_ keeps the order of desc_.images, because an image's index becomes its binding number
  // further down.
  for (const OffscreenDrawImage& source : desc_.images) {
    VulkanTestImage image = context_.CreateImage(source.width, source.height, source.format, VK_IMAGE_USAGE_SAMPLED_BIT);
    images_.push_back(image);
    // Casting the width first makes the whole product a size_t. A 4 x 2 image of R8G8B8A8_UNORM
    // needs 4 * 2 * 4 = 32 bytes.
    const std::size_t size = std::size_t(source.width) * source.height * TexelSize(source.format);
    // An empty texel list is accepted and reaches the upload as a null pointer with the full size.
    // A list that is not empty must match the extent exactly.
    if (!source.texels.empty() && source.texels.size() != size) {
      throw std::runtime_error("offscreen draw pipeline: image texels do not match the extent");
    }
    context_.UploadSampledImage(image, source.texels.empty() ? nullptr : source.texels.data(), size);
  }
  target_ = context_.CreateImage(desc_.width, desc_.height, desc_.target_format, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);

  VkSamplerCreateInfo sampler_info{};
  sampler_info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  // Nearest filtering hands the shader stored texels without blending neighbours. It also suits
  // the UINT formats, which cannot be filtered linearly.
  sampler_info.magFilter = VK_FILTER_NEAREST;
  sampler_info.minFilter = VK_FILTER_NEAREST;
  sampler_info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
  sampler_info.addressModeU = sampler_info.addressModeV = sampler_info.addressModeW =
      VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  Check(vkCreateSampler(device, &sampler_info, nullptr, &sampler_), "vkCreateSampler");

  const std::uint32_t image_count = static_cast<std::uint32_t>(images_.size());
  // This choice fixes how the fragment shader must declare its resources. With two images,
  // separate samplers mean sampled images at bindings 0 and 1 and one shared sampler at binding 2;
  // otherwise bindings 0 and 1 are combined image samplers and there is no binding 2.
  const VkDescriptorType image_type =
      desc_.separate_samplers ? VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE : VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
  std::vector<VkDescriptorSetLayoutBinding> bindings;
  for (std::uint32_t i = 0; i < image_count; ++i) {
    bindings.push_back({i, image_type, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr});
  }
  if (desc_.separate_samplers) {
    bindings.push_back({image_count, VK_DESCRIPTOR_TYPE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr});
  }
  VkDescriptorSetLayoutCreateInfo set_info{};
  set_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  set_info.bindingCount = static_cast<std::uint32_t>(bindings.size());
  set_info.pBindings = bindings.data();
  Check(vkCreateDescriptorSetLayout(device, &set_info, nullptr, &set_layout_), "vkCreateDescriptorSetLayout");

  std::vector<VkDescriptorPoolSize> pool_sizes;
  // The pool holds just enough for the single set allocated from it. The image entry is skipped at
  // zero images because a pool size must have a count above zero.
  if (image_count > 0) pool_sizes.push_back({image_type, image_count});
  if (desc_.separate_samplers) pool_sizes.push_back({VK_DESCRIPTOR_TYPE_SAMPLER, 1});
  // With no images and no separate sampler the set layout is empty, and this one unused descriptor
  // keeps the pool's size list from being empty too.
  if (pool_sizes.empty()) pool_sizes.push_back({VK_DESCRIPTOR_TYPE_SAMPLER, 1});
  VkDescriptorPoolCreateInfo pool_info{};
  pool_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  pool_info.maxSets = 1;
  pool_info.poolSizeCount = static_cast<std::uint32_t>(pool_sizes.size());
  pool_info.pPoolSizes = pool_sizes.data();
  Check(vkCreateDescriptorPool(device, &pool_info, nullptr, &pool_), "vkCreateDescriptorPool");
  VkDescriptorSetAllocateInfo allocate{};
  allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  allocate.descriptorPool = pool_;
  allocate.descriptorSetCount = 1;
  allocate.pSetLayouts = &set_layout_;
  Check(vkAllocateDescriptorSets(device, &allocate, &set_), "vkAllocateDescriptorSets");

  // Both vectors get their final size before the loop, since each write stores a pointer into
  // infos that a reallocation would leave dangling.
  std::vector<VkDescriptorImageInfo> infos(bindings.size());
  std::vector<VkWriteDescriptorSet> writes(bindings.size());
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    // Indices below image_count are images, which carry the sampler themselves only in combined
    // mode. The one index past them exists only with separate samplers and holds the sampler
    // alone; its view and layout are ignored for that descriptor type.
    if (i < image_count) {
      infos[i] = {desc_.separate_samplers ? VK_NULL_HANDLE : sampler_, images_[i].view,
                  VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    } else {
      infos[i] = {sampler_, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
    }
    writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    writes[i].dstSet = set_;
    writes[i].dstBinding = bindings[i].binding;
    writes[i].descriptorCount = 1;
    writes[i].descriptorType = bindings[i].descriptorType;
    writes[i].pImageInfo = &infos[i];
  }
  vkUpdateDescriptorSets(device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);

  // The range is visible to the fragment stage only, and Draw has to push with the same stage
  // flag. At zero bytes the range count below becomes 0, because Vulkan does not allow an empty
  // range.
  const VkPushConstantRange range{VK_SHADER_STAGE_FRAGMENT_BIT, 0, desc_.push_constant_bytes};
  VkPipelineLayoutCreateInfo layout_info{};
  layout_info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  layout_info.setLayoutCount = 1;
  layout_info.pSetLayouts = &set_layout_;
  layout_info.pushConstantRangeCount = desc_.push_constant_bytes > 0 ? 1 : 0;
  layout_info.pPushConstantRanges = &range;
  Check(vkCreatePipelineLayout(device, &layout_info, nullptr, &pipeline_layout_), "vkCreatePipelineLayout");

  Check(context_.CreateColorRenderPass(desc_.target_format, &render_pass_), "vkCreateRenderPass");
  VkFramebufferCreateInfo framebuffer_info{};
  framebuffer_info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
  framebuffer_info.renderPass = render_pass_;
  framebuffer_info.attachmentCount = 1;
  framebuffer_info.pAttachments = &target_.view;
  framebuffer_info.width = desc_.width;
  framebuffer_info.height = desc_.height;
  framebuffer_info.layers = 1;
  Check(vkCreateFramebuffer(device, &framebuffer_info, nullptr, &framebuffer_), "vkCreateFramebuffer");

  const VkShaderModule vertex = CreateModule(device, desc_.vertex_glsl, GlslStage::Vertex);
  VkShaderModule fragment = VK_NULL_HANDLE;
  try {
    fragment = CreateModule(device, desc_.fragment_glsl, GlslStage::Fragment);
  } catch (...) {
    vkDestroyShaderModule(device, vertex, nullptr);
    throw;
  }
  VkPipelineShaderStageCreateInfo stages[2]{};
  stages[0].sType = stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
  stages[0].module = vertex;
  stages[0].pName = "main";
  stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
  stages[1].module = fragment;
  stages[1].pName = "main";
  // No vertex bindings or attributes are declared, so the vertex shader has to produce its
  // positions without buffers, for example from gl_VertexIndex.
  VkPipelineVertexInputStateCreateInfo vertex_input{};
  vertex_input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
  // The result is kept and checked only after both modules are destroyed, so they are released on
  // failure as well. A finished pipeline no longer needs its modules.
  const VkResult created = CreatePlainGraphicsPipeline(device, stages, vertex_input, pipeline_layout_, render_pass_,
                                                       desc_.width, desc_.height, &pipeline_);
  vkDestroyShaderModule(device, fragment, nullptr);
  vkDestroyShaderModule(device, vertex, nullptr);
  Check(created, "vkCreateGraphicsPipelines");

  std::uint32_t family_count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(context_.PhysicalDevice(), &family_count, nullptr);
  std::vector<VkQueueFamilyProperties> families(family_count);
  vkGetPhysicalDeviceQueueFamilyProperties(context_.PhysicalDevice(), &family_count, families.data());
  // A family with zero valid timestamp bits cannot write timestamps. No query pool is made then,
  // and Draw uses the null handle to skip timing.
  if (context_.QueueFamily() < family_count && families[context_.QueueFamily()].timestampValidBits != 0) {
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(context_.PhysicalDevice(), &properties);
    timestamp_period_ = properties.limits.timestampPeriod;
    VkQueryPoolCreateInfo query_info{};
    query_info.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
    query_info.queryType = VK_QUERY_TYPE_TIMESTAMP;
    // Query 0 takes the start of a draw and query 1 its end.
    query_info.queryCount = 2;
    Check(vkCreateQueryPool(device, &query_info, nullptr, &queries_), "vkCreateQueryPool");
  }
}

OffscreenDrawPipeline::~OffscreenDrawPipeline() {
  const VkDevice device = context_.Device();
  // Objects still used by submitted work must not be destroyed, so the device is drained first.
  vkDeviceWaitIdle(device);
  if (queries_ != VK_NULL_HANDLE) vkDestroyQueryPool(device, queries_, nullptr);
  vkDestroyPipeline(device, pipeline_, nullptr);
  vkDestroyFramebuffer(device, framebuffer_, nullptr);
  vkDestroyRenderPass(device, render_pass_, nullptr);
  vkDestroyPipelineLayout(device, pipeline_layout_, nullptr);
  // Destroying the pool also frees set_, which therefore has no call of its own.
  vkDestroyDescriptorPool(device, pool_, nullptr);
  vkDestroyDescriptorSetLayout(device, set_layout_, nullptr);
  vkDestroySampler(device, sampler_, nullptr);
  context_.DestroyImage(target_);
  for (VulkanTestImage& image : images_) context_.DestroyImage(image);
}

// Returns the GPU time between the two timestamps in nanoseconds, or 0.0 when there is no query
// pool. push must point to at least push_constant_bytes bytes; when that count is zero it is not
// read.
double OffscreenDrawPipeline::Draw(const void* push) {
  context_.Submit([&](VkCommandBuffer cb) {
    if (queries_ != VK_NULL_HANDLE) {
      // Queries must be reset before they are written again, and the reset is not allowed inside a
      // render pass, so it comes before the pass begins.
      vkCmdResetQueryPool(cb, queries_, 0, 2);
      vkCmdWriteTimestamp(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, queries_, 0);
    }
    BeginPlainRenderPass(cb, render_pass_, framebuffer_, desc_.width, desc_.height);
    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_);
    vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_layout_, 0, 1, &set_, 0, nullptr);
    if (desc_.push_constant_bytes > 0) {
      vkCmdPushConstants(cb, pipeline_layout_, VK_SHADER_STAGE_FRAGMENT_BIT, 0, desc_.push_constant_bytes, push);
    }
    vkCmdDraw(cb, 3, 1, 0, 0);
    vkCmdEndRenderPass(cb);
    if (queries_ != VK_NULL_HANDLE) {
      vkCmdWriteTimestamp(cb, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, queries_, 1);
    }
  });
  if (queries_ == VK_NULL_HANDLE) return 0.0;
  std::uint64_t stamps[2] = {0, 0};
  // The wait flag blocks until both queries are available, and the 64-bit flag matches the element
  // type and stride of stamps.
  Check(vkGetQueryPoolResults(context_.Device(), queries_, 0, 2, sizeof(stamps), stamps, sizeof(std::uint64_t),
                              VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT),
        "vkGetQueryPoolResults");
  // The ticks are subtracted as integers before scaling. Stamps of 5000 and 6000 with a period of
  // 2.5 ns per tick give 2500.0.
  return double(stamps[1] - stamps[0]) * timestamp_period_;
}

// bytes_per_texel has to fit target_format, for instance 4 for R8G8B8A8_UNORM or 16 for
// R32G32B32A32_SFLOAT.
std::vector<std::uint8_t> OffscreenDrawPipeline::ReadTarget(std::uint32_t bytes_per_texel) {
  return context_.ReadImage(target_, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, bytes_per_texel);
}

}  // namespace tavro_test
