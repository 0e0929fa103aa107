#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "fast/records/pica_attachment_requirements.h"
#include "fast/records/pica_resolved_draw_stream_view.h"

struct VkPhysicalDevice_T;
struct VkDevice_T;
struct VkRenderPass_T;
struct VkPipelineCache_T;
struct VkCommandBuffer_T;

namespace Fast {
class TavroVulkanGpuProfiler;
}  // namespace Fast

namespace Fast::Renderer3ds {
struct PicaPerspectiveCameraState;
class PicaPreparationQueue;
}  // namespace Fast::Renderer3ds

namespace Fast::Renderer {
class CachedPassShaderCompiler;
}  // namespace Fast::Renderer

namespace Fast::Tavro {

class EffectGeometryProviderPlan;
struct InteractiveGrassSettings;
struct NriDirectionalShadowHistorySnapshot;
struct ToonSurfaceParameters;

// Player-reactive grass drawn into finished native render targets: blade pipelines, streaming buffers
// and descriptor sets on the renderer's device, and the CPU state kept between frames. Renderer thread
// only.
class InteractiveGrassPass {
public:
    struct Impl;

    InteractiveGrassPass();
    ~InteractiveGrassPass();
    InteractiveGrassPass(const InteractiveGrassPass&) = delete;
    InteractiveGrassPass& operator=(const InteractiveGrassPass&) = delete;

    // Formats and sample counts are their Vulkan values. Shuts down first; false with the reason in
    // `UnavailableReason` when anything cannot be made, leaving the pass shut down.
    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                    Renderer::CachedPassShaderCompiler& compiler, VkRenderPass_T* singleAttachment,
                    VkRenderPass_T* sevenAttachments, std::uint32_t samples, bool dynamicRendering,
                    std::uint32_t depthFormat, VkPipelineCache_T* pipelineCache);
    // Waits for the device and for a pipeline preparation still running, then releases every GPU
    // object; safe before `Initialize` and twice.
    void Shutdown();
    // The workers that make the pass's pipelines when grass first runs, while `Prepare` skips the
    // frames as "preparing"; null makes them on the calling thread. The queue outlives `Shutdown`.
    void SetPreparationQueue(Renderer3ds::PicaPreparationQueue* queue);
    // Every wait for the GPU of the pass and its parts (selection, compaction, surface lighting) goes
    // through this; without one, for the whole device. Kept across `Shutdown`.
    void SetIdleWait(std::function<void()> wait);

    // The placement builder's disk-cache folder; "CORVANE_GRASS_DISK_CACHE" = "0" hands it an empty one.
    void SetCacheDirectory(std::filesystem::path directory);
    // The folder the builder was given last.
    const std::filesystem::path& CacheDirectory() const;
    const std::string& UnavailableReason() const;

    // Records the frame's grass work for a target outside any render pass; true when blades are ready
    // for `DrawPrepared`. Publishes its status to the grass telemetry on every exit; a caught error
    // becomes `UnavailableReason`.
    bool Prepare(VkCommandBuffer_T* commandBuffer, std::uint32_t width, std::uint32_t height,
                 const Renderer3ds::PicaPerspectiveCameraState& camera, const InteractiveGrassSettings& settings,
                 const ToonSurfaceParameters& toon, Renderer3ds::PicaResolvedDrawStreamView drawStream,
                 std::uint64_t frameIndex, std::uint64_t targetKey, std::uint32_t targetSubKey,
                 std::uint32_t frameSlot, const EffectGeometryProviderPlan& plan,
                 const NriDirectionalShadowHistorySnapshot& shadowHistory, const std::array<float, 2>& jitterPixels,
                 bool applyJitter, bool trackMotion, TavroVulkanGpuProfiler* profiler);
    // Records the prepared blades inside the target's render pass (or dynamic rendering scope); true
    // when it recorded, also for no batch. Consumes the prepared frame.
    bool DrawPrepared(VkCommandBuffer_T* commandBuffer, std::uint32_t width, std::uint32_t height,
                      const EffectGeometryProviderPlan& plan, Renderer3ds::PicaAttachmentRequirements attachments);

    std::uint32_t LastBladeCount() const;
    // True while the GPU selection route draws without a read-back yet: `LastBladeCount` is not the
    // drawn count then (it arrives a frame later).
    bool LastBladeCountPending() const;
    std::uint32_t LastMotionBladeCount() const;
    void ResetTemporalState();

    // For tests and the frame preparation's own files.
    Impl& Implementation() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Fast::Tavro
