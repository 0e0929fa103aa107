/*
 * Builds the compute pipelines of the diffuse GI kernels from given SPIR-V and records single
 * dispatches of them into a caller's command buffer. LayoutTypes is the one table of binding
 * types: the constructor makes the set layouts from it, and Record uses it to check and write the
 * descriptors, so the two cannot disagree. KernelLayout picks the layout of a kernel, and kernels
 * may share one. Each Record takes a new descriptor set from a fixed pool and ends with a barrier,
 * so dispatches recorded in a row see each other's writes. Submitting the command buffer and
 * waiting for it is left to the caller.
 */
#include "tavro_test/diffuse_gi_dispatcher.h"

#include <algorithm>
#include <deque>
#include <stdexcept>

namespace tavro_test {

namespace {

// The message names only the failed step; the VkResult itself is not reported.
void Check(VkResult result, const char* what) {
  if (result != VK_SUCCESS) throw std::runtime_error(what);
}

}  // namespace

std::vector<VkDescriptorType> DiffuseGiTestDispatcher::LayoutTypes(std::uint32_t layout) {
  static constexpr std::uint32_t kCounts[kLayouts] = {14, 15, 13, 7, 5, 8};
  // Every binding starts as a storage buffer and the exceptions are set below. A layout number out
  // of range gives an empty list, which must return before types[0] is touched.
  std::vector<VkDescriptorType> types(layout < kLayouts ? kCounts[layout] : 0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
  if (types.empty()) return types;
  // Dynamic uniforms decide how many offsets Record needs: one for layout 0 (binding 7) and for
  // layouts 3 to 5 (binding 0), none for layouts 1 and 2.
  types[0] = (layout >= 3) ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  if (layout == 0) types[7] = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
  // Layout 4 thus has a dynamic uniform at 0, storage buffers at 1 and 2, and storage images at 3
  // and 4.
  if (layout == 4) types[3] = types[4] = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
  if (layout == 5) types[6] = types[7] = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
  return types;
}

DiffuseGiTestDispatcher::DiffuseGiTestDispatcher(VulkanTestContext& context,
                                                 const std::vector<std::vector<std::uint32_t>>& spirv)
    : context_(context) {
  if (spirv.size() != kKernels) throw std::runtime_error("diffuse GI dispatcher needs nine kernels");
  const VkDevice device = context.Device();
  for (std::uint32_t l = 0; l < kLayouts; ++l) {
    const std::vector<VkDescriptorType> types = LayoutTypes(l);
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    for (std::uint32_t b = 0; b < types.size(); ++b) {
      // Binding numbers run from 0 without gaps, so the index into LayoutTypes is also the binding
      // number in the shader.
      bindings.push_back({b, types[b], 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr});
    }
    VkDescriptorSetLayoutCreateInfo set_info{};
    set_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    set_info.bindingCount = static_cast<std::uint32_t>(bindings.size());
    set_info.pBindings = bindings.data();
    Check(vkCreateDescriptorSetLayout(device, &set_info, nullptr, &set_layouts_[l]), "diffuse GI set layout");
    VkPipelineLayoutCreateInfo layout_info{};
    layout_info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layout_info.setLayoutCount = 1;
    layout_info.pSetLayouts = &set_layouts_[l];
    Check(vkCreatePipelineLayout(device, &layout_info, nullptr, &pipeline_layouts_[l]), "diffuse GI pipeline layout");
  }
  for (std::uint32_t k = 0; k < kKernels; ++k) {
    VkShaderModuleCreateInfo module_info{};
    module_info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // Vulkan wants the size in bytes while the vector holds 32-bit words: 300 words give 1200.
    module_info.codeSize = spirv[k].size() * 4;
    module_info.pCode = spirv[k].data();
    VkShaderModule module = VK_NULL_HANDLE;
    Check(vkCreateShaderModule(device, &module_info, nullptr, &module), "diffuse GI shader module");
    modules_.push_back(module);
    VkComputePipelineCreateInfo pipeline_info{};
    pipeline_info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    pipeline_info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    pipeline_info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipeline_info.stage.module = module;
    pipeline_info.stage.pName = "main";
    // The pipeline must use the same layout that Record later binds its set with, so both ask
    // KernelLayout.
    pipeline_info.layout = pipeline_layouts_[KernelLayout(k)];
    VkPipeline pipeline = VK_NULL_HANDLE;
    Check(vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &pipeline_info, nullptr, &pipeline), "diffuse GI pipeline");
    pipelines_.push_back(pipeline);
  }
  // The counts cover all sets of the pool together. Layout 1 uses the most storage buffers, 14, so
  // 64 such sets need 896 of the 1024. Layouts 4 and 5 use two images each, so 64 images serve 32
  // of those sets.
  const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 64},
                                        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 64},
                                        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1024},
                                        {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 64}};
  VkDescriptorPoolCreateInfo pool_info{};
  pool_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  // Record takes one set per dispatch and does not give it back, so no more than 64 dispatches are
  // guaranteed. Raise this and the sizes above together.
  pool_info.maxSets = 64;
  pool_info.poolSizeCount = 4;
  pool_info.pPoolSizes = sizes;
  Check(vkCreateDescriptorPool(device, &pool_info, nullptr, &pool_), "diffuse GI descriptor pool");
}

