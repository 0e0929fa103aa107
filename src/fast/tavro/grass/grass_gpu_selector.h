#pragma once

// Per-frame blade selection on the GPU: three compute dispatches (count, scan, scatter) that apply
// the level-of-detail decisions and frustum test of the CPU path, cut the visible set to a global
// capacity in a fixed order, and write the visible anchor list and one indexed-indirect draw
// command per source and slot. Render thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_lod.h"
#include "fast/tavro/interop/vulkan_handles.h"

struct VkPipelineCache_T;

namespace Fast::Renderer {
class CachedPassShaderCompiler;
}

namespace Fast::Tavro {

inline constexpr std::uint32_t kGrassSelectionMaxSources = 16;
inline constexpr std::uint32_t kGrassSelectionMaxSlots = 7;
inline constexpr std::uint32_t kGrassSelectionTuftBin = 24;

struct GrassGpuSelectionSource {
    const std::uint32_t* clusters = nullptr;  // 8 words per cluster, as `GrassWorldCluster`
    std::uint64_t clusterCount = 0;
    std::uint32_t anchorBase = 0;
    std::array<float, 16> viewProjection{};  // column-major
    std::array<float, 3> eye{};
};

struct GrassGpuSelectionSlot {
    std::uint32_t bin = 0;  // 0 .. 24, strictly increasing over the slots
    std::uint32_t indexCount = 0;
    std::uint32_t firstIndex = 0;
};

struct GrassGpuSelectionRequest {
    VkCommandBuffer_T* commandBuffer = nullptr;
    std::uint32_t frameIndex = 0;
    std::uint64_t clusterKey = 0;  // equal keys mean equal cluster words
    VkBuffer_T* anchorBuffer = nullptr;
    std::uint64_t anchorCount = 0;
    const GrassGpuSelectionSource* sources = nullptr;
    std::uint64_t sourceCount = 0;
    const GrassGpuSelectionSlot* slots = nullptr;
    std::uint64_t slotCount = 0;
    GrassLodPolicy policy;
    float drawDistanceSquared = 0.0f;
    float bladeRadiusScale = 1.0f;
    bool frustumCulling = true;
    std::uint32_t capacity = 0;
    bool verify = false;
};

struct GrassGpuSelectionResult {
    VkBuffer_T* visibleBuffer = nullptr;
    VkBuffer_T* controlBuffer = nullptr;
    std::uint32_t capacity = 0;
};

struct GrassGpuSelectionReadback {
    bool valid = false;
    std::uint32_t admittedTotal = 0;
    std::array<std::array<std::uint32_t, kGrassSelectionMaxSlots>, kGrassSelectionMaxSources> admitted{};
    std::vector<std::uint32_t> visible;  // only when the recording asked to verify
};

// Control buffer layout: dispatch arguments, the admitted total, then a draw command of 5 words per
// source and slot (8 slots a source), then the rank offsets.
inline constexpr std::uint32_t kGrassSelectionDrawBase = 4;
inline constexpr std::uint32_t kGrassSelectionRankBase = 4 + kGrassSelectionMaxSources * 8 * 5;

// The selection shader text; "GRASS_SELECTION_PASS" 0, 1 or 2 picks count, scan or scatter.
std::string GrassGpuSelectionShaderText();

class GrassGpuSelector {
public:
    GrassGpuSelector();
    ~GrassGpuSelector();
    GrassGpuSelector(const GrassGpuSelector&) = delete;
    GrassGpuSelector& operator=(const GrassGpuSelector&) = delete;

    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                    Fast::Renderer::CachedPassShaderCompiler& compiler, VkPipelineCache_T* pipelineCache);
    void Shutdown();
    bool Available() const;
    const std::string& UnavailableReason() const;
    // Replacing a shared buffer, and Shutdown, wait for the GPU through this; without one, for the
    // whole device.
    void SetIdleWait(std::function<void()> wait);

    bool Record(const GrassGpuSelectionRequest& request, GrassGpuSelectionResult& result);
    // Meaningful once the GPU has finished the frame that recorded into this slot.
    GrassGpuSelectionReadback ReadBack(std::uint32_t frameIndex) const;

    // Bytes copied into staging for cluster words since construction: stays put while keys repeat.
    std::uint64_t UploadedClusterBytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Fast::Tavro
