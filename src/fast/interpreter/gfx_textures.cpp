/*
 * Takes textures from a source image to an uploaded RGBA8 texture. An image is set first, then a
 * tile, and then a load checks the range and records it in one of two slots; the slot points into
 * the image, while palettes are copied. ImportTexture later joins a tile with its slot, asks the
 * texture cache, and decodes only on a miss. Masks and replacement images are registered by path,
 * flagged on the slot at load time and uploaded through the same cache. Loads and tile changes
 * mark both units in textures_changed, so that bound textures are looked up again.
 */
#include <algorithm>
#include <cstring>

#include <spdlog/spdlog.h>

#include "fast/interpreter/interpreter.h"
#include "fast/rendering/gfx_rendering_api.h"
#include "fast/texture/Texture.h"
#include "vorn/resource/Resource.h"
#include "vorn/resource/ResourceInitData.h"

// Texture images, tiles, loads into the two texture-memory slots, and decoding into RGBA8.

namespace Fast {

namespace {

constexpr std::uint8_t kFormatRgba = 0;
constexpr std::uint8_t kFormatYuv = 1;
constexpr std::uint8_t kFormatCi = 2;
constexpr std::uint8_t kFormatIa = 3;
constexpr std::uint8_t kFormatI = 4;

constexpr std::uint32_t kFlagRaw = 1;
constexpr std::uint32_t kFlagImage = 2;

// Size codes 0 to 3 give 4, 8, 16 and 32 bits; larger codes count as 3, which also bounds the
// shift.
std::uint32_t BitsPerTexel(std::uint8_t sizeCode) { return 4u << std::min<std::uint8_t>(sizeCode, 3); }

// Image bytes scaled by the resource's factors when it is not used at its stored size.
std::uint64_t ScaledBytes(std::uint64_t bytes, const RawTexMetadata& metadata) {
    // The early return keeps unscaled sizes exact, without a trip through floating point.
    if (metadata.h_byte_scale == 1.0f && metadata.v_pixel_scale == 1.0f) return bytes;
    const double scaled = static_cast<double>(bytes) * metadata.h_byte_scale * metadata.v_pixel_scale;
    // The upper bound lies just under 2 to the power of 64, so the conversion cannot overflow.
    // Negative, oversized and NaN products give 0, which the loads refuse as a size.
    return scaled > 0.0 && scaled < 1.8e19 ? static_cast<std::uint64_t>(scaled) : 0;
}

// Texels and palette entries are stored with the high byte first, whatever the host's byte order.
std::uint16_t Big16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// Five-bit channels are stretched to the full range, rounding down: 31 gives 255 and 16 gives 4080
// / 31 = 131. The lowest bit alone decides between opaque and transparent.
void From5551(std::uint16_t c, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(((c >> 11) & 0x1F) * 255 / 31);
    out[1] = static_cast<std::uint8_t>(((c >> 6) & 0x1F) * 255 / 31);
    out[2] = static_cast<std::uint8_t>(((c >> 1) & 0x1F) * 255 / 31);
    out[3] = (c & 1) != 0 ? 255 : 0;
}

// The decoder a tile's texels go through, as its messages name it.
const char* DecoderName(const RawTexMetadata& metadata, std::uint8_t fmt, std::uint8_t siz) {
    if ((metadata.flags & kFlagImage) != 0) return "ImportTextureImg";
    // The same test as in DecodeAndUpload: raw data of type 3 or 4 still goes through the tile's
    // format. Keep both in step, or messages will name the wrong decoder.
    if ((metadata.flags & kFlagRaw) != 0 && metadata.type != 3 && metadata.type != 4) return "ImportTextureRaw";
    if (fmt == kFormatCi && siz == 0) return "ImportTextureCi4";
    if (fmt == kFormatCi && siz == 1) return "ImportTextureCi8";
    if (fmt == kFormatRgba || fmt == kFormatCi) return siz == 3 ? "ImportTextureRgba32" : "ImportTextureRgba16";
    if (fmt == kFormatIa) return siz == 0 ? "ImportTextureIA4" : siz == 1 ? "ImportTextureIA8" : "ImportTextureIA16";
    if (fmt == kFormatI) return siz == 0 ? "ImportTextureI4" : "ImportTextureI8";
    return "ImportTexture";
}

}  // namespace

// Only records the image. Nothing is read or marked as changed until a load command uses it.
void Interpreter::GfxDpSetTextureImage(std::uint8_t, std::uint8_t size, std::uint32_t width, const GfxRef& image,
                                       const RawTexMetadata& metadata) {
    RDP::TextureImage& ti = mRdp->texture_image;
    ti.address = image.data;
    ti.available = image.available;
    ti.size_code = size;
    ti.width = width;
    ti.metadata = metadata;
    ti.source = image.resource;
}

void Interpreter::SetTextureImageFromResource(const std::shared_ptr<Vorn::IResource>& resource, std::uint8_t size,
                                              std::uint32_t width) {
    const auto texture = std::dynamic_pointer_cast<Texture>(resource);
    // Anything other than a texture with data leaves the previously set image in place.
    if (texture == nullptr || texture->ImageData == nullptr) return;
    RawTexMetadata metadata;
    metadata.width = texture->Width;
    metadata.height = texture->Height;
    metadata.h_byte_scale = texture->HByteScale;
    metadata.v_pixel_scale = texture->VByteScale;
    metadata.resource = texture;
    metadata.type = texture->Type;
    metadata.flags = texture->Flags;
    // The smaller of the two sizes is the limit, so later range checks hold even when they
    // disagree.
    const std::size_t available = std::min<std::size_t>(texture->ImageDataSize, texture->GetPointerSize());
    // The resource's own width wins; the command's width serves only when the resource has none.
    GfxDpSetTextureImage(0, size, texture->Width != 0 ? texture->Width : width, GfxRef{texture->ImageData, available, resource},
                         metadata);
}

void Interpreter::GfxDpSetTile(std::uint8_t fmt, std::uint32_t siz, std::uint32_t line, std::uint32_t tmem,
                               std::uint8_t tile, std::uint32_t palette, std::uint32_t cmt, std::uint32_t maskt,
                               std::uint32_t shiftt, std::uint32_t cms, std::uint32_t masks, std::uint32_t shifts) {
    // Tile numbers are cut to three bits here and in the loads, which keeps the index within eight
    // tiles.
    RDP::TextureTile& t = mRdp->texture_tiles[tile & 7];
    // Without a mask an axis cannot wrap: it clamps.
    if (masks == 0) cms |= 2;
    if (maskt == 0) cmt |= 2;
    t.fmt = fmt;
    t.siz = static_cast<std::uint8_t>(siz);
    t.cms = static_cast<std::uint8_t>(cms);
    t.cmt = static_cast<std::uint8_t>(cmt);
    t.masks = static_cast<std::uint8_t>(masks);
    t.maskt = static_cast<std::uint8_t>(maskt);
    t.shifts = static_cast<std::uint8_t>(shifts);
    t.shiftt = static_cast<std::uint8_t>(shiftt);
    // The line length arrives in units of 8 bytes: 8 means rows of 64 bytes.
    t.line_size_bytes = line * 8;
    t.tmem = tmem;
    t.palette = static_cast<std::uint8_t>(palette);
    // Texture memory is reduced to two slots: address 0 is slot 0, any other address slot 1. Loads
    // choose their slot by this, so the tile must be set before its load.
    t.tmem_index = tmem == 0 ? 0 : 1;
    mRdp->textures_changed = {true, true};
}

void Interpreter::GfxDpSetTileSize(std::uint8_t tile, float uls, float ult, float lrs, float lrt) {
    RDP::TextureTile& t = mRdp->texture_tiles[tile & 7];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    mRdp->textures_changed = {true, true};
}

// Loads a run of texels from the start of the image; the two coordinates are ignored. A refused
// load leaves the slot as it was.
bool Interpreter::GfxDpLoadBlock(std::uint8_t tile, std::uint32_t, std::uint32_t, std::uint64_t texels) {
    const RDP::TextureImage& ti = mRdp->texture_image;
    const RDP::TextureTile& t = mRdp->texture_tiles[tile & 7];
    if (ti.address == nullptr) {
        SPDLOG_ERROR("G_LOADBLOCK: no texture image is set; refused");
        return false;
    }
    const std::uint64_t bits = BitsPerTexel(ti.size_code);
    // The count is that of the last texel, hence the 1 added: 1023 at 16 bits is 1024 * 16 / 8 =
    // 2048 bytes before scaling.
    const std::uint64_t bytes = ScaledBytes((texels + 1) * bits / 8, ti.metadata);
    if (bytes == 0 || bytes > ti.available || bytes > TextureUploadLimitBytes()) {
        SPDLOG_ERROR("G_LOADBLOCK: {} texels ({} bytes) exceed the image's {} bytes; refused", texels + 1, bytes,
                     ti.available);
        return false;
    }
    RDP::LoadedTexture& slot = mRdp->loaded_textures[t.tmem_index];
    std::uint32_t line = t.line_size_bytes;
    // Rows come from the tile's line length: 2048 bytes at 64 per line make 32 rows. A length that
    // is zero or does not divide the data evenly would break the row count, so everything then
    // becomes a single row.
    if (line == 0 || bytes % line != 0) line = static_cast<std::uint32_t>(bytes);
    // The slot refers to the image's memory without copying it, so that memory must stay valid
    // while the slot is in use; UnregisterBuffer clears slots that point into a buffer it drops.
    slot.address = ti.address;
    slot.byte_size = static_cast<std::uint32_t>(bytes);
    slot.line_size = line;
    slot.row_bytes = line;
    slot.rows = static_cast<std::uint32_t>(bytes / line);
    slot.metadata = ti.metadata;
    slot.source = ti.source;
    MarkMaskedAndBlended(slot);
    mRdp->textures_changed = {true, true};
    return true;
}

bool Interpreter::GfxDpLoadTile(std::uint8_t tile, std::uint32_t uls, std::uint32_t ult, std::uint32_t lrs,
                                std::uint32_t lrt) {
    const RDP::TextureImage& ti = mRdp->texture_image;
    const RDP::TextureTile& t = mRdp->texture_tiles[tile & 7];
    // Checked before the unsigned subtractions below, which would wrap on an inverted rectangle.
    if (ti.address == nullptr || lrs < uls || lrt < ult) {
        SPDLOG_ERROR("G_LOADTILE: no texture image, or an empty rectangle; refused");
        return false;
    }
    const std::uint64_t bits = BitsPerTexel(ti.size_code);
    // Corners are in quarter texels and inclusive: 32 to 92 is texel 8 to 23, so (92 - 32) / 4 + 1
    // = 16.
    const std::uint64_t width = (lrs - uls) / 4 + 1;
    const std::uint64_t height = (lrt - ult) / 4 + 1;
    const std::uint64_t stride = ScaledBytes(std::uint64_t{ti.width} * bits / 8, ti.metadata);
    const std::uint64_t rowBytes = ScaledBytes(width * bits / 8, ti.metadata);
    // Byte offset of the upper left texel. In an unscaled 16-bit image 64 texels wide the stride
    // is 128, so uls = 32 and ult = 16 give 4 * 128 + 16 = 528.
    const std::uint64_t first = (std::uint64_t{ult} / 4) * stride + ScaledBytes(std::uint64_t{uls} / 4 * bits / 8, ti.metadata);
    // The last row counts only its own bytes, not a full stride, so a rectangle that ends with the
    // image still fits. Eight rows of 32 bytes in that example end at 528 + 7 * 128 + 32 = 1456.
    const std::uint64_t span = first + (height - 1) * stride + rowBytes;
    if (rowBytes == 0 || rowBytes > stride || span > ti.available || height * rowBytes > TextureUploadLimitBytes()) {
        SPDLOG_ERROR("G_LOADTILE: the rectangle reaches past the image's {} bytes; refused", ti.available);
        return false;
    }
    RDP::LoadedTexture& slot = mRdp->loaded_textures[t.tmem_index];
    slot.address = ti.address + first;
    slot.byte_size = static_cast<std::uint32_t>(span - first);
    // Rows stay spread out as in the image: line_size is the distance from one row to the next,
    // row_bytes the part of it that belongs to the rectangle.
    slot.line_size = static_cast<std::uint32_t>(stride);
    slot.row_bytes = static_cast<std::uint32_t>(rowBytes);
    slot.rows = static_cast<std::uint32_t>(height);
    slot.metadata = ti.metadata;
    slot.source = ti.source;
    MarkMaskedAndBlended(slot);
    mRdp->textures_changed = {true, true};
    return true;
}

bool Interpreter::GfxDpLoadTlut(std::uint8_t tile, std::uint32_t high) {
    const RDP::TextureImage& ti = mRdp->texture_image;
    const RDP::TextureTile& t = mRdp->texture_tiles[tile & 7];
    // The command names the last entry, so 255 stands for a full palette of 256 entries at 2 bytes
    // each.
    const std::size_t count = std::size_t{high} + 1;
    if (ti.address == nullptr || count > 256 || count * 2 > ti.available) {
        SPDLOG_ERROR("G_LOADTLUT: {} entries do not fit the image ({} bytes) or the 256-entry palette; refused", count,
                     ti.available);
        return false;
    }
    // Palettes are copied, so they outlive the image they came from.
    if (count == 256) {
        std::memcpy(mRdp->palette_data.data(), ti.address, 512);
        mRdp->palettes = {mRdp->palette_data.data(), mRdp->palette_data.data() + 256};
        mRdp->palette_sources = {ti.address, ti.address + 256};
    } else {
        const std::size_t half = t.tmem >= 384 ? 1 : 0;
        // The copy is capped at 256 bytes, the size of one half, so it cannot spill into the
        // other.
        std::memcpy(mRdp->palette_data.data() + half * 256, ti.address, std::min<std::size_t>(count * 2, 256));
        mRdp->palettes[half] = mRdp->palette_data.data() + half * 256;
        // The source address is kept for ImportTexture, which needs it as part of the cache key.
        mRdp->palette_sources[half] = ti.address;
    }
    mRdp->textures_changed = {true, true};
    return true;
}

void Interpreter::ImportTexture(int unit, int tile, bool) {
    const RDP::TextureTile& t = mRdp->texture_tiles[static_cast<std::size_t>(tile) & 7];
    std::size_t slotIndex = t.tmem_index;
    // An address known as a framebuffer is bound directly as a texture, without decoding or
    // caching. An empty slot has a null address, which must not count as such a match.
    if (const auto fb = mFramebufferTextures.find(mRdp->loaded_textures[slotIndex].address);
        fb != mFramebufferTextures.end() && fb->first != nullptr) {
        // Flushed before the binding changes, so that pending geometry is still drawn with the old
        // texture.
        Flush();
        mRenderingApi->SelectTextureFb(fb->second);
        mRdp->textures_changed[static_cast<std::size_t>(unit)] = false;
        return;
    }
    if (mRdp->loaded_textures[slotIndex].address == nullptr) {
        // With two slots, 1 - slotIndex is the other one. If the tile's own slot was never loaded,
        // the other slot's texture is shown; if both are empty, the unit keeps what it has.
        const std::size_t other = 1 - slotIndex;
        if (mRdp->loaded_textures[other].address == nullptr) {
            SPDLOG_WARN("ImportTexture: null texture address for tile {} (both TMEM slots empty)", tile);
            return;
        }
        SPDLOG_WARN("ImportTexture: tile {} TMEM slot {} empty, falling back to slot {}", tile, slotIndex, other);
        slotIndex = other;
    }
    const RDP::LoadedTexture& slot = mRdp->loaded_textures[slotIndex];
    TextureCacheKey key;
    // The same bytes can be read through different tiles, so format, size and palette number are
    // part of the key along with address and length.
    key.texture_address = slot.address;
    key.format = t.fmt;
    key.size = t.siz;
    key.palette_index = t.palette;
    key.byte_size = slot.byte_size;
    if (t.fmt == kFormatCi) {
        // The copies always live in one place: the entry names the palettes' sources.
        if (t.siz == 1) {
            key.palette_addresses[0] = mRdp->palette_sources[0];
            key.palette_addresses[1] = mRdp->palette_sources[1];
        } else {
            // A 4-bit tile uses one group of 16 entries, and eight groups fill a half: palettes 0
            // to 7 depend on the first source only, 8 to 15 on the second. Naming just that one
            // keeps a load into the other half from causing a needless miss.
            key.palette_addresses[t.palette < 8 ? 0 : 1] = mRdp->palette_sources[t.palette < 8 ? 0 : 1];
        }
    }
    if (TextureCacheLookup(unit, key)) return;
    DecodeAndUpload(tile, slot, slot.address);
}

// Leaves the unit bound to the key's texture in either case. True means its contents are already
// there; false means the entry is new and the caller must upload into it while it is still
// selected.
bool Interpreter::TextureCacheLookup(int unit, const TextureCacheKey& key) {
    if (GfxTextureCache::Entry* hit = mTextureCache.Lookup(key)) {
        mRenderingApi->SelectTexture(unit, hit->second.texture_id);
        mRenderingState.textures[static_cast<std::size_t>(unit)] = &hit->second;
        return true;
    }
    const GfxTextureCache::Entry* evicted = nullptr;
    GfxTextureCache::Entry* entry = mTextureCache.Insert(key, [this] { return mRenderingApi->NewTexture(); }, &evicted);
    if (evicted != nullptr) {
        // The rendering state holds bare pointers into the cache. Those to the evicted entry are
        // cleared, or they would refer to an entry that has gone.
        for (const TextureCacheValue*& shown : mRenderingState.textures) {
            if (shown == &evicted->second) shown = nullptr;
        }
    }
    mRenderingApi->SelectTexture(unit, entry->second.texture_id);
    // A new texture starts with filtering off and both wrap modes 0.
    mRenderingApi->SetSamplerParameters(unit, false, 0, 0);
    mRenderingState.textures[static_cast<std::size_t>(unit)] = &entry->second;
    return false;
}

// Call this when the memory behind an address goes away or changes, since the cache recognises
// textures by address and not by content.
void Interpreter::TextureCacheDelete(const std::uint8_t* address) {
    std::vector<const GfxTextureCache::Entry*> removed;
    mTextureCache.Delete(address, &removed);
    for (const GfxTextureCache::Entry* gone : removed) {
        for (const TextureCacheValue*& shown : mRenderingState.textures) {
            // The removed entries serve only for comparing addresses; their contents are not read.
            if (shown == &gone->second) shown = nullptr;
        }
    }
}

// Expands a slot's rows to RGBA8 in the scratch buffer and uploads them to the texture that is
// selected at that moment, so TextureCacheLookup has to come first. False means nothing was
// uploaded.
bool Interpreter::DecodeAndUpload(int tile, const RDP::LoadedTexture& slot, const std::uint8_t* address) {
    const RDP::TextureTile& t = mRdp->texture_tiles[static_cast<std::size_t>(tile) & 7];
    const RawTexMetadata& metadata = slot.metadata;
    std::uint32_t bits = BitsPerTexel(t.siz);
    bool raw = false;
    // Such data is RGBA8 already, so the tile's format and size are ignored and a texel takes 32
    // bits.
    if ((metadata.flags & kFlagImage) != 0 || ((metadata.flags & kFlagRaw) != 0 && metadata.type != 3 && metadata.type != 4)) {
        bits = 32;  // ready RGBA8
        raw = true;
    }
    // The width follows from the row's bytes and the texel size: 64 bytes are 128 texels at 4 bits
    // but 16 at 32 bits.
    const std::uint64_t width = std::uint64_t{slot.row_bytes} * 8 / bits;
    const std::uint64_t height = slot.rows;
    if (address == nullptr || width == 0 || height == 0) {
        SPDLOG_ERROR("{}: null texture address for tile {}", DecoderName(metadata, t.fmt, t.siz), tile);
        return false;
    }
    // Output always takes 4 bytes per texel, so a 4-bit source grows eightfold; a null result
    // means it does not fit.
    std::uint8_t* out = TextureUploadScratch(width * height * 4);
    if (out == nullptr) {
        SPDLOG_ERROR("ImportTexture: {} x {} texels exceed the upload buffer; nothing uploaded", width, height);
        return false;
    }
    // Input rows advance by line_size, which may be larger than the row itself, while the output
    // is packed without gaps.
    const auto row = [&](std::uint64_t y) { return address + y * slot.line_size; };
    const auto each = [&](auto texel) {
        for (std::uint64_t y = 0; y < height; ++y) {
            const std::uint8_t* in = row(y);
            for (std::uint64_t x = 0; x < width; ++x) texel(in, x, out + (y * width + x) * 4);
        }
    };
    // Finds an entry across the two halves: entry 130 is number 2 of the second half, 4 bytes in.
    // Null if that half was never loaded.
    const auto palette = [&](std::size_t entry) -> const std::uint8_t* {
        const std::uint8_t* half = mRdp->palettes[entry / 128];
        return half == nullptr ? nullptr : half + (entry % 128) * 2;
    };

    std::uint8_t fmt = t.fmt;
    if (raw) {
        each([](const std::uint8_t* in, std::uint64_t x, std::uint8_t* o) { std::memcpy(o, in + x * 4, 4); });
    } else if (fmt == kFormatCi && (t.siz == 0 || t.siz == 1)) {
        if (t.siz == 0) {
            // The base is a multiple of 16, so all 16 entries lie in the same half and this one
            // null test covers every texel.
            const std::size_t base = std::size_t{t.palette} * 16;
            if (palette(base) == nullptr) {
                SPDLOG_WARN("CI4: null palette slot {} for palIdx={}", base / 128, t.palette);
                return false;
            }
            each([&](const std::uint8_t* in, std::uint64_t x, std::uint8_t* o) {
                const std::uint8_t pair = in[x / 2];
                // The high four bits are the left texel: a byte of 0xA3 gives index 10, then 3.
                // The other 4-bit formats below use the same order.
                const std::size_t index = (x % 2) == 0 ? pair >> 4 : pair & 0xF;
                From5551(Big16(palette(base + index)), o);
            });
        } else {
            // An 8-bit index can reach any of the 256 entries, so both halves must be present.
            if (mRdp->palettes[0] == nullptr || mRdp->palettes[1] == nullptr) {
                SPDLOG_WARN("CI8: null palette (pal0={}, pal1={})", static_cast<const void*>(mRdp->palettes[0]),
                            static_cast<const void*>(mRdp->palettes[1]));
                return false;
            }
            each([&](const std::uint8_t* in, std::uint64_t x, std::uint8_t* o) { From5551(Big16(palette(in[x])), o); });
        }
    } else {
        // Colour-indexed tiles with 16 or 32 bits per texel hold no usable index and are read as
        // direct colour.
        if (fmt == kFormatCi) fmt = kFormatRgba;
        switch (fmt) {
            case kFormatRgba:
                if (t.siz == 2) {
                    each([](const std::uint8_t* in, std::uint64_t x, std::uint8_t* o) { From5551(Big16(in + x * 2), o); });
                } else if (t.siz == 3) {
                    each([](const std::uint8_t* in, std::uint64_t x, std::uint8_t* o) { std::memcpy(o, in + x * 4, 4); });
                } else {
                    SPDLOG_ERROR("RGBA Texture that isn't 16 or 32 bit. Size = {}", t.siz);
                    return false;
                }
                break;
            case kFormatIa:
                if (t.siz == 0) {
                    each([](const std::uint8_t* in, std::uint64_t x, std::uint8_t* o) {
                        const std::uint8_t nibble = (x % 2) == 0 ? in[x / 2] >> 4 : in[x / 2] & 0xF;
                        // Three bits of intensity and one of alpha: nibble 0xB gives 5 * 36 = 180,
                        // opaque. The brightest value is 7 * 36 = 252.
                        const auto intensity = static_cast<std::uint8_t>((nibble >> 1) * 36);
                        o[0] = o[1] = o[2] = intensity;
                        o[3] = (nibble & 1) != 0 ? 255 : 0;
                    });
                } else if (t.siz == 1) {
                    each([](const std::uint8_t* in, std::uint64_t x, std::uint8_t* o) {
                        // Multiplying by 17 spreads four bits over the full byte: 0 stays 0 and 15
                        // becomes 255. The high half is intensity, the low half alpha.
                        const auto intensity = static_cast<std::uint8_t>((in[x] >> 4) * 17);
                        o[0] = o[1] = o[2] = intensity;
                        o[3] = static_cast<std::uint8_t>((in[x] & 0xF) * 17);
                    });
                } else if (t.siz == 2) {
                    each([](const std::uint8_t* in, std::uint64_t x, std::uint8_t* o) {
                        o[0] = o[1] = o[2] = in[x * 2];
                        o[3] = in[x * 2 + 1];
                    });
                } else {
                    SPDLOG_ERROR("IA Texture that isn't 4, 8, or 16 bit. Size = {}", t.siz);
                    return false;
                }
                break;
            case kFormatI:
                if (t.siz == 0) {
                    each([](const std::uint8_t* in, std::uint64_t x, std::uint8_t* o) {
                        const std::uint8_t nibble = (x % 2) == 0 ? in[x / 2] >> 4 : in[x / 2] & 0xF;
                        // Intensity formats carry no alpha of their own; the intensity is used for
                        // it as well, so black texels are fully transparent.
                        o[0] = o[1] = o[2] = o[3] = static_cast<std::uint8_t>(nibble * 17);
                    });
                } else if (t.siz == 1) {
                    each([](const std::uint8_t* in, std::uint64_t x, std::uint8_t* o) { o[0] = o[1] = o[2] = o[3] = in[x]; });
                } else {
                    SPDLOG_ERROR("I Texture that isn't 4 or 8 bit. Size = {}", t.siz);
                    return false;
                }
                break;
            case kFormatYuv:
                SPDLOG_ERROR("YUV Textures not supported");
                return false;
            default:
                SPDLOG_ERROR("Invalid texture format. Fmt = {}", fmt);
                return false;
        }
    }
    mRenderingApi->UploadTexture(out, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    return true;
}

// Takes over the mask and shares the replacement. Registering the same base path again replaces
// the earlier entry.
void Interpreter::RegisterBlendedTexture(const std::string& name, std::vector<std::uint8_t> mask,
                                         std::shared_ptr<Vorn::IResource> replacement) {
    mMaskedTextures[GetBaseTexturePath(name)] = {std::move(mask), std::move(replacement)};
}

void Interpreter::UnregisterBlendedTexture(const std::string& name) { mMaskedTextures.erase(GetBaseTexturePath(name)); }

// Strips a leading "alt/", so a texture and its alternative share one entry: "alt/a/b" and "a/b"
// both become "a/b".
std::string Interpreter::GetBaseTexturePath(const std::string& path) {
    return path.starts_with("alt/") ? path.substr(4) : path;
}

// Only textures that came from a resource have a path to look up; those from plain buffers get
// null. The pointer belongs to mMaskedTextures and is valid only until its entry is erased.
const Interpreter::MaskedTextureEntry* Interpreter::MaskedEntryOf(const RDP::LoadedTexture& slot) const {
    if (slot.source == nullptr || slot.source->GetInitData() == nullptr) return nullptr;
    const auto entry = mMaskedTextures.find(GetBaseTexturePath(slot.source->GetInitData()->Path));
    return entry != mMaskedTextures.end() ? &entry->second : nullptr;
}

// Called by both texture loads, so a newly registered mask or replacement takes effect on a slot
// at its next load.
void Interpreter::MarkMaskedAndBlended(RDP::LoadedTexture& slot) const {
    const MaskedTextureEntry* entry = MaskedEntryOf(slot);
    slot.masked = entry != nullptr && !entry->mask.empty();
    slot.blended = entry != nullptr && entry->replacement != nullptr;
}

void Interpreter::ImportTextureMask(int unit, const RDP::LoadedTexture& slot) {
    const MaskedTextureEntry* entry = MaskedEntryOf(slot);
    const std::uint64_t width = slot.metadata.width;
    const std::uint64_t height = slot.metadata.height;
    // The mask has one byte per texel at the resource's own size, not the tile's. Zero width is
    // refused separately, because an empty mask would match a product of 0.
    if (entry == nullptr || entry->mask.size() != width * height || width == 0) {
        SPDLOG_ERROR("ImportTextureMask: the mask does not cover the texture's {} x {} texels", width, height);
        return;
    }
    TextureCacheKey key;
    // The mask's own storage serves as its identity in the cache, so it must not be reallocated
    // while the entry is in use.
    key.texture_address = entry->mask.data();
    key.format = 0xFF;  // no image format: a mask
    key.byte_size = static_cast<std::uint32_t>(entry->mask.size());
    if (TextureCacheLookup(unit, key)) return;
    std::uint8_t* out = TextureUploadScratch(width * height * 4);
    if (out == nullptr) return;
    for (std::size_t i = 0; i < entry->mask.size(); ++i) {
        out[i * 4] = out[i * 4 + 1] = out[i * 4 + 2] = 0;
        // Only alpha carries the mask: any nonzero byte becomes 255, and colour stays black.
        out[i * 4 + 3] = entry->mask[i] != 0 ? 255 : 0;
    }
    mRenderingApi->UploadTexture(out, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
}

void Interpreter::ImportReplacement(int unit, const RDP::LoadedTexture& slot) {
    const MaskedTextureEntry* entry = MaskedEntryOf(slot);
    const auto texture = entry != nullptr ? std::dynamic_pointer_cast<Texture>(entry->replacement) : nullptr;
    const std::uint64_t texels = texture != nullptr ? std::uint64_t{texture->Width} * texture->Height : 0;
    if (texture == nullptr || texture->ImageData == nullptr || texels == 0 ||
        std::min<std::uint64_t>(texture->ImageDataSize, texture->GetPointerSize()) < texels * 4) {
        SPDLOG_ERROR("ImportTextureRaw: the replacement image is missing or shorter than its size");
        return;
    }
    TextureCacheKey key;
    key.texture_address = texture->ImageData;
    // Keyed like a 32-bit RGBA tile, because the replacement is uploaded as RGBA8 unchanged.
    key.format = kFormatRgba;
    key.size = 3;
    key.byte_size = static_cast<std::uint32_t>(texels * 4);
    if (TextureCacheLookup(unit, key)) return;
    std::uint8_t* out = TextureUploadScratch(texels * 4);
    if (out == nullptr) return;
    std::memcpy(out, texture->ImageData, texels * 4);
    // Uploaded at the replacement's own size, which need not match the texture it stands in for.
    mRenderingApi->UploadTexture(out, texture->Width, texture->Height);
}

}  // namespace Fast
