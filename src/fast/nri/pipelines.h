#pragma once

// Graphics pipelines, monolithic or linked from the pipeline layout's cached library parts, for dynamic
// rendering or a cached render pass; compute pipelines, and pipeline caches. Safe to call from several
// threads at once: Vulkan synchronises pipeline caches internally, the library parts and the render-pass
// cache have their own locks, and the object count is atomic.

#include "fast/nri/device.h"
#include "fast/nri/nri.h"

#include <vulkan/vulkan.h>

#include <cstdint>

namespace nri {

struct PipelineCache {
  Device* device = nullptr;
  VkPipelineCache handle = VK_NULL_HANDLE;
};

Result CreateGraphicsPipeline(Device* device, const GraphicsPipelineDesc& desc, Pipeline*& pipeline);
Result CreateComputePipeline(Device* device, const ComputePipelineDesc& desc, Pipeline*& pipeline);
Result CreatePipelineCache(Device* device, const PipelineCacheDesc& desc, PipelineCache*& pipelineCache);
Result GetPipelineCacheData(const PipelineCache& pipelineCache, void* data, std::uint64_t& size);
void DestroyPipelineCache(PipelineCache* pipelineCache);

}  // namespace nri
