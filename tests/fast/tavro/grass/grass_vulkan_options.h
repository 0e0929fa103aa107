#pragma once

// The device options of the grass GPU tests that check their barriers as well.

#include "tavro_test/vulkan_test_context.h"

namespace grass_test {

inline tavro_test::VulkanTestOptions SynchronizationChecked() {
    tavro_test::VulkanTestOptions options;
    options.synchronization_validation = true;
    return options;
}

}  // namespace grass_test
