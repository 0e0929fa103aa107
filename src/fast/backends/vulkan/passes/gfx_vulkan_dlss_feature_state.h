#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/tavro/interop/upscaler_types.h"

namespace Fast {

// The DLSS features recorded by a run, with the swap-chain extent they were made for.
struct GfxRenderingAPIVulkan::DlssFeatureRecord {
    std::vector<Tavro::NriDlssFeatureKey> keys;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const DlssFeatureRecord&, const DlssFeatureRecord&) = default;
};

// The DLSS feature record as loaded, the generation last seen (none at first), and whether a
// recorded feature waits to be prepared at frame start.
class VulkanDlssFeatureState {
public:
    std::optional<GfxRenderingAPIVulkan::DlssFeatureRecord> mDlssFeatureRecord;
    std::optional<std::uint64_t> mDlssFeatureGeneration;
    std::atomic<bool> mDlssFeaturePending{false};
};

}  // namespace Fast
