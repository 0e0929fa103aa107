#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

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
struct PicaResolvedDrawStreamView;
}  // namespace Fast::Renderer3ds

namespace Fast::Renderer {
class CachedPassShaderCompiler;
}  // namespace Fast::Renderer

namespace Fast::Tavro {

class EffectGeometryProviderPlan;
struct InteractiveGrassSettings;
struct NriDirectionalShadowHistorySnapshot;
struct ToonSurfaceParameters;

// Player-reactive grass drawn into finished native render targets. Not built in this version: never
// available; the placement cache folder is kept and never read or written.
class InteractiveGrassPass {
public:
    InteractiveGrassPass() = default;
    InteractiveGrassPass(const InteractiveGrassPass&) = delete;
    InteractiveGrassPass& operator=(const InteractiveGrassPass&) = delete;

    // Formats and sample counts are their Vulkan values.
    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                    Renderer::CachedPassShaderCompiler& compiler, VkRenderPass_T* singleAttachment,
                    VkRenderPass_T* sevenAttachments, std::uint32_t samples, bool dynamicRendering,
                    std::uint32_t depthFormat, VkPipelineCache_T* pipelineCache);
    void SetCacheDirectory(std::filesystem::path directory) { cache_directory_ = std::move(directory); }
    const std::filesystem::path& CacheDirectory() const { return cache_directory_; }
    const std::string& UnavailableReason() const { return reason_; }
    // Records the frame's grass work for a target outside any render pass; true when blades are ready
    // for `DrawPrepared`. Never in this version.
    bool Prepare(VkCommandBuffer_T* commandBuffer, std::uint32_t width, std::uint32_t height,
                 const Renderer3ds::PicaPerspectiveCameraState& camera, const InteractiveGrassSettings& settings,
                 const ToonSurfaceParameters& toon, const Renderer3ds::PicaResolvedDrawStreamView& draws,
                 std::uint32_t frameSerial, std::uint64_t targetNamespace, std::uint32_t targetValue,
                 std::uint32_t frameSlot, const EffectGeometryProviderPlan& plan,
                 const NriDirectionalShadowHistorySnapshot& shadowHistory, std::array<float, 2> jitter,
                 bool jitterActive, bool temporalHistory, TavroVulkanGpuProfiler* profiler) {
        (void)commandBuffer, (void)width, (void)height, (void)camera, (void)settings, (void)toon, (void)draws;
        (void)frameSerial, (void)targetNamespace, (void)targetValue, (void)frameSlot, (void)plan;
        (void)shadowHistory, (void)jitter, (void)jitterActive, (void)temporalHistory, (void)profiler;
        return false;
    }
    // Draws the prepared blades inside the target's render pass; true when grass was drawn.
    bool DrawPrepared(VkCommandBuffer_T* commandBuffer, std::uint32_t width, std::uint32_t height,
                      const EffectGeometryProviderPlan& plan, std::uint8_t attachmentRequirements) {
        (void)commandBuffer, (void)width, (void)height, (void)plan, (void)attachmentRequirements;
        return false;
    }
    std::uint32_t LastBladeCount() const { return 0; }
    std::uint32_t LastMotionBladeCount() const { return 0; }
    void Shutdown() {}
    void ResetTemporalState() {}

private:
    std::filesystem::path cache_directory_;
    std::string reason_ = "not built in this version";
};

}  // namespace Fast::Tavro