DiffuseGiTestDispatcher::~DiffuseGiTestDispatcher() {
  const VkDevice device = context_.Device();
  // Destroying the pool also frees its sets. The device must still exist, and command buffers
  // recorded with these objects must have finished running.
  vkDestroyDescriptorPool(device, pool_, nullptr);
  for (VkPipeline pipeline : pipelines_) vkDestroyPipeline(device, pipeline, nullptr);
  for (VkShaderModule module : modules_) vkDestroyShaderModule(device, module, nullptr);
  for (std::uint32_t l = 0; l < kLayouts; ++l) {
    vkDestroyPipelineLayout(device, pipeline_layouts_[l], nullptr);
    vkDestroyDescriptorSetLayout(device, set_layouts_[l], nullptr);
  }
}

void DiffuseGiTestDispatcher::Record(VkCommandBuffer cb, std::uint32_t kernel,
                                     const std::vector<DiffuseGiResource>& resources,
                                     const std::vector<std::uint32_t>& dynamic_offsets, std::uint32_t width,
                                     std::uint32_t height) {
  const VkDevice device = context_.Device();
  // The kernel number also indexes pipelines_ directly, so it must be below kKernels.
  const std::uint32_t layout = KernelLayout(kernel);
  const std::vector<VkDescriptorType> types = LayoutTypes(layout);
  // Resources are matched to bindings by position. The check comes before the allocation, so a
  // wrong call uses up no set.
  if (resources.size() != types.size()) throw std::runtime_error("diffuse GI dispatch: one resource per binding");
  VkDescriptorSetAllocateInfo allocate{};
  allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  allocate.descriptorPool = pool_;
  allocate.descriptorSetCount = 1;
  allocate.pSetLayouts = &set_layouts_[layout];
  VkDescriptorSet set = VK_NULL_HANDLE;
  Check(vkAllocateDescriptorSets(device, &allocate, &set), "diffuse GI descriptor set");
  // The writes keep pointers to these entries. A deque leaves existing elements in place on
  // push_back, whereas a growing vector would move them and leave the pointers dangling.
  std::deque<VkDescriptorBufferInfo> buffer_infos;
  std::deque<VkDescriptorImageInfo> image_infos;
  std::vector<VkWriteDescriptorSet> writes;
  for (std::uint32_t b = 0; b < types.size(); ++b) {
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.dstBinding = b;
    write.descriptorCount = 1;
    write.descriptorType = types[b];
    if (types[b] == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE) {
      // No layout transition is recorded here, so the image must already be in the general layout
      // when the dispatch runs.
      image_infos.push_back({VK_NULL_HANDLE, resources[b].view, VK_IMAGE_LAYOUT_GENERAL});
      write.pImageInfo = &image_infos.back();
    } else {
      buffer_infos.push_back({resources[b].buffer, resources[b].offset, resources[b].range});
      write.pBufferInfo = &buffer_infos.back();
    }
    writes.push_back(write);
  }
  // The set has to be complete before it is bound, because changing a bound set would invalidate
  // the command buffer.
  vkUpdateDescriptorSets(device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
  vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, pipelines_[kernel]);
  // Offsets are used up in binding order, one per dynamic uniform, and are added to the offset
  // written in the descriptor.
  vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline_layouts_[layout], 0, 1, &set,
                          static_cast<std::uint32_t>(dynamic_offsets.size()), dynamic_offsets.data());
  // Turns a size in items into groups of 8 by 8, rounded up: a width of 100 gives 107 / 8 = 13
  // groups, and 0 still gives one.
  vkCmdDispatch(cb, std::max(1u, (width + 7) / 8), std::max(1u, (height + 7) / 8), 1);
  // Covers later compute work only. A copy or a read by the CPU after the dispatch needs a barrier
  // of its own from the caller.
  VkMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
  barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
  vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1, &barrier, 0,
                       nullptr, 0, nullptr);
}

}  // namespace tavro_test
