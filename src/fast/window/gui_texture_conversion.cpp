/*
 * Turns a renderer texture into tinted 8-bit RGBA in three steps: check the type and data size,
 * decode into a buffer of four bytes per pixel, then tint that buffer in place. The size check and
 * the decoder must agree on each format's bytes per pixel, because the decoder reads without any
 * bounds check of its own. A format added to one has to be added to the other.
 */
#include "fast/window/gui_texture_conversion.h"

#include <cmath>
#include <cstring>

#include "fast/texture/Texture.h"

namespace Fast {

namespace {

enum TextureType : uint32_t {
    kRgba32 = 1,
    kRgba16 = 2,
    kI4 = 5,
    kI8 = 6,
    kIa4 = 7,
    kIa8 = 8,
    kIa16 = 9,
};

constexpr uint32_t kRawRgbaFlag = 1;

// The bytes n pixels of the type take; 0 for a type that is not converted.
uint64_t RequiredBytes(uint32_t type, bool raw, uint64_t pixels) {
    // Raw data is four bytes per pixel whatever the type says, except that types 3 and 4 are
    // refused even then.
    if (raw) return type == 3 || type == 4 ? 0 : pixels * 4;
    switch (type) {
        case kRgba32:
            return pixels * 4;
        case kRgba16:
        case kIa16:
            return pixels * 2;
        case kI4:
        case kIa4:
            // Two pixels share a byte and an odd count rounds up: 5 pixels take 3 bytes.
            return (pixels + 1) / 2;
        case kI8:
        case kIa8:
            return pixels;
        default:
            return 0;
    }
}

// Maps 0..31 onto 0..255, rounding down: 31 gives 255 and 16 gives 131.
uint8_t Widen5(uint32_t value) { return static_cast<uint8_t>(value * 255 / 31); }

void Put(uint8_t* out, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
}

// The nibble of pixel i in a two-pixels-per-byte image, the high nibble first.
uint8_t Nibble(const uint8_t* data, uint64_t i) {
    const uint8_t byte = data[i / 2];
    return i % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

void Decode(uint32_t type, bool raw, const uint8_t* data, uint64_t pixels, uint8_t* out) {
    if (raw || type == kRgba32) {
        std::memcpy(out, data, pixels * 4);
        return;
    }
    for (uint64_t i = 0; i < pixels; ++i, out += 4) {
        switch (type) {
            case kRgba16: {
                // Big-endian 5-5-5-1, with green split across the two bytes: F8 01 gives red 31,
                // green 0, blue 0 and the alpha bit set, which is opaque red.
                const uint32_t hi = data[2 * i];
                const uint32_t lo = data[2 * i + 1];
                Put(out, Widen5(hi >> 3), Widen5(((hi << 2) & 0x1F) | (lo >> 6)), Widen5((lo >> 1) & 0x1F),
                    (lo & 1) ? 255 : 0);
                break;
            }
            case kI4: {
                // Multiplying by 17 repeats the nibble in both halves of the byte, so 0xA becomes
                // 0xAA and 0xF reaches 255.
                const uint8_t v = Nibble(data, i) * 17;
                Put(out, v, v, v, v);
                break;
            }
            case kI8:
                Put(out, data[i], data[i], data[i], data[i]);
                break;
            case kIa4: {
                const uint8_t nibble = Nibble(data, i);
                // Three bits of intensity, then one of alpha: nibble 1011 gives 5 * 255 / 7 = 182,
                // opaque.
                const uint8_t v = static_cast<uint8_t>((nibble >> 1) * 255 / 7);
                Put(out, v, v, v, (nibble & 1) ? 255 : 0);
                break;
            }
            case kIa8: {
                const uint8_t v = (data[i] >> 4) * 17;
                Put(out, v, v, v, (data[i] & 0x0F) * 17);
                break;
            }
            case kIa16:
                Put(out, data[2 * i], data[2 * i], data[2 * i], data[2 * i + 1]);
                break;
            default:
                break;
        }
    }
}

uint8_t Tinted(uint8_t value, float tint) {
    const float product = static_cast<float>(value) * tint;
    // A tint above 1 would carry past 255; NaN and negative tints give 0.
    if (!(product >= 1.0f)) return 0;
    if (product >= 255.0f) return 255;
    return static_cast<uint8_t>(product);
}

}  // namespace

GuiTextureConversion ConvertToGuiTexture(const Texture& texture, const std::array<float, 4>& tint) {
    const bool raw = (texture.Flags & kRawRgbaFlag) != 0;
    // Widened before multiplying, so that the product is formed in 64 bits.
    const uint64_t pixels = uint64_t{texture.Width} * texture.Height;
    // Asking for one pixel tells an unsupported type from an empty texture, which also needs 0
    // bytes but converts to an empty buffer.
    if (RequiredBytes(texture.Type, raw, 1) == 0) return {GuiTextureConversionStatus::UnsupportedType, {}};
    const uint64_t required = RequiredBytes(texture.Type, raw, pixels);
    if (texture.ImageDataSize < required || (required > 0 && texture.ImageData == nullptr)) {
        return {GuiTextureConversionStatus::ShortData, {}};
    }
    GuiTextureConversion result{GuiTextureConversionStatus::Converted, std::vector<uint8_t>(pixels * 4)};
    Decode(texture.Type, raw, texture.ImageData, pixels, result.Rgba8.data());
    for (uint64_t i = 0; i < result.Rgba8.size(); ++i) result.Rgba8[i] = Tinted(result.Rgba8[i], tint[i % 4]);
    return result;
}

}  // namespace Fast
