#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "fast/tavro/interop/vulkan_handles.h"

struct VkRenderPass_T;
struct VkPipelineCache_T;

namespace Fast::Renderer {
class CachedPassShaderCompiler;
}  // namespace Fast::Renderer

namespace Fast::Tavro {

struct WorldDebugLineSet;

// Debug lines drawn into the world (light gizmos and the like). Not built in this version: nothing is
// ever drawn.
class WorldDebugLinePass {
public:
    WorldDebugLinePass() = default;
    WorldDebugLinePass(const WorldDebugLinePass&) = delete;
    WorldDebugLinePass& operator=(const WorldDebugLinePass&) = delete;

    // Formats and sample counts are their Vulkan values.
    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                    Renderer::CachedPassShaderCompiler& compiler, VkRenderPass_T* plain, VkRenderPass_T* guides,
                    std::uint32_t samples, bool dynamicRendering, std::uint32_t depthFormat,
                    VkPipelineCache_T* pipelineCache);
    void Shutdown() {}
    // `attachments`: the target's attachment requirement bits.
    bool Draw(VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial,
              std::uint32_t targetWidth, std::uint32_t targetHeight, const WorldDebugLineSet& lines,
              const std::array<float, 16>& viewProjection, const std::array<float, 2>& jitter,
              std::uint8_t attachments);
    const std::string& UnavailableReason() const { return reason_; }

private:
    std::string reason_;
};

}  // namespace Fast::Tavro
