#pragma once

// Render passes and framebuffers for devices without dynamic rendering: the description that keys a
// render pass, and the device's caches of both, behind one spin lock.

#include <vulkan/vulkan.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvane_nri {

inline constexpr std::uint32_t RENDER_PASS_UNUSED_ATTACHMENT = 0xFFFFFFFFu;

struct RenderPassAttachmentDesc {
  std::uint32_t format = VK_FORMAT_UNDEFINED;
  std::uint32_t samples = VK_SAMPLE_COUNT_1_BIT;
  std::uint32_t loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  std::uint32_t storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  std::uint32_t stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  std::uint32_t stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  std::uint32_t layout = VK_IMAGE_LAYOUT_UNDEFINED;  // initial, final and reference layout

  bool operator==(const RenderPassAttachmentDesc&) const = default;
};

// Attachments whose presence flag is false keep the default value and still take part in equality.
struct RenderPassDesc {
  std::vector<RenderPassAttachmentDesc> colors;
  // Empty, or one per colour; an undefined format leaves that colour unresolved.
  std::vector<RenderPassAttachmentDesc> colorResolves;
  // Entry i: the colour attachment read as input attachment i, or RENDER_PASS_UNUSED_ATTACHMENT.
  std::vector<std::uint32_t> inputAttachments;
  RenderPassAttachmentDesc depth;
  RenderPassAttachmentDesc stencil;
  RenderPassAttachmentDesc depthResolve;
  RenderPassAttachmentDesc stencilResolve;
  RenderPassAttachmentDesc shadingRate;
  std::uint32_t depthResolveMode = 0;
  std::uint32_t stencilResolveMode = 0;
  std::uint32_t viewMask = 0;
  bool hasDepth = false;
  bool hasStencil = false;
  bool hasDepthResolve = false;
  bool hasStencilResolve = false;
  bool hasShadingRate = false;

  bool operator==(const RenderPassDesc&) const = default;
};

struct FramebufferDesc {
  std::vector<VkImageView> views;  // in attachment order
  VkRenderPass renderPass = VK_NULL_HANDLE;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t layers = 1;
};

struct RenderPassCacheEntry {
  RenderPassDesc desc;
  VkRenderPass renderPass = VK_NULL_HANDLE;
};

// A null framebuffer marks a free slot.
struct FramebufferCacheEntry {
  FramebufferDesc desc;
  VkFramebuffer framebuffer = VK_NULL_HANDLE;
};

class RenderPassCache {
 public:
  // Errors go to `report`; `shadingRateTexel` is the device's shading-rate tile size.
  using Report = std::function<void(VkResult result, const std::string& text)>;

  RenderPassCache() = default;
  RenderPassCache(const RenderPassCache&) = delete;
  RenderPassCache& operator=(const RenderPassCache&) = delete;

  void Configure(VkDevice device, Report report, VkExtent2D shadingRateTexel = {1, 1});

  // Null on failure (reported; nothing cached, so the next request tries again).
  VkRenderPass GetOrCreateRenderPass(const RenderPassDesc& desc);
  VkFramebuffer GetOrCreateFramebuffer(const FramebufferDesc& desc);
  // Destroys every framebuffer that uses the view; their slots become free.
  void ForgetView(VkImageView view);
  // Framebuffers first, then render passes.
  void DestroyAll();

  std::size_t RenderPassCount() const;
  std::size_t FramebufferCount() const;  // live framebuffers, not free slots
  std::size_t FramebufferSlotCount() const;
  // The slot index holding `framebuffer`, or -1.
  int FramebufferSlot(VkFramebuffer framebuffer) const;

 private:
  class Lock {
   public:
    explicit Lock(const RenderPassCache& cache);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    std::atomic_flag& flag_;
  };

  VkDevice device_ = VK_NULL_HANDLE;
  Report report_;
  VkExtent2D shadingRateTexel_{1, 1};
  std::vector<RenderPassCacheEntry> renderPasses_;
  std::vector<FramebufferCacheEntry> framebuffers_;
  mutable std::atomic_flag lock_ = ATOMIC_FLAG_INIT;
};

}  // namespace corvane_nri
