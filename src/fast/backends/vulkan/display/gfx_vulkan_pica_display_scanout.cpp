/*
 * Records the closing draw of a display graph, either composing a resolved scene into an offscreen
 * canvas that is handed out through the invocation's copy import, or scanning the picture out to
 * the acquired swap-chain image. Both routes resolve the declared reads from the resource table,
 * throw when one is missing, record the guide barriers, pack a scanout policy into push constants
 * and execute the same NRI scanout pass object, so each has to configure it for its own target
 * first. If that pass fails, composition returns false with a message, while the swap-chain route
 * draws with plain Vulkan commands instead. The copy route also has to put the target's colour
 * image back into its attachment layout, which a flag on the invocation keeps track of.
 */
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include <spdlog/spdlog.h>

#include "fast/backends/vulkan/display/gfx_vulkan_nri_scanout_configure.h"
#include "fast/backends/vulkan/gfx_vulkan_pica_check.h"
#include "fast/backends/vulkan/display/gfx_vulkan_pica_display_graph.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/copies/gfx_vulkan_raw_copy_encode_resources.h"
#include "fast/backends/vulkan_pica/pica_scanout_letterbox.h"
#include "fast/tavro/effects/display/effect_graph_physical_plan.h"
#include "fast/tavro/effects/display/pica_scanout_policy.h"
#include "fast/tavro/effects/display/pica_scanout_program_switches.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_preparation_state.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_tables.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/backends/vulkan/copies/gfx_vulkan_gpu_texture_copy_tables.h"
#include "fast/tavro/effects/display/pica_guide_barriers.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/nri/corvane_nri/vulkan_image_barriers.h"

