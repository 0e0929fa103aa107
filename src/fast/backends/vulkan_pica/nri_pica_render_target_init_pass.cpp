/*
 * Records the first clears of a new render target on the frame's command buffer. Execute validates
 * the description, wraps every image and obtains its view, then records one barrier batch, a
 * clearing scope per attachment set, the shadow storage clear and a last barrier to shader
 * storage. All wrapping and views come before the first barrier, so a failure there records no
 * barrier or clear. The two counters describe the last Execute and stay zero if it failed.
 */
#include "fast/backends/vulkan_pica/nri_pica_render_target_init_pass.h"

#include <array>
#include <cstring>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_storage_clear_state.h"
#include "fast/backends/vulkan_pica/pica_depth_format.h"
#include "fast/backends/vulkan_pica/pica_guide_attachments.h"
#include "fast/nri/nri.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/resource_state.h"

namespace Fast::Tavro {
namespace {

constexpr NriPicaPassTexts kTexts{"NRI PICA render-target initialization is not initialized",
                                  "TAVRO_GRAPHICS_NRI_PICA_RENDER_TARGET_INITIALIZATION",
                                  "NRI PICA render-target initialization disabled by environment",
                                  "NRI PICA render-target initialization core is unavailable"};

// One set of attachments (single-sample or multisampled) with its views.
struct AttachmentSet {
    // Colours, views and kPicaColorAttachments share one index, so the order here must match that
    // table. Entries from colorCount on stay null.
    std::array<VkImage, 7> colors{};  // colour then the six guides
    std::uint32_t colorCount = 0;
    VkImage depth = VK_NULL_HANDLE;
    std::array<nri::Descriptor*, 7> colorViews{};
    nri::Descriptor* depthView = nullptr;
};

}  // namespace

struct NriPicaRenderTargetInitPass::Impl {
    NriPicaStorageClearState kit{kTexts};
    std::uint32_t lastBarrierCount = 0;
    std::uint32_t lastClearedImageCount = 0;
};

NriPicaRenderTargetInitPass::NriPicaRenderTargetInitPass() : impl_(std::make_unique<Impl>()) {}

// Defined here, where Impl is complete, as the unique_ptr's deleter requires.
NriPicaRenderTargetInitPass::~NriPicaRenderTargetInitPass() { Shutdown(); }

bool NriPicaRenderTargetInitPass::Initialize(NriInteropContext& context) {
    // Drops earlier state first, so a repeated call starts with a reset kit and zero counters.
    Shutdown();
    return impl_->kit.Initialize(context);
}

void NriPicaRenderTargetInitPass::Shutdown() {
    Impl& state = *impl_;
    state.kit.Shutdown();
    state.lastBarrierCount = 0;
    state.lastClearedImageCount = 0;
}

bool NriPicaRenderTargetInitPass::Available() const { return impl_->kit.Available(); }

bool NriPicaRenderTargetInitPass::Execute(const NriPicaRenderTargetInitDesc& desc) {
    Impl& state = *impl_;
    // Reset before the checks, so that an early false does not leave the previous run's numbers.
    state.lastBarrierCount = 0;
    state.lastClearedImageCount = 0;
    // The dereference of kit.context below depends on this check having passed.
    if (!Available() || !ValidateNriPicaRenderTargetInitDesc(desc)) return false;
    NriInteropContext& context = *state.kit.context;
    nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(context, desc.frame_slot);
    if (commands == nullptr) return false;

    const NriPicaRenderTargetImages& images = desc.images;
    // Any non-zero value selects all six guides; the individual bits make no difference here.
    const bool guides = desc.guide_bits != 0;
    const bool multisampled = desc.samples != VK_SAMPLE_COUNT_1_BIT;
    const auto wrap = [&](VkImage image, VkFormat format, std::uint32_t usage, std::uint32_t samples) {
        return context.WrapTexture(image, static_cast<std::uint32_t>(format), VK_IMAGE_TYPE_2D, usage, desc.width,
                                   desc.height, 1, 1, samples);
    };
    // Collects the handles of one set and wraps each with its format, usage and sample count.
    // These must match how the image was created, which is why the usage constants are shared with
    // the owner.
    const auto fill = [&](AttachmentSet& set, bool msaa) {
        const std::uint32_t samples = msaa ? static_cast<std::uint32_t>(desc.samples) : 1u;
        set.colorCount = guides ? 7u : 1u;
        set.colors[0] = msaa ? images.msaa_color : images.color;
        for (std::size_t i = 0; guides && i < 6; ++i) {
            set.colors[1 + i] = msaa ? images.msaa_guides[i] : images.guides[i];
        }
        set.depth = msaa ? images.msaa_depth : images.depth;
        for (std::uint32_t i = 0; i < set.colorCount; ++i) {
            // Multisampled guides use the same usage as multisampled colour; among single-sample
            // images only index 0 gets the wider colour usage.
            const std::uint32_t usage = msaa     ? kNriPicaMsaaColorUsage
                                        : i == 0 ? kNriPicaColorUsage
                                                 : kNriPicaGuideUsage;
            if (!wrap(set.colors[i], Renderer3ds::kPicaColorAttachments[i].format, usage, samples)) return false;
        }
        return wrap(set.depth, desc.depth_format, msaa ? kNriPicaMsaaDepthUsage : kNriPicaDepthUsage, samples);
    };
    const auto views = [&](AttachmentSet& set) {
        for (std::uint32_t i = 0; i < set.colorCount; ++i) {
            set.colorViews[i] = NriInteropAccess::ColorAttachmentView(context, set.colors[i]);
            if (set.colorViews[i] == nullptr) return false;
        }
        set.depthView = NriInteropAccess::DepthAttachmentView(context, set.depth);
        return set.depthView != nullptr;
    };

    AttachmentSet single;
    AttachmentSet msaa;
    // The multisampled set is filled only when wanted; otherwise its handles stay null and it must
    // not be used below.
    if (!fill(single, false) || !wrap(images.shadow_storage, VK_FORMAT_R32_UINT, kNriPicaShadowUsage, 1) ||
        (multisampled && !fill(msaa, true))) {
        return false;
    }
    // Only the existence of the shadow's storage view is tested here; the pointer is not kept.
    if (!views(single) || NriInteropAccess::TextureView(context, images.shadow_storage, true) == nullptr ||
        (multisampled && !views(msaa))) {
        return false;
    }

    // Local to this call, so it knows of no earlier access to the images: transitions are planned
    // as for new ones.
    ResourceStateTracker tracker;
    std::vector<NriTextureTransitionDesc> transitions;
    const auto plan = [&](VkImage image, ResourceAccess access) {
        // The image handle serves as the tracker's key. Committing at once, before the batch is
        // recorded, is harmless to later calls because an early return discards the tracker.
        const ResourceTransition transition = tracker.PlanTransition(reinterpret_cast<std::uint64_t>(image), {access});
        transitions.push_back({image, transition});
        tracker.Commit(transition);
    };
    const auto planSet = [&](const AttachmentSet& set) {
        for (std::uint32_t i = 0; i < set.colorCount; ++i) plan(set.colors[i], ResourceAccess::ColorAttachment);
        plan(set.depth, ResourceAccess::DepthStencilAttachment);
    };
    planSet(single);
    plan(images.shadow_storage, ResourceAccess::StorageClear);
    if (multisampled) planSet(msaa);
    // One batch moves every image into the state its clear needs. It has to precede the clears,
    // and a false return after this point can leave commands recorded in the buffer.
    if (!NriInteropAccess::CmdTextureBarriers(context, desc.frame_slot, transitions.data(),
                                              static_cast<std::uint32_t>(transitions.size()))) {
        return false;
    }

    const auto clearSet = [&](const AttachmentSet& set) {
        std::array<nri::AttachmentDesc, 7> colors{};
        for (std::uint32_t i = 0; i < set.colorCount; ++i) {
            colors[i].descriptor = set.colorViews[i];
            colors[i].loadOp = nri::LoadOp::CLEAR;
            // Copies the raw 16 bytes of the clear colour, so float and integer formats both
            // receive their bits without conversion.
            std::memcpy(colors[i].clearValue.color32ui, Renderer3ds::kPicaColorAttachments[i].clear.uint32,
                        sizeof(colors[i].clearValue.color32ui));
        }
        nri::RenderingDesc rendering;
        rendering.colors = colors.data();
        rendering.colorNum = set.colorCount;
        rendering.depth.descriptor = set.depthView;
        rendering.depth.loadOp = nri::LoadOp::CLEAR;
        rendering.depth.clearValue.depthStencil = {1.0f, 0};
        // Copies view, load operation and clear value, so it must follow the depth assignments.
        // For formats without stencil the stencil attachment keeps its default.
        if (PicaDepthFormatHasStencil(desc.depth_format)) rendering.stencil = rendering.depth;
        // The scope holds no draws: beginning it performs the CLEAR load operations.
        state.kit.core->CmdBeginRendering(*commands, rendering);
        state.kit.core->CmdEndRendering(*commands);
    };
    clearSet(single);
    if (multisampled) clearSet(msaa);

    // Sets every texel to the largest 32-bit value. It runs after the rendering scopes have ended
    // and needs the StorageClear state from the batch above.
    if (!state.kit.clear.ClearUint32(desc.frame_slot, images.shadow_storage, 0xFFFFFFFFu)) return false;
    // Planned from the committed StorageClear access, so this barrier orders the clear before
    // later shader use of the image.
    const NriTextureTransitionDesc toStorage{
        images.shadow_storage,
        tracker.PlanTransition(reinterpret_cast<std::uint64_t>(images.shadow_storage),
                               {ResourceAccess::ShaderStorage})};
    if (!NriInteropAccess::CmdTextureBarriers(context, desc.frame_slot, &toStorage, 1)) return false;
    tracker.Commit(toStorage.transition);

    // One transition per image plus the final shadow barrier: 4 for the smallest set, 18 with
    // guides and multisampling.
    state.lastBarrierCount = 1 + static_cast<std::uint32_t>(transitions.size());
    state.lastClearedImageCount = CountNriPicaRenderTargetImages(images);
    return true;
}

std::uint32_t NriPicaRenderTargetInitPass::LastBarrierCount() const { return impl_->lastBarrierCount; }

std::uint32_t NriPicaRenderTargetInitPass::LastClearedImageCount() const { return impl_->lastClearedImageCount; }

const std::string& NriPicaRenderTargetInitPass::UnavailableReason() const { return impl_->kit.reason; }

// Needs no context. Zero extents and an undefined depth format are refused before the image set is
// checked against samples and guide bits.
bool ValidateNriPicaRenderTargetInitDesc(const NriPicaRenderTargetInitDesc& desc) {
    return desc.width != 0 && desc.height != 0 && desc.depth_format != VK_FORMAT_UNDEFINED &&
           ValidateNriPicaRenderTargetImages(desc.images, desc.samples, desc.guide_bits);
}

}  // namespace Fast::Tavro
