/*
 * Opens and closes Vulkan dynamic rendering passes on the caller's command buffer, through NRI
 * where it can and through the KHR entry points otherwise. Initialize loads those entry points and
 * decides which NRI features may be used. Begin validates a target, tries BeginNri and falls back
 * to BeginVulkan; both leave `active` and `ownedByNri` behind, from which End picks how to close
 * the pass. One scope can be open at a time. A global memory barrier is recorded ahead of the
 * begin command and after the end command.
 */
#include "fast/backends/vulkan_pica/pica_dynamic_rendering_scope.h"

#include <cstring>
#include <vector>

#include "fast/backends/vulkan_pica/environment_switch.h"
#include "fast/backends/vulkan_pica/nri_pica_render_target_images.h"
#include "fast/backends/vulkan_pica/pica_depth_format.h"
#include "fast/nri/nri.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"

namespace Fast::Tavro {
namespace {

// Index into the target's attachment order, where the default format is R32G32B32A32_UINT.
// BeginVulkan chooses the resolve mode by this index and not by the format, so the constant has to
// follow the attachment if the order changes.
constexpr std::uint32_t kOutlineGeometryAttachment = 6;

constexpr nri::AccessBits kPriorWrites = nri::Access::COLOR_ATTACHMENT_WRITE |
                                         nri::Access::DEPTH_STENCIL_ATTACHMENT_WRITE |
                                         nri::Access::SHADER_RESOURCE_STORAGE | nri::Access::COPY_DESTINATION |
                                         nri::Access::CLEAR_STORAGE;
constexpr nri::AccessBits kAttachmentAccess =
    nri::Access::COLOR_ATTACHMENT_READ | nri::Access::COLOR_ATTACHMENT_WRITE |
    nri::Access::DEPTH_STENCIL_ATTACHMENT_READ | nri::Access::DEPTH_STENCIL_ATTACHMENT_WRITE;
constexpr nri::StageBits kAttachmentStages = nri::Stage::COLOR_ATTACHMENT | nri::Stage::DEPTH_STENCIL_ATTACHMENT;

}  // namespace

struct PicaDynamicRenderingScope::Impl {
    PFN_vkCmdBeginRenderingKHR beginRendering = nullptr;
    PFN_vkCmdEndRenderingKHR endRendering = nullptr;
    // Borrowed and possibly null. Begin and End use it again, so it has to outlive the initialized
    // state.
    NriInteropContext* context = nullptr;
    // Set by Initialize and applied to each target, so the depth images passed to Begin must have
    // this format.
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    VkResolveModeFlagBits depthResolveMode = VK_RESOLVE_MODE_NONE;
    bool independentResolveNone = true;
    bool active = false;
    // Meaningful only while `active` is set: true when NRI recorded the begin, so End turns to NRI
    // first.
    bool ownedByNri = false;
    bool nriScopeEnabled = false;
    bool nriBarriersEnabled = false;
    // Counts barriers recorded through NRI alone. Begin zeroes it and End copies it to
    // `lastBarrierCount`: a scope with both barriers on NRI reports 2, one with both on plain
    // Vulkan reports 0.
    std::uint32_t barrierCount = 0;
    std::uint32_t lastBarrierCount = 0;
    // Empty means initialized: Available tests it, so each failure path has to leave text here.
    std::string reason = "PICA dynamic rendering is not initialized";

    // The slot's NRI command buffer when it wraps `commandBuffer`; NRI work must land in the stream
    // the caller records.
    nri::CommandBuffer* NriCommandBuffer(std::uint32_t frameSlot, VkCommandBuffer commandBuffer) const {
        if (context == nullptr || !context->Available()) return nullptr;
        const nri::CoreInterface* core = NriInteropAccess::Core(*context);
        nri::CommandBuffer* nriCommands = NriInteropAccess::CommandBuffer(*context, frameSlot);
        if (core == nullptr || nriCommands == nullptr) return nullptr;
        // The slot's buffer may wrap a different VkCommandBuffer than the one being recorded; null
        // then sends the caller down its Vulkan path.
        return core->GetCommandBufferNativeObject(nriCommands) == commandBuffer ? nriCommands : nullptr;
    }

