#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

namespace Fast {

// The swap chain's choices, the same when it is built and when a rebuild is weighed.
// Throws std::runtime_error "Vulkan surface reports no formats" for an empty list.
VkSurfaceFormatKHR ChooseSwapchainSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats);
VkPresentModeKHR ChooseSwapchainPresentMode(const std::vector<VkPresentModeKHR>& modes, bool vsync);
// The drawable size is used only when the surface leaves the extent to the swap chain.
VkExtent2D ChooseSwapchainExtent(const VkSurfaceCapabilitiesKHR& capabilities, std::uint32_t drawableWidth,
                                 std::uint32_t drawableHeight);
std::uint32_t ChooseSwapchainImageCount(const VkSurfaceCapabilitiesKHR& capabilities);
// "CORVANE_BENCHMARK_NO_PRESENT": exactly "1" renders into off-screen images and never presents.
bool BenchmarkNoPresentRequested(const char* value);

}  // namespace Fast
