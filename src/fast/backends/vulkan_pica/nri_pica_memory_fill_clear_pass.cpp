/*
 * Records clears of the shadow storage image, of the attachments of an open rendering scope, or of
 * up to four rectangles of its first colour attachment on the frame slot's NRI command buffer. The
 * three share one kit state, which Initialize sets up, and refuse while it is unavailable. The
 * shadow clear needs the command buffer outside a rendering scope, whereas the other two need a
 * scope the layer opened. Those two test everything before their single recording call, so a
 * refusal leaves the command buffer as it was.
 */
#include "fast/backends/vulkan_pica/nri_pica_memory_fill_clear_pass.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_storage_clear_state.h"
#include "fast/backends/vulkan_pica/pica_guide_attachments.h"
#include "fast/nri/commands.h"
#include "fast/nri/nri.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/resource_state.h"

namespace Fast::Tavro {
namespace {

constexpr NriPicaPassTexts kTexts{"NRI PICA memory-fill clear is not initialized",
                                  "TAVRO_GRAPHICS_NRI_PICA_MEMORY_FILL_CLEARS",
                                  "NRI PICA memory-fill clears disabled by environment",
                                  "NRI PICA memory-fill clear core is unavailable"};
// Sampled, storage and copy destination, as the shadow storage is made.
constexpr std::uint32_t kShadowUsage = 0x0E;
// nri::Rect holds offsets as signed and extents as unsigned 16-bit numbers, so anything larger
// would wrap in the casts below: an offset of 40000 would become -25536.
constexpr std::int64_t kLargestOffset = 32767;
constexpr std::uint32_t kLargestExtent = 65535;

// Copies the 16 bytes of the colour unconverted, so one function serves float and integer
// attachments; the attachment's format decides how the bits are read.
nri::ClearDesc ColorClear(std::uint32_t attachment, const VkClearColorValue& value) {
    nri::ClearDesc clear;
    clear.planes = nri::Plane::COLOR;
    clear.colorAttachmentIndex = attachment;
    std::memcpy(clear.value.color32ui, value.uint32, sizeof(clear.value.color32ui));
    return clear;
}

VkClearColorValue FloatColor(const std::array<float, 4>& rgba) {
    VkClearColorValue value{};
    std::copy(rgba.begin(), rgba.end(), value.float32);
    return value;
}

// Rectangles the open scope can take: inside its render area (the layer refuses others after the fact).
bool InsideScope(const nri::CommandBuffer& commands, std::int64_t x, std::int64_t y, std::uint32_t width,
                 std::uint32_t height) {
    // The sums are 64-bit and cannot wrap. In an area at 0 that is 400 wide, x 390 with width 10
    // just fits, while width 20 reaches 410 and is refused.
    const VkRect2D& area = commands.renderArea;
    return x >= area.offset.x && y >= area.offset.y && x + width <= area.offset.x + std::int64_t{area.extent.width} &&
           y + height <= area.offset.y + std::int64_t{area.extent.height};
}

}  // namespace

struct NriPicaMemoryFillClearPass::Impl {
    NriPicaStorageClearState kit{kTexts};
    // 2 after a ClearShadow that succeeded in full, otherwise 0.
    std::uint32_t lastShadowBarrierCount = 0;

