#pragma once

// Lights the vertices of selected guest draws of the frame into a floating-point atlas, one texel per
// vertex, so that grass blades take the lit colour of the ground they grow on. The draw's own vertex
// program runs again with each vertex moved onto its texel. Render thread only; with a preparation
// queue the pipeline of each new vertex program is made on its workers.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "fast/tavro/interop/vulkan_handles.h"

struct VkPipelineCache_T;
struct VkSampler_T;

namespace Fast::Renderer {
class CachedPassShaderCompiler;
}

namespace Fast::Renderer3ds {

struct PicaResolvedDrawStreamView;
class PicaPreparationQueue;

inline constexpr std::uint32_t kPicaSurfaceAtlasWidth = 256;
inline constexpr std::uint32_t kPicaSurfaceAtlasHeight = 1024;
inline constexpr std::uint32_t kPicaSurfaceAtlasTexels = kPicaSurfaceAtlasWidth * kPicaSurfaceAtlasHeight;
inline constexpr std::uint32_t kPicaSurfaceSetsPerSlot = 256;

struct PicaSurfaceLightingRequest {
    std::uint64_t drawIdentity = 0;
    std::uint32_t vertexCount = 0;
    std::uint32_t atlasOffset = 0;
    bool allocated = false;
    std::uint64_t submissionId = 0;
    std::uint32_t packedScales = 0;
    bool responseAvailable = false;
    bool pipelinePending = false;  // unlit because its pipeline is still being made
};

class PicaSurfaceLightingPass {
public:
    PicaSurfaceLightingPass();
    ~PicaSurfaceLightingPass();
    PicaSurfaceLightingPass(const PicaSurfaceLightingPass&) = delete;
    PicaSurfaceLightingPass& operator=(const PicaSurfaceLightingPass&) = delete;

    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                    Fast::Renderer::CachedPassShaderCompiler& compiler, bool threeOutputs,
                    VkPipelineCache_T* pipelineCache);
    void Shutdown();
    // Shutdown waits for the GPU through this; without one, for the whole device.
    void SetIdleWait(std::function<void()> wait);
    // The workers that make the pipeline of a vertex program first drawn: until it is done, Prepare
    // leaves that draw's requests unallocated, marks them `pipelinePending` and counts them in
    // `PendingPipelines`. Null makes the pipelines on the calling thread. Taken by the next Initialize;
    // the queue outlives Shutdown.
    void SetPreparationQueue(PicaPreparationQueue* queue) { preparationQueue_ = queue; }
    // Requests of the last Prepare left unlit because their pipeline is still being made.
    std::uint32_t PendingPipelines() const;

    // False only when the pass is not initialised.
    bool Prepare(VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial,
                 const PicaResolvedDrawStreamView& draws, std::span<PicaSurfaceLightingRequest> requests,
                 const std::array<float, 3>& shadowDirection);

    VkImageView_T* View(std::uint32_t frameSlot) const;
    VkSampler_T* Sampler() const;
    // The atlas format as a u32 (for read-back after Prepare).
    std::uint32_t AtlasFormat() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::function<void()> idleWait_;
    PicaPreparationQueue* preparationQueue_ = nullptr;
};

}  // namespace Fast::Renderer3ds