    // Records one global memory barrier: `before` true orders earlier work ahead of the
    // attachments, false orders attachment writes ahead of what follows. If NRI is disabled or
    // does not record it, control falls through to vkCmdPipelineBarrier, so one is recorded either
    // way. Call it outside the pass, as Vulkan restricts barriers inside dynamic rendering.
    void Barrier(std::uint32_t frameSlot, VkCommandBuffer commandBuffer, bool before) {
        if (nriBarriersEnabled && NriCommandBuffer(frameSlot, commandBuffer) != nullptr) {
            const nri::AccessStage prior{kPriorWrites, nri::Stage::ALL};
            const nri::AccessStage attachments{kAttachmentAccess, kAttachmentStages};
            const nri::AccessStage later{kAttachmentAccess | nri::Access::SHADER_RESOURCE |
                                             nri::Access::SHADER_RESOURCE_STORAGE | nri::Access::COPY_SOURCE |
                                             nri::Access::COPY_DESTINATION,
                                         nri::Stage::ALL};
            const bool recorded =
                before ? NriInteropAccess::CmdGlobalBarrier(*context, frameSlot, prior, attachments)
                       : NriInteropAccess::CmdGlobalBarrier(*context, frameSlot,
                                                            {nri::Access::COLOR_ATTACHMENT_WRITE |
                                                                 nri::Access::DEPTH_STENCIL_ATTACHMENT_WRITE,
                                                             kAttachmentStages},
                                                            later);
            if (recorded) {
                ++barrierCount;
                return;
            }
        }
        VkMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        constexpr VkAccessFlags kAttachments =
            VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
            VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        constexpr VkAccessFlags kMemory = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        // Depth is loaded or cleared in the early fragment test stage and colour in colour
        // attachment output, so earlier work must finish before both.
        if (before) {
            barrier.srcAccessMask = kMemory;
            barrier.dstAccessMask = kAttachments;
            vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                                 VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                     VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                                 0, 1, &barrier, 0, nullptr, 0, nullptr);
        } else {
            // Depth stores belong to the late fragment test stage, colour stores and multisample
            // resolves to colour attachment output. Without either stage, later commands could
            // read that attachment too early.
            barrier.srcAccessMask =
                VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
            barrier.dstAccessMask = kMemory;
            vkCmdPipelineBarrier(commandBuffer,
                                 VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                                     VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                                 VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &barrier, 0, nullptr, 0, nullptr);
        }
    }

