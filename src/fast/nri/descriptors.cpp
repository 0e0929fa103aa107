/*
 * Builds Vulkan pipeline layouts, descriptor pools and descriptor sets, fills the sets and binds
 * them. A layout keeps its ranges by register space; a set allocated for that index carries them,
 * and updates are checked against them before Vulkan sees a write. A pool owns its sets, and
 * callers get plain pointers to them. While recording, a pipeline layout must be set for a bind
 * point before a set is bound there, because the bind takes the layout from the command buffer.
 * Layouts and pools are counted as live objects of the device, sets only as allocations.
 */
#include "fast/nri/descriptors.h"

#include "fast/nri/commands.h"
#include "fast/nri/resources.h"
#include "fast/nri/vk_result.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <new>

namespace nri {
namespace {

// Returns false and leaves `out` untouched for a value outside the enumeration, so callers must
// test the result and not the type.
bool ToVkDescriptorType(DescriptorType type, VkDescriptorType& out) {
  switch (type) {
    case DescriptorType::SAMPLER:
      out = VK_DESCRIPTOR_TYPE_SAMPLER;
      return true;
    case DescriptorType::CONSTANT_BUFFER:
      out = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
      return true;
    case DescriptorType::TEXTURE:
      out = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
      return true;
    case DescriptorType::STORAGE_TEXTURE:
      out = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
      return true;
    case DescriptorType::BUFFER:
      out = VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
      return true;
    case DescriptorType::STORAGE_BUFFER:
      out = VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
      return true;
    // Both structured kinds become one Vulkan type, which has no read-only variant. The typed
    // buffers above are texel buffers instead, which Vulkan binds through buffer views.
    case DescriptorType::STRUCTURED_BUFFER:
    case DescriptorType::STORAGE_STRUCTURED_BUFFER:
      out = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
      return true;
  }
  return false;
}

VkShaderStageFlags ToVkShaderStages(std::uint32_t stages) {
  // The full mask is matched as a whole and widens to every Vulkan stage. Other masks are
  // translated bit by bit, and bits besides these three add nothing.
  if (stages == Stage::ALL) return VK_SHADER_STAGE_ALL;
  VkShaderStageFlags flags = 0;
  if ((stages & Stage::VERTEX_SHADER) != 0) flags |= VK_SHADER_STAGE_VERTEX_BIT;
  if ((stages & Stage::FRAGMENT_SHADER) != 0) flags |= VK_SHADER_STAGE_FRAGMENT_BIT;
  if ((stages & Stage::COMPUTE_SHADER) != 0) flags |= VK_SHADER_STAGE_COMPUTE_BIT;
  return flags;
}

// The writes of one range update, recorded by one vkUpdateDescriptorSets call: the software device
// pays per call, and a draw's set has a range per binding. The infos are reserved before the first
// write so that the writes' pointers into them stay valid.
struct DescriptorWriteBatch {
  std::vector<VkWriteDescriptorSet> writes;
  std::vector<VkDescriptorBufferInfo> buffers;
  std::vector<VkDescriptorImageInfo> images;

