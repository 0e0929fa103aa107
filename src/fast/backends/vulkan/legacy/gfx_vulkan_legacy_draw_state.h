#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "fast/backends/vulkan/device/gfx_vulkan_buffer_allocation.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_compat_shaders.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_draw.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_pipeline.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_shader_program.h"

namespace Fast {

// One caller key's vertex data, a copy per frame slot.
struct GfxRenderingAPIVulkan::CachedVertexBuffer {
    std::array<BufferAllocation, 2> slots{};
    std::array<std::uint64_t, 2> versions{};
    std::uint64_t floatCount = 0;
    std::uint64_t triangleCount = 0;
    std::uint32_t lastUsedFrame = 0;
};

// An interface framebuffer other than 0; only the shadow2d path gives it Vulkan objects.
struct GfxRenderingAPIVulkan::OffscreenFramebufferRecord {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t kind = 0;  // 0 none, 1 shadow2d R32UI target
    VkImage colorImage = VK_NULL_HANDLE;
    VkDeviceMemory colorMemory = VK_NULL_HANDLE;
    VkImageView colorView = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    VkImage depthImage = VK_NULL_HANDLE;
    VkDeviceMemory depthMemory = VK_NULL_HANDLE;
    VkImageView depthView = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    bool hasDepth = false;
};

// The legacy drawing interface's state: the compatibility programs and their pipelines, the draw
// state the pipelines bake in, the draw uniforms and transform, the cached vertex buffers and the
// interface framebuffers.
class VulkanLegacyDrawState {
public:
    using PipelineKey = GfxRenderingAPIVulkan::PipelineKey;
    using CachedVertexBuffer = GfxRenderingAPIVulkan::CachedVertexBuffer;
    using OffscreenFramebufferRecord = GfxRenderingAPIVulkan::OffscreenFramebufferRecord;
    using BufferAllocation = GfxRenderingAPIVulkan::BufferAllocation;

    // Teardown pieces; none throws. The programs stay, their modules gone.
    void DestroyShaderProgramModules(VkDevice device);
    void DestroyCompatLayouts(VkDevice device);
    void DestroyCachedVertexBuffers(const std::function<void(BufferAllocation&)>& destroyBuffer);

    std::map<std::pair<std::uint64_t, std::uint64_t>, VulkanShaderProgram> mShaderPrograms;
    VulkanShaderProgram* mCurrentProgram = nullptr;
    std::map<PipelineKey, VkPipeline> mPipelines;
    // Draw state the pipelines bake in, beside the base's depth flags.
    Renderer3ds::NativeBlendState mBlendState{};
    Renderer3ds::NativeCullMode mCullMode = Renderer3ds::NativeCullMode::None;

    Renderer::DrawUniformState mDrawUniforms{};
    bool mFogTableValid = false;
    std::uint64_t mFogTableVersion = 0;
    bool mPrimDepthSet = false;
    std::array<float, 16> mNativeTransform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::uint32_t mLegacyDrawCount = 0;
    int mDrawTargetFramebuffer = 0;
    float mNoiseScale = 1.0f;
    std::uint32_t mOutputWidth = 0;
    std::uint32_t mOutputHeight = 0;
    std::unordered_map<std::uint64_t, CachedVertexBuffer> mCachedVertexBuffers;
    std::unordered_map<int, OffscreenFramebufferRecord> mOffscreenFramebuffers;
    int mNextFramebufferId = 1;

    // The compatibility programs' set and pipeline layouts.
    VkDescriptorSetLayout mCompatDescriptorSetLayout = VK_NULL_HANDLE;
    VkPipelineLayout mCompatPipelineLayout = VK_NULL_HANDLE;
    // Refusal texts of the overlay preparation already logged.
    std::set<std::string> mOverlayRefusalsLogged;
};

}  // namespace Fast
