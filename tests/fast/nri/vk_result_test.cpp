/*
 * Checks how nri::ResultFromVk folds many Vulkan result codes into the smaller nri::Result set,
 * one table row per code. A suboptimal swapchain still counts as success, and codes without a
 * closer match become FAILURE.
 */
#include "fast/nri/vk_result.h"

#include <gtest/gtest.h>

namespace {

TEST(NriVkResult, MapsVulkanResults) {
  struct Case {
    VkResult vk;
    nri::Result expected;
  };
  const Case cases[] = {
      {VK_SUCCESS, nri::Result::SUCCESS},
      {VK_SUBOPTIMAL_KHR, nri::Result::SUCCESS},
      {VK_ERROR_OUT_OF_DATE_KHR, nri::Result::OUT_OF_DATE},
      {VK_ERROR_OUT_OF_HOST_MEMORY, nri::Result::OUT_OF_MEMORY},
      {VK_ERROR_OUT_OF_DEVICE_MEMORY, nri::Result::OUT_OF_MEMORY},
      {VK_ERROR_DEVICE_LOST, nri::Result::DEVICE_LOST},
      {VK_ERROR_EXTENSION_NOT_PRESENT, nri::Result::UNSUPPORTED},
      {VK_ERROR_FORMAT_NOT_SUPPORTED, nri::Result::UNSUPPORTED},
      {VK_ERROR_SURFACE_LOST_KHR, nri::Result::FAILURE},
      {VK_NOT_READY, nri::Result::FAILURE},
      {VK_TIMEOUT, nri::Result::FAILURE},
      {VK_ERROR_INITIALIZATION_FAILED, nri::Result::FAILURE},
      {VK_ERROR_UNKNOWN, nri::Result::FAILURE},
  };
  for (const auto& c : cases) {
    // A VkResult streams as its number, which names the failing row.
    EXPECT_EQ(nri::ResultFromVk(c.vk), c.expected) << "VkResult " << c.vk;
  }
}

TEST(NriVkResult, OutOfDateIs254AsAByte) {
  EXPECT_EQ(static_cast<int>(nri::Result::SUCCESS), 0);
  // The cast keeps the value modulo 256, so this pins the low byte.
  EXPECT_EQ(static_cast<std::uint8_t>(nri::Result::OUT_OF_DATE), 254);
}

}  // namespace
