#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

// The DLSS feature record as loaded, the generation last seen (none at first), and whether a
// recorded feature waits to be prepared at frame start.
class VulkanDlssFeatureState {
public:
    std::optional<GfxRenderingAPIVulkan::DlssFeatureRecord> mDlssFeatureRecord;
    std::optional<std::uint64_t> mDlssFeatureGeneration;
    std::atomic<bool> mDlssFeaturePending{false};
};

}  // namespace Fast
