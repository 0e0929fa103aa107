// The texture step of a native draw: guest textures decoded once per key, shadow textures sampled
// from the targets that drew them, and the fragment-lighting lookup tables.

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/backends/opengl/ogl_gl.h"
#include "fast/backends/opengl/ogl_native_pica_state.h"
#include "fast/pica/pica_shadow2d_detile.h"
#include "tavro_native/pica/decode/pica_texture_rgba8.h"
#include "tavro_native/pica/tavro_pica_content_hash.h"

namespace Fast {

namespace {

using State = GfxRenderingAPIOGL::NativePicaState;

// The unit is half a byte so that formats below one byte per pixel still have a whole number here.
// PicaEncodedMipSize halves the product to get bytes, and a format index past the end of the table
// has no size.
constexpr std::array<std::uint8_t, 14> kNibblesPerPixel = {8, 6, 4, 4, 4, 4, 4, 2, 2, 2, 1, 1, 1, 2};
// One table set is exactly this many 32-bit words, which fills the 256 by 24 texture made in
// LightingLutTexture (256 * 24 = 6144).
constexpr std::size_t kLutWords = 6144;

// Uses the hash that came with the view when there is one and hashes the bytes only otherwise. A
// computed hash of 0 becomes 1, so the computed path never yields 0.
std::uint64_t TextureContentHash(const Renderer3ds::PicaTextureView& view) {
    if (view.content_hash_available) return view.content_hash;
    const std::uint64_t hash = TavroNativeGame::TavroPicaContentHash(view.bytes);
    return hash == 0 ? 1 : hash;
}

// Builds the cache key from everything that shapes the GL texture object. Wrap, filter and level
// settings belong in it because UploadTexture sets them once on the object and a cache hit does
// not set them again; without them, two draws that sample the same bytes differently would share
// one sampler setup. The address is part of it too, so equal bytes at two addresses give two
// textures.
PicaGlTextureKey TextureKey(const Renderer3ds::PicaTextureView& view) {
    PicaGlTextureKey key;
    key.contentHash = TextureContentHash(view);
    key.address = view.physical_address;
    key.width = view.width;
    key.height = view.height;
    key.format = view.format;
    key.type = view.type;
    key.wrapS = view.wrap_s;
    key.wrapT = view.wrap_t;
    key.minFilter = view.min_linear ? 1 : 0;
    key.magFilter = view.mag_linear ? 1 : 0;
    key.mipFilter = view.mip_linear ? 1 : 0;
    key.lodBias = view.lod_bias_raw;
    key.minLevel = view.min_mip_level;
    key.maxLevel = view.max_mip_level;
    return key;
}

// The shadow texture a guest shadow map was drawn into, preferring the draw's own namespace.
std::uint32_t LiveShadowTexture(const State& state, std::uint64_t targetNamespace,
                                const Renderer3ds::PicaTextureView& view) {
    std::uint32_t anyNamespace = 0;
    for (const auto& [key, target] : state.targets) {
        if (key.colorAddress != view.physical_address || key.width != view.width || key.height != view.height ||
            target.shadowTexture == 0) {
            continue;
        }
        if (key.targetNamespace == targetNamespace) return target.shadowTexture;
        // Remembers only the first match from another namespace and keeps looking, since a target
        // of the draw's own namespace may still follow. The result stays 0 if no target fits, and
        // the caller then decodes the guest bytes instead.
        if (anyNamespace == 0) anyNamespace = target.shadowTexture;
    }
    return anyNamespace;
}

// Counts the levels a texture of this size can have, halving for as long as both sides allow it. A
// 64 by 64 texture passes through 64, 32 and 16 and stops there with 4 levels, the last being 8 by
// 8. A side below 9 leaves just the base level.
std::uint32_t AvailableLevels(std::uint32_t width, std::uint32_t height) {
    std::uint32_t levels = 1;
    if (width < 9 || height < 9) return levels;
    while (true) {
        ++levels;
        if (width < 18 || height < 18) return levels;
        width /= 2;
        height /= 2;
    }
}

// Uploads the view into the bound texture; returns the decoded bytes.
std::uint64_t UploadTexture(const Renderer3ds::PicaTextureView& view, PicaGlTexture& texture) {
    // Shadow maps keep their raw 32-bit texels in an integer texture. GL cannot filter integer
    // formats, so both filters must be nearest whatever the view asks for, and only level 0
    // exists.
    if (view.type == 2) {
        std::vector<std::uint32_t> texels;
        std::string message;
        if (!Tavro::DetilePicaShadow2d(view.bytes, view.width, view.height, texels, &message)) {
            throw std::runtime_error("PICA Shadow2D decode failed: " + message);
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R32UI, view.width, view.height, 0, GL_RED_INTEGER, GL_UNSIGNED_INT,
                     texels.data());
        // Replaces the GL_RGBA8 that BindPicaGlTextures stored before the upload.
        texture.internalFormat = GL_R32UI;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(ToPicaGlWrap(view.wrap_s)));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(ToPicaGlWrap(view.wrap_t)));
        return std::uint64_t{view.width} * view.height * 4;
    }
    if (view.width == 0 || view.height == 0) throw std::runtime_error("PICA texture has no mip levels");
    // The view's highest level is an index, hence the + 1. A view that names more levels than its
    // size allows is cut down: with a highest level of 6, a 64 by 64 texture still gets 4.
    const std::uint32_t levels =
        std::min<std::uint32_t>(std::uint32_t{view.max_mip_level} + 1, AvailableLevels(view.width, view.height));
    std::uint64_t offset = 0;
    std::uint64_t decoded = 0;
    std::vector<std::uint8_t> rgba;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (std::uint32_t level = 0; level < levels; ++level) {
        const std::uint32_t width = std::max<std::uint32_t>(1, std::uint32_t{view.width} >> level);
        const std::uint32_t height = std::max<std::uint32_t>(1, std::uint32_t{view.height} >> level);
        const std::uint64_t size = PicaEncodedMipSize(view.format, width, height);
        // The size is compared first so that the subtraction cannot wrap below zero. With 1000
        // bytes, a level of 256 at offset 800 fails because 800 > 744. A size of 0 means the
        // format is unknown.
        if (size == 0 || size > view.bytes.size() || offset > view.bytes.size() - size) {
            throw std::runtime_error("PICA texture mip chain is truncated");
        }
        std::string message;
        if (!::Tavro::Renderer::DecodePicaTextureRgba8(view.format, static_cast<std::uint16_t>(width),
                                                       static_cast<std::uint16_t>(height),
                                                       view.bytes.subspan(offset, size), rgba, &message)) {
            throw std::runtime_error("PICA texture decode failed: " + message);
        }
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_RGBA8, static_cast<GLsizei>(width),
                     static_cast<GLsizei>(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // Levels lie back to back in the guest bytes, so the encoded size moves the offset, while
        // the decoded RGBA size is what counts towards the cache budget.
        offset += size;
        decoded += rgba.size();
    }
    GLint minification = view.min_linear ? GL_LINEAR : GL_NEAREST;
    // A mipmapped filter is chosen only when more than one level was uploaded; a single level
    // keeps the plain linear or nearest filter.
    if (levels > 1) {
        minification = view.mip_linear ? (view.min_linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR)
                                       : (view.min_linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minification);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, view.mag_linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, view.min_mip_level);
    // Levels past the uploaded ones must be out of reach, because GL treats a mipmapped texture
    // with absent levels in its range as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL,
                    static_cast<GLint>(std::min<std::uint32_t>(levels - 1, view.max_mip_level)));
    // The raw bias counts in steps of 1/256 of a level, so 128 becomes 0.5.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, static_cast<float>(view.lod_bias_raw) / 256.0f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(ToPicaGlWrap(view.wrap_s)));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(ToPicaGlWrap(view.wrap_t)));
    return decoded;
}

