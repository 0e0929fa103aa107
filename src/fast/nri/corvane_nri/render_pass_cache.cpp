/*
 * Finds or creates render passes and framebuffers by comparing descriptions with those already
 * stored, one entry after another. A render pass has one subpass, and its attachments are numbered
 * as they are appended: colours, colour resolves, depth-stencil, its resolve, shading rate. The
 * views of a framebuffer must follow the same order. Render passes stay until DestroyAll, while
 * framebuffers also go when one of their views is forgotten, leaving a slot for reuse. Except for
 * Configure, the public methods hold one spin lock for their whole work.
 */
#include "fast/nri/corvane_nri/render_pass_cache.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace corvane_nri {
namespace {

// Initial and final layout are the same, so the pass makes no transition: the image must already
// be in this layout and is still in it afterwards.
VkAttachmentDescription2 Describe(const RenderPassAttachmentDesc& a) {
  VkAttachmentDescription2 out{};
  out.sType = VK_STRUCTURE_TYPE_ATTACHMENT_DESCRIPTION_2;
  out.format = static_cast<VkFormat>(a.format);
  out.samples = static_cast<VkSampleCountFlagBits>(a.samples);
  out.loadOp = static_cast<VkAttachmentLoadOp>(a.loadOp);
  out.storeOp = static_cast<VkAttachmentStoreOp>(a.storeOp);
  out.stencilLoadOp = static_cast<VkAttachmentLoadOp>(a.stencilLoadOp);
  out.stencilStoreOp = static_cast<VkAttachmentStoreOp>(a.stencilStoreOp);
  out.initialLayout = static_cast<VkImageLayout>(a.layout);
  out.finalLayout = static_cast<VkImageLayout>(a.layout);
  return out;
}

// Vulkan reads the aspect mask only for input attachment references and ignores it elsewhere.
VkAttachmentReference2 Reference(std::uint32_t attachment, std::uint32_t layout, VkImageAspectFlags aspects) {
  VkAttachmentReference2 out{};
  out.sType = VK_STRUCTURE_TYPE_ATTACHMENT_REFERENCE_2;
  out.attachment = attachment;
  out.layout = static_cast<VkImageLayout>(layout);
  out.aspectMask = aspects;
  return out;
}

VkAttachmentReference2 Unused() { return Reference(VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED, 0); }

}  // namespace

