/*
 * Decides where a guest draw lands on a Vulkan target whose size differs from the guest's. A draw
 * is first classified as ordinary or as a picture filling the whole target, the class selects how
 * it is fitted, and the resulting scale and offset map its viewport and scissor. The stage method
 * at the end runs these steps in order, stores viewport and scissor in the frame, advances the
 * target's content generation and paints bars round a picture that leaves margins. The scissor
 * rectangles are split afterwards from the stored scissor, so that call has to follow the stage
 * method.
 */
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_viewport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_stages.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_calls.h"
#include "fast/pica/pica_draw_geometry_coverage.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_records.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_scene_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_constants.h"

namespace Fast {

namespace {

constexpr std::uint32_t kCoverageVertexLimit = 16;

// Converting an out-of-range float to an integer is undefined behaviour in C++, hence the clamp.
// The upper bound is the largest float below 2^31, since 2147483647 itself would round up to 2^31.
// NaN and both infinities give 0.
std::int32_t TruncateToInt(float value) {
    if (!std::isfinite(value)) return 0;
    return static_cast<std::int32_t>(std::clamp(value, -2147483648.0f, 2147483520.0f));
}

// The unsigned counterpart: 4294967040 is the largest float below 2^32. Negative, NaN and infinite
// sizes all become 0, which is an empty extent.
std::uint32_t TruncateToExtent(float value) {
    if (!std::isfinite(value) || value <= 0.0f) return 0;
    return static_cast<std::uint32_t>(std::min(value, 4294967040.0f));
}

// Takes 64-bit edges so the subtraction cannot wrap. Edges in reverse order, such as left 50 and
// right 20, give a zero extent instead of a huge unsigned one.
VkRect2D RectFromEdges(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
    VkRect2D rect{};
    rect.offset = {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top)};
    rect.extent = {static_cast<std::uint32_t>(std::max<std::int64_t>(0, right - left)),
                   static_cast<std::uint32_t>(std::max<std::int64_t>(0, bottom - top))};
    return rect;
}

}  // namespace

// Each format number selects one bit of the mask. The range test comes first so that a large
// number never reaches the shift.
bool IsNativePicaOwnPictureFormat(std::uint8_t format) {
    return format <= 12 && ((kNativePicaOwnPictureFormats >> format) & 1u) != 0;
}

NativePicaPictureClass ClassifyNativePicaPicture(const Renderer3ds::PicaDrawView& view, bool sceneDrawOnTarget) {
    return ClassifyNativePicaPicture(view, sceneDrawOnTarget, &Renderer3ds::PicaDrawGeometryCoversViewport);
}

// A draw is a candidate only in domain 2, with a viewport over the whole guest target and a scene
// draw already on that target. A candidate is promoted to the whole-target domain only if its
// geometry passes the coverage test too; otherwise it keeps the view's domain and the default
// kind.
NativePicaPictureClass ClassifyNativePicaPicture(const Renderer3ds::PicaDrawView& view, bool sceneDrawOnTarget,
                                                 NativePicaViewportCoverage coverage) {
    NativePicaPictureClass result;
    result.effective_domain = view.composition_domain;
    const float x = view.viewport_corner[0];
    const float y = view.viewport_corner[1];
    const float width = view.viewport_extent[0];
    const float height = view.viewport_extent[1];
    result.candidate = x <= 0.0f && y <= 0.0f && static_cast<float>(view.width) <= x + width &&
                       static_cast<float>(view.height) <= y + height && view.composition_domain == 2 &&
                       sceneDrawOnTarget;
    if (!result.candidate) return result;

    bool allCopies = true;
    bool allOpaque = true;
    // Every unit has to qualify, so one without copy references rules out CopyPicture, and one
    // format outside the mask rules out OwnPicture. When both hold, CopyPicture wins.
    for (const Renderer3ds::PicaTextureView& unit : view.textures) {
        allCopies = allCopies && !unit.copy_references.empty();
        allOpaque = allOpaque && IsNativePicaOwnPictureFormat(unit.format);
    }
    const NativePicaPictureKind tentative = allCopies   ? NativePicaPictureKind::CopyPicture
                                            : allOpaque ? NativePicaPictureKind::OwnPicture
                                                        : NativePicaPictureKind::Overlay;

    const std::span<const std::uint8_t> uniforms = view.vertex_uniform_bytes;
    // The size test has to precede the copy and the subspan, which both assume a full header. A
    // short block or a null coverage function leaves the draw unpromoted.
    if (uniforms.size() >= kPicaVertexUniformHeaderBytes && coverage != nullptr) {
        std::uint32_t booleans = 0;
        std::memcpy(&booleans, uniforms.data(), sizeof(booleans));
        if (coverage(view, booleans, uniforms.subspan(kPicaVertexUniformHeaderBytes), kCoverageVertexLimit)) {
            result.effective_domain = kNativePicaWholeTargetDomain;
            result.kind = tentative;
        }
    }
    return result;
}

