#pragma once

// The layouts the grass compute passes share: storage buffers at bindings 0..n-1, one descriptor set
// per frame slot and one push-constant range.

#include <cstdint>

#include <vulkan/vulkan_core.h>

namespace Fast::Tavro {

// Creates the set layout, a pool holding `sets`, and the pipeline layout, writing each handle as it is
// made; throws a std::runtime_error naming `owner` (as in "grass selection") when a step fails, leaving
// what was made for the caller's teardown.
void CreateGrassComputeLayout(VkDevice device, std::uint32_t storageBuffers, std::uint32_t pushBytes,
                              const char* owner, VkDescriptorSetLayout& setLayout, VkDescriptorPool& pool,
                              VkDescriptorSet (&sets)[2], VkPipelineLayout& pipelineLayout);

// Destroys what CreateGrassComputeLayout made (the sets go with the pool) and clears the handles.
void DestroyGrassComputeLayout(VkDevice device, VkDescriptorSetLayout& setLayout, VkDescriptorPool& pool,
                               VkPipelineLayout& pipelineLayout);

}  // namespace Fast::Tavro
