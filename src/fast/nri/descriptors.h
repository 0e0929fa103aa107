/*
 * Declares the state kept for pipeline layouts, descriptor pools and descriptor sets, and the
 * functions that make, fill and bind them. A layout and a pool must both exist before sets can be
 * allocated, since allocation takes one of each by reference. A set carries its own range list and
 * device pointer, which lets a range update name ranges by index without being given the layout.
 * Sets belong to the pool object that lists them.
 */
#pragma once

// Pipeline layouts, descriptor pools and sets, and the commands that bind them or clear storage
// through them.

#include "fast/nri/corvane_nri/graphics_pipeline_libraries.h"
#include "fast/nri/device.h"
#include "fast/nri/nri.h"

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace nri {

struct PipelineLayout {
  Device* device = nullptr;
  VkPipelineLayout handle = VK_NULL_HANDLE;
  std::vector<VkDescriptorSetLayout> setLayouts;  // by set index
  std::vector<std::vector<DescriptorRangeDesc>> setRanges;
  std::vector<VkPushConstantRange> rootConstants;  // by root-constant index
  // Library parts shared by every graphics pipeline made with the layout; cleared before it is destroyed.
  mutable corvane_nri::GraphicsPipelineLibraries libraries;
};

struct DescriptorSet {
  Device* device = nullptr;
  VkDescriptorSet handle = VK_NULL_HANDLE;
  std::vector<DescriptorRangeDesc> ranges;
};

struct DescriptorPool {
  Device* device = nullptr;
  VkDescriptorPool handle = VK_NULL_HANDLE;
  std::uint32_t setMaxNum = 0;
  // The pool owns its sets: deleting the pool object deletes these wrappers too, so a pointer to
  // one must not be used after that. Holding each through unique_ptr keeps its address fixed when
  // the vector grows.
  std::vector<std::unique_ptr<DescriptorSet>> sets;
};

Result CreatePipelineLayout(Device* device, const PipelineLayoutDesc& desc, PipelineLayout*& pipelineLayout);
void DestroyPipelineLayout(PipelineLayout* pipelineLayout);
Result CreateDescriptorPool(Device* device, const DescriptorPoolDesc& desc, DescriptorPool*& descriptorPool);
void DestroyDescriptorPool(DescriptorPool* descriptorPool);
Result AllocateDescriptorSets(DescriptorPool& descriptorPool, const PipelineLayout& pipelineLayout,
                              std::uint32_t setIndex, DescriptorSet** descriptorSets, std::uint32_t instanceNum,
                              std::uint32_t variableDescriptorNum);
void UpdateDescriptorRanges(DescriptorSet& descriptorSet, std::uint32_t baseRange, std::uint32_t rangeNum,
                            const DescriptorRangeUpdateDesc* rangeUpdateDescs);
void CmdSetDescriptorPool(CommandBuffer& commandBuffer, const DescriptorPool& descriptorPool);
void CmdSetPipelineLayout(CommandBuffer& commandBuffer, BindPoint bindPoint, const PipelineLayout& pipelineLayout);
void CmdSetDescriptorSet(CommandBuffer& commandBuffer, std::uint32_t setIndex, const DescriptorSet& descriptorSet,
                         BindPoint bindPoint);
void CmdClearStorage(CommandBuffer& commandBuffer, const ClearStorageDesc& clearDesc);

}  // namespace nri
