#pragma once

#include <vulkan/vulkan_core.h>

#include <stdexcept>
#include <string>

namespace Fast {
namespace {

// Every Vulkan result of the native PICA code goes through here.
inline void CheckNativeVk(VkResult result, const char* what) {
    if (result != VK_SUCCESS) {
        throw std::runtime_error(std::string(what) + " failed with VkResult " +
                                 std::to_string(static_cast<int>(result)));
    }
}

}  // namespace
}  // namespace Fast