// Deletes the least recently sampled textures until the cache fits, sparing those bound now.
void TrimTextureCache(State& state, const std::array<std::uint32_t, 3>& bound) {
    while (state.textureBytes > state.maxTextureBytes) {
        auto oldest = state.textures.end();
        for (auto entry = state.textures.begin(); entry != state.textures.end(); ++entry) {
            // Textures in the current slots must survive, as the caller binds them right after the
            // trim.
            if (std::find(bound.begin(), bound.end(), entry->second.texture) != bound.end()) continue;
            if (oldest == state.textures.end() || entry->second.lastUsedFrame < oldest->second.lastUsedFrame) {
                oldest = entry;
            }
        }
        // Only bound textures are left, so the cache stays over its budget for now instead of
        // looping forever.
        if (oldest == state.textures.end()) return;
        glDeleteTextures(1, &oldest->second.texture);
        // Clamped so that the unsigned total cannot wrap around to a huge value, which would make
        // the loop empty the cache.
        state.textureBytes -= std::min(state.textureBytes, oldest->second.bytes);
        state.textures.erase(oldest);
    }
}

// Returns the texture for a set of lookup tables, cached by content hash alone and limited by
// count, not bytes. Draws without tables get the state's empty shadow texture. lightingLuts and
// lightingLutLastUse must hold the same keys: eviction picks a key from the second and uses it in
// the first without checking that it was found.
std::uint32_t LightingLutTexture(State& state, const Renderer3ds::PicaLightingLutView& luts) {
    if (luts.words.empty()) return state.emptyShadowTexture;
    if (luts.words.size() != kLutWords || !luts.content_hash_valid || luts.content_hash == 0) {
        throw std::runtime_error("PICA lighting LUT is invalid");
    }
    // Counts calls rather than frames, so two entries never tie for oldest, even within one frame.
    const std::uint64_t use = ++state.lightingLutUses;
    if (const auto found = state.lightingLuts.find(luts.content_hash); found != state.lightingLuts.end()) {
        state.lightingLutLastUse[luts.content_hash] = use;
        return found->second.texture;
    }
    // Makes room before the insert, so the cache never grows past its limit here.
    if (state.lightingLuts.size() >= State::kMaxLightingLuts) {
        auto oldest = state.lightingLutLastUse.begin();
        for (auto entry = state.lightingLutLastUse.begin(); entry != state.lightingLutLastUse.end(); ++entry) {
            if (entry->second < oldest->second) oldest = entry;
        }
        const auto evicted = state.lightingLuts.find(oldest->first);
        glDeleteTextures(1, &evicted->second.texture);
        state.lightingLuts.erase(evicted);
        state.lightingLutLastUse.erase(oldest);
    }
    PicaGlTexture texture;
    texture.internalFormat = GL_R32UI;
    texture.bytes = kLutWords * 4;
    glGenTextures(1, &texture.texture);
    glBindTexture(GL_TEXTURE_2D, texture.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Integer texels again, which is why the filters below are nearest.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32UI, 256, 24, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, luts.words.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    state.lightingLuts.emplace(luts.content_hash, texture);
    state.lightingLutLastUse[luts.content_hash] = use;
    return texture.texture;
}

}  // namespace

