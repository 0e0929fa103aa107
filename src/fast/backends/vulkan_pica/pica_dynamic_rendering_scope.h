#pragma once

#include <vulkan/vulkan_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace Fast::Tavro {

class NriInteropContext;

// The attachments of one native pass in attachment order: colour, normal, material, rigid motion,
// ambient, fog, outline geometry, diffuse albedo guide. Multisampled targets render into their
// multisampled views and resolve into the single-sample ones.
struct PicaDynamicRenderingTarget {
    std::array<VkImageView, 8> color_views{};
    std::array<VkImageView, 8> resolve_views{};
    VkImageView depth_view = VK_NULL_HANDLE;
    VkImageView depth_resolve_view = VK_NULL_HANDLE;
    std::array<VkImage, 8> color_images{};
    std::array<VkImage, 8> resolve_images{};
    VkImage depth_image = VK_NULL_HANDLE;
    VkImage depth_resolve_image = VK_NULL_HANDLE;
    std::array<VkFormat, 8> color_formats{VK_FORMAT_R8G8B8A8_UNORM,      VK_FORMAT_R8G8B8A8_UNORM,
                                          VK_FORMAT_R8G8B8A8_UNORM,      VK_FORMAT_R16G16B16A16_SFLOAT,
                                          VK_FORMAT_R8G8B8A8_UNORM,      VK_FORMAT_R8G8B8A8_UNORM,
                                          VK_FORMAT_R32G32B32A32_UINT,   VK_FORMAT_R16G16B16A16_UNORM};
    VkFormat depth_format = VK_FORMAT_UNDEFINED;
    std::uint32_t color_count = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
    // Cleared as the scope begins instead of loaded: the colours below color_clear_count, the depth and
    // the stencil as asked.
    std::uint32_t color_clear_count = 0;
    std::array<VkClearColorValue, 8> color_clears{};
    bool clear_depth = false;
    bool clear_stencil = false;
    VkClearDepthStencilValue depth_clear{};
};

// Opens and closes native passes with dynamic rendering, handing the scope to the NRI layer when it
// can (then draws inside record on the slot's NRI command buffer) and bracketing each scope with one
// global barrier before and one after.
class PicaDynamicRenderingScope {
public:
    PicaDynamicRenderingScope();
    ~PicaDynamicRenderingScope();
    PicaDynamicRenderingScope(const PicaDynamicRenderingScope&) = delete;
    PicaDynamicRenderingScope& operator=(const PicaDynamicRenderingScope&) = delete;

    // `independentResolveNone` false: a stencil attachment resolves with the depth's mode, as such a
    // device cannot leave one of the two unresolved.
    bool Initialize(VkDevice device, NriInteropContext* context, VkFormat depthFormat,
                    VkResolveModeFlagBits depthResolveMode, bool dynamicRenderingEnabled,
                    bool independentResolveNone = true);
    void Shutdown();
    bool Available() const;
    bool Begin(std::uint32_t frameSlot, VkCommandBuffer commandBuffer, const PicaDynamicRenderingTarget& target);
    void End(std::uint32_t frameSlot, VkCommandBuffer commandBuffer);
    bool Active() const;
    bool ActiveOwnedByNri() const;
    std::uint32_t LastNriGlobalBarrierCount() const;
    const std::string& UnavailableReason() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Fast::Tavro