// Returns a default placement if any guest or target dimension is zero, which also keeps the
// divisions below defined. The swapchain height matters only for the 480x400 case.
NativePicaPicturePlacement FitNativePicaPicture(std::uint32_t guestWidth, std::uint32_t guestHeight,
                                                std::uint32_t targetWidth, std::uint32_t targetHeight,
                                                std::uint32_t swapchainHeight, const NativePicaPictureClass& picture) {
    NativePicaPicturePlacement placement;
    if (guestWidth == 0 || guestHeight == 0 || targetWidth == 0 || targetHeight == 0) return placement;
    const float w = static_cast<float>(guestWidth);
    const float h = static_cast<float>(guestHeight);
    const float tw = static_cast<float>(targetWidth);
    const float th = static_cast<float>(targetHeight);

    const bool wholeTarget = picture.effective_domain == kNativePicaWholeTargetDomain;
    // Contain keeps the whole picture visible and may leave margins; cover fills the target and
    // may spill over its edges. Whatever is neither, including a CopyPicture, is stretched on each
    // axis separately.
    const bool contain = picture.effective_domain == 2 || (wholeTarget && picture.kind == NativePicaPictureKind::OwnPicture);
    const bool cover = wholeTarget && picture.kind == NativePicaPictureKind::Overlay;
    if (!contain && !cover) {
        placement.scale = {tw / w, th / h};
        return placement;
    }

    // The 480x400 main screen carries two 240-wide halves when the window is tall enough for them.
    const float aspect = (guestWidth == 480 && guestHeight == 400 && swapchainHeight >= 480) ? 0.5f : 1.0f;
    // For a 480x400 guest on a 1600x800 target with a tall enough swapchain, fw is 240 and b is
    // 480. The fitted area is then 480x800 at x offset 560, with scales 1 and 2.
    const float fw = aspect * w;
    const float a = tw * h / fw;  // the height the full target width needs
    const float b = fw * th / h;  // the width the full target height needs
    float fittedWidth = tw;
    float fittedHeight = a;
    // For a 400x240 guest on a 1920x1080 target, a is 1152 and b is 1800. Contain sees 1080 < 1152
    // and takes 1800x1080 with x offset 60; cover keeps 1920x1152 with y offset -36.
    if (contain ? th < a : a < th) {
        fittedWidth = b;
        fittedHeight = th;
    }
    placement.offset = {(tw - fittedWidth) * 0.5f, (th - fittedHeight) * 0.5f};
    // Divided by the guest width itself: the aspect factor only shapes the fitted area.
    placement.scale = {fittedWidth / w, fittedHeight / h};
    return placement;
}

// The offset moves the corner only, while the extent is just scaled. Depth stays at 0 to 1, as the
// guest's depth range and near plane are not applied here.
VkViewport MapNativePicaViewport(const Renderer3ds::PicaDrawView& view, const NativePicaPicturePlacement& placement) {
    VkViewport viewport{};
    viewport.x = view.viewport_corner[0] * placement.scale[0] + placement.offset[0];
    viewport.y = view.viewport_corner[1] * placement.scale[1] + placement.offset[1];
    viewport.width = view.viewport_extent[0] * placement.scale[0];
    viewport.height = view.viewport_extent[1] * placement.scale[1];
    viewport.minDepth = 0.0f;
    viewport.maxDepth = 1.0f;
    return viewport;
}

