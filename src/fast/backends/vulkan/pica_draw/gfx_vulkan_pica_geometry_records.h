#pragma once

// The geometry and water records the backend class names in its placement and water signatures.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "fast/backends/vulkan/device/gfx_vulkan_buffer_allocation.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/pica/pica_geometry_registry.h"
#include "fast/pica/pica_water_flow.h"
#include "fast/pica/pica_water_surface.h"
#include "fast/tavro/shadows/pica_gi_instance.h"
#include "fast/tavro/shadows/pica_shadow_caster_records.h"
#include "fast/pica/pica_pbr_seam_cache.h"

namespace Fast {

// What a draw binds its vertices and indices from.
struct GfxRenderingAPIVulkan::NativePicaGeometryPlacement {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceSize bufferSize = 0;
    void* mapped = nullptr;
    VkDeviceSize offset = 0;  // of the geometry's byte image inside the buffer
    bool persistent = false;
};

// A cached geometry's buffers, one per frame slot so that a frame never overwrites what the other
// may still read, and the per-geometry caches of the shadow and GI captures.
struct GfxRenderingAPIVulkan::NativePicaGeometryBuffer {
    struct Slot {
        BufferAllocation allocation;
        std::uint64_t version = 0;  // last uploaded; 0 = nothing uploaded
        std::uint64_t contentHash = 0;
    };
    std::array<Slot, 2> slots{};
    Renderer3ds::PicaShadowCasterCache casterCache;
    Renderer3ds::PicaGiGeometryCache giCache;
    Renderer3ds::PicaPbrSeamCache seamCache;
    std::uint64_t lastPlacement = 0;
};

// The frame slot's bump arena for geometry without a stable identity.
struct GfxRenderingAPIVulkan::NativePicaGeometryArena {
    BufferAllocation buffer;
    VkDeviceSize used = 0;
};

// Where one draw's water lies; all empty for a draw that is not water.
struct GfxRenderingAPIVulkan::NativePicaWaterSurface {
    std::optional<std::uint32_t> matchedBody;
    std::optional<std::pair<std::array<float, 3>, std::array<float, 3>>> bounds;  // world min, max
    bool reachesBody = false;
    bool catalogued = false;
    std::optional<Renderer3ds::PicaSceneWaterBody> fallbackBody;
    std::uint8_t catalogueFlags = 0;
    std::shared_ptr<const Renderer3ds::PicaWaterTriangles> triangles;  // catalogued draws only
    std::uint64_t trianglesKey = 0;
};

}  // namespace Fast
