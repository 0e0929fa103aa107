/*
 * Checks that FindPicaDepthFormat picks the depth format that an external Python script works out
 * for the machine. The script runs as a child process, and both answers are compared as format
 * names.
 */
#include "fast/backends/vulkan_pica/pica_depth_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {
namespace {

// Any other format becomes text that lacks the VK_FORMAT_ prefix, so it can never equal an
// accepted reference.
std::string FormatName(VkFormat format) {
    switch (format) {
        case VK_FORMAT_D32_SFLOAT:
            return "VK_FORMAT_D32_SFLOAT";
        case VK_FORMAT_D32_SFLOAT_S8_UINT:
            return "VK_FORMAT_D32_SFLOAT_S8_UINT";
        case VK_FORMAT_D24_UNORM_S8_UINT:
            return "VK_FORMAT_D24_UNORM_S8_UINT";
        default:
            return "unexpected " + std::to_string(int(format));
    }
}

// What vulkaninfo lists for the device decides the expected format.
std::string ReferenceFormat() {
    std::string output;
    FILE* pipe = popen((TAVRO_PYTHON3 " " + std::string(TAVRO_DEPTH_FORMAT_REFERENCE)).c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    if (pclose(pipe) != 0) return "reference failed";
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    return output;
}

TEST(FindPicaDepthFormat, ReturnsTheFirstCandidateVulkaninfoListsAsSampledDepthAttachment) {
    tavro_test::VulkanTestContext vulkan;
    const std::string expected = ReferenceFormat();
    // rfind from position 0 is a prefix test. It stops the test when the script could not start,
    // exited with an error or printed something else, and shows that text.
    ASSERT_EQ(expected.rfind("VK_FORMAT_", 0), 0u) << expected;
    EXPECT_EQ(FormatName(FindPicaDepthFormat(vulkan.PhysicalDevice())), expected);
    vulkan.Teardown();
    vulkan.ExpectNoValidationMessages();
}

}  // namespace
}  // namespace Fast::Tavro
