/*
 * Takes three vertices from the loaded vertex slots, drops the triangle if it is rejected or
 * culled, and otherwise appends it as floats to a batch shared by successive triangles. GfxSpTri1
 * drives the work: it settles depth, viewport and scissor, then the combiner and its program, then
 * the textures, and appends last. Each of these steps compares the wanted state with
 * mRenderingState or a change flag and calls Flush before altering anything, so triangles already
 * waiting are drawn with the state they were built for. Appending before that state is settled
 * would put a triangle into the wrong batch.
 */
#include <algorithm>
#include <cmath>

#include "fast/interpreter/cc_features.h"
#include "fast/interpreter/gfx_commands.h"
#include "fast/interpreter/interpreter.h"
#include "fast/rendering/gfx_rendering_api.h"

// Triangles: rejection and culling, the render state they need, and batching into the vertex buffer.

namespace Fast {

namespace {

constexpr std::uint64_t kOtherModeLDepthSourcePrim = 1u << 2;
constexpr std::uint64_t kOtherModeLDepthCompare = 1u << 4;
constexpr std::uint64_t kOtherModeLDepthUpdate = 1u << 5;
// A two-bit field, so it has to be compared with the whole mask: one of the two bits alone does
// not mean decal.
constexpr std::uint64_t kOtherModeLZmodeDecal = 3u << 10;
constexpr std::uint64_t kOtherModeLCoverageTimesAlpha = 1u << 12;
constexpr std::uint64_t kOtherModeLForceBlend = 1u << 14;
constexpr std::uint32_t kGeometryZBuffer = 1;

std::uint32_t CycleType(std::uint64_t otherModeH) { return static_cast<std::uint32_t>((otherModeH >> 20) & 3); }

}  // namespace

// Depth testing needs the compare bit plus a depth source, which is either the geometry mode's
// z-buffer bit or the primitive depth bit. The mask and decal follow other_mode_l alone. With the
// compare bit clear, depthTest stays false whatever the geometry mode says.
void Interpreter::ApplyDepthState() {
    const std::uint64_t l = mRdp->other_mode_l;
    const bool depthTest = ((mRsp->geometry_mode & kGeometryZBuffer) != 0 || (l & kOtherModeLDepthSourcePrim) != 0) &&
                           (l & kOtherModeLDepthCompare) != 0;
    const bool depthMask = (l & kOtherModeLDepthUpdate) != 0;
    const bool decal = (l & kOtherModeLZmodeDecal) == kOtherModeLZmodeDecal;
    if (depthTest != mRenderingState.depth_test || depthMask != mRenderingState.depth_mask) {
        // The waiting triangles must be drawn before the renderer call below, or they would take
        // the new depth state.
        Flush();
        mRenderingApi->SetDepthTestAndMask(depthTest, depthMask);
        mRenderingState.depth_test = depthTest;
        mRenderingState.depth_mask = depthMask;
    }
    if (decal != mRenderingState.decal_mode) {
        Flush();
        mRenderingApi->SetZmodeDecal(decal);
        mRenderingState.decal_mode = decal;
    }
}

// The flag makes the common case cheap, and the comparison against the last applied rectangles
// avoids a Flush when a rectangle was set again to the same values.
void Interpreter::ApplyViewportAndScissor() {
    if (!mRdp->viewport_or_scissor_changed) return;
    const auto same = [](const XYWidthHeight& a, const XYWidthHeight& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    };
    if (!same(mRdp->viewport, mRenderingState.viewport)) {
        Flush();
        mRenderingApi->SetViewport(mRdp->viewport.x, mRdp->viewport.y, static_cast<int>(mRdp->viewport.width),
                                   static_cast<int>(mRdp->viewport.height));
        mRenderingState.viewport = mRdp->viewport;
    }
    if (!same(mRdp->scissor, mRenderingState.scissor)) {
        Flush();
        mRenderingApi->SetScissor(mRdp->scissor.x, mRdp->scissor.y, static_cast<int>(mRdp->scissor.width),
                                  static_cast<int>(mRdp->scissor.height));
        mRenderingState.scissor = mRdp->scissor;
    }
    mRdp->viewport_or_scissor_changed = false;
}

// Condenses the render modes, the two active tiles and the current shader id into one word. The
// word is part of the combiner key in GfxSpTri1, so a difference in any of these bits selects
// another combiner and thereby ends the batch.
std::uint64_t Interpreter::OptionWord() const {
    using namespace CombinerOption;
    const std::uint64_t l = mRdp->other_mode_l;
    const std::uint64_t h = mRdp->other_mode_h;
    std::uint64_t options = 0;
    if ((l & kOtherModeLForceBlend) != 0) options |= kAlpha;
    if (((l >> 30) & 3) == 3) options |= kFog;
    // Sets alpha as well, so a texture edge has it even when the force-blend bit is off.
    if ((l & kOtherModeLCoverageTimesAlpha) != 0) options |= kTextureEdge | kAlpha;
    if (((h >> 4) & 3) == 2) options |= kNoise;
    if (CycleType(h) == 1) options |= kTwoCycle;
    if ((l & 3) == 1) options |= kAlphaThreshold;
    if (mRdp->grayscale) options |= kGrayscale;
    if ((l & kOtherModeLDepthSourcePrim) != 0) options |= kPrimitiveDepth;
    for (int i = 0; i < 2; ++i) {
        // The index wraps within eight tiles: with first_tile 7 the second texture uses tile 0.
        const RDP::TextureTile& tile = mRdp->texture_tiles[(mRdp->first_tile + i) & 7];
        const RDP::LoadedTexture& slot = mRdp->loaded_textures[tile.tmem_index];
        // Size codes 0 to 3 give 4, 8, 16 and 32 bits per texel, and larger codes count as 3. A
        // row of 64 bytes at code 2 is 64 * 8 / 16 = 32 texels wide.
        const std::uint32_t bits = 4u << std::min<std::uint8_t>(tile.siz, 3);
        const float textureWidth = static_cast<float>(std::uint64_t{slot.row_bytes} * 8 / bits);
        const float textureHeight = static_cast<float>(slot.rows);
        // Tile corners are in quarter texels and inclusive, hence the added one: uls 0 and lrs 124
        // give 124 / 4 + 1 = 32 texels.
        const float tileWidth = (tile.lrs - tile.uls) / 4.0f + 1.0f;
        const float tileHeight = (tile.lrt - tile.ult) / 4.0f + 1.0f;
        // A clamped axis that also mirrors, or whose tile is not the texture's size, clamps in the shader.
        if ((tile.cms & 2) != 0 && ((tile.cms & 1) != 0 || tileWidth != textureWidth)) options |= kTexture0ClampS << (2 * i);
        if ((tile.cmt & 2) != 0 && ((tile.cmt & 1) != 0 || tileHeight != textureHeight)) options |= kTexture0ClampT << (2 * i);
        if (slot.masked) options |= kTexture0Mask << i;
        if (slot.blended) options |= kTexture0Blend << i;
    }
    if (mShaderIdStack.empty()) {
        // With no shader pushed, all bits from kShaderIdShift upwards are set, while the option
        // bits below stay as gathered.
        options |= ~std::uint64_t{0} << kShaderIdShift;
    } else {
        options |= ShaderIdBits(static_cast<std::int16_t>(mShaderIdStack.back()));
    }
    return options;
}

// Brings both texture units in line with the current tiles, skipping units the combiner does not
// read. A skipped unit keeps its change flag, so its import happens once a later combiner uses it.
void Interpreter::ImportUsedTextures(const ColorCombiner& combiner) {
    for (int i = 0; i < 2; ++i) {
        if (!combiner.used_textures[i]) continue;
        const int tileIndex = (mRdp->first_tile + i) & 7;
        if (mRdp->textures_changed[static_cast<std::size_t>(i)]) {
            Flush();
            ImportTexture(i, tileIndex, false);
            const RDP::LoadedTexture& slot = mRdp->loaded_textures[mRdp->texture_tiles[static_cast<std::size_t>(tileIndex)].tmem_index];
            // Masks go to units 2 and 3 and replacements to units 4 and 5, beside the base
            // textures in 0 and 1.
            if (slot.masked) ImportTextureMask(2 + i, slot);
            if (slot.blended) ImportReplacement(4 + i, slot);
            mRdp->textures_changed[static_cast<std::size_t>(i)] = false;
        }
        const RDP::TextureTile& tile = mRdp->texture_tiles[static_cast<std::size_t>(tileIndex)];
        // Both filter bits zero means point sampling; any other value counts as linear.
        const bool linear = ((mRdp->other_mode_h >> 12) & 3) != 0;
        // Legacy wraps: 0 repeat, 1 mirrored repeat, 2 clamp to edge, 3 mirrored clamp.
        const auto wrap = [](std::uint8_t mode) -> std::uint32_t {
            if ((mode & 2) != 0) return (mode & 1) != 0 ? 3 : 2;
            return (mode & 1) != 0 ? 1 : 0;
        };
        const TextureCacheValue* shown = mRenderingState.textures[static_cast<std::size_t>(i)];
        if (shown != nullptr && (shown->linear_filter != linear || shown->clamp_mirror_s != tile.cms ||
                                 shown->clamp_mirror_t != tile.cmt)) {
            Flush();
        }
        if (shown == nullptr || shown->linear_filter != linear || shown->clamp_mirror_s != tile.cms ||
            shown->clamp_mirror_t != tile.cmt) {
            mRenderingApi->SetSamplerParameters(i, linear, wrap(tile.cms), wrap(tile.cmt));
            // Recording the modes in the cached texture lets the next triangle with the same modes
            // pass without a Flush or a sampler call. While no texture is recorded for the unit,
            // there is nothing to compare and the parameters are sent each time.
            if (shown != nullptr) {
                auto* value = const_cast<TextureCacheValue*>(shown);
                value->linear_filter = linear;
                value->clamp_mirror_s = tile.cms;
                value->clamp_mirror_t = tile.cmt;
            }
        }
    }
}

// Writes one vertex at the end of the batch without checking for room, which GfxSpTri1 has to
// ensure beforehand. The order and number of floats depend on the features alone, so vertices of
// one batch share a layout; a field added here must also be counted by CCFeaturesVertexFloatCount.
void Interpreter::AppendVertex(const LoadedVertex& vertex, const ColorCombiner& combiner, const CCFeatures& features) {
    float* out = mVertexBuffer.get() + mVertexBufferLength;
    std::size_t n = 0;
    out[n++] = vertex.x;
    out[n++] = vertex.y;
    out[n++] = vertex.z;
    out[n++] = vertex.w;
    for (int i = 0; i < 2; ++i) {
        if (!features.used_textures[i]) continue;
        const RDP::TextureTile& tile = mRdp->texture_tiles[(mRdp->first_tile + i) & 7];
        const RDP::LoadedTexture& slot = mRdp->loaded_textures[tile.tmem_index];
        const std::uint32_t bits = 4u << std::min<std::uint8_t>(tile.siz, 3);
        const float width = std::max(1.0f, static_cast<float>(std::uint64_t{slot.row_bytes} * 8 / bits));
        const float height = std::max(1.0f, static_cast<float>(slot.rows));
        // Coordinates are 10.5 texels; the tile's upper left is 10.2.
        out[n++] = (vertex.u / 32.0f - tile.uls / 4.0f) / width;
        out[n++] = (vertex.v / 32.0f - tile.ult / 4.0f) / height;
        // The limit is the centre of the tile's last texel: uls 0, lrs 124 and width 32 give 31.5
        // / 32 = 0.984375.
        if (features.clamp[i][0]) out[n++] = ((tile.lrs - tile.uls) / 4.0f + 0.5f) / width;
        if (features.clamp[i][1]) out[n++] = ((tile.lrt - tile.ult) / 4.0f + 0.5f) / height;
    }
    if (features.shader_id == ShaderId::kTexture2MultAdd) {
        // These are plain texel coordinates, neither shifted by the tile's corner nor divided by
        // the texture size.
        out[n++] = vertex.u / 32.0f;
        out[n++] = vertex.v / 32.0f;
    }
    if (features.opt_fog) {
        out[n++] = mRdp->fog_color.r / 255.0f;
        out[n++] = mRdp->fog_color.g / 255.0f;
        out[n++] = mRdp->fog_color.b / 255.0f;
        // The fog colour is shared, but the fourth value is the vertex's own alpha.
        out[n++] = vertex.color.a / 255.0f;
    }
    if (features.opt_grayscale) {
        out[n++] = mRdp->grayscale_color.r / 255.0f;
        out[n++] = mRdp->grayscale_color.g / 255.0f;
        out[n++] = mRdp->grayscale_color.b / 255.0f;
        out[n++] = mRdp->grayscale_color.a / 255.0f;
    }
    // Sources 10, 12 and 14 are single values copied to all four channels, so they can be read as
    // colour or as alpha. A primitive alpha of 51 read through source 10 gives 0.2 in each
    // channel.
    const auto colour = [&](std::uint8_t source, bool alphaChannel) -> RGBA {
        switch (source) {
            case 3: return mRdp->prim_color;
            case 4: return vertex.color;
            case 5: return mRdp->env_color;
            case 10: return {mRdp->prim_color.a, mRdp->prim_color.a, mRdp->prim_color.a, mRdp->prim_color.a};
            case 12: return {mRdp->env_color.a, mRdp->env_color.a, mRdp->env_color.a, mRdp->env_color.a};
            case 14: return {mRdp->prim_lod_fraction, mRdp->prim_lod_fraction, mRdp->prim_lod_fraction, mRdp->prim_lod_fraction};
            case 20: return {mRdp->key_center[0], mRdp->key_center[1], mRdp->key_center[2], 0};
            case 21: return {mRdp->key_scale[0], mRdp->key_scale[1], mRdp->key_scale[2], 0};
            default: (void)alphaChannel; return {};
        }
    };
    for (int i = 0; i < features.num_inputs; ++i) {
        const RGBA rgb = colour(combiner.input_sources[0][i], false);
        out[n++] = rgb.r / 255.0f;
        out[n++] = rgb.g / 255.0f;
        out[n++] = rgb.b / 255.0f;
        // Alpha has its own source list, so one input can take its colour and its alpha from
        // different places.
        if (features.opt_alpha) out[n++] = colour(combiner.input_sources[1][i], true).a / 255.0f;
    }
    if (features.shader_id == ShaderId::kShadow2d) {
        out[n++] = 0.0f;
        out[n++] = 0.0f;
        out[n++] = 0.0f;
    }
    mVertexBufferLength += n;
}

// Returns false only for an index out of range; a rejected or culled triangle still returns true.
// Rectangles may use the slots from kLoadedVertices up to the end of the array, which ordinary
// triangles cannot reach.
bool Interpreter::GfxSpTri1(std::uint32_t vtx1, std::uint32_t vtx2, std::uint32_t vtx3, bool isRect) {
    const std::size_t limit = isRect ? mRsp->loaded_vertices.size() : RSP::kLoadedVertices;
    if (vtx1 >= limit || vtx2 >= limit || vtx3 >= limit) return false;
    const LoadedVertex& a = mRsp->loaded_vertices[vtx1];
    const LoadedVertex& b = mRsp->loaded_vertices[vtx2];
    const LoadedVertex& c = mRsp->loaded_vertices[vtx3];
    // A shared bit means all three vertices fail the same test. Codes 1, 5 and 1 share bit 1 and
    // are dropped, while 1, 2 and 4 share none and go on.
    if ((a.clip_rej & b.clip_rej & c.clip_rej) != 0) return true;

    const GfxUcodeAttributes& attributes = CurrentUcodeAttributes();
    const std::uint32_t cull = mRsp->geometry_mode & attributes.cull_both;
    if (cull != 0 && !isRect) {
        if (cull == attributes.cull_both) return true;
        const float dx1 = a.x / a.w - b.x / b.w;
        const float dy1 = a.y / a.w - b.y / b.w;
        const float dx2 = c.x / c.w - b.x / b.w;
        const float dy2 = c.y / c.w - b.y / b.w;
        // For projected points a (1,0), b (0,0) and c (0,1) this is 1, which cull_back drops and
        // cull_front keeps. A cross of zero, a triangle without area, is dropped by both.
        float cross = dx1 * dy2 - dy1 * dx2;
        // A vertex behind the eye flips the projected winding.
        if (((a.w < 0) != (b.w < 0)) != (c.w < 0)) cross = -cross;
        if ((mRsp->extra_geometry_mode & 1) != 0) cross = -cross;
        if (cull == attributes.cull_front && cross <= 0) return true;
        if (cull == attributes.cull_back && cross >= 0) return true;
    }

    ApplyDepthState();
    ApplyViewportAndScissor();

    const ColorCombinerKey key{mRdp->combine_mode, OptionWord(), 0};
    ColorCombiner* combiner = LookupOrCreateColorCombiner(key);
    // Combiners that share a program may still lay their vertices out differently.
    if (combiner != mBatchCombiner) {
        // The buffer must not mix layouts, so the old combiner's vertices are drawn first.
        Flush();
        mBatchCombiner = combiner;
    }
    if (combiner->program != mRenderingState.shader_program) {
        Flush();
        if (mRenderingState.shader_program != nullptr) mRenderingApi->UnloadShader(mRenderingState.shader_program);
        if (combiner->program != nullptr) mRenderingApi->LoadShader(combiner->program);
        mRenderingState.shader_program = combiner->program;
    }
    ImportUsedTextures(*combiner);

    CCFeatures features;
    gfx_cc_get_features(combiner->combiner_word, combiner->option_word, &features);
    const std::size_t perVertex = CCFeaturesVertexFloatCount(features);
    // The batch goes out when the next triangle would not fit the buffer.
    if (mVertexBufferLength + 3 * perVertex > kVertexBufferFloats) Flush();
    AppendVertex(a, *combiner, features);
    AppendVertex(b, *combiner, features);
    AppendVertex(c, *combiner, features);
    if (++mBufferedTriangles >= kMaxBufferedTriangles) Flush();
    return true;
}

}  // namespace Fast