// Spins until the flag was clear, yielding between tries. The lock is not recursive: a public
// method calling another while holding it would wait forever. Acquire pairs with the release in
// the destructor, making the previous holder's changes visible.
RenderPassCache::Lock::Lock(const RenderPassCache& cache) : flag_(cache.lock_) {
  while (flag_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
}

RenderPassCache::Lock::~Lock() { flag_.clear(std::memory_order_release); }

// Takes no lock, so it has to finish before other threads use the cache, and it must precede any
// creation because that needs the device.
void RenderPassCache::Configure(VkDevice device, Report report, VkExtent2D shadingRateTexel) {
  device_ = device;
  report_ = std::move(report);
  shadingRateTexel_ = shadingRateTexel;
}

// The lock is held across the search and the creation, so two threads asking for the same
// description cannot both build it. The structures below point at one another and at local
// vectors, which must all stay alive and unmoved until vkCreateRenderPass2 returns.
VkRenderPass RenderPassCache::GetOrCreateRenderPass(const RenderPassDesc& desc) {
  Lock lock(*this);
  for (const RenderPassCacheEntry& entry : renderPasses_) {
    if (entry.desc == desc) return entry.renderPass;
  }

  std::vector<VkAttachmentDescription2> attachments;
  std::vector<VkAttachmentReference2> colors;
  for (const RenderPassAttachmentDesc& color : desc.colors) {
    // The reference takes the current size as its index, so it has to be made before the
    // attachment is appended.
    colors.push_back(Reference(static_cast<std::uint32_t>(attachments.size()), color.layout,
                               VK_IMAGE_ASPECT_COLOR_BIT));
    attachments.push_back(Describe(color));
  }
  std::vector<VkAttachmentReference2> resolves;
  // Vulkan expects as many resolve references as colours, or none at all. With three colours where
  // only the middle one has a defined resolve format, the references are {unused, 3, unused} and
  // one attachment is added.
  if (!desc.colorResolves.empty()) {
    for (std::size_t i = 0; i < desc.colors.size(); ++i) {
      const RenderPassAttachmentDesc* resolve = i < desc.colorResolves.size() ? &desc.colorResolves[i] : nullptr;
      if (resolve == nullptr || resolve->format == VK_FORMAT_UNDEFINED) {
        resolves.push_back(Unused());
        continue;
      }
      resolves.push_back(Reference(static_cast<std::uint32_t>(attachments.size()), resolve->layout,
                                   VK_IMAGE_ASPECT_COLOR_BIT));
      attachments.push_back(Describe(*resolve));
    }
  }
  std::vector<VkAttachmentReference2> inputs;
  for (std::uint32_t index : desc.inputAttachments) {
    // An input reuses the attachment number of its colour, so the framebuffer needs no extra view.
    // Positions matter to the shader, so holes and indices beyond the colours become unused
    // references: {0, unused, 2} with two colours gives {0, unused, unused}.
    if (index != RENDER_PASS_UNUSED_ATTACHMENT && index < desc.colors.size()) {
      inputs.push_back(Reference(colors[index].attachment, desc.colors[index].layout, VK_IMAGE_ASPECT_COLOR_BIT));
    } else {
      inputs.push_back(Unused());
    }
  }
  VkAttachmentReference2 depthStencil{};
  bool hasDepthStencil = false;
  // Depth and stencil share one attachment, described by the depth entry when there is one. The
  // stencil entry's own operations then go unread, so the depth entry must carry them.
  if (desc.hasDepth) {
    VkImageAspectFlags aspects = VK_IMAGE_ASPECT_DEPTH_BIT;
    if (desc.hasStencil) aspects |= VK_IMAGE_ASPECT_STENCIL_BIT;
    depthStencil = Reference(static_cast<std::uint32_t>(attachments.size()), desc.depth.layout, aspects);
    attachments.push_back(Describe(desc.depth));
    hasDepthStencil = true;
  } else if (desc.hasStencil) {
    depthStencil = Reference(static_cast<std::uint32_t>(attachments.size()), desc.stencil.layout,
                             VK_IMAGE_ASPECT_STENCIL_BIT);
    attachments.push_back(Describe(desc.stencil));
    hasDepthStencil = true;
  }
  // Declared outside the block that fills them, because the subpass points to them until the
  // render pass is created.
  VkAttachmentReference2 depthStencilResolveRef{};
  VkSubpassDescriptionDepthStencilResolve depthStencilResolve{};
  depthStencilResolve.sType = VK_STRUCTURE_TYPE_SUBPASS_DESCRIPTION_DEPTH_STENCIL_RESOLVE;
  const bool hasResolve = desc.hasDepthResolve || desc.hasStencilResolve;
  if (hasResolve) {
    // A single target serves both aspects, with format and layout from the depth side if it
    // resolves. The modes stay separate, and an aspect that does not resolve gets NONE.
    const RenderPassAttachmentDesc& resolve = desc.hasDepthResolve ? desc.depthResolve : desc.stencilResolve;
    VkImageAspectFlags aspects = 0;
    if (desc.hasDepthResolve) aspects |= VK_IMAGE_ASPECT_DEPTH_BIT;
    if (desc.hasStencilResolve) aspects |= VK_IMAGE_ASPECT_STENCIL_BIT;
    depthStencilResolveRef = Reference(static_cast<std::uint32_t>(attachments.size()), resolve.layout, aspects);
    attachments.push_back(Describe(resolve));
    depthStencilResolve.depthResolveMode =
        desc.hasDepthResolve ? static_cast<VkResolveModeFlagBits>(desc.depthResolveMode) : VK_RESOLVE_MODE_NONE;
    depthStencilResolve.stencilResolveMode =
        desc.hasStencilResolve ? static_cast<VkResolveModeFlagBits>(desc.stencilResolveMode) : VK_RESOLVE_MODE_NONE;
    depthStencilResolve.pDepthStencilResolveAttachment = &depthStencilResolveRef;
  }
  VkAttachmentReference2 shadingRateRef{};
  VkFragmentShadingRateAttachmentInfoKHR shadingRate{};
  shadingRate.sType = VK_STRUCTURE_TYPE_FRAGMENT_SHADING_RATE_ATTACHMENT_INFO_KHR;
  // Appended last, so its presence does not shift any other attachment index.
  if (desc.hasShadingRate) {
    shadingRateRef = Reference(static_cast<std::uint32_t>(attachments.size()), desc.shadingRate.layout, 0);
    attachments.push_back(Describe(desc.shadingRate));
    shadingRate.pFragmentShadingRateAttachment = &shadingRateRef;
    shadingRate.shadingRateAttachmentTexelSize = shadingRateTexel_;
  }

  VkSubpassDescription2 subpass{};
  subpass.sType = VK_STRUCTURE_TYPE_SUBPASS_DESCRIPTION_2;
  // Tail marks where the next extension structure is linked. The shading rate hangs off the
  // resolve structure if that is present, otherwise directly off the subpass, so neither
  // overwrites the other.
  const void** tail = &subpass.pNext;
  if (hasResolve) {
    *tail = &depthStencilResolve;
    tail = const_cast<const void**>(&depthStencilResolve.pNext);
  }
  if (desc.hasShadingRate) *tail = &shadingRate;
  subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
  subpass.viewMask = desc.viewMask;
  subpass.inputAttachmentCount = static_cast<std::uint32_t>(inputs.size());
  subpass.pInputAttachments = inputs.empty() ? nullptr : inputs.data();
  subpass.colorAttachmentCount = static_cast<std::uint32_t>(colors.size());
  subpass.pColorAttachments = colors.empty() ? nullptr : colors.data();
  subpass.pResolveAttachments = resolves.empty() ? nullptr : resolves.data();
  subpass.pDepthStencilAttachment = hasDepthStencil ? &depthStencil : nullptr;

  std::vector<VkSubpassDependency2> dependencies;
  // Vulkan allows a barrier inside a subpass only if a self-dependency declares it. This one lets
  // fragment shaders read, as input attachments, colours written earlier in the same subpass.
  // By-region limits the wait to the same framebuffer area.
  if (!desc.inputAttachments.empty()) {
    VkSubpassDependency2 self{};
    self.sType = VK_STRUCTURE_TYPE_SUBPASS_DEPENDENCY_2;
    self.srcSubpass = 0;
    self.dstSubpass = 0;
    self.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    self.dstStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    self.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    self.dstAccessMask = VK_ACCESS_INPUT_ATTACHMENT_READ_BIT;
    self.dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT;
    dependencies.push_back(self);
  }
  // Makes writes from any earlier stage visible before the rate image is read, which happens ahead
  // of fragment shading.
  if (desc.hasShadingRate) {
    VkSubpassDependency2 external{};
    external.sType = VK_STRUCTURE_TYPE_SUBPASS_DEPENDENCY_2;
    external.srcSubpass = VK_SUBPASS_EXTERNAL;
    external.dstSubpass = 0;
    external.srcStageMask = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
    external.dstStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADING_RATE_ATTACHMENT_BIT_KHR;
    external.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    external.dstAccessMask = VK_ACCESS_FRAGMENT_SHADING_RATE_ATTACHMENT_READ_BIT_KHR;
    dependencies.push_back(external);
  }

  VkRenderPassCreateInfo2 info{};
  info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO_2;
  info.attachmentCount = static_cast<std::uint32_t>(attachments.size());
  info.pAttachments = attachments.empty() ? nullptr : attachments.data();
  info.subpassCount = 1;
  info.pSubpasses = &subpass;
  info.dependencyCount = static_cast<std::uint32_t>(dependencies.size());
  info.pDependencies = dependencies.empty() ? nullptr : dependencies.data();
  const std::uint32_t correlated = desc.viewMask;
  // A zero mask means multiview is off. Otherwise all views are declared correlated, and the local
  // copy gives the pointer something to refer to during the call.
  if (desc.viewMask != 0) {
    info.correlatedViewMaskCount = 1;
    info.pCorrelatedViewMasks = &correlated;
  }
  VkRenderPass renderPass = VK_NULL_HANDLE;
  const VkResult result = vkCreateRenderPass2(device_, &info, nullptr, &renderPass);
  if (result != VK_SUCCESS) {
    // Runs with the lock held, so the callback must not call back into the cache.
    if (report_) {
      report_(result, fmt::format("vkCreateRenderPass2(): failed, result = 0x{:08X} ({})!",
                                  static_cast<std::uint32_t>(result), static_cast<int>(result)));
    }
    // Failures are not stored, so the next request with this description tries again.
    return VK_NULL_HANDLE;
  }
  renderPasses_.push_back({desc, renderPass});
  return renderPass;
}

VkFramebuffer RenderPassCache::GetOrCreateFramebuffer(const FramebufferDesc& desc) {
  Lock lock(*this);
  for (const FramebufferCacheEntry& entry : framebuffers_) {
    // Freed slots are skipped by their null handle. Views are compared in order, so the same views
    // in another order make a separate framebuffer.
    if (entry.framebuffer != VK_NULL_HANDLE && entry.desc.renderPass == desc.renderPass &&
        entry.desc.width == desc.width && entry.desc.height == desc.height && entry.desc.layers == desc.layers &&
        entry.desc.views == desc.views) {
      return entry.framebuffer;
    }
  }
  VkFramebufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
  info.renderPass = desc.renderPass;
  info.attachmentCount = static_cast<std::uint32_t>(desc.views.size());
  info.pAttachments = desc.views.empty() ? nullptr : desc.views.data();
  info.width = desc.width;
  info.height = desc.height;
  info.layers = desc.layers;
  VkFramebuffer framebuffer = VK_NULL_HANDLE;
  const VkResult result = vkCreateFramebuffer(device_, &info, nullptr, &framebuffer);
  if (result != VK_SUCCESS) {
    if (report_) {
      report_(result, fmt::format("vkCreateFramebuffer(): failed, result = 0x{:08X} ({})!",
                                  static_cast<std::uint32_t>(result), static_cast<int>(result)));
    }
    return VK_NULL_HANDLE;
  }
  // Fills the first freed slot before growing the list, so repeated view destruction and creation
  // does not lengthen it. Live entries keep their position.
  const auto free = std::find_if(framebuffers_.begin(), framebuffers_.end(),
                                 [](const FramebufferCacheEntry& entry) { return entry.framebuffer == VK_NULL_HANDLE; });
  if (free != framebuffers_.end()) {
    *free = {desc, framebuffer};
  } else {
    framebuffers_.push_back({desc, framebuffer});
  }
  return framebuffer;
}

// Has to be called when a view goes away: a driver may give the same handle to a later view, which
// would then match a stale framebuffer. Vulkan requires that the GPU has finished with every
// framebuffer destroyed here.
void RenderPassCache::ForgetView(VkImageView view) {
  if (view == VK_NULL_HANDLE) return;
  Lock lock(*this);
  for (FramebufferCacheEntry& entry : framebuffers_) {
    if (entry.framebuffer == VK_NULL_HANDLE) continue;
    if (std::find(entry.desc.views.begin(), entry.desc.views.end(), view) == entry.desc.views.end()) continue;
    vkDestroyFramebuffer(device_, entry.framebuffer, nullptr);
    // The null handle marks the slot as free; the entry is not erased, so the others keep their
    // index.
    entry.framebuffer = VK_NULL_HANDLE;
    entry.desc.views.clear();
  }
}

// Needs the GPU to be done with all of these objects. Both lists end up empty, so a second call
// does nothing.
void RenderPassCache::DestroyAll() {
  Lock lock(*this);
  for (FramebufferCacheEntry& entry : framebuffers_) {
    if (entry.framebuffer != VK_NULL_HANDLE) vkDestroyFramebuffer(device_, entry.framebuffer, nullptr);
  }
  framebuffers_.clear();
  for (RenderPassCacheEntry& entry : renderPasses_) vkDestroyRenderPass(device_, entry.renderPass, nullptr);
  renderPasses_.clear();
}

std::size_t RenderPassCache::RenderPassCount() const {
  Lock lock(*this);
  return renderPasses_.size();
}

// Counts live framebuffers only. After creating three and losing one through ForgetView this gives
// 2 while the slot count stays 3; the next new framebuffer brings both to 3.
std::size_t RenderPassCache::FramebufferCount() const {
  Lock lock(*this);
  return static_cast<std::size_t>(std::count_if(framebuffers_.begin(), framebuffers_.end(), [](const auto& entry) {
    return entry.framebuffer != VK_NULL_HANDLE;
  }));
}

std::size_t RenderPassCache::FramebufferSlotCount() const {
  Lock lock(*this);
  return framebuffers_.size();
}

int RenderPassCache::FramebufferSlot(VkFramebuffer framebuffer) const {
  Lock lock(*this);
  for (std::size_t i = 0; i < framebuffers_.size(); ++i) {
    // Freed slots hold the null handle, so without the second test a null argument would find one
    // of them instead of returning -1.
    if (framebuffers_[i].framebuffer == framebuffer && framebuffer != VK_NULL_HANDLE) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace corvane_nri
