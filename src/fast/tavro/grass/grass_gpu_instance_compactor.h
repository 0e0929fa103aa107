#pragma once

// The frame's blade instances on the GPU: the visible static anchors (from the CPU list or the GPU
// selection) become 17-word instances with their interaction bend (field sample plus actor
// contacts), and a per-anchor history gives each blade its bend of the previous frame. Render
// thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fast/records/grass_interactor.h"
#include "fast/tavro/grass/grass_gpu_selector.h"
#include "fast/tavro/grass/grass_world_placement.h"
#include "fast/tavro/interop/vulkan_handles.h"
#include "fast/tavro/settings/interactive_grass_settings.h"

struct VkPipelineCache_T;

namespace Fast::Tavro {

class GrassInteractionField;

inline constexpr std::uint32_t kGrassInstanceWords = 17;

// A coarse grid over the actors' swept boxes so each blade tests only the actors that can reach it.
struct GrassActorCells {
    struct Range {
        std::uint32_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;  // inclusive cells
    };
    float originX = 0.0f;
    float originZ = 0.0f;
    float inverseCellSize = 0.0f;
    std::uint32_t width = 0;  // 0: no grid, every actor is tested
    std::uint32_t height = 0;
    // width * height + 1 exclusive offsets, then the actor indices of every cell in cell order.
    std::vector<std::uint32_t> words;
};

GrassActorCells BuildGrassActorCells(std::span<const GrassInteractor> actors, float radiusScale);

struct GrassStaticAnchorSegment {
    const GrassWorldAnchor* anchors = nullptr;
    std::uint64_t count = 0;
};

struct GrassGpuInstanceCompactionRequest {
    VkCommandBuffer_T* commandBuffer = nullptr;
    std::uint32_t frameIndex = 0;
    std::uint64_t frameStamp = 0;  // consecutive frames differ by exactly 1
    std::uint64_t anchorKey = 0;   // equal keys mean equal anchors
    std::span<const GrassStaticAnchorSegment> anchorSegments;
    std::uint64_t anchorCount = 0;
    const std::uint32_t* visibleIndices = nullptr;
    std::uint64_t visibleCount = 0;
    const GrassInteractionField* field = nullptr;
    std::span<const GrassInteractor> actors;
    const InteractiveGrassSettings* settings = nullptr;
    std::uint64_t visibleKey = 0;  // 0: no key
    bool allowReuse = false;
    GrassGpuSelector* selector = nullptr;  // non-null for GPU selection
    GrassGpuSelectionRequest selection;
};

struct GrassGpuInstanceCompactionResult {
    VkBuffer_T* instanceBuffer = nullptr;
    std::uint32_t instanceCount = 0;
    std::uint64_t uploadedBytes = 0;
    std::uint64_t staticUploadBytes = 0;
    bool visibleUnchanged = false;
    bool reused = false;
    VkBuffer_T* visibleBuffer = nullptr;
    VkBuffer_T* previousBendBuffer = nullptr;
    VkBuffer_T* controlBuffer = nullptr;
    bool gpuSelected = false;
};

std::string GrassGpuCompactionShaderText();

class GrassGpuInstanceCompactor {
public:
    GrassGpuInstanceCompactor();
    ~GrassGpuInstanceCompactor();
    GrassGpuInstanceCompactor(const GrassGpuInstanceCompactor&) = delete;
    GrassGpuInstanceCompactor& operator=(const GrassGpuInstanceCompactor&) = delete;

    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                    Fast::Renderer::CachedPassShaderCompiler& compiler, VkPipelineCache_T* pipelineCache);
    void Shutdown();
    bool Compact(const GrassGpuInstanceCompactionRequest& request, GrassGpuInstanceCompactionResult& result);
    void ResetHistory();
    const std::string& UnavailableReason() const;
    // Replacing a shared buffer, and Shutdown, wait for the GPU through this; without one, for the
    // whole device.
    void SetIdleWait(std::function<void()> wait);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Fast::Tavro