    // Tries to open the pass through NRI. Every `return false` comes before the first recorded
    // command, so Begin can still hand the same target to BeginVulkan. This route works from the
    // VkImage handles, whereas Begin checks only the views, so the depth image is tested here.
    bool BeginNri(std::uint32_t frameSlot, VkCommandBuffer commandBuffer, const PicaDynamicRenderingTarget& target) {
        if (!nriScopeEnabled) return false;
        nri::CommandBuffer* nriCommands = NriCommandBuffer(frameSlot, commandBuffer);
        const nri::CoreInterface* core = context != nullptr ? NriInteropAccess::Core(*context) : nullptr;
        if (nriCommands == nullptr || core == nullptr || target.depth_image == VK_NULL_HANDLE ||
            depthFormat == VK_FORMAT_UNDEFINED) {
            return false;
        }
        const bool multisampled = target.samples != VK_SAMPLE_COUNT_1_BIT;
        const auto wrap = [&](VkImage image, VkFormat format, std::uint32_t usage, VkSampleCountFlagBits samples) {
            return context->WrapTexture(image, static_cast<std::uint32_t>(format), VK_IMAGE_TYPE_2D, usage,
                                        target.width, target.height, 1, 1, static_cast<std::uint32_t>(samples));
        };
        // Sized up front because `rendering.colors` points into it; it has to live until
        // CmdBeginRendering returns.
        std::vector<nri::AttachmentDesc> colors(target.color_count);
        for (std::uint32_t i = 0; i < target.color_count; ++i) {
            const VkFormat format = target.color_formats[i];
            // Usage of the single-sample image, which differs between attachment 0 and the guides.
            // With multisampling it goes to the resolve image, and the image drawn into gets the
            // MSAA usage.
            const std::uint32_t single = i == 0 ? kNriPicaColorUsage : kNriPicaGuideUsage;
            if (!wrap(target.color_images[i], format, multisampled ? kNriPicaMsaaColorUsage : single, target.samples)) {
                return false;
            }
            colors[i].descriptor = NriInteropAccess::ColorAttachmentView(*context, target.color_images[i]);
            if (colors[i].descriptor == nullptr) return false;
            // With color_count 8 and color_clear_count 1, attachment 0 is cleared and 1 to 7 keep
            // the descriptor's default load operation. The clear value is copied as raw bits, so
            // float and integer clears both arrive unconverted.
            if (i < target.color_clear_count) {
                colors[i].loadOp = nri::LoadOp::CLEAR;
                std::memcpy(colors[i].clearValue.color32ui, target.color_clears[i].uint32,
                            sizeof(colors[i].clearValue.color32ui));
            }
            if (multisampled) {
                if (!wrap(target.resolve_images[i], format, single, VK_SAMPLE_COUNT_1_BIT)) return false;
                colors[i].resolveDst = NriInteropAccess::ColorAttachmentView(*context, target.resolve_images[i]);
                if (colors[i].resolveDst == nullptr) return false;
                colors[i].resolveOp = nri::ResolveOp::AVERAGE;
            }
        }
        nri::RenderingDesc rendering;
        rendering.colors = colors.data();
        rendering.colorNum = target.color_count;
        const std::uint32_t depthUsage = multisampled ? kNriPicaMsaaDepthUsage : kNriPicaDepthUsage;
        if (!wrap(target.depth_image, depthFormat, depthUsage, target.samples)) {
            return false;
        }
        rendering.depth.descriptor = NriInteropAccess::DepthAttachmentView(*context, target.depth_image);
        if (rendering.depth.descriptor == nullptr) return false;
        // Begin has already refused a multisampled target when the depth resolve mode is NONE, so
        // NONE does not reach the final AVERAGE branch.
        if (multisampled) {
            if (!wrap(target.depth_resolve_image, depthFormat, kNriPicaDepthUsage, VK_SAMPLE_COUNT_1_BIT)) return false;
            rendering.depth.resolveDst = NriInteropAccess::DepthAttachmentView(*context, target.depth_resolve_image);
            if (rendering.depth.resolveDst == nullptr) return false;
            // Depth cannot be averaged on most devices: a sample-zero adapter keeps sample zero.
            rendering.depth.resolveOp = depthResolveMode == VK_RESOLVE_MODE_MIN_BIT   ? nri::ResolveOp::MIN
                                        : depthResolveMode == VK_RESOLVE_MODE_MAX_BIT ? nri::ResolveOp::MAX
                                        : depthResolveMode == VK_RESOLVE_MODE_SAMPLE_ZERO_BIT
                                            ? nri::ResolveOp::SAMPLE_ZERO
                                            : nri::ResolveOp::AVERAGE;
        }
        if (target.clear_depth) {
            rendering.depth.loadOp = nri::LoadOp::CLEAR;
            rendering.depth.clearValue.depthStencil = {target.depth_clear.depth,
                                                       static_cast<std::uint8_t>(target.depth_clear.stencil)};
        }
        if (PicaDepthFormatHasStencil(depthFormat)) {
            // The copy gives stencil the same view and resolve destination as depth. Its load
            // operation must be set anew, or clearing depth alone would wipe the stencil too.
            rendering.stencil = rendering.depth;
            rendering.stencil.loadOp = target.clear_stencil ? nri::LoadOp::CLEAR : nri::LoadOp::LOAD;
            rendering.stencil.clearValue.depthStencil = {target.depth_clear.depth,
                                                         static_cast<std::uint8_t>(target.depth_clear.stencil)};
        }

        // Commands are recorded from here on, so a step that can fail and fall back to BeginVulkan
        // belongs above this line.
        Barrier(frameSlot, commandBuffer, true);
        core->CmdBeginRendering(*nriCommands, rendering);
        active = true;
        ownedByNri = true;
        return true;
    }