namespace Fast {
namespace {

using Pass = Tavro::DisplayEffectPass;
using R = Tavro::EffectResource;
using Outcome = Tavro::DisplayEffectExecutionOutcome;

// Eleven is the picture plus the ten resources listed next. Resource i lands in binding i + 1, so
// the geometry guide, last at index 9, is binding 10, an index the composition code writes out
// literally. Reordering the list means changing that index and the shader bindings with it.
constexpr std::size_t kScanoutSources = 11;
// Bindings 1 to 10 of the scanout program; binding 0 is the picture.
constexpr std::array<R, kScanoutSources - 1> kScanoutResources = {
    R::AmbientOcclusionOutput, R::SceneDepth,   R::NormalGuide,      R::HiZPyramid, R::MaterialGuide,
    R::ReflectionOutput,       R::AmbientGuide, R::RigidMotionGuide, R::FogGuide,   R::GeometryGuide};
// Canvas usage: transfer source, sampled and colour attachment.
constexpr std::uint32_t kCanvasUsage = 0x15;

// Borrowed handles only; nothing here destroys them. A default instance has null handles and an
// undefined format.
struct ScanoutSource {
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
};

// The resource table takes image and view handles as 64-bit integers in BindImage, so they have to
// be cast back before Vulkan calls can use them.
ScanoutSource SourceOf(const Tavro::EffectResourceBinding& binding) {
    return {reinterpret_cast<VkImage>(binding.image), reinterpret_cast<VkImageView>(binding.view),
            static_cast<VkFormat>(binding.format)};
}

// The read's binding, which must be an image whose colour is linear or display-referred.
const Tavro::EffectResourceBinding* ColorSource(const Tavro::DisplayEffectPlan& plan,
                                                const Tavro::DisplayEffectResourceTable& table, Pass pass) {
    // Picks the first colour read that the pass declares and the table can resolve. A missing
    // read, a read that is not an image and an encoding other than 1 or 2 all end in nullptr,
    // which both callers turn into an exception.
    const Tavro::EffectResourceReadSet reads = table.ResolveReads(plan.Bindings(pass));
    const Tavro::EffectResourceBinding* source = reads.FindFirstColorRead(plan.Bindings(pass));
    if (source == nullptr || !source->is_image) return nullptr;
    const auto encoding = static_cast<std::uint8_t>(source->encoding);
    return encoding == 1 || encoding == 2 ? source : nullptr;
}

}  // namespace

// Moves the found target's colour image between its attachment layout and the sampled layout. The
// forward call expects the image in attachment layout and notes the move in copyColorTransitioned;
// the backward call undoes it only if that flag is set, so it can be made on every return path.
void VulkanDisplayGraphSteps::TransitionCopyPathTargetColor(VulkanDisplayGraphInvocation& run, bool toShaderRead) {
    if (toShaderRead) {
        if (run.foundTarget == nullptr || run.foundTarget->color.image == VK_NULL_HANDLE) return;
        // One reader among the compiled passes is enough. With none, the image stays an attachment
        // and the flag stays untouched, so the later backward call has nothing to undo.
        bool readsDisplayColor = false;
        for (const Tavro::CompiledEffectPass& pass : run.plan.graph.passes) {
            readsDisplayColor = readsDisplayColor || pass.ReadsResource(R::DisplayColor);
        }
        if (!readsDisplayColor) return;
    } else if (!run.copyColorTransitioned) {
        // A barrier from the sampled layout would name the wrong old layout if the forward move
        // never happened. This test also covers the dereference of foundTarget below, because this
        // method sets the flag only after the forward path has checked the pointer.
        return;
    }
    // The two uses serve both directions and merely swap roles as source and destination, so a
    // stage or access added to one of them is waited on in one direction and made to wait in the
    // other.
    const corvane_nri::VulkanImageUse attachment{
        VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
        VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT};
    // The canvas draw samples the colour in the fragment stage as well.
    const corvane_nri::VulkanImageUse sampled{VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_SHADER_READ_BIT,
                                              VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT |
                                                  VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT};
    // The old use comes first and the new one second: with toShaderRead true this goes from
    // attachment to sampled, with false from sampled to attachment.
    corvane_nri::CmdVulkanImageBarrier(run.commandBuffer, run.foundTarget->color.image, corvane_nri::VulkanColorRange(),
                                       toShaderRead ? attachment : sampled, toShaderRead ? sampled : attachment);
    run.copyColorTransitioned = toShaderRead;
}

bool VulkanDisplayGraphSteps::FinishNativePicaCopyComposition(GfxRenderingAPIVulkan& r,
                                                              VulkanDisplayGraphInvocation& run) {
    // Returned failures and successes give the target its attachment layout back; a throw abandons the frame.
    const auto finish = [&](bool result, const char* message) {
        // Every return after this point has to go through this lambda, or the guides and the
        // target colour would keep their sampled state past the call. The message is written only
        // on failure, and only when the caller gave somewhere to put it.
        ReturnDisplayGraphGuides(*r.mDiagnostics, run);
        TransitionCopyPathTargetColor(run, false);
        if (!result && run.error != nullptr) *run.error = message;
        return result;
    };
    RecordDisplayGraphOutcomes(*r.mDisplayPath, *r.mFrame, *r.mGpuProfiler, run);
    const Renderer3ds::PicaDisplayStageFlags& flags = run.stages.flags;
    if (run.preUiComposition) {
        r.mDiagnostics->RecordBeforeUiAntiAliasing(flags.temporalAaBound || flags.smaaBound,
                                                   !run.copyAntiAliasingAllowed);
    }

    // Every declared scene stage must have resolved before the scene is composed.
    const bool outlineWithTarget = run.plan.Enabled(Pass::Outline) && run.target != nullptr && run.guidesComplete;
    // Pairs whether the plan asks for a stage with whether it delivered, so a stage that is
    // switched off can be told apart from one that failed.
    const auto stage = [&](Pass pass, bool resolved) {
        return Renderer3ds::PicaBoundaryStage{run.plan.Enabled(pass), resolved};
    };
    // Outline has no stage result to look at here, so it counts as resolved when there is a target
    // and its guides are complete. The other entries take their answer from the stage flags or the
    // stage record.
    const std::array<Renderer3ds::PicaBoundaryStage, 7> stages{{
        stage(Pass::AmbientOcclusion, flags.ambientOcclusionBound),
        stage(Pass::Reflections, run.stages[Pass::Reflections].bound),
        stage(Pass::Outline, outlineWithTarget),
        stage(Pass::WorkingColor, run.stages[Pass::WorkingColor].bound),
        stage(Pass::SMAA, flags.smaaBound),
        stage(Pass::TAA, flags.temporalAaBound),
        stage(Pass::Composite, flags.compositeRan),
    }};
    // The ledger summary is stored and recorded before this failure returns as well, so the
    // diagnostics show the frame that was refused and not the one before it.
    if (!Renderer3ds::PicaCopyBoundaryResolved(stages)) {
        r.mDisplayPath->mLastDisplayGraphSummary = run.ledger.Summary();
        r.mDiagnostics->RecordDisplayEffectGraphExecution(r.mDisplayPath->mLastDisplayGraphSummary);
        return finish(false, "native scene boundary did not resolve every declared scene stage");
    }

    NativePicaRenderTarget* target = run.foundTarget;
    if (!run.plan.Enabled(Pass::SceneComposition) || target == nullptr) {
        throw std::runtime_error("native scene boundary has no declared composition pass");
    }
    const Tavro::EffectResourceReadSet reads = run.table.ResolveReads(run.plan.Bindings(Pass::SceneComposition));
    r.mDiagnostics->RecordDisplayEffectGraphBindings(reads.validation, false);
    if (reads.validation.missing_reads != 0) {
        throw std::runtime_error("display effect pass has unresolved declared reads: " +
                                 std::string(Tavro::DisplayEffectPassName(Pass::SceneComposition)));
    }
    // The read set above only proves that nothing is missing; this adds that the colour read is an
    // image with an encoding the scanout program can handle.
    const Tavro::EffectResourceBinding* source = ColorSource(run.plan, run.table, Pass::SceneComposition);
    if (source == nullptr) throw std::runtime_error("native scene boundary composition source is incomplete");
    // Width and height become the canvas size, the viewport and the scissor below, and Vulkan does
    // not allow an image with a zero extent.
    if (target->width == 0 || target->height == 0) {
        throw std::runtime_error("native scene boundary source has no internal extent");
    }

    // copyImport has to be set by the caller on this route, since it is dereferenced without a
    // test, whereas run.error may be null.
    GpuTextureCopySourceImport& out = *run.copyImport;
    // A ledger that refuses the outcome means the pass was recorded against its rules, so it is
    // treated as a logic error. Skipped is recorded when the attachment is handed over and
    // Executed after a successful canvas draw; a failed draw records nothing.
    const auto recordComposition = [&](Outcome outcome) {
        if (!run.ledger.Record(Pass::SceneComposition, outcome)) {
            throw std::runtime_error("display effect execution ledger rejected " +
                                     std::string(Tavro::DisplayEffectPassName(Pass::SceneComposition)));
        }
    };
    // A scene whose effects are already resolved in the attachment is handed over as it is.
    if (run.image.scene_fully_resolved) {
        recordComposition(Outcome::Skipped);
        // The attachment leaves this method in colour attachment layout, because finish moves it
        // back, so the import carries sourceShaderReadable 0 where the canvas route sets 1.
        out.image = target->color.image;
        out.format = VK_FORMAT_R8G8B8A8_UNORM;
        out.width = target->width;
        out.height = target->height;
        out.sourceShaderReadable = 0;
        out.colorEncoding = 2;
        out.sceneEffectsResolved = run.image.scene_fully_resolved ? 1 : 0;
        r.mDisplayPath->mLastDisplayGraphSummary = run.ledger.Summary();
        r.mDiagnostics->RecordDisplayEffectGraphExecution(r.mDisplayPath->mLastDisplayGraphSummary);
        return finish(true, nullptr);
    }

    // The canvas is kept between calls and replaced only when the target's size changes. A 400 by
    // 240 canvas met by an 800 by 480 target is destroyed here and made anew by the next block,
    // while an equal size falls through to reuse.
    if (r.mDisplayPath->mSceneCompositionCanvas.image != nullptr &&
        (r.mDisplayPath->mSceneCompositionCanvasWidth != target->width ||
         r.mDisplayPath->mSceneCompositionCanvasHeight != target->height)) {
        // Command buffers of earlier frames may still use the old canvas, so the device has to be
        // idle before the image goes. The scanout pass drops its targets while the image still
        // exists, and the zeroed sizes keep the cached state consistent with the empty canvas.
        CheckNativeVk(r.WaitForDeviceIdle(), "vkDeviceWaitIdle(native scene composition canvas)");
        r.mDisplayPath->mNriPicaScanout.ResetTargets();
        r.mNriInterop.DestroyOwnedTexture(r.mDisplayPath->mSceneCompositionCanvas.image);
        r.mDisplayPath->mSceneCompositionCanvas = {};
        r.mDisplayPath->mSceneCompositionCanvasWidth = r.mDisplayPath->mSceneCompositionCanvasHeight = 0;
    }
    if (r.mDisplayPath->mSceneCompositionCanvas.image == nullptr) {
        Tavro::NriOwnedTexture2DDesc desc;
        desc.width = target->width;
        desc.height = target->height;
        desc.format = VK_FORMAT_R8G8B8A8_UNORM;
        desc.usage = kCanvasUsage;
        // A call that reports success but leaves the image null counts as a failure too. The
        // canvas is emptied before the throw, so a later call starts again from creation and never
        // sees a half-filled one; the sizes are stored only after success.
        if (!r.mNriInterop.CreateOwnedTexture2D(desc, r.mDisplayPath->mSceneCompositionCanvas) ||
            r.mDisplayPath->mSceneCompositionCanvas.image == nullptr) {
            r.mDisplayPath->mSceneCompositionCanvas = {};
            throw std::runtime_error("native scene composition canvas is unavailable");
        }
        r.mDisplayPath->mSceneCompositionCanvasWidth = target->width;
        r.mDisplayPath->mSceneCompositionCanvasHeight = target->height;
    }
    // The sampled view stands in when the canvas has no separate attachment view. The same view is
    // used for the table entry and as the render target below.
    const VkImageView canvasView = r.mDisplayPath->mSceneCompositionCanvas.colorAttachmentView != nullptr
                                       ? r.mDisplayPath->mSceneCompositionCanvas.colorAttachmentView
                                       : r.mDisplayPath->mSceneCompositionCanvas.sampledView;
    if (!run.table.BindImage(R::SceneCompositionOutput,
                             reinterpret_cast<std::uint64_t>(r.mDisplayPath->mSceneCompositionCanvas.image),
                             reinterpret_cast<std::uint64_t>(canvasView), target->width, target->height,
                             VK_FORMAT_R8G8B8A8_UNORM, r.mFrame->mFrameCounter, Tavro::SceneColorEncoding{})) {
        throw std::runtime_error("display effect resource binding is incomplete");
    }

    // Only size, mip count and encoding are set, and the effect fields keep their defaults, as the
    // earlier stages have already put the effects into the picture. The mip count is 1 because the
    // pyramid's binding receives the picture itself in this draw.
    Tavro::PicaScanoutPolicyInput policy;
    policy.width = target->width;
    policy.height = target->height;
    policy.hiz_mip_count = 1;
    policy.color_encoding = static_cast<std::uint8_t>(source->encoding);
    if (!Tavro::ValidatePicaScanoutPolicyInput(policy)) {
        throw std::runtime_error("native scene composition color policy is invalid");
    }
    const Tavro::ScanoutState push = Tavro::BuildPicaScanoutPushConstants(policy);

    // Guides the pass samples have to be moved to a readable state before its draw is recorded.
    if (const Tavro::CompiledEffectPass* pass = run.plan.FindPass(Pass::SceneComposition)) {
        RecordDisplayGraphGuideBarriers(
            *r.mDiagnostics, Tavro::BuildPicaGuideSamplingBarriers(*pass, run.table, run.guideStateMask), run);
    }
    r.mGpuProfiler->BeginScope(r.mFrame->Slot(), Tavro::GpuProfileScope::SceneComposite, run.commandBuffer);
    // The result is carried in a flag instead of returning at once, so the profiler scope is
    // closed whether configuring or executing fails.
    bool composed = r.mDisplayPath->mNriPicaScanout.ConfigureOffscreen(VK_FORMAT_R8G8B8A8_UNORM);
    if (composed) {
        Tavro::NriPicaScanoutDesc desc;
        desc.frame_slot = r.mFrame->Slot();
        desc.frame_identity = r.mFrame->mFrameCounter;
        desc.command_buffer = run.commandBuffer;
        desc.target_image = r.mDisplayPath->mSceneCompositionCanvas.image;
        desc.target_view = canvasView;
        desc.target_format = VK_FORMAT_R8G8B8A8_UNORM;
        desc.target_width = target->width;
        desc.target_height = target->height;
        const ScanoutSource picture = SourceOf(*source);
        // Runs i from 0 to 9 and fills those bindings with the picture. Binding 10 is left out
        // because it is declared as an integer image, for which a colour image cannot stand in; it
        // gets the fallback texel below.
        for (std::size_t i = 0; i + 1 < kScanoutSources; ++i) {
            desc.source_images[i] = picture.image;
            desc.source_formats[i] = picture.format;
        }
        desc.source_images[10] = r.mTextureTables->mGeometryGuideFallback.image;
        desc.source_formats[10] = VK_FORMAT_R32G32B32A32_UINT;
        // The constants travel as raw bytes, so the description's buffer has to be at least as
        // large as the state, and the state has to stay trivially copyable.
        std::memcpy(desc.push_constants.data(), &push, sizeof(push));
        // The canvas has exactly the target's size, so the draw covers all of it and needs no
        // letterbox, unlike the swap-chain route.
        desc.viewport = {0.0f, 0.0f, static_cast<float>(target->width), static_cast<float>(target->height)};
        desc.scissor = {0, 0, target->width, target->height};
        desc.offscreen = 1;
        // Barrier plans are indexed by the numeric value of the pass, so the array has to follow
        // the order of the enumeration.
        composed = r.mDisplayPath->mNriPicaScanout.Execute(
            desc, run.barrierPlans[static_cast<std::size_t>(Pass::SceneComposition)]);
    }
    r.mGpuProfiler->EndScope(r.mFrame->Slot(), Tavro::GpuProfileScope::SceneComposite, run.commandBuffer);
    if (!composed) return finish(false, "native scene composition pass is unavailable");

    recordComposition(Outcome::Executed);
    // These counts describe the latest execution of the shared scanout pass, so they have to be
    // read before it runs again.
    const Tavro::EffectPassBarrierExecution& transitions = r.mDisplayPath->mNriPicaScanout.LastBarrierExecution();
    r.mDiagnostics->RecordEffectGraphInternalImageTransitions(
        transitions.PlannedGraphTransitionCount(), transitions.EmittedGraphTransitionCount(),
        transitions.PlannedPrivateTransitionCount(), transitions.EmittedPrivateTransitionCount());
    // The import only borrows the canvas. It stays with the display path state, and the next call
    // replaces its content or, after a size change, destroys it.
    out.image = r.mDisplayPath->mSceneCompositionCanvas.image;
    out.format = VK_FORMAT_R8G8B8A8_UNORM;
    out.width = target->width;
    out.height = target->height;
    out.sourceShaderReadable = 1;
    out.colorEncoding = 2;
    out.sceneEffectsResolved = 1;
    r.mDisplayPath->mLastDisplayGraphSummary = run.ledger.Summary();
    r.mDiagnostics->RecordDisplayEffectGraphExecution(r.mDisplayPath->mLastDisplayGraphSummary);
    return finish(true, nullptr);
}

// Gathers eleven sources, writes them to the descriptor set, derives the push constants and tries
// the NRI pass first. The descriptor set is filled before the outcome is known, because the plain
// draw at the end depends on it. Gaps in the graph, an invalid policy and a missing framebuffer
// throw.
void VulkanDisplayGraphSteps::ScanOutNativePicaDisplayGraph(GfxRenderingAPIVulkan& r,
                                                            VulkanDisplayGraphInvocation& run) {
    const Tavro::CompiledEffectPass* scanout = run.plan.FindPass(Pass::Scanout);
    if (scanout != nullptr) {
        RecordDisplayGraphGuideBarriers(
            *r.mDiagnostics, Tavro::BuildPicaGuideSamplingBarriers(*scanout, run.table, run.guideStateMask), run);
    }
    // The physical plan is recorded before the missing scanout pass is reported, so the
    // diagnostics hold the plan even for a frame that throws on the next statement.
    r.mDiagnostics->RecordDisplayEffectPhysicalPlan(
        Tavro::BuildEffectGraphPhysicalPlan(run.plan.graph, run.table).Summary());
    if (scanout == nullptr) throw std::runtime_error("display effect graph has no compiled scanout pass");
    const Tavro::EffectResourceReadSet reads = run.table.ResolveReads(run.plan.Bindings(Pass::Scanout));
    r.mDiagnostics->RecordDisplayEffectGraphBindings(reads.validation, false);
    if (reads.validation.missing_reads != 0) {
        throw std::runtime_error("display effect pass has unresolved declared reads: " +
                                 std::string(Tavro::DisplayEffectPassName(Pass::Scanout)));
    }
    const Tavro::EffectResourceBinding* source = ColorSource(run.plan, run.table, Pass::Scanout);
    if (source == nullptr) throw std::runtime_error("display effect scanout source contract is incomplete");

    // Unread bindings show the picture itself, the integer geometry guide its fallback texel.
    std::array<ScanoutSource, kScanoutSources> sources;
    sources[0] = SourceOf(*source);
    // The loop index is one behind the binding: SceneDepth at index 1 goes to binding 2. Each
    // binding is filled whether or not the pass reads it, since both the descriptor writes and the
    // NRI description below take all eleven.
    for (std::size_t i = 0; i < kScanoutResources.size(); ++i) {
        const R resource = kScanoutResources[i];
        if (scanout->ReadsResource(resource)) {
            const Tavro::EffectResourceBinding* read = reads.Find(resource);
            // A buffer has no image view to put in the descriptor, so a declared read of that kind
            // is an error and is not replaced by the picture.
            if (read == nullptr || !read->is_image) {
                throw std::runtime_error("display effect scanout used a non-image read");
            }
            sources[i + 1] = SourceOf(*read);
        } else if (resource == R::GeometryGuide) {
            sources[i + 1] = {r.mTextureTables->mGeometryGuideFallback.image,
                              r.mTextureTables->mGeometryGuideFallback.view, VK_FORMAT_R32G32B32A32_UINT};
        } else {
            sources[i + 1] = sources[0];
        }
    }
    // The writes hold pointers into the image array, so both arrays have to stay in place until
    // vkUpdateDescriptorSets returns. Fixed-size arrays never move their elements.
    std::array<VkDescriptorImageInfo, kScanoutSources> images{};
    std::array<VkWriteDescriptorSet, kScanoutSources> writes{};
    // Integer and depth images cannot be filtered (the software device has no linear depth filter): they
    // get the nearest sampler; the program only fetches their texels.
    r.EnsureRawCopySampler(nullptr);
    for (std::size_t i = 0; i < kScanoutSources; ++i) {
        const VkFormat format = sources[i].format;
        const bool unfiltered = format == VK_FORMAT_R32G32B32A32_UINT || format == VK_FORMAT_D32_SFLOAT ||
                                format == VK_FORMAT_D32_SFLOAT_S8_UINT || format == VK_FORMAT_D24_UNORM_S8_UINT ||
                                format == VK_FORMAT_D16_UNORM || format == VK_FORMAT_X8_D24_UNORM_PACK32;
        // The layout is a promise to Vulkan: by the time the draw executes, each source has to be
        // in shader-read layout, or the descriptor is invalid.
        images[i] = {unfiltered ? r.mRawCopyEncode->mRawCopySampler : r.mDisplayPath->mScanoutSampler, sources[i].view,
                     VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = run.scanoutSet;
        writes[i].dstBinding = static_cast<std::uint32_t>(i);
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[i].pImageInfo = &images[i];
    }
    // The set must not be in use by a command buffer still pending on the device when it is
    // updated, so scanoutSet has to belong to the frame being recorded.
    vkUpdateDescriptorSets(r.mCore->mDevice, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);

    // One box serves both routes below, as viewport and scissor, so the picture sits in the same
    // place whether the NRI pass or the plain draw shows it.
    const Renderer3ds::PicaScanoutLetterbox box = Renderer3ds::ComputePicaScanoutLetterbox(
        r.mSwapchainState->Extent().width, r.mSwapchainState->Extent().height, run.image.width, run.image.height);

    // Vulkan applies the sRGB curve itself when a shader writes to these formats. The policy has
    // to know this so that the curve is not applied twice, or left out on other formats.
    const bool srgbSwapchain = r.mSwapchainState->Format() == VK_FORMAT_R8G8B8A8_SRGB ||
                               r.mSwapchainState->Format() == VK_FORMAT_B8G8R8A8_SRGB;
    const bool outlineWithTarget = run.plan.Enabled(Pass::Outline) && run.target != nullptr && run.guidesComplete;
    Tavro::PicaScanoutPolicyInput policy;
    policy.transfer_flags = run.view.flags;
    const Renderer3ds::PicaScanoutFacts facts = DisplayGraphScanoutFacts(r, run);
    policy.aa_mode = facts.scanoutAntiAliasing;
    policy.width = run.image.width;
    policy.height = run.image.height;
    // The real pyramid's level count is passed here, whereas the composition route, which binds no
    // pyramid, passes 1.
    policy.hiz_mip_count = r.mPasses->mHiZDepthPyramid.MipCount();
    policy.outline = outlineWithTarget;
    policy.ambient_occlusion = run.stages.flags.ambientOcclusionBound;
    policy.reflections = run.stages.flags.reflectionsProduced;
    // A picture that carries the composite already has its occlusion, outline and reflections.
    policy.bypass_effects = facts.compositeWasSource;
    policy.color_encoding = static_cast<std::uint8_t>(source->encoding);
    policy.srgb_target = srgbSwapchain;
    policy.effects = r.mFrameSettings->settings.Effects;
    policy.toon = r.mFrameSettings->settings.Effects.Toon;
    policy.camera = run.camera;
    if (!Tavro::ValidatePicaScanoutPolicyInput(policy)) throw std::runtime_error("PICA scanout color policy is invalid");
    // These constants also select the program variant in the plain draw, so the policy has to be
    // complete before they are built.
    const Tavro::ScanoutState push = Tavro::BuildPicaScanoutPushConstants(policy);
    // While reflections wait for their pipelines, the scene composite and scanout programs of their
    // frames are made as well.
    if (r.mFrameSettings->heldEffects && r.mPreparation->mPreparationQueue != nullptr) {
        // The switches come from the held settings, not from the ones this frame draws with, so
        // the programs made are those for the frames that follow. The third switch is fixed at
        // true.
        const Tavro::EffectsSettings& held = *r.mFrameSettings->heldEffects;
        r.mPasses->mSceneComposite.Prepare(
            {held.AO.Mode != Tavro::AmbientOcclusionMode::Off,
             held.GlobalIllumination.Mode != Tavro::GlobalIlluminationMode::Off, true, outlineWithTarget},
            *r.mPreparation->mPreparationQueue);
        // A copy is changed so that this frame's policy and its constants stay as they are.
        // Passing it through the same constant builder gives the switches a real frame with these
        // settings would produce.
        Tavro::PicaScanoutPolicyInput reflected = policy;
        reflected.reflections = true;
        reflected.effects = *r.mFrameSettings->heldEffects;
        r.mDisplayPath->mNriPicaScanout.Prepare(
            false, r.mSwapchainState->Format(),
            Tavro::PicaScanoutProgramSwitchesOf(Tavro::BuildPicaScanoutPushConstants(reflected)),
            *r.mPreparation->mPreparationQueue);
    }

    r.mGpuProfiler->BeginScope(r.mFrame->Slot(), Tavro::GpuProfileScope::Scanout, run.commandBuffer);
    Tavro::NriPicaScanoutDesc desc;
    desc.frame_slot = r.mFrame->Slot();
    desc.frame_identity = r.mFrame->mFrameCounter;
    desc.command_buffer = run.commandBuffer;
    // An index past the end of the image list leaves the target handles at their defaults. The
    // plain draw further down makes its own test against the framebuffer list.
    if (r.mFrame->mAcquiredImageIndex < r.mSwapchainState->mSwapchainImages.size()) {
        desc.target_image = r.mSwapchainState->mSwapchainImages[r.mFrame->mAcquiredImageIndex];
        desc.target_view = r.mSwapchainState->mSwapchainImageViews[r.mFrame->mAcquiredImageIndex];
    }
    desc.target_format = r.mSwapchainState->Format();
    desc.target_width = r.mSwapchainState->Extent().width;
    desc.target_height = r.mSwapchainState->Extent().height;
    for (std::size_t i = 0; i < kScanoutSources; ++i) {
        desc.source_images[i] = sources[i].image;
        desc.source_formats[i] = sources[i].format;
    }
    std::memcpy(desc.push_constants.data(), &push, sizeof(push));
    desc.viewport = {box.x, box.y, box.width, box.height};
    desc.scissor = {box.scissor_x, box.scissor_y, box.scissor_width, box.scissor_height};
    desc.clear_color = r.mClearColor;
    desc.overlay_presentation = run.overlayPresentation ? 1 : 0;
    // The pass object is shared with the composition route, which sets it up for an offscreen
    // RGBA8 target, so it has to be configured for the swap-chain format before this execution.
    ConfigureNriPicaScanout(r.mDisplayPath->mNriPicaScanout, r.mSwapchainState->Format());
    if (r.mDisplayPath->mNriPicaScanout.Execute(desc, run.barrierPlans[static_cast<std::size_t>(Pass::Scanout)])) {
        const Tavro::EffectPassBarrierExecution& transitions = r.mDisplayPath->mNriPicaScanout.LastBarrierExecution();
        r.mDiagnostics->RecordEffectGraphInternalImageTransitions(
            transitions.PlannedGraphTransitionCount(), transitions.EmittedGraphTransitionCount(),
            transitions.PlannedPrivateTransitionCount(), transitions.EmittedPrivateTransitionCount());
        r.mDiagnostics->RecordNriScanout(true, r.mDisplayPath->mNriPicaScanout.PipelineOwnedByNri(),
                                         r.mDisplayPath->mNriPicaScanout.DescriptorsOwnedByNri(), true);
    } else {
        // The plain scanout draws inside a swap-chain render pass; without one nothing may be recorded.
        if (r.mFrame->mAcquiredImageIndex >= r.mSwapchainState->mFramebuffers.size() ||
            r.mDisplayPath->mNativePicaScanoutPipelines[0][0] == VK_NULL_HANDLE) {
            // No draw can be recorded without a framebuffer and a first pipeline to start from, so
            // the frame is given up by an exception.
            throw std::runtime_error("display effect scanout has no swap-chain framebuffer");
        }
        // The variant is derived from the very constants pushed below, so program and constants
        // agree. Its pipeline is requested before the render pass begins, because the bind further
        // down reads the table entry at this index.
        const Tavro::PicaScanoutProgramSwitches switches = Tavro::PicaScanoutProgramSwitchesOf(push);
        r.CreateNativePicaScanoutPipeline(switches);
        if (run.overlayPresentation) {
            // No clear values are given, so the overlay render pass must not have an attachment
            // with a clear load operation. Vulkan would need a value for it.
            VkRenderPassBeginInfo begin{};
            begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
            begin.renderPass = r.mSwapchainState->mOverlayRenderPass;
            begin.framebuffer = r.mSwapchainState->mFramebuffers[r.mFrame->mAcquiredImageIndex];
            begin.renderArea = {{0, 0}, r.mSwapchainState->Extent()};
            vkCmdBeginRenderPass(run.commandBuffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
            // Tells the rest of the frame code that a render pass is open. Both branches have to
            // leave one open, as the shared code below draws into it and ends it.
            r.mFrame->mLegacyRenderPassOpen = true;
        } else {
            r.BeginScanoutRenderPassIfNeeded();
        }
        const VkViewport viewport{box.x, box.y, box.width, box.height, 0.0f, 1.0f};
        const VkRect2D scissor{{box.scissor_x, box.scissor_y}, {box.scissor_width, box.scissor_height}};
        vkCmdSetViewport(run.commandBuffer, 0, 1, &viewport);
        vkCmdSetScissor(run.commandBuffer, 0, 1, &scissor);
        // The second index picks the pipeline for the render pass begun above, 1 for the overlay
        // and 0 otherwise. Vulkan requires a pipeline to be compatible with the render pass it is
        // used in.
        vkCmdBindPipeline(
            run.commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS,
            r.mDisplayPath->mNativePicaScanoutPipelines[switches.Index()][run.overlayPresentation ? 1 : 0]);
        vkCmdBindDescriptorSets(run.commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS,
                                r.mDisplayPath->mScanoutPipelineLayout, 0, 1, &run.scanoutSet, 0, nullptr);
        vkCmdPushConstants(run.commandBuffer, r.mDisplayPath->mScanoutPipelineLayout, VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                           sizeof(push), &push);
        // Three vertices are drawn and no vertex buffer is bound here, so the vertex shader has to
        // work out the positions from the vertex index.
        vkCmdDraw(run.commandBuffer, 3, 1, 0, 0);
        vkCmdEndRenderPass(run.commandBuffer);
        // Both flags are cleared right after the pass ends; a stale one would make later code
        // record into, or end, a pass that is no longer open.
        r.mFrame->mLegacyRenderPassOpen = false;
        r.mFrame->mLegacyOverlayPassOpen = false;
    }
    r.mGpuProfiler->EndScope(r.mFrame->Slot(), Tavro::GpuProfileScope::Scanout, run.commandBuffer);
    // The argument is true when the swap-chain format does not encode sRGB by itself, which is
    // when a linear picture depends on the shader for the conversion.
    if (source->encoding == Tavro::SceneColorEncoding::Linear) r.mDiagnostics->RecordLinearScanout(!srgbSwapchain);
    if (facts.recordAmbientComposite) r.mDiagnostics->RecordAmbientOcclusionAmbientComposite();
}

}  // namespace Fast
