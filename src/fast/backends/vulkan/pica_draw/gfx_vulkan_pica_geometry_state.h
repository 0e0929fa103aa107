#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "fast/backends/vulkan/device/gfx_vulkan_buffer_allocation.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/pica/pica_geometry_registry.h"
#include "fast/pica/pica_water_texture_catalog.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_geometry_records.h"

namespace Fast {

// Native PICA geometry and water: the geometry registry, each cached geometry's per-slot buffers, the
// retired buffers and transient arenas per slot, the water catalogue, triangle cache, ripples and
// flow tracks.
class VulkanPicaGeometryState {
public:
    using BufferAllocation = GfxRenderingAPIVulkan::BufferAllocation;
    using NativePicaGeometryBuffer = GfxRenderingAPIVulkan::NativePicaGeometryBuffer;
    using NativePicaGeometryArena = GfxRenderingAPIVulkan::NativePicaGeometryArena;

    Tavro::PicaGeometryRegistry mPicaGeometryRegistry{2048};
    std::unordered_map<std::uint64_t, NativePicaGeometryBuffer> mNativePicaGeometry;
    std::array<std::vector<BufferAllocation>, 2> mRetiredNativePicaGeometryBuffers;
    std::array<NativePicaGeometryArena, 2> mNativePicaGeometryArenas;
    std::optional<Renderer3ds::PicaWaterTextureCatalog> mWaterTextureCatalog;
    bool mWaterTextureCatalogAttempted = false;
    std::unordered_map<std::uint64_t, std::shared_ptr<const Renderer3ds::PicaWaterTriangles>> mWaterTriangleCache;
    Renderer3ds::PicaWaterRippleField mWaterRipples;
    std::array<Renderer3ds::PicaWaterRing, Renderer3ds::kPicaWaterRingCount> mPublishedWaterRings{};
    std::optional<std::uint64_t> mWaterRippleFrame;
    std::unordered_map<std::uint64_t, Renderer3ds::PicaWaterFlowTrack> mWaterFlowTracks;
};

}  // namespace Fast