// Maps a guest wrap mode to its GL value and throws for modes it cannot reproduce. In an upload
// that exception reaches BindPicaGlTextures, which drops the half-built texture.
std::uint32_t ToPicaGlWrap(std::uint8_t wrap) {
    switch (wrap) {
        case 0: return GL_CLAMP_TO_EDGE;
        case 1: throw std::runtime_error("PICA clamp-to-border requires border color state");
        case 2: return GL_REPEAT;
        case 3: return GL_MIRRORED_REPEAT;
        case 4:
        case 5: throw std::runtime_error("PICA asymmetric wrap is unsupported");
        case 6:
        case 7: return GL_REPEAT;
        default: throw std::runtime_error("invalid PICA texture wrap mode");
    }
}

// Gives the encoded size of one level, or 0 for an unknown format. Each side is rounded up to
// whole blocks of 8 pixels with at least one block, so a 20 by 9 level at 4 nibbles per pixel
// takes 24 * 16 * 4 / 2 = 768 bytes. The arithmetic is 64-bit to keep large sides from
// overflowing.
std::uint64_t PicaEncodedMipSize(std::uint8_t format, std::uint32_t width, std::uint32_t height) {
    if (format >= kNibblesPerPixel.size()) return 0;
    const auto side = [](std::uint32_t extent) {
        return std::max<std::uint64_t>(8, (std::uint64_t{extent} + 7) / 8 * 8);
    };
    return side(width) * side(height) * kNibblesPerPixel[format] / 2;
}

// Resolves each view to a GL texture, then trims the cache, and binds only at the end. Uploads and
// table creation bind to whichever unit is active, so binding the slots earlier could let a later
// upload replace one of them. Slots without a view keep the white texture.
void BindPicaGlTextures(State& state, const Renderer3ds::PicaDrawView& draw, std::uint64_t frame) {
    std::array<std::uint32_t, 3> slots = {state.whiteTexture, state.whiteTexture, state.whiteTexture};
    for (const Renderer3ds::PicaTextureView& view : draw.textures) {
        if (view.slot >= 3) throw std::runtime_error("PICA texture slot is invalid");
        // Slot 0 takes types 0, 2 and 3; the other slots take type 0 only.
        if (view.type != 0 && (view.slot != 0 || (view.type != 2 && view.type != 3))) {
            throw std::runtime_error("PICA texture type is unsupported");
        }
        if (view.type == 2) {
            // A shadow map drawn by the GPU exists in its target's texture, so that texture goes
            // before a decode of the guest bytes and never enters the cache.
            if (const std::uint32_t live = LiveShadowTexture(state, draw.target_namespace, view); live != 0) {
                slots[view.slot] = live;
                continue;
            }
        }
        const PicaGlTextureKey key = TextureKey(view);
        if (const auto found = state.textures.find(key); found != state.textures.end()) {
            found->second.lastUsedFrame = frame;
            slots[view.slot] = found->second.texture;
            continue;
        }
        const auto entry = state.textures.emplace(key, PicaGlTexture{}).first;
        PicaGlTexture& texture = entry->second;
        texture.internalFormat = GL_RGBA8;
        texture.lastUsedFrame = frame;
        glGenTextures(1, &texture.texture);
        glBindTexture(GL_TEXTURE_2D, texture.texture);
        try {
            texture.bytes = UploadTexture(view, texture);
        } catch (...) {
            // The entry was added before the upload, so a failure has to take it out again;
            // otherwise the next draw with this key would hit an unusable texture. The byte total
            // is untouched, as it grows only after success.
            glDeleteTextures(1, &texture.texture);
            state.textures.erase(entry);
            throw;
        }
        state.textureBytes += texture.bytes;
        slots[view.slot] = texture.texture;
    }
    const std::uint32_t lut = LightingLutTexture(state, draw.lighting_luts);
    // Runs after every view is resolved, because only then does the slot list name all the
    // textures to spare.
    TrimTextureCache(state, slots);

    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        // Guest slots 0 to 2 go to units 1 to 3, and the lighting tables to unit 13, which is left
        // active.
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE1 + slot));
        glBindTexture(GL_TEXTURE_2D, slots[slot]);
    }
    glActiveTexture(GL_TEXTURE13);
    glBindTexture(GL_TEXTURE_2D, lut);
}

}  // namespace Fast