  // Drops what an earlier update left behind; clearing keeps the capacity, so repeated updates of
  // similar size allocate nothing new. Both info lists get room for the full count, since the
  // split between buffers and images is not known yet. Pushing more than `descriptors` infos into
  // one list could move it and leave earlier writes pointing at freed memory.
  void Begin(std::size_t descriptors) {
    writes.clear();
    buffers.clear();
    images.clear();
    buffers.reserve(descriptors);
    images.reserve(descriptors);
  }
  // Submits the collected writes, if there are any, and empties the list. The infos stay until the
  // next Begin, and must be intact during the call because the writes point into them.
  void Record(const Device& device) {
    if (!writes.empty()) {
      vkUpdateDescriptorSets(device.handle, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
    }
    writes.clear();
  }
};

// Constant buffers, structured buffers and samplers; false (reported) when a descriptor does not fit the range.
bool WriteBufferOrSamplerRange(DescriptorSet& set, const DescriptorRangeDesc& range,
                               const DescriptorRangeUpdateDesc& update, DescriptorWriteBatch& batch) {
  Device& device = *set.device;
  VkDescriptorType type{};
  const bool known = ToVkDescriptorType(range.descriptorType, type);
  const bool buffer = type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER || type == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
  // `known` needs its own test: the zero-initialised type equals VK_DESCRIPTOR_TYPE_SAMPLER, so an
  // unknown range type would otherwise pass as a sampler.
  if (!known || (!buffer && type != VK_DESCRIPTOR_TYPE_SAMPLER)) {
    device.ReportError("UpdateDescriptorRanges: texel buffer ranges cannot be written");
    return false;
  }
  // Comparing against the remainder avoids a sum that could wrap, and the base is tested first so
  // that the subtraction cannot. In a range of 8, base 6 leaves 2, so 2 descriptors fit and 3 are
  // refused. A null list is refused even for a count of zero.
  if (update.descriptors == nullptr || update.baseDescriptor > range.descriptorNum ||
      update.descriptorNum > range.descriptorNum - update.baseDescriptor) {
    device.ReportError("UpdateDescriptorRanges: the descriptors lie outside the range");
    return false;
  }
  // The batch may already hold infos of earlier ranges; with 3 buffers in it, this range's write
  // must start at index 3.
  const std::size_t first = buffer ? batch.buffers.size() : batch.images.size();
  for (std::uint32_t i = 0; i < update.descriptorNum; ++i) {
    const Descriptor* descriptor = update.descriptors[i];
    const bool fits = descriptor != nullptr && (buffer ? descriptor->buffer != VK_NULL_HANDLE
                                                       : descriptor->sampler != VK_NULL_HANDLE);
    if (!fits) {
      // Infos already pushed for this range stay in the batch unused, as no write refers to them
      // yet.
      device.ReportError("UpdateDescriptorRanges: a descriptor is null or of another kind than its range");
      return false;
    }
    if (buffer) {
      batch.buffers.push_back({descriptor->buffer, descriptor->bufferOffset, descriptor->bufferSize});
    } else {
      batch.images.push_back({descriptor->sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED});
    }
  }
  // Vulkan does not accept a write of zero descriptors, so an empty update succeeds without one.
  if (update.descriptorNum == 0) return true;
  VkWriteDescriptorSet write{};
  write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
  write.dstSet = set.handle;
  write.dstBinding = range.baseRegisterIndex;
  write.dstArrayElement = update.baseDescriptor;
  write.descriptorCount = update.descriptorNum;
  write.descriptorType = type;
  // Vulkan reads just the pointer that matches the type. The addresses hold while later ranges are
  // added because Begin reserved the space.
  write.pBufferInfo = buffer ? batch.buffers.data() + first : nullptr;
  write.pImageInfo = buffer ? nullptr : batch.images.data() + first;
  batch.writes.push_back(write);
  return true;
}

// Whatever is not COMPUTE counts as graphics, the same split that picks the layout slot in the
// command buffer.
VkPipelineBindPoint ToVkBindPoint(BindPoint bindPoint) {
  return bindPoint == BindPoint::COMPUTE ? VK_PIPELINE_BIND_POINT_COMPUTE : VK_PIPELINE_BIND_POINT_GRAPHICS;
}

// Works on a half-built layout: Vulkan ignores a null set layout, so entries not reached yet do no
// harm. If creation fails at space 2 of 4, spaces 0 and 1 are destroyed and the others are null.
// This is why the creating code presets the list to null and resets a handle whose creation
// failed.
void DestroyLayoutObjects(const Device& device, PipelineLayout& layout) {
  if (layout.handle != VK_NULL_HANDLE) vkDestroyPipelineLayout(device.handle, layout.handle, nullptr);
  for (VkDescriptorSetLayout set : layout.setLayouts) vkDestroyDescriptorSetLayout(device.handle, set, nullptr);
}

}  // namespace

Result CreatePipelineLayout(Device* device, const PipelineLayoutDesc& desc, PipelineLayout*& pipelineLayout) {
  pipelineLayout = nullptr;
  if (device == nullptr) return Result::INVALID_ARGUMENT;
  if ((desc.descriptorSetNum != 0 && desc.descriptorSets == nullptr) ||
      (desc.rootConstantNum != 0 && desc.rootConstants == nullptr)) {
    device->ReportError("CreatePipelineLayout: set or root-constant lists are missing");
    return Result::INVALID_ARGUMENT;
  }
  auto made = std::unique_ptr<PipelineLayout>(new (std::nothrow) PipelineLayout);
  if (!made) return Result::OUT_OF_MEMORY;
  made->device = device;
  std::uint32_t setCount = 0;
  for (std::uint32_t i = 0; i < desc.descriptorSetNum; ++i) {
    // Sets are indexed by register space, not by their place in the list. Spaces 0 and 2 give a
    // count of 3, and space 1 gets a layout without bindings so that the indices have no hole.
    setCount = std::max(setCount, desc.descriptorSets[i].registerSpace + 1);
  }
  made->setRanges.resize(setCount);
  made->setLayouts.assign(setCount, VK_NULL_HANDLE);
  for (std::uint32_t i = 0; i < desc.descriptorSetNum; ++i) {
    const DescriptorSetDesc& set = desc.descriptorSets[i];
    if ((set.rangeNum != 0 && set.ranges == nullptr) || !made->setRanges[set.registerSpace].empty()) {
      device->ReportError("CreatePipelineLayout: a set's ranges are missing or its register space repeats");
      DestroyLayoutObjects(*device, *made);
      return Result::INVALID_ARGUMENT;
    }
    // The ranges are copied, so the caller's description may go after the call.
    made->setRanges[set.registerSpace].assign(set.ranges, set.ranges + set.rangeNum);
  }
  for (std::uint32_t space = 0; space < setCount; ++space) {
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    for (const DescriptorRangeDesc& range : made->setRanges[space]) {
      VkDescriptorSetLayoutBinding binding{};
      // The test also fills in the binding's type. Zero descriptors are refused here, although
      // Vulkan itself would take such a binding as reserved.
      if (range.descriptorNum == 0 || !ToVkDescriptorType(range.descriptorType, binding.descriptorType)) {
        device->ReportError("CreatePipelineLayout: a range needs descriptors of a known type");
        DestroyLayoutObjects(*device, *made);
        return Result::INVALID_ARGUMENT;
      }
      // A range is one binding with an array, not several bindings: base register 3 with 4
      // descriptors becomes binding 3 with elements 0 to 3. Updates rely on this when they use the
      // base descriptor as the array element.
      binding.binding = range.baseRegisterIndex;
      binding.descriptorCount = range.descriptorNum;
      binding.stageFlags = ToVkShaderStages(range.shaderStages);
      bindings.push_back(binding);
    }
    VkDescriptorSetLayoutCreateInfo create{};
    create.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    create.bindingCount = static_cast<std::uint32_t>(bindings.size());
    create.pBindings = bindings.data();
    const VkResult vk = vkCreateDescriptorSetLayout(device->handle, &create, nullptr, &made->setLayouts[space]);
    if (vk != VK_SUCCESS) {
      device->ReportError(
          fmt::format("CreatePipelineLayout: vkCreateDescriptorSetLayout failed ({})", static_cast<int>(vk)));
      made->setLayouts[space] = VK_NULL_HANDLE;
      DestroyLayoutObjects(*device, *made);
      return ResultFromVk(vk);
    }
  }
  std::vector<VkPushConstantRange> constants;
  std::uint32_t constantOffset = 0;
  for (std::uint32_t i = 0; i < desc.rootConstantNum; ++i) {
    const RootConstantDesc& constant = desc.rootConstants[i];
    // Constants are packed in list order without padding: sizes 16 and 64 get offsets 0 and 16.
    // Reordering the list therefore moves the offsets that shaders and push commands must use.
    constants.push_back({ToVkShaderStages(constant.shaderStages), constantOffset, constant.size});
    constantOffset += constant.size;
  }
  VkPipelineLayoutCreateInfo create{};
  create.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  create.setLayoutCount = setCount;
  create.pSetLayouts = made->setLayouts.data();
  create.pushConstantRangeCount = static_cast<std::uint32_t>(constants.size());
  create.pPushConstantRanges = constants.data();
  const VkResult vk = vkCreatePipelineLayout(device->handle, &create, nullptr, &made->handle);
  if (vk != VK_SUCCESS) {
    device->ReportError(fmt::format("CreatePipelineLayout: vkCreatePipelineLayout failed ({})", static_cast<int>(vk)));
    made->handle = VK_NULL_HANDLE;
    DestroyLayoutObjects(*device, *made);
    return ResultFromVk(vk);
  }
  made->rootConstants = constants;
  pipelineLayout = made.release();
  // Counted only once nothing can fail any more, so that the count matches the decrement in
  // DestroyPipelineLayout.
  ++device->liveObjects;
  return Result::SUCCESS;
}

void DestroyPipelineLayout(PipelineLayout* pipelineLayout) {
  if (pipelineLayout == nullptr) return;
  // The device is reached through the layout, so the layout object itself must be deleted last.
  pipelineLayout->libraries.Clear(pipelineLayout->device->handle, vkDestroyPipeline, nullptr);
  DestroyLayoutObjects(*pipelineLayout->device, *pipelineLayout);
  --pipelineLayout->device->liveObjects;
  delete pipelineLayout;
}

Result CreateDescriptorPool(Device* device, const DescriptorPoolDesc& desc, DescriptorPool*& descriptorPool) {
  descriptorPool = nullptr;
  if (device == nullptr) return Result::INVALID_ARGUMENT;
  // The two structured counts are separate entries of one Vulkan type, and Vulkan adds such
  // entries up: 10 and 5 give room for 15 storage buffers.
  const std::array<std::pair<VkDescriptorType, std::uint32_t>, 8> counts{{
      {VK_DESCRIPTOR_TYPE_SAMPLER, desc.samplerMaxNum},
      {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, desc.constantBufferMaxNum},
      {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, desc.textureMaxNum},
      {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, desc.storageTextureMaxNum},
      {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, desc.bufferMaxNum},
      {VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, desc.storageBufferMaxNum},
      {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, desc.structuredBufferMaxNum},
      {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, desc.storageStructuredBufferMaxNum},
  }};
  std::vector<VkDescriptorPoolSize> sizes;
  for (const auto& [type, count] : counts) {
    // Vulkan requires a pool size to be above zero, so kinds that are not asked for are left out.
    if (count != 0) sizes.push_back({type, count});
  }
  if (desc.descriptorSetMaxNum == 0 || sizes.empty()) {
    device->ReportError("CreateDescriptorPool: room for at least one set and one descriptor is required");
    return Result::INVALID_ARGUMENT;
  }
  auto made = std::unique_ptr<DescriptorPool>(new (std::nothrow) DescriptorPool);
  if (!made) return Result::OUT_OF_MEMORY;
  made->device = device;
  // Kept so that AllocateDescriptorSets can enforce the limit before it calls Vulkan.
  made->setMaxNum = desc.descriptorSetMaxNum;
  VkDescriptorPoolCreateInfo create{};
  create.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  create.maxSets = desc.descriptorSetMaxNum;
  create.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
  create.pPoolSizes = sizes.data();
  const VkResult vk = vkCreateDescriptorPool(device->handle, &create, nullptr, &made->handle);
  if (vk != VK_SUCCESS) {
    device->ReportError(fmt::format("CreateDescriptorPool: vkCreateDescriptorPool failed ({})", static_cast<int>(vk)));
    return ResultFromVk(vk);
  }
  descriptorPool = made.release();
  ++device->liveObjects;
  return Result::SUCCESS;
}

// Destroying the Vulkan pool frees its sets with it, and deleting the object frees their wrappers.
// Pointers handed out by AllocateDescriptorSets are dead afterwards, and the GPU must be done with
// the sets.
void DestroyDescriptorPool(DescriptorPool* descriptorPool) {
  if (descriptorPool == nullptr) return;
  vkDestroyDescriptorPool(descriptorPool->device->handle, descriptorPool->handle, nullptr);
  --descriptorPool->device->liveObjects;
  delete descriptorPool;
}

Result AllocateDescriptorSets(DescriptorPool& descriptorPool, const PipelineLayout& pipelineLayout,
                              std::uint32_t setIndex, DescriptorSet** descriptorSets, std::uint32_t instanceNum,
                              std::uint32_t variableDescriptorNum) {
  Device& device = *descriptorPool.device;
  if (descriptorSets == nullptr || instanceNum == 0 || setIndex >= pipelineLayout.setLayouts.size() ||
      variableDescriptorNum != 0) {
    device.ReportError("AllocateDescriptorSets: sets of an existing set index, without variable counts, are required");
    return Result::INVALID_ARGUMENT;
  }
  // A pool that is out of sets is an ordinary outcome for callers that cap their bindings.
  if (descriptorPool.sets.size() + instanceNum > descriptorPool.setMaxNum) return Result::OUT_OF_MEMORY;
  // Vulkan wants one layout per set, so the same handle is repeated for each instance.
  std::vector<VkDescriptorSetLayout> layouts(instanceNum, pipelineLayout.setLayouts[setIndex]);
  std::vector<VkDescriptorSet> handles(instanceNum, VK_NULL_HANDLE);
  VkDescriptorSetAllocateInfo allocate{};
  allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  allocate.descriptorPool = descriptorPool.handle;
  allocate.descriptorSetCount = instanceNum;
  allocate.pSetLayouts = layouts.data();
  const VkResult vk = vkAllocateDescriptorSets(device.handle, &allocate, handles.data());
  // A pool can also run out of descriptors while sets remain; that too comes back as a result
  // only, and `descriptorSets` is left unwritten.
  if (vk != VK_SUCCESS) return ResultFromVk(vk);
  for (std::uint32_t i = 0; i < instanceNum; ++i) {
    auto set = std::make_unique<DescriptorSet>();
    set->device = &device;
    set->handle = handles[i];
    // With its ranges at hand, a set can be updated without naming the pipeline layout again.
    set->ranges = pipelineLayout.setRanges[setIndex];
    // The caller's pointer stays valid when the pool's list grows, since the list moves the owners
    // and not the sets.
    descriptorSets[i] = set.get();
    descriptorPool.sets.push_back(std::move(set));
  }
  device.descriptorSetAllocations += instanceNum;
  return Result::SUCCESS;
}

void UpdateDescriptorRanges(DescriptorSet& descriptorSet, std::uint32_t baseRange, std::uint32_t rangeNum,
                            const DescriptorRangeUpdateDesc* rangeUpdateDescs) {
  Device& device = *descriptorSet.device;
  if ((rangeNum != 0 && rangeUpdateDescs == nullptr) || baseRange > descriptorSet.ranges.size() ||
      rangeNum > descriptorSet.ranges.size() - baseRange) {
    device.ReportError("UpdateDescriptorRanges: the ranges lie outside the set");
    return;
  }
  // One batch per thread lets threads update different sets without a lock and reuses the memory
  // of earlier calls.
  thread_local DescriptorWriteBatch batch;
  std::size_t descriptors = 0;
  for (std::uint32_t r = 0; r < rangeNum; ++r) {
    // The count is not checked yet, so it is capped by the range: a claim of 1000000 for a range
    // of 4 reserves 4. For a range that passes the later check the cap changes nothing, so the
    // reserve covers each info that is pushed.
    descriptors += std::min(rangeUpdateDescs[r].descriptorNum, descriptorSet.ranges[baseRange + r].descriptorNum);
  }
  batch.Begin(descriptors);
  // A refused range ends the update; the ranges before it are written, as they would be one by one.
  for (std::uint32_t r = 0; r < rangeNum; ++r) {
    const DescriptorRangeDesc& range = descriptorSet.ranges[baseRange + r];
    const DescriptorRangeUpdateDesc& update = rangeUpdateDescs[r];
    const bool image =
        range.descriptorType == DescriptorType::TEXTURE || range.descriptorType == DescriptorType::STORAGE_TEXTURE;
    if (!image) {
      // The helper has already reported the failure; what remains is to submit the ranges before
      // it. A refused update leaves without raising the update counter below.
      if (WriteBufferOrSamplerRange(descriptorSet, range, update, batch)) continue;
      batch.Record(device);
      return;
    }
    if (update.descriptors == nullptr || update.baseDescriptor > range.descriptorNum ||
        update.descriptorNum > range.descriptorNum - update.baseDescriptor) {
      device.ReportError("UpdateDescriptorRanges: the descriptors lie outside the range");
      batch.Record(device);
      return;
    }
    const bool storage = range.descriptorType == DescriptorType::STORAGE_TEXTURE;
    const std::size_t first = batch.images.size();
    for (std::uint32_t i = 0; i < update.descriptorNum; ++i) {
      const Descriptor* view = update.descriptors[i];
      if (view == nullptr) {
        device.ReportError("UpdateDescriptorRanges: a descriptor is null");
        batch.Record(device);
        return;
      }
      // The layout is a promise to Vulkan, not a transition: by the time a shader reads the set,
      // barriers must have put the image into GENERAL for storage or SHADER_READ_ONLY_OPTIMAL for
      // sampling.
      batch.images.push_back({VK_NULL_HANDLE, view->handle,
                              storage ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
    }
    if (update.descriptorNum == 0) continue;
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = descriptorSet.handle;
    write.dstBinding = range.baseRegisterIndex;
    write.dstArrayElement = update.baseDescriptor;
    write.descriptorCount = update.descriptorNum;
    write.descriptorType = storage ? VK_DESCRIPTOR_TYPE_STORAGE_IMAGE : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    write.pImageInfo = batch.images.data() + first;
    batch.writes.push_back(write);
  }
  batch.Record(device);
  ++device.descriptorRangeUpdates;
}

void CmdSetDescriptorPool(CommandBuffer& commandBuffer, const DescriptorPool& descriptorPool) {
  // Vulkan binds sets without their pool; only the pairing is checked.
  if (descriptorPool.device != commandBuffer.device) {
    commandBuffer.device->ReportError("CmdSetDescriptorPool: the pool belongs to another device");
  }
}

// Records nothing in Vulkan; it only remembers the layout, graphics in slot 0 and compute in slot
// 1. The pointer is kept, so the layout must outlive the set bindings that follow.
void CmdSetPipelineLayout(CommandBuffer& commandBuffer, BindPoint bindPoint, const PipelineLayout& pipelineLayout) {
  commandBuffer.pipelineLayouts[bindPoint == BindPoint::COMPUTE ? 1 : 0] = &pipelineLayout;
}

void CmdSetDescriptorSet(CommandBuffer& commandBuffer, std::uint32_t setIndex, const DescriptorSet& descriptorSet,
                         BindPoint bindPoint) {
  const PipelineLayout* layout = commandBuffer.pipelineLayouts[bindPoint == BindPoint::COMPUTE ? 1 : 0];
  // Checked first because the bind below needs the layout's handle. A layout with 2 sets accepts
  // the indices 0 and 1.
  if (layout == nullptr || setIndex >= layout->setLayouts.size()) {
    commandBuffer.device->ReportError("CmdSetDescriptorSet: no pipeline layout with that set is set");
    return;
  }
  vkCmdBindDescriptorSets(commandBuffer.handle, ToVkBindPoint(bindPoint), layout->handle, setIndex, 1,
                          &descriptorSet.handle, 0, nullptr);
}

// Clears with a transfer command and not a shader, so barriers around it must name the transfer
// stage. The image must already be in the GENERAL layout, the one storage descriptors are written
// with.
void CmdClearStorage(CommandBuffer& commandBuffer, const ClearStorageDesc& clearDesc) {
  const Descriptor* view = clearDesc.storage;
  if (view == nullptr || view->texture == nullptr ||
      (view->viewType != Texture2DViewType::SHADER_RESOURCE_STORAGE_2D &&
       view->viewType != Texture2DViewType::SHADER_RESOURCE_STORAGE_2D_ARRAY)) {
    commandBuffer.device->ReportError("CmdClearStorage: a storage texture view is required");
    return;
  }
  VkClearColorValue value{};
  // The four words are passed on bit for bit; the image's format decides whether Vulkan reads them
  // as float, signed or unsigned values.
  for (int i = 0; i < 4; ++i) value.uint32[i] = clearDesc.value.ui[i];
  // Only the mip levels and layers of the view are cleared, not the whole texture.
  vkCmdClearColorImage(commandBuffer.handle, view->texture->handle, VK_IMAGE_LAYOUT_GENERAL, &value, 1, &view->range);
  ++commandBuffer.clearStorageCommands;
}

}  // namespace nri
