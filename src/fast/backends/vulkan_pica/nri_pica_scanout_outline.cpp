/*
 * Renders the extra images and draws that let a scanout limit its outline work to pixels near an
 * edge. PlanNriPicaOutline decides per scanout whether the surface is packed and how wide the mask
 * is, and the same plan then has to go through Track, Prepare, ViewsOf and Record in that order,
 * because each step relies on the images and programs the one before it left ready. EnsureDraws
 * builds the two mask programs and Draws hands them out. Core interface, state tracker and
 * execution record come from the bound recorder, so they are shared with the scanout itself.
 */
#include "fast/backends/vulkan_pica/nri_pica_scanout_outline.h"

#include <cstddef>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_scanout_pass.h"
#include "fast/frame_last_use.h"
#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/effects/display/pica_scanout_policy.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"

namespace Fast::Tavro {
namespace {

constexpr std::uint32_t kGuideFormat = VK_FORMAT_R32G32B32A32_UINT;
constexpr std::uint32_t kMaskDepthFormat = VK_FORMAT_D16_UNORM;

// Outside the mask the draw writes depth 0 where it draws; inside it the program draws where it did not.
nri::DepthAttachmentDesc MaskDepthState(bool outside) {
    // The mask depth is cleared to 1.0 first. The outside draw passes everywhere and leaves 0
    // where it does not discard. The inside draw then needs a depth below the stored one: nothing
    // is below 0, so those pixels fail, while pixels still at 1.0 pass for any depth under 1. The
    // inside draw writes no depth, so the mask stays as the first draw left it.
    nri::DepthAttachmentDesc depth;
    depth.compareFunc = outside ? nri::CompareFunc::ALWAYS : nri::CompareFunc::LESS;
    depth.write = outside;
    return depth;
}

}  // namespace

// A radius above 0 implies packsSurface, so a masked scanout also has its surface guide. A solid
// scanout gets neither. With the outline and FXAA both on, the surface is packed but the radius
// stays 0 and the whole program draws the picture.
NriPicaOutlinePlan PlanNriPicaOutline(bool solid, PicaScanoutProgramSwitches switches,
                                      const std::array<std::uint8_t, 128>& pushConstants, int diagnosticMode) {
    NriPicaOutlinePlan plan;
    plan.packsSurface = !solid && switches.outline;
    float outlineWidth = 0.0f;
    // The push constants are raw bytes, so the float is copied out rather than read through a cast
    // pointer.
    std::memcpy(&outlineWidth, pushConstants.data() + offsetof(ScanoutState, outline_width), sizeof(outlineWidth));
    plan.maskRadius =
        plan.packsSurface && !switches.fxaa && diagnosticMode == 0 ? PicaOutlineMaskRadius(outlineWidth) : 0;
    return plan;
}

// Surface and mask age separately: a frame with an unmasked outline restamps the surface guide
// while the window guide and mask depth go on ageing. Running this before Prepare means an image
// the current plan needs is stamped and not dropped.
void NriPicaScanoutOutline::Track(std::uint64_t frame, const NriPicaOutlinePlan& plan) {
    if (plan.packsSurface) {
        surfaceLastUseFrame_ = frame;
    } else if (surfaceGuide_.texture.image != nullptr &&
               UnusedForMoreThan(surfaceLastUseFrame_, frame, kMinimumFrameLastUseWindow)) {
        DropImage(surfaceGuide_);
    }
    if (plan.Masked()) {
        maskLastUseFrame_ = frame;
    } else if ((windowGuide_.texture.image != nullptr || maskDepth_.texture.image != nullptr) &&
               UnusedForMoreThan(maskLastUseFrame_, frame, kMinimumFrameLastUseWindow)) {
        DropImage(windowGuide_);
        DropImage(maskDepth_);
    }
}

// Returns at the first thing that cannot be made and keeps what already exists, so a later call
// resumes from there. Only a program failure writes the reason; a failed image leaves it as it
// was.
bool NriPicaScanoutOutline::Prepare(const NriPicaOutlinePlan& plan, std::uint32_t sourceWidth,
                                    std::uint32_t sourceHeight, std::uint32_t targetWidth, std::uint32_t targetHeight,
                                    std::string& reason) {
    constexpr std::uint32_t kGuideUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (plan.packsSurface) {
        if (!EnsureImage(surfaceGuide_, sourceWidth, sourceHeight, kGuideFormat, kGuideUsage)) return false;
        if (surfacePackPipeline_ == nullptr &&
            !BuildGuidePipeline(BuildPicaOutlineSurfacePackShader(), "tavro_nri_outline_surface.frag",
                                surfacePackPipeline_, reason)) {
            return false;
        }
    }
    if (!plan.Masked()) return true;
    if (!EnsureImage(windowGuide_, sourceWidth, sourceHeight, kGuideFormat, kGuideUsage) ||
        !EnsureImage(maskDepth_, targetWidth, targetHeight, kMaskDepthFormat,
                     VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT)) {
        return false;
    }
    // Radius 1 lives in slot 0, so the radius must lie between 1 and kPicaOutlineMaskMaxRadius.
    // The reference lets BuildGuidePipeline fill the slot directly, and each radius is built once.
    nri::Pipeline*& windowPipeline = windowPipelines_[static_cast<std::size_t>(plan.maskRadius - 1)];
    return windowPipeline != nullptr ||
           BuildGuidePipeline(BuildPicaOutlineWindowShader(plan.maskRadius), "tavro_nri_outline_window.frag",
                              windowPipeline, reason);
}

bool NriPicaScanoutOutline::ViewsOf(const NriPicaOutlinePlan& plan, const nri::Descriptor* geometryGuide,
                                    Views& views) const {
    NriInteropContext& context = *recorder_->context;
    // Every binding needs a view even when the plan leaves it unused, so the fallbacks chain:
    // without a mask the window takes the surface view, and without packing the surface takes the
    // geometry guide.
    views.surface =
        plan.packsSurface ? NriInteropAccess::TextureView(context, surfaceGuide_.texture.image, false) : geometryGuide;
    views.window =
        plan.Masked() ? NriInteropAccess::TextureView(context, windowGuide_.texture.image, false) : views.surface;
    views.depth = plan.Masked() ? NriInteropAccess::DepthAttachmentView(context, maskDepth_.texture.image) : nullptr;
    return views.surface != nullptr && views.window != nullptr && (!plan.Masked() || views.depth != nullptr);
}

// Needs a successful Prepare with the same plan, since the pipelines are dereferenced unchecked.
// It must run outside any open rendering because each guide opens its own.
bool NriPicaScanoutOutline::Record(const NriPicaOutlinePlan& plan, const NriPicaScanoutDesc& desc,
                                   nri::CommandBuffer& commands, nri::DescriptorSet& set) {
    if (plan.packsSurface && !RenderGuide(desc, commands, set, surfaceGuide_, *surfacePackPipeline_)) {
        return false;
    }
    if (!plan.Masked()) return true;
    const nri::Pipeline& windowPipeline = *windowPipelines_[static_cast<std::size_t>(plan.maskRadius - 1)];
    if (!RenderGuide(desc, commands, set, windowGuide_, windowPipeline)) return false;
    // Cleared every scanout: its earlier contents and users are of no account.
    recorder_->tracker->Forget(NriPicaScanoutRecorder::Key(maskDepth_.texture.image));
    return TransitionOwned(desc, maskDepth_, ResourceAccess::DepthStencilAttachment);
}

// Both programs are filed under the index of the caller's switches, although the outside one is
// compiled with the outline off; that lets Draws look both up with one variant. The inside program
// does not depend on the radius and is shared by all radii, while the outside shader is built for
// one radius and needs a slot per radius.
bool NriPicaScanoutOutline::EnsureDraws(bool offscreen, VkFormat format, PicaScanoutProgramSwitches switches,
                                        int maskRadius, std::string& reason) {
    const std::size_t variant = switches.Index();
    const nri::Format depthFormat = nri::nriConvertVKFormatToNRI(kMaskDepthFormat);
    if (!insideDraws_.Ready(offscreen, variant) &&
        !recorder_->BuildProgram(insideDraws_, offscreen, format, variant,
                                NriPicaScanoutFragmentShader(offscreen, switches), reason, MaskDepthState(false),
                                depthFormat)) {
        return false;
    }
    NriPicaScanoutPipelines& outside = outsideDraws_[static_cast<std::size_t>(maskRadius - 1)];
    if (outside.Ready(offscreen, variant)) return true;
    PicaScanoutProgramSwitches plain = switches;
    plain.outline = false;
    const std::string text = SpecializePicaScanoutFragmentShader(
        BuildPicaScanoutOutsideOutlineShader(std::nullopt, NriPicaScanoutOrientationOf(offscreen), maskRadius), plain);
    return recorder_->BuildProgram(outside, offscreen, format, variant, text, reason, MaskDepthState(true),
                                   depthFormat);
}

std::array<const nri::Pipeline*, 2> NriPicaScanoutOutline::Draws(bool offscreen, bool overlay, std::size_t variant,
                                                                 int maskRadius) const {
    const NriPicaScanoutPipelines& outside = outsideDraws_[static_cast<std::size_t>(maskRadius - 1)];
    // The order matters: the inside draw tests against the depth that the outside draw has just
    // written.
    return {outside.Of(offscreen, overlay)[variant], insideDraws_.Of(offscreen, overlay)[variant]};
}

void NriPicaScanoutOutline::DestroyDraws(bool offscreen) {
    recorder_->DestroyPrograms(insideDraws_, offscreen);
    for (NriPicaScanoutPipelines& outside : outsideDraws_) recorder_->DestroyPrograms(outside, offscreen);
}

void NriPicaScanoutOutline::Destroy() {
    // A pass that never got its core interface has no objects here, and DropImage would have no
    // tracker or context to use.
    if (recorder_ == nullptr || recorder_->core == nullptr) return;  // nothing was made
    recorder_->core->DestroyPipeline(surfacePackPipeline_);
    for (nri::Pipeline* pipeline : windowPipelines_) recorder_->core->DestroyPipeline(pipeline);
    surfacePackPipeline_ = nullptr;
    windowPipelines_ = {};
    DestroyDraws(false);
    DestroyDraws(true);
    DropImage(surfaceGuide_);
    DropImage(windowGuide_);
    DropImage(maskDepth_);
}

bool NriPicaScanoutOutline::BuildGuidePipeline(const std::string& fragmentText, const char* name,
                                               nri::Pipeline*& pipeline, std::string& reason) const {
    // Resolving the shaders can throw; the exception becomes the reason and a false result, so
    // callers handle one kind of failure.
    try {
        const std::vector<std::uint32_t> vertex = recorder_->VertexProgram();
        const std::vector<std::uint32_t> fragment =
            recorder_->context->shaderCompiler.Resolve(fragmentText, Renderer::SpirvStage::Fragment, name, {});
        nri::ColorAttachmentDesc color;
        color.format = nri::nriConvertVKFormatToNRI(kGuideFormat);
        color.colorWriteMask = 0xF;
        if (recorder_->CreateFullScreenPipeline(vertex, fragment, color, pipeline)) return true;
        reason = "NRI outline guide pipeline failed";
    } catch (const std::exception& failure) {
        reason = failure.what();
    }
    return false;
}

bool NriPicaScanoutOutline::EnsureImage(OwnedImage& image, std::uint32_t width, std::uint32_t height,
                                        std::uint32_t format, std::uint32_t usage) {
    // Only the extent is compared. That suffices because each image is requested with one fixed
    // format and usage throughout; a caller that varied them would get the old image back.
    if (image.texture.image != nullptr && image.width == width && image.height == height) return true;
    // Recorded work may still use the image of the old extent.
    if (image.texture.image != nullptr && !recorder_->context->CompleteRecordedWork()) return false;
    DropImage(image);
    NriOwnedTexture2DDesc created;
    created.width = width;
    created.height = height;
    created.format = format;
    created.usage = usage;
    if (!recorder_->context->CreateOwnedTexture2D(created, image.texture)) {
        // The extent is stored only after success, so a failed creation leaves an empty image and
        // the next call tries again.
        image.texture = {};
        return false;
    }
    image.width = width;
    image.height = height;
    return true;
}

void NriPicaScanoutOutline::DropImage(OwnedImage& image) {
    if (image.texture.image != nullptr) {
        // The tracker is keyed by the image handle, and Vulkan may give a destroyed image's handle
        // to a new one. Forgetting it first keeps a new image from inheriting a stale state.
        recorder_->tracker->Forget(NriPicaScanoutRecorder::Key(image.texture.image));
        recorder_->context->DestroyOwnedTexture(image.texture.image);
    }
    image = {};
}

bool NriPicaScanoutOutline::TransitionOwned(const NriPicaScanoutDesc& desc, const OwnedImage& image,
                                            ResourceAccess access) const {
    ResourceStateTracker& tracker = *recorder_->tracker;
    // PlanTransition only works out the change. The tracker is committed after the barrier has
    // been recorded, so a failed barrier leaves the tracked state as it was.
    NriTextureTransitionDesc barrier{image.texture.image,
                                     tracker.PlanTransition(NriPicaScanoutRecorder::Key(image.texture.image), {access})};
    // Contents rewritten whole; an unknown state may still have users in flight.
    if (barrier.transition.before.access == ResourceAccess::Undefined) barrier.sourceStageMask = nri::Stage::ALL;
    if (!NriInteropAccess::CmdTextureBarriers(*recorder_->context, desc.frame_slot, &barrier, 1)) return false;
    // Logged as private, unlike the target's own transitions, which Execute logs as graph
    // transitions.
    recorder_->execution->RecordPrivateTransition(barrier.transition);
    tracker.Commit(barrier.transition);
    return true;
}

bool NriPicaScanoutOutline::RenderGuide(const NriPicaScanoutDesc& desc, nri::CommandBuffer& commands,
                                        nri::DescriptorSet& set, const OwnedImage& guide,
                                        const nri::Pipeline& pipeline) const {
    // The view is fetched before the transition, so a missing view records no barrier and leaves
    // the tracked state alone.
    nri::Descriptor* attachment = NriInteropAccess::ColorAttachmentView(*recorder_->context, guide.texture.image);
    if (attachment == nullptr || !TransitionOwned(desc, guide, ResourceAccess::ColorAttachment)) return false;
    nri::AttachmentDesc color;
    color.descriptor = attachment;
    // The full-screen draw covers the whole guide, so loading or clearing the old contents would
    // be wasted work.
    color.loadOp = nri::LoadOp::DONT_CARE;
    nri::RenderingDesc rendering;
    rendering.colors = &color;
    rendering.colorNum = 1;
    recorder_->core->CmdBeginRendering(commands, rendering);
    nri::Viewport viewport;
    viewport.width = static_cast<float>(guide.width);
    viewport.height = static_cast<float>(guide.height);
    const nri::Rect scissor{0, 0, static_cast<nri::Dim_t>(guide.width), static_cast<nri::Dim_t>(guide.height)};
    recorder_->RecordFullScreenDraw(commands, pipeline, set, desc.push_constants, viewport, scissor);
    recorder_->core->CmdEndRendering(commands);
    // Barriers sit outside the rendering on both sides. This one makes the finished guide readable
    // by the draws that follow.
    return TransitionOwned(desc, guide, ResourceAccess::ShaderRead);
}

}  // namespace Fast::Tavro
