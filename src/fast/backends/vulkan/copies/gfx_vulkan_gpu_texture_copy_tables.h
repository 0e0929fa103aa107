#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/pica/pica_tiled_copy_regions.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_record.h"

namespace Fast {

// The native texture-copy path's run counters, printed when the pipeline caches are stored.
struct VulkanPicaCopyCounters {
    std::uint64_t gpuCopyResolutions = 0;
    std::uint64_t gpuCopyProducer = 0;
    std::uint64_t gpuCopyBound = 0;
    std::uint64_t gpuCopyBytes = 0;
    std::uint64_t gpuCopyPixels = 0;
    std::uint64_t gpuCopyNativePixels = 0;
    std::uint64_t gpuCopyRegions = 0;
    std::uint64_t gpuCopyProducerRestores = 0;
    std::uint64_t gpuCopyFallbackUnknown = 0;
    std::uint64_t gpuCopyFallbackUncaptured = 0;
    std::uint64_t gpuCopyFallbackLayout = 0;
    std::uint64_t gpuCopyFallbackMips = 0;
    double gpuCopyResolveSeconds = 0.0;
    double gpuCopyBindSeconds = 0.0;
    std::uint64_t rawEncodeComparedBytes = 0;
    std::uint64_t rawEncodeMismatches = 0;
    std::uint64_t rawCopies = 0;
    std::uint64_t rawSpans = 0;
    std::uint64_t rawInvalidatedTextures = 0;
    std::uint64_t rawReadbackBytes = 0;
    std::uint64_t rawWritebackBytes = 0;
    double rawReadbackMs = 0.0;
    double rawEncodeMs = 0.0;
    double rawInvalidateMs = 0.0;
    double rawSpanMs = 0.0;
    double rawCommitMs = 0.0;
    std::uint64_t deferredCopies = 0;
    std::uint64_t deferredMaterializations = 0;
    std::uint64_t deferredPrefixWaits = 0;
    std::uint64_t deferredPeakProducers = 0;
};

// One captured copy (the backend's GpuTextureCopySurface); copyable into the table, the copy sharing the
// lifetime token.
struct VulkanGpuTextureCopySurface {
    std::uint64_t producer_id = 0;  // 0 until published
    std::uint64_t render_target_namespace = 0;
    std::uint64_t completion_id = 0;
    std::uint64_t after_draw_submission_id = 0;
    std::uint32_t output_physical_address = 0;
    std::uint32_t native_byte_size = 0;  // the source target in PICA layout
    std::uint32_t native_width = 0;
    std::uint32_t native_height = 0;
    std::uint8_t native_format = 0;
    std::uint32_t source_physical_address = 0;
    std::uint32_t source_width = 0;
    std::uint32_t source_height = 0;
    std::uint8_t source_native_format = 0;
    std::vector<Renderer3ds::PicaRawCopySpan> spans;  // walk order
    std::uint32_t internal_width = 0;  // 0 when nothing was captured
    std::uint32_t internal_height = 0;
    std::uint8_t color_encoding = 2;
    bool scene_effects_resolved = false;
    VkImage image = VK_NULL_HANDLE;  // owned RGBA8 capture; null when nothing was captured
    VkImageLayout image_layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    std::uint64_t capture_frame_serial = 0;
    std::uint64_t last_derived_frame_serial = 0;
    std::vector<std::uint8_t> pixel_bytes;        // restored RGBA8 waiting to become `image`
    VkImage native_bytes_image = VK_NULL_HANDLE;  // the attachment without scene effects, when `image` has them
    std::vector<std::uint8_t> encoded_bytes;      // filled by the first lazy read
    std::shared_ptr<const std::uint64_t> lifetime_token;  // held by every lazy reader
};
// How a texture is derived from copy surfaces (the backend's GpuTextureCopyDerivation).
struct VulkanGpuTextureCopyDerivation {
    struct Group {
        std::uint64_t producer_id = 0;
        std::vector<Renderer3ds::PicaTextureCopyRegion> regions;
    };
    std::vector<Group> groups;  // one per producer, in order of first reference
    bool covers_whole_texture = false;
    std::uint32_t min_x = 0;  // native texels; max exclusive
    std::uint32_t min_y = 0;
    std::uint32_t max_x = 0;
    std::uint32_t max_y = 0;
    std::uint32_t scale_x = 1;
    std::uint32_t scale_y = 1;
    std::uint32_t declared_width = 0;
    std::uint32_t declared_height = 0;
    std::uint32_t derived_width = 0;
    std::uint32_t derived_height = 0;
    std::uint8_t color_encoding = 2;
    bool scene_effects_resolved = false;
    std::uint64_t completion_id = 0;
};

// The GPU texture copies' tables: the published copy surfaces by producer, the producers of each copy
// version, the pinned and completed copies and the images made from restored pixels.
class VulkanGpuTextureCopyTables {
public:
    // Process-wide switches, read from the environment once: "CORVANE_GPU_COPY_DUMP" (empty when
    // unset) and "CORVANE_RAW_COPY_ENCODE_VERIFY" (on when set at all), and the two once-only dumps.
    static std::string& GpuTextureCopyDumpPrefix();
    static bool& RawCopyEncodeVerifySwitch();
    static inline bool sGpuTextureCopyCaptureDumped = false;
    static inline bool sGpuTextureCopyConsumerDumped = false;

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
    // Printed when the pipeline caches are stored.
    VulkanPicaCopyCounters mPicaCopyCounters;
};

// An image offered to a texture copy for capture.
struct GfxRenderingAPIVulkan::GpuTextureCopySourceImport {
    VkImage image = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t sourceShaderReadable = 0;  // 0 rests as a colour attachment, 1 as a shader resource
    std::uint8_t colorEncoding = 2;         // a Tavro::SceneColorEncoding
    std::uint8_t sceneEffectsResolved = 0;
};

}  // namespace Fast
