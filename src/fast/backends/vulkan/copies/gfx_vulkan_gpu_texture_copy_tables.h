#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

// The GPU texture copies' tables: the published copy surfaces by producer, the producers of each copy
// version, the pinned and completed copies and the images made from restored pixels.
class VulkanGpuTextureCopyTables {
public:
    using GpuTextureCopySurface = GfxRenderingAPIVulkan::GpuTextureCopySurface;
    using TextureRecord = GfxRenderingAPIVulkan::TextureRecord;

    using GpuTextureCopyVersion = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;  // ns, completion, draw
    std::map<std::uint64_t, GpuTextureCopySurface> mGpuTextureCopySurfaces;
    std::map<GpuTextureCopyVersion, std::uint64_t> mGpuTextureCopyVersions;
    std::uint64_t mGpuTextureCopyProducerCounter = 0;
    std::set<std::pair<std::uint64_t, std::uint64_t>> mPinnedPicaTextureCopies;  // (ns, completion)
    bool mPinnedPicaTextureCopiesActive = false;
    // (ns, output address) -> (completion, guest bytes coherent)
    std::map<std::pair<std::uint64_t, std::uint32_t>, std::pair<std::uint64_t, bool>> mCompletedPicaTextureCopies;
    bool mRawCopyEncodeVerify = false;
    std::map<VkImage, TextureRecord> mRestoredGpuTextureCopyImages;  // images made from restored pixels
};

}  // namespace Fast