// Guest scissor corners are inclusive, hence the added 1: x1 = 10 and x2 = 19 at scale 1.5 and
// offset 0 give x 15 and width 15. An axis with reversed corners keeps a zero extent.
VkRect2D ScaleNativePicaScissorRect(const Renderer3ds::PicaDrawView& view,
                                    const NativePicaPicturePlacement& placement) {
    VkRect2D rect{};
    rect.offset.x = TruncateToInt(static_cast<float>(view.scissor_x1) * placement.scale[0] + placement.offset[0]);
    rect.offset.y = TruncateToInt(static_cast<float>(view.scissor_y1) * placement.scale[1] + placement.offset[1]);
    if (view.scissor_x2 >= view.scissor_x1) {
        rect.extent.width =
            TruncateToExtent(static_cast<float>(view.scissor_x2 - view.scissor_x1 + 1) * placement.scale[0]);
    }
    if (view.scissor_y2 >= view.scissor_y1) {
        rect.extent.height =
            TruncateToExtent(static_cast<float>(view.scissor_y2 - view.scissor_y1 + 1) * placement.scale[1]);
    }
    return rect;
}

VkRect2D MapNativePicaScissor(const Renderer3ds::PicaDrawView& view, const NativePicaPicturePlacement& placement,
                              std::uint32_t targetWidth, std::uint32_t targetHeight) {
    // Only mode 3 narrows the scissor here. Mode 1 gets the whole target at this point and has its
    // rectangle cut out later by SplitNativePicaScissor.
    if (view.scissor_mode == 3) return ScaleNativePicaScissorRect(view, placement);
    VkRect2D whole{};
    whole.extent = {targetWidth, targetHeight};
    return whole;
}

// Gives the target a new generation from the shared counter. In domain 2, a mark that matched the
// old content moves along with it: content 7, mark 7 and counter 9 end with both at 10, while a
// mark of 5 stays 5. In other domains the marks stay behind and stop matching. Zero counts as
// unset and is never carried.
void AdvanceNativePicaContentGenerations(Renderer3ds::NativePicaRenderTarget& target, std::uint64_t& counter,
                                         std::uint8_t compositionDomain) {
    const std::uint64_t previous = target.content_generation;
    target.content_generation = ++counter;
    if (compositionDomain != 2) return;
    if (target.scene_effects_resolved_generation != 0 && target.scene_effects_resolved_generation == previous) {
        target.scene_effects_resolved_generation = target.content_generation;
    }
    if (target.scene_before_ui_generation != 0 && target.scene_before_ui_generation == previous) {
        target.scene_before_ui_generation = target.content_generation;
    }
}

bool NativePicaViewportCoversTarget(const VkViewport& viewport, const VkRect2D& scissor, std::uint32_t targetWidth,
                                    std::uint32_t targetHeight) {
    const float tw = static_cast<float>(targetWidth);
    const float th = static_cast<float>(targetHeight);
    const bool viewportCovers = viewport.x <= 0.0f && viewport.y <= 0.0f && tw <= viewport.x + viewport.width &&
                                th <= viewport.y + viewport.height;
    // Widened to 64 bits because a 32-bit offset plus extent could overflow.
    const std::int64_t right = std::int64_t{scissor.offset.x} + scissor.extent.width;
    const std::int64_t bottom = std::int64_t{scissor.offset.y} + scissor.extent.height;
    const bool scissorCovers = scissor.offset.x <= 0 && scissor.offset.y <= 0 && right >= targetWidth &&
                               bottom >= targetHeight;
    return viewportCovers && scissorCovers;
}

NativePicaPictureArea NativePicaPictureRect(const NativePicaPicturePlacement& placement, std::uint32_t guestWidth,
                                            std::uint32_t guestHeight) {
    const auto edge = [](float value) -> std::int64_t {
        if (!std::isfinite(value)) return 0;
        return static_cast<std::int64_t>(std::clamp(value, -1.0e15f, 1.0e15f));
    };
    NativePicaPictureArea area;
    area.left = edge(std::ceil(placement.offset[0]));
    area.top = edge(std::ceil(placement.offset[1]));
    area.right = edge(std::floor(placement.offset[0] + placement.scale[0] * static_cast<float>(guestWidth)));
    area.bottom = edge(std::floor(placement.offset[1] + placement.scale[1] * static_cast<float>(guestHeight)));
    return area;
}