    // Opens the pass with the KHR entry point and the target's image views. It reports no failure
    // and relies on Begin for the checks: color_count must fit the eight-element array, and the
    // views and resolve setup must be complete.
    void BeginVulkan(std::uint32_t frameSlot, VkCommandBuffer commandBuffer,
                     const PicaDynamicRenderingTarget& target) {
        const bool multisampled = target.samples != VK_SAMPLE_COUNT_1_BIT;
        std::array<VkRenderingAttachmentInfo, 8> colors{};
        for (std::uint32_t i = 0; i < target.color_count; ++i) {
            VkRenderingAttachmentInfo& color = colors[i];
            color.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
            color.imageView = target.color_views[i];
            color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            color.loadOp = i < target.color_clear_count ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
            color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            color.clearValue.color = target.color_clears[i];
            if (multisampled) {
                // The integer guide cannot be averaged.
                color.resolveMode = i == kOutlineGeometryAttachment ? VK_RESOLVE_MODE_SAMPLE_ZERO_BIT
                                                                    : VK_RESOLVE_MODE_AVERAGE_BIT;
                color.resolveImageView = target.resolve_views[i];
                color.resolveImageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            }
        }
        VkRenderingAttachmentInfo depth{};
        depth.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        depth.imageView = target.depth_view;
        depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        depth.loadOp = target.clear_depth ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
        depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        depth.clearValue.depthStencil = target.depth_clear;
        if (multisampled) {
            depth.resolveMode = depthResolveMode;
            depth.resolveImageView = target.depth_resolve_view;
            depth.resolveImageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        }
        // Vulkan wants the same image view for depth and stencil when both are bound, so stencil
        // starts as a copy and only its load operation and resolve may differ.
        VkRenderingAttachmentInfo stencil = depth;
        stencil.loadOp = target.clear_stencil ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
        // Depth alone is resolved where the device allows it; otherwise the mode and view copied
        // from depth stay in place.
        if (independentResolveNone) {
            stencil.resolveMode = VK_RESOLVE_MODE_NONE;
            stencil.resolveImageView = VK_NULL_HANDLE;
            stencil.resolveImageLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        }

        VkRenderingInfo info{};
        info.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
        info.renderArea = {{0, 0}, {target.width, target.height}};
        info.layerCount = 1;
        info.colorAttachmentCount = target.color_count;
        info.pColorAttachments = colors.data();
        info.pDepthAttachment = &depth;
        // A format without stencil must not be bound as a stencil attachment, so the struct filled
        // above goes unused for it.
        info.pStencilAttachment = PicaDepthFormatHasStencil(depthFormat) ? &stencil : nullptr;
        Barrier(frameSlot, commandBuffer, true);
        beginRendering(commandBuffer, &info);
        active = true;
        ownedByNri = false;
    }
};

PicaDynamicRenderingScope::PicaDynamicRenderingScope() : impl_(std::make_unique<Impl>()) {}

PicaDynamicRenderingScope::~PicaDynamicRenderingScope() = default;

// Resets first, so a repeated call replaces the earlier setup and a failure leaves the object
// unavailable with a reason set. A null context is accepted and leaves both NRI features off.
bool PicaDynamicRenderingScope::Initialize(VkDevice device, NriInteropContext* context, VkFormat depthFormat,
                                           VkResolveModeFlagBits depthResolveMode, bool dynamicRenderingEnabled,
                                           bool independentResolveNone) {
    Shutdown();
    Impl& state = *impl_;
    if (!dynamicRenderingEnabled) {
        state.reason = "VK_KHR_dynamic_rendering is unavailable";
        return false;
    }
    if (device == VK_NULL_HANDLE || depthFormat == VK_FORMAT_UNDEFINED) {
        state.reason = "PICA dynamic rendering received an invalid device";
        return false;
    }
    // vkGetDeviceProcAddr yields null for commands of an extension that was not enabled on the
    // device, which the test below turns into a failure.
    state.beginRendering =
        reinterpret_cast<PFN_vkCmdBeginRenderingKHR>(vkGetDeviceProcAddr(device, "vkCmdBeginRenderingKHR"));
    state.endRendering =
        reinterpret_cast<PFN_vkCmdEndRenderingKHR>(vkGetDeviceProcAddr(device, "vkCmdEndRenderingKHR"));
    if (state.beginRendering == nullptr || state.endRendering == nullptr) {
        state.beginRendering = nullptr;
        state.endRendering = nullptr;
        state.reason = "VK_KHR_dynamic_rendering commands are unavailable";
        return false;
    }
    state.depthFormat = depthFormat;
    state.depthResolveMode = depthResolveMode;
    state.independentResolveNone = independentResolveNone;
    state.context = context;
    const bool nri = context != nullptr && context->Available();
    // Scope and barriers are switched separately: barriers may go through NRI while Vulkan opens
    // the pass, which is why Barrier and BeginNri test different flags.
    state.nriScopeEnabled =
        nri && context->DynamicRenderingAvailable() && !Renderer3ds::DisabledByEnvironment("TAVRO_GRAPHICS_NRI_PICA_SCOPE");
    state.nriBarriersEnabled = nri && !Renderer3ds::DisabledByEnvironment("TAVRO_GRAPHICS_NRI_PICA_BARRIERS");
    state.reason.clear();
    return true;
}

