/*
 * Builds render pass descriptions from two sides: from a pipeline's shaders and output formats,
 * and from the attachments of a begin-rendering call. The second path also gathers image views, a
 * common render area and clear values, gets the render pass and framebuffer from the device, and
 * records the begin command. Views, clear values and the attachments numbered by the render pass
 * cache share one order: colours, colour resolves, depth-stencil, depth-stencil resolve. A change
 * to that order must be made in both places. Barriers must have put the images in the expected
 * layouts beforehand, because the passes perform no layout transitions.
 */
#include "fast/nri/corvane_nri/legacy_rendering.h"

#include "fast/nri/commands.h"
#include "fast/nri/descriptors.h"
#include "fast/nri/device.h"
#include "fast/nri/formats.h"
#include "fast/nri/resources.h"

#include <algorithm>
#include <cstring>

namespace corvane_nri {
namespace {

// More input attachments than any device offers; decorations beyond are ignored.
constexpr std::uint32_t kMaximumInputAttachments = 64;

std::uint32_t LoadOp(nri::LoadOp op) {
  switch (op) {
    case nri::LoadOp::LOAD:
      return VK_ATTACHMENT_LOAD_OP_LOAD;
    case nri::LoadOp::CLEAR:
      return VK_ATTACHMENT_LOAD_OP_CLEAR;
    case nri::LoadOp::DONT_CARE:
      break;
  }
  return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
}

// Anything other than STORE discards the contents after the pass.
std::uint32_t StoreOp(nri::StoreOp op) {
  return op == nri::StoreOp::STORE ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
}

// SAMPLE_ZERO and any unlisted value end in the final return. Only depth and stencil resolves use
// this, since colour resolves have no mode to set.
std::uint32_t ResolveMode(nri::ResolveOp op) {
  switch (op) {
    case nri::ResolveOp::AVERAGE:
      return VK_RESOLVE_MODE_AVERAGE_BIT;
    case nri::ResolveOp::MIN:
      return VK_RESOLVE_MODE_MIN_BIT;
    case nri::ResolveOp::MAX:
      return VK_RESOLVE_MODE_MAX_BIT;
    case nri::ResolveOp::SAMPLE_ZERO:
      break;
  }
  return VK_RESOLVE_MODE_SAMPLE_ZERO_BIT;
}

// Grows the map on demand and fills the gaps with the unused marker. Index 2 on an empty map gives
// {unused, unused, 2}; index 0 afterwards gives {0, unused, 2}. Repeating an index changes
// nothing, so several shaders can feed one map.
void SetInput(std::vector<std::uint32_t>& map, std::uint32_t index) {
  if (index >= kMaximumInputAttachments) return;
  if (map.size() <= index) map.resize(index + 1, RENDER_PASS_UNUSED_ATTACHMENT);
  map[index] = index;
}

// The old contents of a resolve target are not loaded because the resolve overwrites them, and the
// result is stored for both aspects. A resolve target is single-sampled by definition.
RenderPassAttachmentDesc ResolveAttachment(const nri::Descriptor& view, std::uint32_t layout) {
  RenderPassAttachmentDesc out;
  out.format = view.format;
  out.samples = VK_SAMPLE_COUNT_1_BIT;
  out.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  out.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  out.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  out.stencilStoreOp = VK_ATTACHMENT_STORE_OP_STORE;
  out.layout = layout;
  return out;
}

}  // namespace

std::vector<std::uint32_t> InputAttachmentMap(const void* code, std::uint64_t size) {
  std::vector<std::uint32_t> map;
  // A SPIR-V header takes five words, so fewer than 20 bytes cannot be a module.
  if (code == nullptr || size % 4 != 0 || size < 20) return map;
  const std::uint64_t count = size / 4;
  // Copying into a word vector avoids reading 32-bit values through a pointer that may not be
  // aligned for them.
  std::vector<std::uint32_t> words(count);
  std::memcpy(words.data(), code, size);
  if (words[0] != 0x07230203u) return map;
  constexpr std::uint32_t kOpDecorate = 71;
  constexpr std::uint32_t kInputAttachmentIndex = 43;
  // Instructions start after the five header words. Each first word holds the instruction's length
  // in words in its high half and the opcode in its low half: 0x00040047 is four words long with
  // opcode 71, a decoration with one literal.
  for (std::uint64_t at = 5; at < count;) {
    const std::uint32_t length = words[at] >> 16;
    const std::uint32_t opcode = words[at] & 0xFFFFu;
    // A zero length would loop forever, and one running past the end would read outside the
    // vector. Either stops the walk, and indices found so far are kept.
    if (length == 0 || at + length > count) break;
    // The words after the opcode are the target id, the decoration and its literal, so the index
    // is read only when the length covers a fourth word.
    if (opcode == kOpDecorate && length >= 4 && words[at + 2] == kInputAttachmentIndex) SetInput(map, words[at + 3]);
    at += length;
  }
  return map;
}

// Load and store operations and resolves are not filled in, because Vulkan ignores them when it
// compares single-subpass render passes for compatibility. Formats, sample counts and attachment
// references do count.
RenderPassDesc PipelineRenderPassDesc(const nri::Device& device, const nri::GraphicsPipelineDesc& desc) {
  RenderPassDesc out;
  const std::uint32_t samples = desc.multisample != nullptr ? desc.multisample->sampleNum : 1;
  // Input indices are collected before the colours, whose layout choice below depends on the
  // finished map.
  for (std::uint32_t i = 0; i < desc.shaderNum && desc.shaders != nullptr; ++i) {
    if (desc.shaders[i].stage != nri::Stage::FRAGMENT_SHADER) continue;
    for (std::uint32_t index : InputAttachmentMap(desc.shaders[i].bytecode, desc.shaders[i].size)) {
      if (index != RENDER_PASS_UNUSED_ATTACHMENT) SetInput(out.inputAttachments, index);
    }
  }
  const nri::OutputMergerDesc& merger = desc.outputMerger;
  for (std::uint32_t i = 0; i < merger.colorNum && merger.colors != nullptr; ++i) {
    RenderPassAttachmentDesc color;
    color.format = nri::ToVkFormat(merger.colors[i].format);
    color.samples = samples;
    // Input attachment i stands for colour attachment i; the map has no way to name a different
    // colour.
    const bool input = i < out.inputAttachments.size() && out.inputAttachments[i] == i;
    color.layout = input ? device.InputAttachmentLayout() : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    out.colors.push_back(color);
  }
  if (merger.depthStencilFormat != nri::Format::UNKNOWN) {
    const VkFormat format = nri::ToVkFormat(merger.depthStencilFormat);
    out.hasDepth = true;
    out.depth.format = format;
    out.depth.samples = samples;
    out.depth.layout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    // Stencil is derived from the format alone. BeginLegacyRendering does the same for a depth
    // view, so both sides reference the same aspects.
    if ((nri::FormatAspects(format) & VK_IMAGE_ASPECT_STENCIL_BIT) != 0) {
      out.hasStencil = true;
      out.stencil = out.depth;
    }
  }
  return out;
}

bool BeginLegacyRendering(nri::CommandBuffer& commandBuffer, const nri::RenderingDesc& desc) {
  nri::Device& device = *commandBuffer.device;
  // The depth-stencil descriptor is stored on the command buffer before the last checks have run,
  // so each refusal has to clear it again.
  const auto refuse = [&](const char* text) {
    commandBuffer.depthStencilAttachment = nullptr;
    device.ReportError(text);
    return false;
  };
  if (commandBuffer.rendering) return refuse("CmdBeginRendering(): a rendering scope is already open");
  if (desc.colorNum != 0 && desc.colors == nullptr) return refuse("CmdBeginRendering(): a colour count without its array");

  RenderPassDesc pass;
  std::vector<VkImageView> views;
  // Starts from the device limits, and each attachment can only lower them. The floor of 1 keeps
  // the framebuffer from having an empty dimension.
  std::uint32_t width = std::max(device.maxFramebufferWidth, 1u);
  std::uint32_t height = std::max(device.maxFramebufferHeight, 1u);
  std::uint32_t layers = std::max(device.maxFramebufferLayers, 1u);
  bool anyAttachment = false;
  // Reduces the area to what all attachments cover, measured at the viewed mip. A 1920x1080
  // texture viewed at mip 1 gives 960x540; adding a 1024x1024 one at mip 0 leaves 960x540. A 3D
  // texture counts as one layer here.
  const auto shrink = [&](const nri::Descriptor& view) {
    const nri::TextureDesc& texture = view.texture->desc;
    const std::uint32_t mip = view.range.baseMipLevel;
    width = std::min(width, std::max(std::uint32_t{texture.width} >> mip, 1u));
    height = std::min(height, std::max(std::uint32_t{texture.height} >> mip, 1u));
    const std::uint32_t viewLayers = texture.type == nri::TextureType::TEXTURE_3D ? 1u : view.range.layerCount;
    layers = std::min(layers, viewLayers);
    anyAttachment = true;
  };

  std::vector<RenderPassAttachmentDesc> resolves;
  std::vector<VkImageView> resolveViews;
  for (std::uint32_t i = 0; i < desc.colorNum; ++i) {
    const nri::AttachmentDesc& in = desc.colors[i];
    if (in.descriptor == nullptr || in.descriptor->viewType != nri::Texture2DViewType::COLOR_ATTACHMENT ||
        (in.resolveDst != nullptr && in.resolveDst->viewType != nri::Texture2DViewType::COLOR_ATTACHMENT)) {
      return refuse("CmdBeginRendering(): a colour attachment is not a colour-attachment view");
    }
    const nri::Descriptor& view = *in.descriptor;
    // A 3D image has a single array layer whichever slices the view selects, so the lookup uses
    // layer 0 to match how barriers name the image.
    VkImageSubresourceRange range = view.range;
    if (view.texture->desc.type == nri::TextureType::TEXTURE_3D) {
      range.baseArrayLayer = 0;
      range.layerCount = 1;
    }
    // A range without aspects, mips or layers counts as covered, so the second test keeps such a
    // range in the colour layout when nothing is tracked.
    const bool input = HasInputAttachmentRange(commandBuffer.inputAttachments, view.texture->handle, range) &&
                       !commandBuffer.inputAttachments.empty();
    RenderPassAttachmentDesc color;
    color.format = view.format;
    color.samples = view.texture->desc.sampleNum != 0 ? view.texture->desc.sampleNum : 1;
    color.loadOp = color.stencilLoadOp = LoadOp(in.loadOp);
    color.storeOp = color.stencilStoreOp = StoreOp(in.storeOp);
    // This must be the layout the barriers left the image in, since the render pass uses it as
    // both initial and final layout.
    color.layout = input ? device.InputAttachmentLayout() : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    pass.colors.push_back(color);
    views.push_back(view.handle);
    shrink(view);
    if (input) SetInput(pass.inputAttachments, i);
    if (in.resolveDst == nullptr) {
      // A placeholder keeps resolves parallel to the colours. No view is added for it, so
      // resolveViews can be shorter than resolves.
      resolves.emplace_back();
      continue;
    }
    // The colour resolve references of a subpass carry no mode, unlike those for depth and
    // stencil, so another operation cannot be passed on.
    if (in.resolveOp != nri::ResolveOp::AVERAGE) {
      return refuse("CmdBeginRendering(): legacy render passes support only AVERAGE color resolve");
    }
    resolves.push_back(ResolveAttachment(*in.resolveDst, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL));
    resolveViews.push_back(in.resolveDst->handle);
  }
  // Without any resolve the subpass names none.
  if (!resolveViews.empty()) {
    pass.colorResolves = resolves;
    // Resolve views go after the last colour view, matching the indices the cache hands out.
    views.insert(views.end(), resolveViews.begin(), resolveViews.end());
  }

  // Both descriptors are checked before either is used, so the code below can rely on the view
  // type.
  for (const nri::AttachmentDesc* in : {&desc.depth, &desc.stencil}) {
    if (in->descriptor != nullptr &&
        (in->descriptor->viewType != nri::Texture2DViewType::DEPTH_STENCIL_ATTACHMENT ||
         (in->resolveDst != nullptr && in->resolveDst->viewType != nri::Texture2DViewType::DEPTH_STENCIL_ATTACHMENT))) {
      return refuse("CmdBeginRendering(): a depth or stencil attachment is not a depth-stencil view");
    }
  }
  const nri::Descriptor* depthView = desc.depth.descriptor;
  const nri::Descriptor* stencilView = desc.stencil.descriptor;
  if (depthView != nullptr) {
    commandBuffer.depthStencilAttachment = depthView;
    pass.hasDepth = true;
    RenderPassAttachmentDesc& depth = pass.depth;
    depth.format = depthView->format;
    depth.samples = depthView->texture->desc.sampleNum != 0 ? depthView->texture->desc.sampleNum : 1;
    depth.loadOp = depth.stencilLoadOp = LoadOp(desc.depth.loadOp);
    depth.storeOp = depth.stencilStoreOp = StoreOp(desc.depth.storeOp);
    depth.layout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    views.push_back(depthView->handle);
    shrink(*depthView);
    const bool stencilFormat = (nri::FormatAspects(depthView->format) & VK_IMAGE_ASPECT_STENCIL_BIT) != 0;
    if (desc.depth.resolveDst != nullptr) {
      pass.hasDepthResolve = true;
      pass.depthResolve = ResolveAttachment(*desc.depth.resolveDst, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
      pass.depthResolveMode = ResolveMode(desc.depth.resolveOp);
      // Depth and stencil share one image here, so the depth resolve covers stencil with the same
      // mode. A separate stencil resolve further down replaces these values.
      if (stencilFormat) {
        pass.hasStencil = true;
        pass.stencil = depth;
        pass.hasStencilResolve = true;
        pass.stencilResolve = pass.depthResolve;
        pass.stencilResolveMode = pass.depthResolveMode;
      }
    } else if (stencilFormat) {
      pass.hasStencil = true;
      pass.stencil = depth;
    }
  }
  if (stencilView != nullptr) {
    commandBuffer.depthStencilAttachment = stencilView;
    // A subpass has one depth-stencil attachment. The comparison is by descriptor address, so two
    // descriptors of the same image are refused as well.
    if (depthView != nullptr && depthView != stencilView) {
      return refuse("CmdBeginRendering(): legacy render passes require matching depth and stencil descriptors");
    }
    pass.hasStencil = true;
    RenderPassAttachmentDesc& stencil = pass.stencil;
    stencil.format = stencilView->format;
    stencil.samples = stencilView->texture->desc.sampleNum != 0 ? stencilView->texture->desc.sampleNum : 1;
    stencil.loadOp = stencil.stencilLoadOp = LoadOp(desc.stencil.loadOp);
    stencil.storeOp = stencil.stencilStoreOp = StoreOp(desc.stencil.storeOp);
    stencil.layout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    // With depth present the cache describes only the depth entry, so the stencil operations must
    // be copied into it. Depth CLEAR with stencil LOAD thus becomes loadOp CLEAR and stencilLoadOp
    // LOAD on one attachment. The view was already added, and a second one would shift the
    // attachment count.
    if (depthView == stencilView) {
      pass.depth.stencilLoadOp = stencil.stencilLoadOp;
      pass.depth.stencilStoreOp = stencil.stencilStoreOp;
    } else {
      views.push_back(stencilView->handle);
      shrink(*stencilView);
    }
    if (desc.stencil.resolveDst != nullptr) {
      pass.hasStencilResolve = true;
      pass.stencilResolve =
          ResolveAttachment(*desc.stencil.resolveDst, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
      pass.stencilResolveMode = ResolveMode(desc.stencil.resolveOp);
    }
  }
  if (pass.hasDepthResolve || pass.hasStencilResolve) {
    const nri::Descriptor* depthResolve = depthView != nullptr ? desc.depth.resolveDst : nullptr;
    const nri::Descriptor* stencilResolve = stencilView != nullptr ? desc.stencil.resolveDst : nullptr;
    // One attachment receives both aspects, so two targets are refused; if only one side names a
    // target, that one is used.
    if (pass.hasDepthResolve && pass.hasStencilResolve && depthResolve != nullptr && stencilResolve != nullptr &&
        depthResolve != stencilResolve) {
      return refuse(
          "CmdBeginRendering(): legacy render passes require matching depth and stencil resolve descriptors");
    }
    views.push_back((depthResolve != nullptr ? depthResolve : stencilResolve)->handle);
  }
  // Without an attachment, the size would still be the device limits.
  if (!anyAttachment) return refuse("CmdBeginRendering(): no attachment");
  pass.viewMask = 0;

  // Nothing has been recorded up to this point, so a failure here or at the framebuffer only has
  // to drop the depth-stencil descriptor.
  const VkRenderPass renderPass = device.GetOrCreateRenderPass(pass);
  if (renderPass == VK_NULL_HANDLE) {
    commandBuffer.depthStencilAttachment = nullptr;
    return false;
  }
  FramebufferDesc framebufferDesc;
  framebufferDesc.views = views;
  framebufferDesc.renderPass = renderPass;
  framebufferDesc.width = width;
  framebufferDesc.height = height;
  framebufferDesc.layers = layers;
  const VkFramebuffer framebuffer = device.GetOrCreateFramebuffer(framebufferDesc);
  if (framebuffer == VK_NULL_HANDLE) {
    commandBuffer.depthStencilAttachment = nullptr;
    return false;
  }

  // Holds one value per view, zeroed at first. Entries for resolve targets stay zero, as those
  // attachments are never cleared.
  std::vector<VkClearValue> clears(views.size());
  for (std::uint32_t i = 0; i < desc.colorNum; ++i) {
    // Copies the raw bits of all four components, so float and integer clear colours both arrive
    // unchanged.
    std::memcpy(clears[i].color.uint32, desc.colors[i].clearValue.color32ui, sizeof(clears[i].color.uint32));
  }
  // Depth-stencil follows the colours and their resolves: two colours and one resolve put it at
  // index 3. With neither depth nor stencil, the index equals the size and the block is skipped.
  const std::size_t depthIndex = desc.colorNum + resolveViews.size();
  if (depthIndex < clears.size()) {
    if (depthView != nullptr) clears[depthIndex].depthStencil.depth = desc.depth.clearValue.depthStencil.depth;
    if (stencilView != nullptr) clears[depthIndex].depthStencil.stencil = desc.stencil.clearValue.depthStencil.stencil;
  }
  VkRenderPassBeginInfo begin{};
  begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
  begin.renderPass = renderPass;
  begin.framebuffer = framebuffer;
  begin.renderArea = {{0, 0}, {width, height}};
  begin.clearValueCount = static_cast<std::uint32_t>(clears.size());
  begin.pClearValues = clears.data();
  vkCmdBeginRenderPass(commandBuffer.handle, &begin, VK_SUBPASS_CONTENTS_INLINE);
  // The scope state is set only once the begin command is recorded, so a refused call never marks
  // a scope as open.
  commandBuffer.rendering = true;
  commandBuffer.renderArea = begin.renderArea;
  commandBuffer.renderingLayers = layers;
  commandBuffer.renderingColorNum = desc.colorNum;
  commandBuffer.renderingDepth = depthView != nullptr;
  commandBuffer.renderingStencil = stencilView != nullptr;
  return true;
}

}  // namespace corvane_nri