// Intersects the two rectangles. If they do not overlap, the result has a zero extent on at least
// one axis.
VkRect2D ClipNativePicaScissorToPicture(const VkRect2D& scissor, const NativePicaPictureArea& area) {
    const std::int64_t left = std::max<std::int64_t>(scissor.offset.x, area.left);
    const std::int64_t top = std::max<std::int64_t>(scissor.offset.y, area.top);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{scissor.offset.x} + scissor.extent.width, area.right);
    const std::int64_t bottom =
        std::min<std::int64_t>(std::int64_t{scissor.offset.y} + scissor.extent.height, area.bottom);
    return RectFromEdges(left, top, right, bottom);
}

// Clamps its own copy of the area to the target, then surrounds it with up to four bars that do
// not overlap. On a 1920x1080 target with a picture from x 60 to 1860 at full height, the top and
// bottom bars are empty and dropped, leaving two of 60x1080.
Renderer3ds::PicaCanvasSurround BuildNativePicaPictureBars(NativePicaPictureArea area, std::uint32_t targetWidth,
                                                           std::uint32_t targetHeight) {
    Renderer3ds::PicaCanvasSurround bars;
    const std::int64_t tw = targetWidth;
    const std::int64_t th = targetHeight;
    area.left = std::max<std::int64_t>(area.left, 0);
    area.top = std::max<std::int64_t>(area.top, 0);
    area.right = std::min(area.right, tw);
    area.bottom = std::min(area.bottom, th);
    const std::int64_t height = area.bottom - area.top;
    const auto add = [&bars](std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t h) {
        if (width <= 0 || h <= 0) return;
        bars.rects[bars.count++] = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                    static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(h)};
    };
    // With no visible picture, one bar covers the whole target.
    if (area.left >= area.right || height < 1) {
        add(0, 0, tw, th);
        return bars;
    }
    add(0, 0, tw, area.top);
    add(0, area.top + height, tw, th - area.top - height);
    add(0, area.top, area.left, height);
    add(area.right, area.top, tw - area.right, height);
    return bars;
}

// Returns the rectangles to draw through, and none if the current scissor is empty. In mode 1 the
// scaled guest rectangle is excluded: cutting x 100 to 300 and y 60 to 180 out of 400x240 leaves
// two strips of 400x60 and two of 100x120. An exclusion covering the whole scissor leaves a count
// of zero.
NativePicaScissorRects SplitNativePicaScissor(const Renderer3ds::PicaDrawView& view,
                                              const NativePicaPicturePlacement& placement, const VkRect2D& current) {
    NativePicaScissorRects out;
    if (current.extent.width == 0 || current.extent.height == 0) return out;
    if (view.scissor_mode != 1) {
        out.rects[out.count++] = current;
        return out;
    }
    const VkRect2D scaled = ScaleNativePicaScissorRect(view, placement);
    const std::int64_t sLeft = current.offset.x;
    const std::int64_t sTop = current.offset.y;
    const std::int64_t sRight = sLeft + current.extent.width;
    const std::int64_t sBottom = sTop + current.extent.height;
    const std::int64_t eLeft = std::max<std::int64_t>(scaled.offset.x, sLeft);
    const std::int64_t eTop = std::max<std::int64_t>(scaled.offset.y, sTop);
    const std::int64_t eRight = std::min<std::int64_t>(std::int64_t{scaled.offset.x} + scaled.extent.width, sRight);
    const std::int64_t eBottom = std::min<std::int64_t>(std::int64_t{scaled.offset.y} + scaled.extent.height, sBottom);
    // The excluded rectangle misses the current scissor, so there is nothing to cut out.
    if (eLeft >= eRight || eTop >= eBottom) {
        out.rects[out.count++] = current;
        return out;
    }
    const auto add = [&out](std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
        if (right <= left || bottom <= top) return;
        out.rects[out.count++] = RectFromEdges(left, top, right, bottom);
    };
    // The first two strips take the full width and the last two only the rows between them, so no
    // pixel is covered twice and blended draws are not applied double.
    add(sLeft, sTop, sRight, eTop);        // above
    add(sLeft, eBottom, sRight, sBottom);  // below
    add(sLeft, eTop, eLeft, eBottom);      // left
    add(eRight, eTop, sRight, eBottom);    // right
    return out;
}

}  // namespace Fast

