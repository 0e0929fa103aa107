/*
 * Turns PICA memory fills, render-target clears and picture bars into GPU clears. A fill enters a
 * pending queue and is matched by address range against the targets; the shadow storage it covers
 * is cleared outside any pass, while colour and depth are either held on the target or recorded
 * inside its pass. Fills and bars try the NRI clears first and fall back to plain Vulkan commands,
 * whereas an explicit target clear uses Vulkan directly. The order matters throughout, because
 * image clears must lie outside a render pass and attachment clears inside one.
 */
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "fast/backends/vulkan_pica/environment_switch.h"
#include "fast/backends/vulkan_pica/pica_guide_attachments.h"
#include "fast/backends/vulkan_pica/pica_memory_fill_values.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_steps.h"
#include "fast/nri/corvane_nri/vulkan_image_barriers.h"
#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"

namespace Fast {
namespace {

constexpr const char* kFillIncomplete = "native PICA memory fill is incomplete";
constexpr const char* kClearIncomplete = "native PICA render-target clear is incomplete";

// Vulkan does not allow the stencil aspect in a clear when the attachment has no stencil part, so
// callers ask here before they add it.
bool FormatHasStencil(VkFormat format) {
    return format == VK_FORMAT_D24_UNORM_S8_UINT || format == VK_FORMAT_D32_SFLOAT_S8_UINT ||
           format == VK_FORMAT_D16_UNORM_S8_UINT || format == VK_FORMAT_S8_UINT;
}

// The environment is read on the first call and the answer kept, so a later change has no effect.
// Only the exact value 1 turns it on.
bool TestMemoryFillRequested() {
    static const bool requested = [] {
        const char* value = std::getenv("TAVRO_GRAPHICS_TEST_PICA_MEMORY_FILL");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return requested;
}

// The index counts the colour attachments of the current subpass, with 0 for the picture itself
// and guides from 1 upward.
VkClearAttachment ColorAttachment(std::uint32_t index, const VkClearColorValue& value) {
    VkClearAttachment attachment{};
    attachment.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    attachment.colorAttachment = index;
    attachment.clearValue.color = value;
    return attachment;
}

// The stencil value is stored either way, but it takes effect only when the stencil aspect is
// included.
VkClearAttachment DepthAttachment(float depth, std::uint32_t stencil, bool withStencil) {
    VkClearAttachment attachment{};
    attachment.aspectMask = VkImageAspectFlags{VK_IMAGE_ASPECT_DEPTH_BIT} |
                            (withStencil ? VkImageAspectFlags{VK_IMAGE_ASPECT_STENCIL_BIT} : 0u);
    attachment.clearValue.depthStencil = {depth, stencil};
    return attachment;
}

VkClearColorValue FloatColor(const std::array<float, 4>& rgba) {
    VkClearColorValue value{};
    std::copy(rgba.begin(), rgba.end(), value.float32);
    return value;
}

// Colour attachments of the pass just opened on the target: guides are cleared only where the pass
// carries them (a target without guide images, or a classic pass without the diffuse albedo guide).
std::uint32_t OpenPassColorCount(const Renderer3ds::NativePicaRenderTarget& target, std::uint8_t requirements,
                                 bool dynamicRendering) {
    // Without requirements or guide images the pass carries the picture alone.
    if (requirements == 0 || target.normal_guide.view == VK_NULL_HANDLE) return 1;
    // Framebuffer slot 0 is the variant with guides, so its presence means the picture plus six
    // base guides, seven in all.
    if (!dynamicRendering) return target.framebuffers[0] != VK_NULL_HANDLE ? 7 : 1;
    const std::uint32_t count = Renderer3ds::PicaColorAttachmentCount(requirements);
    // The diffuse albedo guide sits at location 7, the eighth attachment; without its image the
    // count is capped at 7 so that no clear addresses it.
    return target.diffuse_albedo_guide.view == VK_NULL_HANDLE ? std::min(count, 7u) : count;
}

}  // namespace

// Queues a fill and applies the queue to the existing targets at once. It needs an active frame, a
// nonzero start below the end, and the start bit in the control word. Exceptions stop here: the
// caller gets false and, if it passed a string, the message.
bool GfxRenderingAPIVulkan::SubmitPicaMemoryFill(const Renderer3ds::PicaMemoryFillView& fill, std::string* error) {
    try {
        if (!mFrame->mFrameActive || fill.start_physical_address == 0 ||
            fill.end_physical_address <= fill.start_physical_address ||
            (fill.control & Renderer3ds::kPicaMemoryFillStart) == 0) {
            throw std::runtime_error(kFillIncomplete);
        }
        mPicaTargets->mPendingPicaMemoryFills.Submit(fill);
        for (auto& [key, target] : mPicaTargets->mNativePicaTargets) ApplyPendingNativePicaMemoryFills(target);
        mDiagnostics->RecordMemoryFill();
        return true;
    } catch (const std::exception& failure) {
        if (error != nullptr) *error = failure.what();
        return false;
    }
}

// Applies the pending fills that cover this target, in queue order, so a later fill overwrites an
// earlier one. For each fill the shadow storage comes first, because clearing it ends the open
// passes; the attachment clear then follows in a pass or is held.
void GfxRenderingAPIVulkan::ApplyPendingNativePicaMemoryFills(NativePicaRenderTarget& target) {
    const NativePicaRenderTargetKey& key = target.key;
    if (!mPicaTargets->mPicaTestMemoryFillRecorded && TestMemoryFillRequested()) {
        // Sizes are computed in 64 bits so that a range past the 32-bit address space shows up
        // instead of wrapping. At 4 bytes a pixel, 400 by 240 takes 384,000 bytes.
        const std::uint64_t pixels = std::uint64_t{key.framebuffer_width} * key.framebuffer_height;
        const std::uint64_t colorEnd =
            key.color_physical_address + pixels * Renderer3ds::NativePicaColorBytesPerPixel(key.framebuffer_color_format);
        const std::uint64_t depthEnd =
            key.depth_physical_address + pixels * Renderer3ds::NativePicaDepthBytesPerPixel(key.framebuffer_depth_format);
        const std::uint32_t low = std::min(key.color_physical_address, key.depth_physical_address);
        const std::uint64_t high = std::max(colorEnd, depthEnd);
        // A zero low address means the target lacks colour or depth memory. The recorded flag is
        // then left unset, so a later target can still receive the one test fill.
        if (low != 0 && high <= 0xFFFFFFFFull) {
            // The fill spans from the lower start to the higher end, so it covers both colour and
            // depth, and whatever lies between them.
            mPicaTargets->mPendingPicaMemoryFills.Append({key.render_target_namespace, low, static_cast<std::uint32_t>(high),
                                            0xFFFFFFFFu, Renderer3ds::kPicaMemoryFillStart |
                                                             Renderer3ds::kPicaMemoryFillWidth32});
            mPicaTargets->mPicaTestMemoryFillRecorded = true;
            mDiagnostics->RecordMemoryFill();
        }
    }

    Renderer3ds::PicaMemoryFillCoverage coverage;
    // The search resumes at the same index after a fill is applied, since Erase has removed the
    // entry that stood there.
    for (std::size_t index = mPicaTargets->mPendingPicaMemoryFills.NextCovering(key, 0, &coverage);
         index < mPicaTargets->mPendingPicaMemoryFills.Size();
         index = mPicaTargets->mPendingPicaMemoryFills.NextCovering(key, index, &coverage)) {
        const Renderer3ds::PicaMemoryFillView& fill = mPicaTargets->mPendingPicaMemoryFills[index];
        const std::uint32_t word = Renderer3ds::PicaMemoryFillPatternWord(fill.value, fill.control);
        bool shadowThroughNri = false;
        // Storage that already holds this word is skipped, which avoids ending the open passes for
        // nothing.
        if (coverage.color && target.shadow_storage.image != VK_NULL_HANDLE && target.shadow_storage_word != word) {
            // Barriers and storage clears are not allowed inside any render pass, the frame's own included.
            EndNativePicaAndLegacyPasses();
            shadowThroughNri = mPicaTargets->mNriPicaMemoryFillClears.ClearShadow(
                {mFrame->Slot(), target.shadow_storage.image, target.width, target.height, word});
            if (!shadowThroughNri) VulkanPicaTargetSteps::ClearNativePicaShadowStorage(*this, target, word);
            // Remembered whichever path did the clear, so a repeated fill with the same word can
            // be skipped.
            target.shadow_storage_word = word;
        }
        // Parts left without a value are not cleared: a fill over depth alone does not touch
        // colour.
        Renderer3ds::PicaHeldAttachmentClear clear;
        if (coverage.color) clear.color = Renderer3ds::PicaMemoryFillColorClear(word, key.framebuffer_color_format);
        if (coverage.depth) {
            const Renderer3ds::PicaMemoryFillDepthClear depth =
                Renderer3ds::PicaMemoryFillDepthValues(word, key.framebuffer_depth_format);
            clear.depth = depth.depth;
            // Stencil is cleared only when the guest format carries it in the fill word and the
            // host depth format has a stencil part.
            if (depth.clears_stencil && FormatHasStencil(mSwapchainState->DepthFormat())) clear.stencil = depth.stencil;
        }
        bool attachmentsThroughNri = false;
        // When the clear cannot wait, the pass has to be opened before it is recorded, as
        // attachment clears are valid only inside one. The shadow clear above may have just ended
        // that pass.
        if (!HoldNativePicaFillClear(target, clear)) {
            BeginNativePicaRenderPass(target);
            attachmentsThroughNri = RecordNativePicaAttachmentClear(target, clear);
        }
        mDiagnostics->RecordNriPicaMemoryFillClear(
            shadowThroughNri, attachmentsThroughNri,
            shadowThroughNri ? mPicaTargets->mNriPicaMemoryFillClears.LastShadowBarrierCount() : 0);
        // A fresh number marks the colour content as changed; a fill of depth alone keeps the old
        // one.
        if (coverage.color) target.content_generation = ++mPicaTargets->mNativePicaContentCounter;
        // Erased last, because the fill reference above points into the queue and would no longer
        // be valid.
        mPicaTargets->mPendingPicaMemoryFills.Erase(index);
    }
}

// Returns true when the clear now waits on the target and false when the caller must record it. It
// declines while this target's pass is open, since the clear has to follow the draws already
// recorded there.
bool GfxRenderingAPIVulkan::HoldNativePicaFillClear(NativePicaRenderTarget& target,
                                                    const Renderer3ds::PicaHeldAttachmentClear& clear) {
    if (!mPicaTargets->mHoldFillClears ||
        (mFrame->mNativePicaRenderPassOpen && mPicaTargets->mNativePicaPassTarget == &target)) {
        return false;
    }
    // Prepared and the frame's pass ended now, as a pass begun for the fill would have done.
    const std::uint8_t requirements = VulkanPicaTargetSteps::PrepareNativePicaPassAttachments(*this, target);
    // Held clears share one set of attachment requirements. If the pass now needs a different set,
    // the new clear is not merged into the held one.
    if (target.held_clear.Any() && target.held_clear.requirements != requirements) return false;
    EndLegacyRenderPasses();
    target.held_clear.Hold(clear);
    target.held_clear.requirements = requirements;
    mPicaTargets->mHeldClearsPending = true;
    return true;
}

// Records the clear into the pass already open on the target. The result tells which path was
// used, not whether it worked: true for NRI, false for the Vulkan command, and the caller passes
// it to the diagnostics.
bool GfxRenderingAPIVulkan::RecordNativePicaAttachmentClear(NativePicaRenderTarget& target,
                                                            const Renderer3ds::PicaHeldAttachmentClear& clear) {
    Tavro::NriPicaAttachmentClearDesc nriClear;
    nriClear.frame_slot = mFrame->Slot();
    nriClear.width = target.width;
    nriClear.height = target.height;
    // The fallback values here only fill the fields; the three flags below say which parts are
    // really cleared.
    nriClear.color = clear.color.value_or(std::array<float, 4>{});
    nriClear.depth = clear.depth.value_or(0.0f);
    nriClear.stencil = clear.stencil.value_or(0);
    nriClear.clear_color = clear.color.has_value();
    nriClear.clear_depth = clear.depth.has_value();
    nriClear.clear_stencil = clear.stencil.has_value();
    nriClear.scope_owned_by_nri = mPicaTargets->mPicaDynamicRendering.ActiveOwnedByNri();
    nriClear.pass_requirements = mPicaTargets->mNativePicaPassRequirements;
    if (mPicaTargets->mNriPicaMemoryFillClears.ClearAttachments(nriClear)) return true;
    const std::uint32_t colorCount = OpenPassColorCount(target, mPicaTargets->mNativePicaPassRequirements,
                                                        mPicaTargets->mPicaDynamicRendering.Active());
    std::vector<VkClearAttachment> attachments;
    // Guides are reset together with colour, each to its own value from the attachment table,
    // whose index equals the attachment location. A clear of depth alone leaves them as they are.
    if (clear.color) {
        attachments.push_back(ColorAttachment(0, FloatColor(*clear.color)));
        for (std::uint32_t i = 1; i < colorCount; ++i) {
            attachments.push_back(ColorAttachment(i, Renderer3ds::kPicaColorAttachments[i].clear));
        }
    }
    // Stencil travels with the depth clear; the fill code sets a stencil value only when it also
    // sets depth.
    if (clear.depth) attachments.push_back(DepthAttachment(*clear.depth, nriClear.stencil, clear.stencil.has_value()));
    VkClearRect rect{};
    rect.rect = {{0, 0}, {target.width, target.height}};
    rect.baseArrayLayer = 0;
    rect.layerCount = 1;
    vkCmdClearAttachments(mFrame->CommandBuffer(), static_cast<std::uint32_t>(attachments.size()), attachments.data(),
                          1, &rect);
    return false;
}

// Fills the whole shadow image with one word. It ends the native pass itself, while legacy passes
// must already be closed, as both callers here see to. The first barrier waits for earlier
// fragment shader access and moves the image to the transfer layout; the second returns it to the
// general layout for shaders to use again.
void VulkanPicaTargetSteps::ClearNativePicaShadowStorage(GfxRenderingAPIVulkan& r, NativePicaRenderTarget& target,
                                                         std::uint32_t value) {
    r.EndNativePicaRenderPass();
    const VkCommandBuffer commands = r.mFrame->CommandBuffer();
    const corvane_nri::VulkanImageUse storage{VK_IMAGE_LAYOUT_GENERAL,
                                              VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT,
                                              VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT};
    const VkImageSubresourceRange range = corvane_nri::VulkanColorRange();
    corvane_nri::CmdVulkanImageBarrier(commands, target.shadow_storage.image, range, storage,
                                       corvane_nri::kVulkanTransferWrite);
    VkClearColorValue clear{};
    // The word is passed through the integer member, so its bits are not converted from a float;
    // the other components stay zero.
    clear.uint32[0] = value;
    vkCmdClearColorImage(commands, target.shadow_storage.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &clear, 1,
                         &range);
    corvane_nri::CmdVulkanImageBarrier(commands, target.shadow_storage.image, range,
                                       corvane_nri::kVulkanTransferWrite, storage);
}

// Clears every target with this namespace and colour address, which can be several because the key
// also holds sizes, formats and a depth address. No match still returns true. The clear is
// recorded at once and never held, and errors are reported as for fills.
bool GfxRenderingAPIVulkan::ClearPicaRenderTarget(std::uint64_t targetNamespace, std::uint32_t colorAddress,
                                                  std::string* error) {
    try {
        if (!mFrame->mFrameActive || colorAddress == 0) throw std::runtime_error(kClearIncomplete);
        mGpuProfiler->Mark(mFrame->Slot(), "clear_target", mFrame->CommandBuffer());
        for (auto& [key, target] : mPicaTargets->mNativePicaTargets) {
            if (key.render_target_namespace != targetNamespace || key.color_physical_address != colorAddress) continue;
            // All bits set is the cleared state of the shadow storage, so a target already in that
            // state keeps its passes open.
            if (target.shadow_storage.image != VK_NULL_HANDLE && target.shadow_storage_word != 0xFFFFFFFFu) {
                // As for fills: the storage clear may not land inside any render pass, the frame's own included.
                EndNativePicaAndLegacyPasses();
                VulkanPicaTargetSteps::ClearNativePicaShadowStorage(*this, target, 0xFFFFFFFFu);
                target.shadow_storage_word = 0xFFFFFFFFu;
            }
            // Begun after the shadow clear, which would have ended it; the attachment count below
            // also depends on the pass that is now open.
            BeginNativePicaRenderPass(target);
            const bool guides =
                OpenPassColorCount(target, mPicaTargets->mNativePicaPassRequirements, mPicaTargets->mPicaDynamicRendering.Active()) > 1;
            std::vector<VkClearAttachment> attachments;
            attachments.push_back(ColorAttachment(0, VkClearColorValue{}));
            if (guides) {
                attachments.push_back(ColorAttachment(1, FloatColor({0.5f, 0.5f, 1.0f, 0.0f})));
                attachments.push_back(ColorAttachment(2, VkClearColorValue{}));
                attachments.push_back(ColorAttachment(3, VkClearColorValue{}));
            }
            // Depth goes to the far value 1. Stencil is reset only when the guest depth format is
            // 3 and the host format has stencil bits.
            attachments.push_back(DepthAttachment(
                1.0f, 0, key.framebuffer_depth_format == 3 && FormatHasStencil(mSwapchainState->DepthFormat())));
            VkClearRect rect{};
            rect.rect = {{0, 0}, {target.width, target.height}};
            rect.layerCount = 1;
            vkCmdClearAttachments(mFrame->CommandBuffer(), static_cast<std::uint32_t>(attachments.size()),
                                  attachments.data(), 1, &rect);
            target.content_generation = ++mPicaTargets->mNativePicaContentCounter;
        }
        return true;
    } catch (const std::exception& failure) {
        if (error != nullptr) *error = failure.what();
        return false;
    }
}

// Paints up to four opaque black rectangles around the picture into the target whose pass is open,
// and does nothing without one. Only the colour attachment is written, so guides and depth stay as
// they were.
void GfxRenderingAPIVulkan::PaintNativePicaPictureBars(const Renderer3ds::PicaCanvasSurround& surround) {
    if (surround.count == 0) return;
    // Clears outside a pass or beyond its area are not allowed: the bars are cut to the open target.
    if (!mFrame->mNativePicaRenderPassOpen || mPicaTargets->mNativePicaPassTarget == nullptr) return;
    const std::int64_t width = mPicaTargets->mNativePicaPassTarget->width;
    const std::int64_t height = mPicaTargets->mNativePicaPassTarget->height;
    std::array<VkClearRect, 4> rects{};
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(surround.count, 4); ++i) {
        const Renderer3ds::PicaCanvasRect& r = surround.rects[i];
        // The sums are made in 64 bits so that a position plus a width cannot overflow. With x at
        // -20 and a width of 50, the bar is cut to 0 through 30.
        const std::int64_t x0 = std::clamp<std::int64_t>(r.x, 0, width);
        const std::int64_t y0 = std::clamp<std::int64_t>(r.y, 0, height);
        const std::int64_t x1 = std::clamp<std::int64_t>(std::int64_t{r.x} + r.width, 0, width);
        const std::int64_t y1 = std::clamp<std::int64_t>(std::int64_t{r.y} + r.height, 0, height);
        // A bar fully outside collapses to nothing and is dropped, as Vulkan does not accept empty
        // clear rectangles. Counting only the kept ones packs them at the front of the array.
        if (x1 <= x0 || y1 <= y0) continue;
        rects[count].rect = {{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0)},
                             {static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0)}};
        // A clear rectangle must name at least one layer, and the zeroed array would otherwise say
        // none.
        rects[count].layerCount = 1;
        ++count;
    }
    if (count == 0) return;
    constexpr std::array<float, 4> kOpaqueBlack{0.0f, 0.0f, 0.0f, 1.0f};
    Tavro::NriPicaColorRectsClearDesc nriBars;
    nriBars.frame_slot = mFrame->Slot();
    nriBars.color = kOpaqueBlack;
    for (std::uint32_t i = 0; i < count; ++i) {
        const VkRect2D& r = rects[i].rect;
        nriBars.rects[i] = {r.offset.x, r.offset.y, r.extent.width, r.extent.height};
    }
    nriBars.rect_count = count;
    nriBars.scope_owned_by_nri = mPicaTargets->mPicaDynamicRendering.ActiveOwnedByNri();
    if (mPicaTargets->mNriPicaMemoryFillClears.ClearColorRects(nriBars)) return;
    const VkClearAttachment black = ColorAttachment(0, FloatColor(kOpaqueBlack));
    vkCmdClearAttachments(mFrame->CommandBuffer(), 1, &black, count, rects.data());
}

// Sets holding to on unless the environment disables it. A failed NRI setup is logged and not
// treated as fatal, since the clears above have Vulkan fallbacks.
void VulkanPicaTargetSteps::InitializeNativePicaMemoryFillClears(VulkanPicaTargetState& targets,
                                                                 Tavro::NriInteropContext& interop) {
    targets.mHoldFillClears = !Renderer3ds::DisabledByEnvironment("TAVRO_GRAPHICS_PICA_HELD_FILL_CLEARS");
    if (!targets.mNriPicaMemoryFillClears.Initialize(interop)) {
        SPDLOG_INFO("TAVRO Vulkan NRI PICA memory-fill clears unavailable: {}",
                    targets.mNriPicaMemoryFillClears.UnavailableReason());
    }
}

}  // namespace Fast
