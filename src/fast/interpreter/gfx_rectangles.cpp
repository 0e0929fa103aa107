/*
 * Turns rectangle commands, given in quarter pixels, into pairs of triangles drawn by GfxSpTri1.
 * GfxDpTextureRectangle and GfxDpFillRectangle first write texture coordinates or colours into the
 * four vertex slots that start at RSP::kLoadedVertices; GfxDrawRectangle then adds the positions
 * and draws. Combine mode, tile, viewport and other_mode_h are shared state in mRdp, changed for
 * the one draw and put back after it. A fill whose colour image is also the depth image clears
 * depth instead of drawing. GfxDpSetScissor stores an area that stays in force for later draws.
 */
#include <algorithm>

#include "fast/interpreter/interpreter.h"
#include "fast/rendering/gfx_rendering_api.h"

// Rectangles: fills, texture rectangles and the depth clears they stand for.

namespace Fast {

namespace {

// The cycle type is a two-bit field at bits 20 and 21 of other_mode_h: 0x300000 shifted down by 20
// gives 3, the fill cycle.
constexpr std::uint32_t kCycleTypeShift = 20;
constexpr std::uint64_t kCycleTypeMask = std::uint64_t{3} << kCycleTypeShift;
constexpr std::uint32_t kCycleOne = 0;
constexpr std::uint32_t kCycleCopy = 2;
constexpr std::uint32_t kCycleFill = 3;
constexpr std::uint64_t kTextureFilterMask = std::uint64_t{3} << 12;

// Combine modes: the shade colour and alpha; the first texel's colour and alpha.
constexpr std::uint64_t kCombineShade = (std::uint64_t{4} << 13) | (std::uint64_t{4} << (16 + 9));
constexpr std::uint64_t kCombineTexel0 = (std::uint64_t{1} << 13) | (std::uint64_t{1} << (16 + 9));

}  // namespace

// Writes only position and clip_rej, so the caller must already have put colour, and texture
// coordinates where they matter, into the four slots.
void Interpreter::GfxDrawRectangle(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry) {
    const std::uint64_t savedOtherModeH = mRdp->other_mode_h;
    const std::uint32_t cycle = static_cast<std::uint32_t>((savedOtherModeH >> kCycleTypeShift) & 3);
    // A copy is drawn as a one-cycle rectangle with its filter bits zeroed; other cycle types keep
    // their mode word.
    if (cycle == kCycleCopy) {
        mRdp->other_mode_h = (savedOtherModeH & ~(kCycleTypeMask | kTextureFilterMask)) |
                             (std::uint64_t{kCycleOne} << kCycleTypeShift);
    }

    // Positions are scaled by the picture the coordinates were written for: the active
    // framebuffer's own size when it is a table entry, the native size otherwise. The lower bound
    // of 1 keeps an empty size from dividing by zero.
    float nativeWidth = static_cast<float>(mNativeDimensions.width);
    float nativeHeight = static_cast<float>(mNativeDimensions.height);
    if (ActiveFramebufferIsTableEntry()) {
        nativeWidth = static_cast<float>(mActiveFrameBuffer->second.width);
        nativeHeight = static_cast<float>(mActiveFrameBuffer->second.height);
    }
    nativeWidth = std::max(nativeWidth, 1.0f);
    nativeHeight = std::max(nativeHeight, 1.0f);
    // Quarter pixels become clip coordinates. At a width of 320, lrx = 1280 gives 1280 / 4 / 320 *
    // 2 - 1 = 1 before the aspect adjustment. The y axis is mirrored, so uly = 0 gives 1, the top
    // edge.
    const float left = AdjXForAspectRatio(static_cast<float>(ulx) / 4.0f / nativeWidth * 2.0f - 1.0f);
    const float right = AdjXForAspectRatio(static_cast<float>(lrx) / 4.0f / nativeWidth * 2.0f - 1.0f);
    const float top = 1.0f - static_cast<float>(uly) / 4.0f / nativeHeight * 2.0f;
    const float bottom = 1.0f - static_cast<float>(lry) / 4.0f / nativeHeight * 2.0f;

    const std::size_t base = RSP::kLoadedVertices;
    auto& v = mRsp->loaded_vertices;
    // Corner order is upper left, lower left, lower right, upper right. GfxDpTextureRectangle
    // fills u and v in the same order, so the two must change together.
    const float xs[4] = {left, left, right, right};
    const float ys[4] = {top, bottom, bottom, top};
    for (std::size_t i = 0; i < 4; ++i) {
        LoadedVertex& vertex = v[base + i];
        vertex.x = xs[i];
        vertex.y = ys[i];
        vertex.z = -1.0f;
        vertex.w = 1.0f;
        vertex.clip_rej = 0;
    }

    // The rectangle covers the whole target, whatever viewport the list set.
    const XYWidthHeight savedViewport = mRdp->viewport;
    // The viewport takes the applied size of the target, unlike the positions above, which were
    // scaled by the unapplied one.
    std::uint32_t width = mCurDimensions.width;
    std::uint32_t height = mCurDimensions.height;
    if (ActiveFramebufferIsTableEntry()) {
        width = mActiveFrameBuffer->second.applied_width;
        height = mActiveFrameBuffer->second.applied_height;
    }
    mRdp->viewport = {0, 0, width, height};
    mRdp->viewport_or_scissor_changed = true;

    // Both triangles share the diagonal from lower left to upper right, so together they cover the
    // rectangle once.
    GfxSpTri1(static_cast<std::uint32_t>(base), static_cast<std::uint32_t>(base + 1), static_cast<std::uint32_t>(base + 3), true);
    GfxSpTri1(static_cast<std::uint32_t>(base + 1), static_cast<std::uint32_t>(base + 2), static_cast<std::uint32_t>(base + 3), true);

    mRdp->viewport = savedViewport;
    // Raised a second time because the viewport has changed again, back to the saved one.
    mRdp->viewport_or_scissor_changed = true;
    mRdp->other_mode_h = savedOtherModeH;
}

void Interpreter::GfxDpTextureRectangle(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry,
                                        std::uint8_t tile, std::int16_t uls, std::int16_t ult, std::int16_t dsdx,
                                        std::int16_t dtdy, bool flip) {
    const std::uint64_t savedCombine = mRdp->combine_mode;
    const std::uint32_t cycle = static_cast<std::uint32_t>((mRdp->other_mode_h >> kCycleTypeShift) & 3);
    float stepS = static_cast<float>(dsdx);
    // In copy cycle the s step counts four pixels at a time and the lower right corner is
    // inclusive, hence the division and the extra pixel (4 quarters) on each axis.
    if (cycle == kCycleCopy) {
        mRdp->combine_mode = kCombineTexel0;
        stepS /= 4.0f;
        lrx += 4;
        lry += 4;
    }
    // Steps are 5.10 texels per pixel; coordinates 10.5 texels.
    const float widthPx = static_cast<float>(lrx - ulx) / 4.0f;
    const float heightPx = static_cast<float>(lry - uly) / 4.0f;
    const float s0 = uls;
    const float t0 = ult;
    // Dividing by 32 takes 5.10 steps to 10.5 coordinates. A copy with ulx = 0, lrx = 60 and dsdx
    // = 4096 is 64 / 4 = 16 pixels wide with a step of 1024, so s1 = s0 + 1024 * 16 / 32 = s0 +
    // 512, which is 16 texels. When flipped, s runs along the height and t along the width.
    float s1 = s0 + stepS * (flip ? heightPx : widthPx) / 32.0f;
    float t1 = t0 + static_cast<float>(dtdy) * (flip ? widthPx : heightPx) / 32.0f;
    auto& v = mRsp->loaded_vertices;
    const std::size_t base = RSP::kLoadedVertices;
    // Upper left, lower left, lower right, upper right.
    if (!flip) {
        v[base] .u = s0, v[base].v = t0;
        v[base + 1].u = s0, v[base + 1].v = t1;
        v[base + 2].u = s1, v[base + 2].v = t1;
        v[base + 3].u = s1, v[base + 3].v = t0;
    } else {
        v[base].u = s0, v[base].v = t0;
        v[base + 1].u = s1, v[base + 1].v = t0;
        v[base + 2].u = s1, v[base + 2].v = t1;
        v[base + 3].u = s0, v[base + 3].v = t1;
    }
    for (std::size_t i = 0; i < 4; ++i) v[base + i].color = {255, 255, 255, 255};

    const std::uint8_t savedTile = mRdp->first_tile;
    if (savedTile != tile) mRdp->textures_changed = {true, true};
    mRdp->first_tile = tile & 7;
    GfxDrawRectangle(ulx, uly, lrx, lry);
    // Going back to another tile also changes the textures, so both units are marked again for the
    // next draw.
    if (mRdp->first_tile != savedTile) mRdp->textures_changed = {true, true};
    mRdp->first_tile = savedTile;
    mRdp->combine_mode = savedCombine;
}

void Interpreter::GfxDpFillRectangle(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry) {
    const auto nativeWidth = static_cast<std::int32_t>(mNativeDimensions.width);
    const auto nativeHeight = static_cast<std::int32_t>(mNativeDimensions.height);
    // The lower right corner counts as inclusive here: at a native width of 320, lrx = 1276 is
    // pixel 319 and reaches the edge. This is settled before lrx and lry are altered below.
    const bool wholePicture = ulx <= 0 && uly <= 0 && lrx / 4 >= nativeWidth - 1 && lry / 4 >= nativeHeight - 1;
    if (mRdp->color_image_address != 0 && mRdp->color_image_address == mRdp->z_buf_address) {
        // A fill into the depth image clears depth; the whole picture is cleared by the frame already.
        if (wholePicture) return;
        // What is still pending belongs before the clear, so it is flushed first.
        Flush();
        // Inclusive corners need the extra 1: from 0 to 1276 is 319 + 1 = 320 pixels. An inverted
        // rectangle ends up with size 0.
        XYWidthHeight area{static_cast<std::int16_t>(ulx / 4), static_cast<std::int16_t>(uly / 4),
                           static_cast<std::uint32_t>(std::max(0, (lrx - ulx) / 4 + 1)),
                           static_cast<std::uint32_t>(std::max(0, (lry - uly) / 4 + 1))};
        AdjustVIewportOrScissor(&area);
        mRenderingApi->ClearDepthRegion(area.x, area.y, static_cast<int>(area.width), static_cast<int>(area.height));
        return;
    }
    const std::uint32_t cycle = static_cast<std::uint32_t>((mRdp->other_mode_h >> kCycleTypeShift) & 3);
    if (cycle == kCycleFill || cycle == kCycleCopy) {
        lrx += 4;
        lry += 4;
    }
    // The whole picture also covers the margins a wide window adds.
    if (wholePicture) {
        // In quarter pixels this spans -256 to 512, which at a width of 320 is -2.6 to 2.2 in clip
        // space, well past both sides. Height needs no such margin.
        ulx = -1024;
        lrx = 2048;
    }
    const std::uint64_t savedCombine = mRdp->combine_mode;
    auto& v = mRsp->loaded_vertices;
    const bool fill = cycle == kCycleFill;
    // Only the fill cycle takes its colour from fill_color, through the vertex shade. Other cycles
    // keep the combine mode that was set and get white vertices.
    if (fill) mRdp->combine_mode = kCombineShade;
    for (std::size_t i = 0; i < 4; ++i) {
        v[RSP::kLoadedVertices + i].color = fill ? mRdp->fill_color : RGBA{255, 255, 255, 255};
    }
    GfxDrawRectangle(ulx, uly, lrx, lry);
    mRdp->combine_mode = savedCombine;
}

void Interpreter::GfxDpSetScissor(std::uint32_t, std::uint32_t ulx, std::uint32_t uly, std::uint32_t lrx,
                                  std::uint32_t lry) {
    // The lower right corner is exclusive here: 40 to 1240 gives x = 10 and width 300. The
    // comparisons keep an inverted area from wrapping around in unsigned arithmetic; it becomes
    // empty.
    XYWidthHeight area{static_cast<std::int16_t>(ulx / 4), static_cast<std::int16_t>(uly / 4),
                       lrx > ulx ? (lrx - ulx) / 4 : 0, lry > uly ? (lry - uly) / 4 : 0};
    AdjustVIewportOrScissor(&area);
    mRdp->scissor = area;
    mRdp->viewport_or_scissor_changed = true;
}

}  // namespace Fast