namespace Fast {

// The steps depend on their order: classification feeds the fit, the fit feeds viewport and
// scissor, and the whole-target test reads the scissor before it is narrowed to the picture.
GfxRenderingAPIVulkan::NativePicaDrawPlacement VulkanPicaDrawStages::ApplyNativePicaViewportAndPicture(
    GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view, NativePicaRenderTarget& target,
    const std::array<const TextureRecord*, 3>& slots, const TextureRecord* defaultTexture) {
    NativePicaDrawPlacement result;
    const bool sceneOnTarget = view.composition_domain == 2 &&
                               r.mPicaScene->mSceneFrames[0].HasSceneDrawOnColorTarget(view.color_physical_address);
    result.picture = ClassifyNativePicaPicture(view, sceneOnTarget);
    const bool wholeTarget = result.picture.effective_domain == kNativePicaWholeTargetDomain;
    if (result.picture.candidate) r.mDiagnostics->RecordWholeTargetUiDraw(wholeTarget);
    result.placement = FitNativePicaPicture(view.width, view.height, target.width, target.height,
                                            r.mSwapchainState->Extent().height, result.picture);

    r.mFrame->mStoredViewport = MapNativePicaViewport(view, result.placement);
    r.mFrame->mStoredViewportValid = true;
    r.mFrame->mStoredScissor = MapNativePicaScissor(view, result.placement, target.width, target.height);
    r.mFrame->mStoredScissorValid = true;

    // Has to run before the resolved mark is set below, because that mark copies the new content
    // generation.
    AdvanceNativePicaContentGenerations(target, VulkanPicaTargetCalls::ContentCounter(*r.mPicaTargets),
                                        view.composition_domain);
    // Mode 1 is left out because its cut-out rectangle keeps old pixels, so such a draw does not
    // replace the whole target.
    if (view.scissor_mode != 1 && wholeTarget &&
        NativePicaViewportCoversTarget(r.mFrame->mStoredViewport, r.mFrame->mStoredScissor, target.width,
                                       target.height)) {
        // Only a picture made wholly of resolved scene copies keeps the target resolved.
        bool sampled = false;
        bool resolved = true;
        for (const TextureRecord* record : slots) {
            // Empty slots and the default texture say nothing about the source and are skipped.
            // The sampled flag is needed because resolved starts true, and a draw with no real
            // texture would otherwise mark the target.
            if (record == nullptr || record == defaultTexture) continue;
            sampled = true;
            resolved = resolved && record->copySceneEffectsResolved && r.SampledFootprintInsideOwnedRect(view, *record);
        }
        if (sampled && resolved) target.scene_effects_resolved_generation = target.content_generation;
    }

    const bool ownPicture = result.picture.kind == NativePicaPictureKind::OwnPicture;
    if (ownPicture || result.picture.effective_domain == 2) {
        const NativePicaPictureArea area = NativePicaPictureRect(result.placement, view.width, view.height);
        // The clip and the bars use the same rounded area, so they meet without a gap or an
        // overlap. A domain 2 draw is clipped as well but paints no bars.
        r.mFrame->mStoredScissor = ClipNativePicaScissorToPicture(r.mFrame->mStoredScissor, area);
        if (ownPicture) {
            const Renderer3ds::PicaCanvasSurround bars = BuildNativePicaPictureBars(area, target.width, target.height);
            r.PaintNativePicaPictureBars(bars);
            r.mDiagnostics->RecordOwnPictureDraw(bars.count);
        }
    } else if (result.picture.kind == NativePicaPictureKind::Overlay) {
        r.mDiagnostics->RecordPictureOverlayDraw();
    }
    return result;
}

// Uses the scissor stored by the placement step, already clipped to the picture, so it needs the
// placement of that same draw.
NativePicaScissorRects VulkanPicaDrawStages::NativePicaDrawScissorRects(const GfxRenderingAPIVulkan& r,
                                                                        const Renderer3ds::PicaDrawView& view,
                                                                        const NativePicaDrawPlacement& placement) {
    return SplitNativePicaScissor(view, placement.placement, r.mFrame->mStoredScissor);
}

}  // namespace Fast
