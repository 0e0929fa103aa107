#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

struct VkPhysicalDevice_T;
struct VkDevice_T;
struct VkRenderPass_T;
struct VkPipelineCache_T;

namespace Fast::Renderer {
class CachedPassShaderCompiler;
}  // namespace Fast::Renderer

namespace Fast::Tavro {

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
    void Shutdown() {}
    void ResetTemporalState() {}

private:
    std::filesystem::path cache_directory_;
    std::string reason_ = "not built in this version";
};

}  // namespace Fast::Tavro
