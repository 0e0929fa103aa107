/*
 * Records the render scopes that native PICA draws go into and builds the Vulkan render passes
 * behind them. A draw asks for a pass on its target; the open one is kept while target and
 * attachment requirements stay the same, otherwise it is closed and a new one opened, through
 * dynamic rendering when that is available and through a render pass object when not. Memory fills
 * held on a target are taken when a pass opens on it, as load clears or as the first commands, and
 * a flush gives the remaining holders a pass of their own. The open flag lives in the frame state,
 * while the pass's target, its requirements and the held-fill flag live in the PICA target state,
 * so opening and closing must update both together. A sample count change tears down targets,
 * pipelines and passes and builds the passes again.
 */
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/backends/vulkan/gfx_vulkan_pica_check.h"
#include "fast/backends/vulkan_pica/pica_depth_format.h"
#include "fast/backends/vulkan_pica/pica_guide_attachments.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/device/gfx_vulkan_adapter_facts.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_steps.h"
#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "platform/process_memory.h"

namespace Fast {
namespace {

// Contents are loaded and stored, so a target's drawing can be split over several passes without
// losing anything. The initial and final layouts are equal, which means the pass does no layout
// transition: the image must already be in its attachment layout when the pass begins, and it is
// left there.
VkAttachmentDescription2 Attachment(VkFormat format, VkSampleCountFlagBits samples, bool depth) {
    VkAttachmentDescription2 attachment{};
    attachment.sType = VK_STRUCTURE_TYPE_ATTACHMENT_DESCRIPTION_2;
    attachment.format = format;
    attachment.samples = samples;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    // Colour formats have no stencil part, so only the depth attachment carries its stencil across
    // passes.
    attachment.stencilLoadOp = depth ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = depth ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachment.initialLayout =
        depth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    attachment.finalLayout = attachment.initialLayout;
    return attachment;
}

VkAttachmentReference2 Reference(std::uint32_t index, VkImageLayout layout, VkImageAspectFlags aspect) {
    VkAttachmentReference2 reference{};
    reference.sType = VK_STRUCTURE_TYPE_ATTACHMENT_REFERENCE_2;
    reference.attachment = index;
    reference.layout = layout;
    reference.aspectMask = aspect;
    return reference;
}

}  // namespace

// Builds two passes that differ in colour count: index 1 has the colour buffer alone, index 0 has
// it plus six guides. The depth format and the sample count are baked in, so both must be settled
// before the call, and a change of either needs the old passes destroyed first. Throws when there
// is no depth format or no vkCreateRenderPass2.
void GfxRenderingAPIVulkan::CreateNativePicaRenderPass() {
    if (mPicaTargets->mNativePicaRenderPasses[0] != VK_NULL_HANDLE && mPicaTargets->mNativePicaRenderPasses[1] != VK_NULL_HANDLE) return;
    if (mSwapchainState->DepthFormat() == VK_FORMAT_UNDEFINED) {
        throw std::runtime_error("native PICA render pass requires a resolved depth format");
    }
    // Depth resolve can only be described through the version 2 structures, so the older
    // vkCreateRenderPass would not do here.
    const auto createRenderPass2 =
        reinterpret_cast<PFN_vkCreateRenderPass2>(vkGetDeviceProcAddr(mCore->mDevice, "vkCreateRenderPass2"));
    if (createRenderPass2 == nullptr) throw std::runtime_error("native PICA requires Vulkan vkCreateRenderPass2");

    VkPhysicalDeviceDepthStencilResolveProperties resolve{};
    resolve.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DEPTH_STENCIL_RESOLVE_PROPERTIES;
    VkPhysicalDeviceProperties2 properties{};
    properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    properties.pNext = &resolve;
    vkGetPhysicalDeviceProperties2(mCore->mPhysicalDevice, &properties);
    // Kept in the adapter facts because InitializeNativePicaPasses hands the same value to dynamic
    // rendering.
    mAdapter->mIndependentResolveNone = resolve.independentResolveNone == VK_TRUE;

    const bool stencil = Tavro::PicaDepthFormatHasStencil(mSwapchainState->DepthFormat());
    const VkImageAspectFlags depthAspect =
        VK_IMAGE_ASPECT_DEPTH_BIT | (stencil ? VkImageAspectFlags{VK_IMAGE_ASPECT_STENCIL_BIT} : 0u);
    const VkSampleCountFlagBits samples = mPicaTargets->mNativePicaSampleCount;
    const bool multisampled = samples != VK_SAMPLE_COUNT_1_BIT;

    // Attachments are ordered colours, depth, colour resolves, depth resolve, and a framebuffer
    // has to list its views in that order. With 7 colours and MSAA, 0 to 6 are the colours, 7 is
    // depth, 8 to 14 are the resolves and 15 is the depth resolve; with 1 colour they are 0, 1, 2
    // and 3. Without MSAA the list ends at depth. A handle that already exists is left alone.
    const auto create = [&](std::uint32_t colorCount, VkRenderPass& out) {
        if (out != VK_NULL_HANDLE) return;
        std::vector<VkAttachmentDescription2> attachments;
        for (std::uint32_t i = 0; i < colorCount; ++i) {
            attachments.push_back(Attachment(Renderer3ds::kPicaColorAttachments[i].format, samples, false));
        }
        attachments.push_back(Attachment(mSwapchainState->DepthFormat(), samples, true));
        if (multisampled) {
            // The bound is colorCount and not the vector's size, which grows inside the loop; the
            // last round, at i == colorCount, copies the depth attachment.
            for (std::uint32_t i = 0; i <= colorCount; ++i) {
                // Taken as a copy, since push_back may move the vector's storage and would leave a
                // reference dangling.
                VkAttachmentDescription2 single = attachments[i];
                single.samples = VK_SAMPLE_COUNT_1_BIT;
                attachments.push_back(single);
            }
        }
        std::vector<VkAttachmentReference2> colors;
        std::vector<VkAttachmentReference2> resolves;
        for (std::uint32_t i = 0; i < colorCount; ++i) {
            colors.push_back(Reference(i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_ASPECT_COLOR_BIT));
            // Filled in without MSAA too, where the index lies past the attachment list; that does
            // no harm because the subpass then gets a null resolve pointer.
            resolves.push_back(Reference(colorCount + 1 + i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                         VK_IMAGE_ASPECT_COLOR_BIT));
        }
        const VkAttachmentReference2 depth =
            Reference(colorCount, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, depthAspect);
        // Without independent resolve the stencil has to resolve with the depth's mode.
        const bool stencilResolve = stencil && !mAdapter->mIndependentResolveNone;
        const VkAttachmentReference2 depthResolve =
            Reference(2 * colorCount + 1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
                      VK_IMAGE_ASPECT_DEPTH_BIT | (stencilResolve ? VkImageAspectFlags{VK_IMAGE_ASPECT_STENCIL_BIT} : 0u));
        VkSubpassDescriptionDepthStencilResolve depthStencilResolve{};
        depthStencilResolve.sType = VK_STRUCTURE_TYPE_SUBPASS_DESCRIPTION_DEPTH_STENCIL_RESOLVE;
        depthStencilResolve.depthResolveMode = mAdapter->mDepthResolveMode;
        // A device with independentResolveNone may resolve depth while stencil stays at NONE. One
        // without it needs equal modes for a combined format, so stencil takes the depth mode. A
        // format without stencil gets NONE either way.
        depthStencilResolve.stencilResolveMode = stencilResolve ? mAdapter->mDepthResolveMode : VK_RESOLVE_MODE_NONE;
        depthStencilResolve.pDepthStencilResolveAttachment = &depthResolve;

        VkSubpassDescription2 subpass{};
        subpass.sType = VK_STRUCTURE_TYPE_SUBPASS_DESCRIPTION_2;
        // The resolve description is chained only for MSAA. It, the references and the vectors are
        // locals that the create info points into, so they have to stay alive until the create
        // call below.
        subpass.pNext = multisampled ? &depthStencilResolve : nullptr;
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = colorCount;
        subpass.pColorAttachments = colors.data();
        subpass.pResolveAttachments = multisampled ? resolves.data() : nullptr;
        subpass.pDepthStencilAttachment = &depth;

        constexpr VkAccessFlags kAttachmentAccess =
            VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
            VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        constexpr VkAccessFlags kMemoryAccess = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        // The pass has no layout transitions, so these two dependencies carry the whole ordering.
        // The first makes earlier work of any kind, such as a copy into the image, visible to the
        // attachment tests and writes; the second makes the pass's writes visible to whatever
        // follows, such as sampling. Narrower masks would oblige callers to place barriers
        // themselves.
        std::array<VkSubpassDependency2, 2> dependencies{};
        dependencies[0].sType = VK_STRUCTURE_TYPE_SUBPASS_DEPENDENCY_2;
        dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
        dependencies[0].dstSubpass = 0;
        dependencies[0].srcStageMask = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
        dependencies[0].srcAccessMask = kMemoryAccess;
        dependencies[0].dstStageMask =
            VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        dependencies[0].dstAccessMask = kAttachmentAccess;
        dependencies[1].sType = VK_STRUCTURE_TYPE_SUBPASS_DEPENDENCY_2;
        dependencies[1].srcSubpass = 0;
        dependencies[1].dstSubpass = VK_SUBPASS_EXTERNAL;
        dependencies[1].srcStageMask =
            VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        dependencies[1].srcAccessMask =
            VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        dependencies[1].dstStageMask = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
        dependencies[1].dstAccessMask = kMemoryAccess;

        VkRenderPassCreateInfo2 info{};
        info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO_2;
        info.attachmentCount = static_cast<std::uint32_t>(attachments.size());
        info.pAttachments = attachments.data();
        info.subpassCount = 1;
        info.pSubpasses = &subpass;
        info.dependencyCount = static_cast<std::uint32_t>(dependencies.size());
        info.pDependencies = dependencies.data();
        CheckNativeVk(createRenderPass2(mCore->mDevice, &info, nullptr, &out), "vkCreateRenderPass2(native PICA)");
    };
    // The indices run against the counts: slot 1 is the plain pass, slot 0 the one with guides.
    // OpenNativePicaRenderPass picks by the same rule.
    create(1, mPicaTargets->mNativePicaRenderPasses[1]);
    create(7, mPicaTargets->mNativePicaRenderPasses[0]);
}

// Handles go back to null because CreateNativePicaRenderPass skips the ones that are set. The GPU
// must be done with the passes before this is called.
void VulkanPicaTargetSteps::DestroyNativePicaRenderPasses(VkDevice device, VulkanPicaTargetState& targets) {
    for (VkRenderPass& pass : targets.mNativePicaRenderPasses) {
        if (pass != VK_NULL_HANDLE) vkDestroyRenderPass(device, pass, nullptr);
        pass = VK_NULL_HANDLE;
    }
}

std::uint8_t VulkanPicaTargetSteps::PrepareNativePicaPassAttachments(GfxRenderingAPIVulkan& r,
                                                                     NativePicaRenderTarget& target) {
    // Guides the frame asks for are made and cleared here, so every pass begins on complete attachments.
    r.PrepareNativePicaTargetAttachments(target);
    return r.ActivePicaAttachmentRequirements();
}

// Describes the target's attachments for a dynamic rendering scope. With MSAA the draws go to the
// multisampled images and the single-sampled ones become resolve destinations; without it the
// single-sampled images are drawn to directly and the resolve fields stay as they were
// constructed.
Tavro::PicaDynamicRenderingTarget VulkanPicaTargetSteps::NativePicaDynamicRenderingTarget(
    const GfxRenderingAPIVulkan& r, const NativePicaRenderTarget& target, std::uint8_t requirements) {
    using Slot = Renderer3ds::NativePicaImageSlot;
    // The order must match kPicaColorAttachments, since one index picks both the format there and
    // the image here. The MSAA table below follows the same order.
    static constexpr std::array<Slot NativePicaRenderTarget::*, 8> kSingle{
        &NativePicaRenderTarget::color,          &NativePicaRenderTarget::normal_guide,
        &NativePicaRenderTarget::material_guide, &NativePicaRenderTarget::rigid_motion_guide,
        &NativePicaRenderTarget::ambient_guide,  &NativePicaRenderTarget::fog_guide,
        &NativePicaRenderTarget::outline_geometry_guide, &NativePicaRenderTarget::diffuse_albedo_guide};
    static constexpr std::array<Slot NativePicaRenderTarget::*, 8> kMsaa{
        &NativePicaRenderTarget::msaa_color,          &NativePicaRenderTarget::msaa_normal_guide,
        &NativePicaRenderTarget::msaa_material_guide, &NativePicaRenderTarget::msaa_rigid_motion_guide,
        &NativePicaRenderTarget::msaa_ambient_guide,  &NativePicaRenderTarget::msaa_fog_guide,
        &NativePicaRenderTarget::msaa_outline_geometry_guide, &NativePicaRenderTarget::msaa_diffuse_albedo_guide};
    Tavro::PicaDynamicRenderingTarget rendering;
    const bool multisampled = r.mPicaTargets->mNativePicaSampleCount != VK_SAMPLE_COUNT_1_BIT;
    // Attachments a target was not made with are left out, as its framebuffers leave them out.
    rendering.color_count = Renderer3ds::PicaColorAttachmentCount(requirements);
    // The normal guide stands for the guides as a group: without it only colour is left. The
    // albedo guide is the eighth attachment and can be missing alone, so requirements that give 8
    // come down to 7 without it, while a count already cut to 1 stays 1.
    if (target.normal_guide.view == VK_NULL_HANDLE) rendering.color_count = 1;
    if (target.diffuse_albedo_guide.view == VK_NULL_HANDLE) rendering.color_count = std::min(rendering.color_count, 7u);
    for (std::uint32_t i = 0; i < rendering.color_count; ++i) {
        rendering.color_formats[i] = Renderer3ds::kPicaColorAttachments[i].format;
        const Slot& single = target.*kSingle[i];
        const Slot& msaa = target.*kMsaa[i];
        rendering.color_views[i] = multisampled ? msaa.view : single.view;
        rendering.color_images[i] = multisampled ? msaa.image : single.image;
        if (multisampled) {
            rendering.resolve_views[i] = single.view;
            rendering.resolve_images[i] = single.image;
        }
    }
    rendering.depth_view = multisampled ? target.msaa_depth.view : target.depth.view;
    rendering.depth_image = multisampled ? target.msaa_depth.image : target.depth.image;
    if (multisampled) {
        rendering.depth_resolve_view = target.depth.view;
        rendering.depth_resolve_image = target.depth.image;
    }
    rendering.depth_format = r.mSwapchainState->DepthFormat();
    rendering.width = target.width;
    rendering.height = target.height;
    rendering.samples = r.mPicaTargets->mNativePicaSampleCount;
    return rendering;
}

// Makes sure a pass with the attachments needed now is open on the target, reusing the open one
// where it fits so that consecutive draws share a pass.
void GfxRenderingAPIVulkan::BeginNativePicaRenderPass(NativePicaRenderTarget& target) {
    const std::uint8_t requirements = VulkanPicaTargetSteps::PrepareNativePicaPassAttachments(*this, target);
    // Fills held for other requirements clear in a pass of those first.
    if (target.held_clear.Any() && target.held_clear.requirements != requirements) {
        OpenNativePicaRenderPass(target, target.held_clear.requirements);
    }
    if (mFrame->mNativePicaRenderPassOpen && mPicaTargets->mNativePicaPassTarget == &target &&
        mPicaTargets->mNativePicaPassRequirements == requirements) {
        return;
    }
    OpenNativePicaRenderPass(target, requirements);
}

// Always starts a new pass, even when an equal one is open. It closes with
// CloseNativePicaRenderPass and not EndNativePicaRenderPass, because the latter flushes held
// fills, and the flush calls back into this method. The requirements come by value, so a caller
// may pass them straight out of target.held_clear, which is emptied below.
void GfxRenderingAPIVulkan::OpenNativePicaRenderPass(NativePicaRenderTarget& target, std::uint8_t requirements) {
    CloseNativePicaRenderPass();
    const VkCommandBuffer commandBuffer = mFrame->CommandBuffer();
    // Vulkan render passes can't nest, so the legacy ones have to end before this one begins.
    EndLegacyRenderPasses();
    // Moving the fills out means they are applied once. mHeldClearsPending is left as it is and
    // may stay true with nothing held; the next flush finds that out and resets it.
    const Renderer3ds::PicaHeldAttachmentClear held = std::exchange(target.held_clear, {});
    const bool dynamicRendering = mPicaTargets->mPicaDynamicRendering.Available();
    if (dynamicRendering) {
        Tavro::PicaDynamicRenderingTarget rendering =
            VulkanPicaTargetSteps::NativePicaDynamicRenderingTarget(*this, target, requirements);
        // Comes after the target description, because the number of clears is taken from its
        // colour count.
        VulkanPicaTargetSteps::SetNativePicaLoadClears(rendering, held);
        if (!mPicaTargets->mPicaDynamicRendering.Begin(mFrame->Slot(), commandBuffer, rendering)) {
            throw std::runtime_error("native PICA dynamic rendering scope failed");
        }
        mDiagnostics->RecordNativePicaDynamicRendering(mPicaTargets->mPicaDynamicRendering.ActiveOwnedByNri());
    } else {
        // Requirements of 0 mean no guides, so the one-colour pass is used, with a framebuffer
        // made to match; any other value takes the pass with guides.
        const bool plain = requirements == 0;
        VkRenderPassBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        begin.renderPass = mPicaTargets->mNativePicaRenderPasses[plain ? 1 : 0];
        begin.framebuffer = NativePicaFramebuffer(target, plain);
        // No clear values are given, as the attachments of these passes are loaded and not
        // cleared.
        begin.renderArea = {{0, 0}, {target.width, target.height}};
        vkCmdBeginRenderPass(commandBuffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
    }
    mGpuProfiler->BeginScope(mFrame->Slot(), Tavro::GpuProfileScope::NativePica, commandBuffer);
    // The check keeps the label from being built when no timeline is recorded. An 800 by 480
    // target of namespace 0 with guides reads "pica ns0 800x480 guides".
    if (mGpuProfiler->TimelineEnabled()) {
        mGpuProfiler->MarkNamed(mFrame->Slot(),
                                "pica ns" + std::to_string(target.key.render_target_namespace) + " " +
                                    std::to_string(target.width) + "x" + std::to_string(target.height) +
                                    (target.normal_guide.view != VK_NULL_HANDLE ? " guides" : ""),
                                commandBuffer);
    }
    // Toon draws are timed apart from the plain PICA ones; the scope closes with the pass.
    mPicaTargets->mNativePicaToonScopeOpen = mFrameSettings->settings.Effects.Toon.Mode != Tavro::ToonMode::Off;
    if (mPicaTargets->mNativePicaToonScopeOpen) {
        mGpuProfiler->BeginScope(mFrame->Slot(), Tavro::GpuProfileScope::ToonRaster, commandBuffer);
    }
    // Counts passes that were opened; a draw that reuses the open pass adds nothing.
    ++mPicaTargets->mNativePicaPassBegins;
    mFrame->mNativePicaRenderPassOpen = true;
    mPicaTargets->mNativePicaPassTarget = &target;
    mPicaTargets->mNativePicaPassRequirements = requirements;
    // Reads the local copy, since the target's own fills were emptied above. Under dynamic
    // rendering they have already gone in as load clears, so only the render pass path still has
    // clears to record.
    if (!held.Any()) return;
    // A render pass object loads its attachments: the held fills clear as its first commands.
    const bool byNri = dynamicRendering ? mPicaTargets->mPicaDynamicRendering.ActiveOwnedByNri()
                                        : RecordNativePicaAttachmentClear(target, held);
    mDiagnostics->RecordNriPicaMemoryFillClear(false, byNri, 0);
}

// Leaves no pass open and no fill held, so work recorded afterwards finds the targets' contents up
// to date.
void GfxRenderingAPIVulkan::EndNativePicaRenderPass() {
    CloseNativePicaRenderPass();
    FlushHeldNativePicaClears(nullptr);
}

// Closes the open pass and leaves held fills where they are; does nothing when no pass is open, so
// it can be called freely.
void GfxRenderingAPIVulkan::CloseNativePicaRenderPass() {
    if (!mFrame->mNativePicaRenderPassOpen) return;
    const VkCommandBuffer commandBuffer = mFrame->CommandBuffer();
    // Asks whether a dynamic scope is active, not whether the feature is available, so the pass
    // ends the way it was begun.
    if (mPicaTargets->mPicaDynamicRendering.Active()) {
        mPicaTargets->mPicaDynamicRendering.End(mFrame->Slot(), commandBuffer);
        mDiagnostics->RecordNriPicaGlobalBarriers(mPicaTargets->mPicaDynamicRendering.LastNriGlobalBarrierCount());
    } else {
        vkCmdEndRenderPass(commandBuffer);
    }
    // Goes by the flag set at opening and not by the current toon setting, so a setting changed in
    // mid-pass still leaves the scopes balanced. The toon scope was opened inside the native PICA
    // one and therefore ends first.
    if (mPicaTargets->mNativePicaToonScopeOpen) {
        mGpuProfiler->EndScope(mFrame->Slot(), Tavro::GpuProfileScope::ToonRaster, commandBuffer);
        mPicaTargets->mNativePicaToonScopeOpen = false;
    }
    mGpuProfiler->EndScope(mFrame->Slot(), Tavro::GpuProfileScope::NativePica, commandBuffer);
    // The requirements keep their old value; BeginNativePicaRenderPass tests this flag before it
    // compares them.
    mFrame->mNativePicaRenderPassOpen = false;
    mPicaTargets->mNativePicaPassTarget = nullptr;
}

// Applies the held fills of every target but the excepted one; null excepts none. Each pass opened
// here closes whichever pass was open, so a caller in the middle of drawing has to begin its own
// again.
void GfxRenderingAPIVulkan::FlushHeldNativePicaClears(const NativePicaRenderTarget* except) {
    if (!mPicaTargets->mHeldClearsPending) return;
    // Fills are held only within a frame; a frame given up takes its fills with it.
    if (!mFrame->mFrameActive) {
        for (auto& [key, target] : mPicaTargets->mNativePicaTargets) target.held_clear = {};
        mPicaTargets->mHeldClearsPending = false;
        return;
    }
    bool kept = false;
    for (auto& [key, target] : mPicaTargets->mNativePicaTargets) {
        if (!target.held_clear.Any()) continue;
        if (&target == except) {
            kept = true;
            continue;
        }
        // Each target's fills clear in a pass of their own, ended at once.
        OpenNativePicaRenderPass(target, target.held_clear.requirements);
        CloseNativePicaRenderPass();
    }
    // Stays true only when the excepted target does hold a fill. With fills on A and B and A
    // excepted, B is cleared and the flag remains set for A; with null both are cleared and it
    // drops.
    mPicaTargets->mHeldClearsPending = kept;
}

// Settles the other targets' fills ahead of a draw, so anything it reads from them is already
// filled. The draw's own target is spared, because its fills can be cleared as its pass opens,
// without a pass of their own. If that target isn't in the map yet, nothing is excepted.
void GfxRenderingAPIVulkan::FlushHeldNativePicaClearsBeside(const Renderer3ds::PicaDrawView& draw) {
    if (!mPicaTargets->mHeldClearsPending) return;
    const auto found = mPicaTargets->mNativePicaTargets.find(VulkanPicaTargetSteps::NativePicaTargetKey(*this, draw));
    FlushHeldNativePicaClears(found != mPicaTargets->mNativePicaTargets.end() ? &found->second : nullptr);
}

// Turns held fills into load clears, which spares a separate clear command. Parts that are not
// held keep their contents.
void VulkanPicaTargetSteps::SetNativePicaLoadClears(Tavro::PicaDynamicRenderingTarget& rendering,
                                                    const Renderer3ds::PicaHeldAttachmentClear& held) {
    if (held.color) {
        rendering.color_clear_count = rendering.color_count;
        // The fill's colour belongs to attachment 0 only. The guides hold other kinds of data, so
        // each takes the clear value from its table entry.
        std::copy(held.color->begin(), held.color->end(), rendering.color_clears[0].float32);
        for (std::uint32_t i = 1; i < rendering.color_count; ++i) {
            rendering.color_clears[i] = Renderer3ds::kPicaColorAttachments[i].clear;
        }
    }
    rendering.clear_depth = held.depth.has_value();
    rendering.clear_stencil = held.stencil.has_value();
    // The defaults only fill the gap beside a false flag: a depth fill of 1.0 with no stencil
    // gives {1.0, 0} with clear_stencil false.
    rendering.depth_clear = {held.depth.value_or(0.0f), held.stencil.value_or(0)};
}

// Sets up dynamic rendering when the adapter supports it and the environment variable doesn't rule
// it out. Failure is logged and not fatal, since OpenNativePicaRenderPass falls back to render
// pass objects while it is unavailable.
void VulkanPicaTargetSteps::InitializeNativePicaPasses(VulkanPicaTargetState& targets, const VulkanDeviceCore& core,
                                                       const VulkanAdapterFacts& adapter,
                                                       Tavro::NriInteropContext& interop, VkFormat depthFormat) {
    const bool dynamicRendering = GfxRenderingAPIVulkan::PicaDynamicRenderingWanted(
        adapter.mDynamicRenderingEnabled, std::getenv("TAVRO_GRAPHICS_PICA_DYNAMIC_RENDERING"));
    if (!targets.mPicaDynamicRendering.Initialize(core.mDevice, &interop, depthFormat, adapter.mDepthResolveMode,
                                                  dynamicRendering, adapter.mIndependentResolveNone)) {
        SPDLOG_INFO("TAVRO Vulkan PICA dynamic rendering unavailable: {}",
                    targets.mPicaDynamicRendering.UnavailableReason());
    }
}

// Ends the dynamic rendering part only; the render pass objects go through
// DestroyNativePicaRenderPasses.
void VulkanPicaTargetSteps::ShutdownNativePicaPasses(VulkanPicaTargetState& targets) {
    targets.mPicaDynamicRendering.Shutdown();
}

// Changes the sample count by rebuilding everything that has it baked in. A count that can't be
// used falls back to 1 sample and still completes the change.
void GfxRenderingAPIVulkan::ApplyNativePicaSampleCount(VkSampleCountFlagBits requested) {
    if (requested == mPicaTargets->mNativePicaSampleCount) return;
    // The supported counts are a bit mask and the request is one bit of it: with a mask of 7, a
    // request of 4 passes and one of 8 gives 0 and falls back. A depth resolve mode is needed too,
    // because the MSAA passes resolve depth.
    const bool usable = requested != VK_SAMPLE_COUNT_1_BIT && (mAdapter->mSupportedSampleCounts & requested) != 0 &&
                        mAdapter->mDepthResolveMode != VK_RESOLVE_MODE_NONE;
    const VkSampleCountFlagBits effective = usable ? requested : VK_SAMPLE_COUNT_1_BIT;

    // Objects still in use by the GPU must not be destroyed, so the wait comes before any of the
    // teardown.
    CheckNativeVk(WaitForDeviceIdle(), "vkDeviceWaitIdle(native PICA MSAA transaction)");
    // Needs the open pass's target and any targets with held fills, so it has to run before they
    // are destroyed.
    EndNativePicaRenderPass();
    VulkanPicaTargetSteps::InvalidateNativePicaEffectState(*this);
    mPasses->mInteractiveGrass.Shutdown();
    mPasses->mInteractiveGrassReady = false;
    mPasses->mWorldDebugLines.Shutdown();

    VulkanPicaTargetSteps::DestroyAllNativePicaRenderTargets(*this);
    // A pipeline's sample count has to match the pass it draws in, so the old pipelines can't be
    // carried over.
    DestroyNativePicaPipelines();
    VulkanPicaTargetSteps::DestroyNativePicaRenderPasses(mCore->mDevice, *mPicaTargets);
    // The pointer refers to a target that has just been destroyed and must not be compared with a
    // new one.
    mPicaTargets->mNativePicaPassTarget = nullptr;
    mFrame->mNativePicaRenderPassOpen = false;

    // Set before the passes are created, which read it, and after the old ones are gone, since
    // creation returns early while both handles are set.
    mPicaTargets->mNativePicaSampleCount = effective;
    CreateNativePicaRenderPass();
    VulkanPicaTargetSteps::InitializeNativePicaScenePasses(
        *this, "TAVRO Vulkan interactive grass unavailable after MSAA change: {}");
    // The Vulkan enum's value equals the number of samples, so the cast prints the count itself.
    SPDLOG_INFO("TAVRO Vulkan native PICA MSAA changed to {} samples", static_cast<std::uint32_t>(effective));
    // As after a render-target reset: the freed targets' pages would stay resident on the C heap.
    tavro_platform::ReleaseFreeHeapPages();
}

}  // namespace Fast
