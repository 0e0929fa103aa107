#pragma once

#include <vulkan/vulkan.h>

#include <string>

namespace Fast::Renderer::DiffuseGi {

// The device check on already queried values, so limits a real device never has can be tried.
bool DiffuseGiPassSupportedBy(const VkPhysicalDeviceLimits& limits, VkFormatFeatureFlags illuminationFeatures,
                              VkFormatFeatureFlags accessibilityFeatures, std::string& reason);

// Replaces the compute pipeline entry point Create calls (null restores the loader's); lets a test
// make one kernel's pipeline fail.
void SetComputePipelineFactory(PFN_vkCreateComputePipelines factory);

}  // namespace Fast::Renderer::DiffuseGi