    // The frame slot's NRI command buffer with a scope the layer opened, or null.
    nri::CommandBuffer* OpenScope(std::uint32_t frameSlot, bool ownedByNri) const {
        // The caller states who opened the scope, and the layer's own record must agree that one
        // is open; either one missing gives null, which the clears turn into a refusal.
        if (!ownedByNri) return nullptr;
        nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(*kit.context, frameSlot);
        return commands != nullptr && commands->rendering ? commands : nullptr;
    }
};

NriPicaMemoryFillClearPass::NriPicaMemoryFillClearPass() : impl_(std::make_unique<Impl>()) {}

NriPicaMemoryFillClearPass::~NriPicaMemoryFillClearPass() { Shutdown(); }

bool NriPicaMemoryFillClearPass::Initialize(NriInteropContext& context) {
    // A repeated Initialize starts from an empty state instead of setting up on top of the old
    // one.
    Shutdown();
    return impl_->kit.Initialize(context);
}

void NriPicaMemoryFillClearPass::Shutdown() {
    impl_->kit.Shutdown();
    impl_->lastShadowBarrierCount = 0;
}

bool NriPicaMemoryFillClearPass::Available() const { return impl_->kit.Available(); }

bool NriPicaMemoryFillClearPass::ClearShadow(const NriPicaShadowClearDesc& desc) {
    Impl& state = *impl_;
    state.lastShadowBarrierCount = 0;
    if (!Available() || desc.shadow_storage == VK_NULL_HANDLE || desc.width == 0 || desc.height == 0) return false;
    NriInteropContext& context = *state.kit.context;
    nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(context, desc.frame_slot);
    // Storage clears are compute work: never inside a rendering scope.
    if (commands == nullptr || commands->rendering ||
        !context.WrapTexture(desc.shadow_storage, VK_FORMAT_R32_UINT, VK_IMAGE_TYPE_2D, kShadowUsage, desc.width,
                             desc.height, 1, 1, VK_SAMPLE_COUNT_1_BIT) ||
        NriInteropAccess::TextureView(context, desc.shadow_storage, true) == nullptr) {
        return false;
    }
    const auto key = reinterpret_cast<std::uint64_t>(desc.shadow_storage);
    // The tracker lives for this call only and starts from the storage state the caller
    // guarantees. Each planned step takes its old state from there, so a wrong state on entry
    // would give a wrong first barrier.
    ResourceStateTracker tracker;
    tracker.Commit({key, {}, {ResourceAccess::ShaderStorage}});
    const auto transition = [&](ResourceAccess access) {
        const ResourceTransition step = tracker.PlanTransition(key, {access});
        if (!NriInteropAccess::CmdTextureBarrier(context, desc.frame_slot, desc.shadow_storage, step, 0, 1)) {
            return false;
        }
        // Committed only once the barrier is recorded, so that the way back is planned from the
        // state the image really reached.
        tracker.Commit(step);
        return true;
    };
    if (!transition(ResourceAccess::StorageClear)) return false;
    const bool cleared = state.kit.clear.ClearUint32(desc.frame_slot, desc.shadow_storage, desc.value);
    // Back to the storage state even when the clear could not be recorded, as the caller expects it there.
    if (!transition(ResourceAccess::ShaderStorage) || !cleared) return false;
    state.lastShadowBarrierCount = 2;
    return true;
}

// Clears colour, depth or both from the origin over width by height. Stencil goes along with depth
// only: a request for stencil alone is refused.
bool NriPicaMemoryFillClearPass::ClearAttachments(const NriPicaAttachmentClearDesc& desc) {
    Impl& state = *impl_;
    if (!Available() || desc.width == 0 || desc.height == 0 || desc.width > kLargestExtent ||
        desc.height > kLargestExtent || (!desc.clear_color && !desc.clear_depth)) {
        return false;
    }
    nri::CommandBuffer* commands = state.OpenScope(desc.frame_slot, desc.scope_owned_by_nri);
    if (commands == nullptr || !InsideScope(*commands, 0, 0, desc.width, desc.height)) return false;

    std::vector<nri::ClearDesc> clears;
    if (desc.clear_color) {
        if (commands->renderingColorNum == 0) return false;
        clears.push_back(ColorClear(0, FloatColor(desc.color)));
        // The guides the requirements ask for, as far as the open scope carries them.
        const std::uint32_t colorCount =
            std::min(Renderer3ds::PicaColorAttachmentCount(desc.pass_requirements), commands->renderingColorNum);
        // Attachment 0 took the caller's colour; the others take their fixed clear values. If the
        // requirements give 4 attachments and the scope has 2, only attachment 1 is cleared here.
        for (std::uint32_t i = 1; i < colorCount; ++i) {
            clears.push_back(ColorClear(i, Renderer3ds::kPicaColorAttachments[i].clear));
        }
    }
    if (desc.clear_depth) {
        // Refuses the whole call, colour included; nothing is recorded yet, so the caller can redo
        // all of it.
        if (!commands->renderingDepth) return false;
        nri::ClearDesc depth;
        depth.planes = nri::Plane::DEPTH;
        // A scope without stencil is no reason to refuse: the depth is cleared and the stencil
        // request is dropped.
        if (desc.clear_stencil && commands->renderingStencil) depth.planes |= nri::Plane::STENCIL;
        depth.value.depthStencil = {desc.depth, desc.stencil};
        clears.push_back(depth);
    }
    const nri::Rect whole{0, 0, static_cast<nri::Dim_t>(desc.width), static_cast<nri::Dim_t>(desc.height)};
    state.kit.core->CmdClearAttachments(*commands, clears.data(), static_cast<std::uint32_t>(clears.size()), &whole, 1);
    return true;
}

// Clears one to four rectangles of colour attachment 0 to a single colour; the guide attachments
// keep their contents.
bool NriPicaMemoryFillClearPass::ClearColorRects(const NriPicaColorRectsClearDesc& desc) {
    Impl& state = *impl_;
    if (!Available() || desc.rect_count == 0 || desc.rect_count > desc.rects.size()) return false;
    nri::CommandBuffer* commands = state.OpenScope(desc.frame_slot, desc.scope_owned_by_nri);
    if (commands == nullptr || commands->renderingColorNum == 0) return false;
    std::array<nri::Rect, 4> rects{};
    for (std::uint32_t i = 0; i < desc.rect_count; ++i) {
        const Renderer3ds::PicaCanvasRect& r = desc.rects[i];
        // Offsets and extents are limited before the narrowing casts. One bad rectangle refuses
        // them all, since recording waits until the loop has accepted each of them.
        if (r.width == 0 || r.height == 0 || r.x < 0 || r.y < 0 || r.x > kLargestOffset || r.y > kLargestOffset ||
            r.width > kLargestExtent || r.height > kLargestExtent || !InsideScope(*commands, r.x, r.y, r.width, r.height)) {
            return false;
        }
        rects[i] = {static_cast<std::int16_t>(r.x), static_cast<std::int16_t>(r.y), static_cast<nri::Dim_t>(r.width),
                    static_cast<nri::Dim_t>(r.height)};
    }
    const nri::ClearDesc clear = ColorClear(0, FloatColor(desc.color));
    state.kit.core->CmdClearAttachments(*commands, &clear, 1, rects.data(), desc.rect_count);
    return true;
}

std::uint32_t NriPicaMemoryFillClearPass::LastShadowBarrierCount() const { return impl_->lastShadowBarrierCount; }

const std::string& NriPicaMemoryFillClearPass::UnavailableReason() const { return impl_->kit.reason; }

}  // namespace Fast::Tavro
