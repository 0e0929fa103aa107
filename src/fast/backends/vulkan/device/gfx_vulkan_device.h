#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

namespace Fast {

// Throws std::runtime_error "<call> failed with VkResult <n>" for anything but VK_SUCCESS.
void CheckVk(VkResult result, const char* call);
// The instance command, or std::runtime_error naming it when the loader predates Vulkan 1.1.
PFN_vkVoidFunction RequiredInstanceCommand(VkInstance instance, const char* name);

// Whether the NRI PICA pipelines may use graphics pipeline libraries, and why.
struct PipelineLibraryPolicy {
    bool requested = false;
    bool enabled = false;
    bool explicitOptIn = false;  // enabled and forced: the bridge's all-libraries flag
    const char* text = "default";
};

// `environment` is "CORVANE_NRI_PIPELINE_LIBRARIES" (null when unset): "0" disables, "1" forces, any
// other non-empty value is ignored. `librariesPreparation` is true for the hybrid and uber
// preparation modes.
PipelineLibraryPolicy ResolvePipelineLibraryPolicy(const char* environment, bool supported,
                                                   bool dynamicRenderingEnabled, std::uint32_t driverId,
                                                   bool librariesPreparation);

}  // namespace Fast
