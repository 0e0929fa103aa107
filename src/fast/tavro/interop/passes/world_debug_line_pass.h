#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "fast/tavro/interop/vulkan_handles.h"

struct VkRenderPass_T;
struct VkPipelineCache_T;

namespace Fast::Renderer {
class CachedPassShaderCompiler;
}  // namespace Fast::Renderer

namespace Fast::Tavro {

struct WorldDebugLineSet;

// The pixel style of a line set on a target: half the line width, the dash length of the hidden parts
// and their opacity.
struct WorldDebugLineStyle {
    float halfWidth = 0.5f;
    float dashLength = 2.0f;
    float hiddenOpacity = 0.0f;
};
WorldDebugLineStyle ResolveWorldDebugLineStyle(std::uint32_t targetWidth, std::uint32_t targetHeight,
                                               const WorldDebugLineSet& lines);

// The pass's own GLSL 450 texts.
const char* WorldDebugLineVertexShaderText();
const char* WorldDebugLineFragmentShaderText();

// World-space debug lines (light gizmos, grass highlights) drawn as screen-space quads of a fixed pixel
// width into the native render target's open render pass, after the guest's draws; the parts behind
// scene geometry are drawn again dashed and faded. Plain Vulkan on the recording thread, no locks.
class WorldDebugLinePass {
public:
    WorldDebugLinePass();
    ~WorldDebugLinePass();
    WorldDebugLinePass(const WorldDebugLinePass&) = delete;
    WorldDebugLinePass& operator=(const WorldDebugLinePass&) = delete;

    // Formats and sample counts are their Vulkan values. Creates nothing: the pipelines are built at the
    // first Draw. True (available) when a device is given.
    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                    Renderer::CachedPassShaderCompiler& compiler, VkRenderPass_T* plain, VkRenderPass_T* guides,
                    std::uint32_t samples, bool dynamicRendering, std::uint32_t depthFormat,
                    VkPipelineCache_T* pipelineCache);
    // Destroys the pipelines and every buffer; the reason is kept.
    void Shutdown();
    // `attachments`: the target's attachment requirement bits. True when something was drawn. Once a
    // failure set the reason nothing is drawn until the next Initialize.
    bool Draw(VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial,
              std::uint32_t targetWidth, std::uint32_t targetHeight, const WorldDebugLineSet& lines,
              const std::array<float, 16>& viewProjection, const std::array<float, 2>& jitter,
              std::uint8_t attachments);
    const std::string& UnavailableReason() const;

    // Capacity in bytes of a frame slot's vertex buffer (0 before its first draw).
    std::uint64_t SlotCapacity(std::uint32_t frameSlot) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Fast::Tavro