// Records no commands: an open scope is forgotten, not ended, so End has to come first.
void PicaDynamicRenderingScope::Shutdown() { *impl_ = Impl{}; }

bool PicaDynamicRenderingScope::Available() const {
    return impl_->reason.empty() && impl_->beginRendering != nullptr && impl_->endRendering != nullptr;
}

// Returns false with nothing recorded when the state or target is unsuitable. Otherwise one of the
// two routes opens the pass, and the caller must close it with End.
bool PicaDynamicRenderingScope::Begin(std::uint32_t frameSlot, VkCommandBuffer commandBuffer,
                                      const PicaDynamicRenderingTarget& target) {
    Impl& state = *impl_;
    if (!Available() || commandBuffer == VK_NULL_HANDLE || state.active || target.width == 0 ||
        target.height == 0 || target.depth_view == VK_NULL_HANDLE || target.color_count == 0 ||
        target.color_count > 8) {
        return false;
    }
    const bool multisampled = target.samples != VK_SAMPLE_COUNT_1_BIT;
    for (std::uint32_t i = 0; i < target.color_count; ++i) {
        if (target.color_views[i] == VK_NULL_HANDLE) return false;
        if (multisampled && target.resolve_views[i] == VK_NULL_HANDLE) return false;
    }
    // A multisampled pass resolves its depth, so it needs both a resolve mode and a destination
    // view.
    if (multisampled &&
        (state.depthResolveMode == VK_RESOLVE_MODE_NONE || target.depth_resolve_view == VK_NULL_HANDLE)) {
        return false;
    }
    // Reset before either route, since both record the opening barrier. LastNriGlobalBarrierCount
    // therefore reads 0 until End.
    state.barrierCount = 0;
    state.lastBarrierCount = 0;
    if (state.BeginNri(frameSlot, commandBuffer, target)) return true;
    state.BeginVulkan(frameSlot, commandBuffer, target);
    return true;
}

void PicaDynamicRenderingScope::End(std::uint32_t frameSlot, VkCommandBuffer commandBuffer) {
    Impl& state = *impl_;
    if (!state.active) return;
    if (state.ownedByNri) {
        // The NRI command buffer is looked up again by slot and not compared with `commandBuffer`,
        // so both arguments must match those given to Begin.
        const nri::CoreInterface* core = state.context != nullptr ? NriInteropAccess::Core(*state.context) : nullptr;
        nri::CommandBuffer* nriCommands =
            state.context != nullptr ? NriInteropAccess::CommandBuffer(*state.context, frameSlot) : nullptr;
        if (core != nullptr && nriCommands != nullptr) {
            core->CmdEndRendering(*nriCommands);
        } else {
            state.endRendering(commandBuffer);
        }
    } else {
        state.endRendering(commandBuffer);
    }
    // Has to follow the end command: stores and resolves complete as the pass closes, and this
    // makes them visible to later work.
    state.Barrier(frameSlot, commandBuffer, false);
    state.lastBarrierCount = state.barrierCount;
    state.active = false;
    state.ownedByNri = false;
}

bool PicaDynamicRenderingScope::Active() const { return impl_->active; }

bool PicaDynamicRenderingScope::ActiveOwnedByNri() const { return impl_->active && impl_->ownedByNri; }

std::uint32_t PicaDynamicRenderingScope::LastNriGlobalBarrierCount() const { return impl_->lastBarrierCount; }

const std::string& PicaDynamicRenderingScope::UnavailableReason() const { return impl_->reason; }

}  // namespace Fast::Tavro
