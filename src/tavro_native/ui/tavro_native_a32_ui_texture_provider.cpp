/*
 * Turns a texture identity into RGBA8 pixels, trying the pack's profile textures first, then a
 * built-in glyph atlas, then the title's own texture object in guest memory. The guest path checks
 * the object's metadata against a descriptor before it reads the surface, then applies overrides
 * and decodes. Generated text may be swapped for a larger version before decoding, while other
 * guest textures and profile textures are offered to the custom source afterwards. Failures leave
 * the pixels reset, and the mutable counters record the route taken even though resolving is
 * const.
 */
#include "tavro_native/ui/tavro_native_a32_ui_texture_provider.h"

#include <array>
#include <bit>
#include <cstring>

#include "tavro_native/pica/decode/pica_texture_rgba8.h"
#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/tavro_pica_physical_memory_view.h"
#include "tavro_native/ui/topscreen_texture_overrides.h"

namespace TavroNativeGame {
namespace {

using tavro::ui::UiTextureIdentity;
using tavro::ui::UiTexturePixels;

// Custom sides are checked against this before being narrowed to 16 bits, so the casts lose
// nothing.
constexpr std::uint32_t kCustomSideLimit = 16384;
constexpr std::uint16_t kGeneratedTextLimit = 1024;
constexpr std::uint16_t kTouchHudLimit = 4096;

bool FailTexture(std::string* error, const char* message) {
    if (error != nullptr) *error = message;
    return false;
}

std::uint16_t Le16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}
std::uint32_t Le32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

// Generated textures have no table entry: the object's own size must be a sane power of two.
bool GeneratedSizeAcceptable(std::uint16_t width, std::uint16_t height, std::uint16_t limit) {
    const auto side = [limit](std::uint16_t value) {
        return value >= 8 && value <= limit && std::has_single_bit(static_cast<unsigned>(value));
    };
    return side(width) && side(height);
}

}  // namespace

std::uint64_t TavroNativeA32UiTextureProvider::Revision() const {
    return customSource_.generation ? customSource_.generation() : 0;
}

// A refused or absent answer leaves the decoded pixels as they were, so a custom source can never
// turn a resolved texture into a failure.
void TavroNativeA32UiTextureProvider::ApplyCustomTexture(std::uint8_t format, std::span<const std::uint8_t> nativeBytes,
                                                         UiTexturePixels& pixels) const {
    if (!customSource_.resolve || format > 13) return;
    const std::uint64_t baseLevel = TavroNativePicaBaseLevelBytes(format, pixels.width, pixels.height);
    if (baseLevel == 0 || nativeBytes.size() < baseLevel) return;
    TavroNativeUiCustomTextureRequest request;
    request.nativeWidth = pixels.width;
    request.nativeHeight = pixels.height;
    request.format = format;
    // Bytes past the base level are cut off, so the source sees the same input however much data
    // follows. decodedPixels views pixels.rgba, which must therefore stay untouched until resolve
    // returns.
    request.nativeBytes = nativeBytes.first(static_cast<std::size_t>(baseLevel));
    request.decodedPixels = pixels.rgba;
    TavroNativeUiCustomTexture answer = customSource_.resolve(request);
    // The native pixels stay in place as a usable picture while the flag tells the caller that the
    // answer is not final.
    if (answer.state == TavroNativeUiCustomTexture::State::Pending) {
        ++stats_.custom_pending;
        pixels.pending = true;
        return;
    }
    if (answer.state != TavroNativeUiCustomTexture::State::Ready || !answer.pixels) return;
    if (answer.width < 1 || answer.width > kCustomSideLimit || answer.height < 1 || answer.height > kCustomSideLimit) {
        return;
    }
    // Requires exactly four bytes per texel, computed in 64 bits: 512 x 256 needs 524288. The
    // pixels are then copied because the shared buffer is const and belongs to the source's cache
    // too.
    if (answer.pixels->size() != std::uint64_t{answer.width} * answer.height * 4) return;
    pixels.width = static_cast<std::uint16_t>(answer.width);
    pixels.height = static_cast<std::uint16_t>(answer.height);
    pixels.rgba = *answer.pixels;
    ++stats_.custom_replacements;
}

bool TavroNativeA32UiTextureProvider::Resolve(const UiTextureIdentity& identity, UiTexturePixels& pixels,
                                              std::string* error) const {
    ++stats_.resolves;
    pixels.Reset();
    if (error != nullptr) error->clear();

    if (pack_ != nullptr) {
        // A profile match settles the request: if its payload fails to decode, resolving fails
        // instead of falling back to the guest texture.
        if (const TopScreenProfileTextureAsset* profile = pack_->FindProfileTexture(identity.semantic.view())) {
            pixels.width = profile->width;
            pixels.height = profile->height;
            if (!Tavro::Renderer::DecodePicaTextureRgba8(profile->format, profile->width, profile->height,
                                                         profile->payload, pixels.rgba, error)) {
                ++stats_.profile_texture_failures;
                pixels.Reset();
                return false;
            }
            ++stats_.profile_texture_hits;
            ApplyCustomTexture(profile->format, profile->payload, pixels);
            return true;
        }
    }

    // The atlas needs no guest object, so the identity's addresses are not looked at, and it is
    // not offered to the custom source.
    if (identity.semantic == "tavro/topscreen/camera_option_glyphs") {
        pixels.width = 128;
        pixels.height = 256;
        pixels.rgba = TavroNativeCameraOptionGlyphAtlas();
        return true;
    }
    // The guest path can fail after it has set sizes, so the partial result is cleared here.
    if (!ResolveGuestTexture(identity, pixels, error)) {
        pixels.Reset();
        return false;
    }
    return true;
}

bool TavroNativeA32UiTextureProvider::ResolveGuestTexture(const UiTextureIdentity& identity, UiTexturePixels& pixels,
                                                          std::string* error) const {
    const bool generatedText = identity.semantic == "tavro/native/generated_text";
    const bool touchHud = identity.semantic == "tavro/native/sondrel_touch_hud";
    std::optional<TavroNativeUiTextureDescriptor> descriptor;
    // The two generated kinds have no table entry; their descriptor is built further down from the
    // object itself.
    if (!generatedText && !touchHud) {
        descriptor = ResolveTavroNativeUiTextureDescriptor(identity.semantic.view(), error);
        if (!descriptor) return false;
    }

    const std::uint32_t source = identity.sourceGuestAddress;
    if (source == 0) {
        ++stats_.source_failures;
        return FailTexture(error, "Tavro UI texture has no native CTXB source object");
    }
    std::array<std::uint8_t, 36> metadata{};
    // The subtraction keeps source + 44 from wrapping past 32 bits. The 36 bytes cover object
    // offsets 44 to 79, so metadata[32] is the surface address at offset 76.
    if (source > UINT32_MAX - 44 || !view_->ReadGuest(source + 44, metadata)) {
        ++stats_.source_failures;
        return FailTexture(error, "Tavro UI CTXB source metadata is outside guest memory");
    }
    ++stats_.metadata_reads;
    const std::uint16_t width = Le16(&metadata[0]);
    const std::uint16_t height = Le16(&metadata[2]);
    const std::optional<std::uint8_t> format = TavroNativeCtxbPicaFormat(Le16(&metadata[4]), Le16(&metadata[6]));
    const std::uint32_t surface = Le32(&metadata[32]);

    if (generatedText || touchHud) {
        if (!format || !GeneratedSizeAcceptable(width, height, touchHud ? kTouchHudLimit : kGeneratedTextLimit)) {
            ++stats_.rejections;
            return FailTexture(error, "invalid native generated-text texture descriptor");
        }
        std::array<std::uint8_t, 4> sizeBytes{};
        const std::uint64_t expected = TavroNativePicaBaseLevelBytes(*format, width, height);
        // The object's own size word must equal the size computed from its format and sides. The
        // earlier wrap check on source + 44 covers source + 36 as well.
        if (!view_->ReadGuest(source + 36, sizeBytes) || Le32(sizeBytes.data()) != expected) {
            ++stats_.rejections;
            return FailTexture(error, "native generated-text texture size mismatch");
        }
        // With this one-entry descriptor, generated textures pass through the same checks and read
        // path as table textures.
        descriptor.emplace();
        descriptor->width = width;
        descriptor->height = height;
        descriptor->encodings.push_back({*format, expected});
    }

    if (width != descriptor->width || height != descriptor->height) {
        ++stats_.rejections;
        return FailTexture(error, "Tavro UI CTXB dimensions do not match its semantic");
    }
    if (!format) {
        ++stats_.rejections;
        return FailTexture(error, "Tavro UI CTXB runtime PICA format is unsupported");
    }
    const TavroNativeUiTextureEncoding* encoding = descriptor->FindEncoding(*format);
    if (encoding == nullptr) {
        ++stats_.rejections;
        return FailTexture(error, "Tavro UI CTXB runtime encoding does not match its semantic");
    }
    // The object must still point at the surface the identity was made with; otherwise the pixels
    // read would belong to a different surface than the caller asked for.
    if (surface == 0 || surface != identity.surfaceGuestAddress) {
        ++stats_.rejections;
        return FailTexture(error, "Tavro UI CTXB source/surface identity is stale");
    }

    // The size comes from the table or from a checked power-of-two object, and the range must be
    // mapped before anything of that size is allocated.
    const std::uint64_t length = encoding->baseLevelBytes;
    std::optional<std::uint32_t> physical;
    bool translated = false;
    // The surface word is tried as a physical address first and as a guest address only if that
    // fails, so a value valid as both is read as physical. A guest translation must itself pass
    // the physical check over the full length.
    if (view_->Translate(surface, length)) {
        physical = surface;
    } else if (const std::optional<std::uint32_t> guest = view_->TranslateGuest(surface, length);
               guest && view_->Translate(*guest, length)) {
        physical = guest;
        translated = true;
    }
    std::vector<std::uint8_t> bytes;
    if (physical) bytes.resize(static_cast<std::size_t>(length));
    if (!physical || !view_->Read(*physical, bytes)) {
        return FailTexture(error, "Tavro UI texture surface is outside mapped PICA memory");
    }
    ++(translated ? stats_.translated_guest_reads : stats_.physical_reads);
    stats_.bytes_read += bytes.size();

    // Overrides work on the local copy, ahead of decoding, so guest memory keeps its original
    // bytes.
    if (pack_ != nullptr && !pack_->Empty()) {
        ++stats_.override_checks;
        switch (pack_->Apply(bytes)) {
            case TopScreenTextureOverridePack::ApplyResult::Replaced: ++stats_.overrides_applied; break;
            case TopScreenTextureOverridePack::ApplyResult::AlreadyReplaced: ++stats_.overrides_already_applied; break;
            case TopScreenTextureOverridePack::ApplyResult::NoMatch: ++stats_.override_no_matches; break;
        }
    }
    pixels.width = width;
    pixels.height = height;

    // Declared at this level because decodeBytes may point into it until the decode is done.
    TavroPicaResourceSnapshot snapshot;
    std::span<const std::uint8_t> decodeBytes = bytes;
    if (generatedText && fontTextureResolver) {
        TavroPicaTextureState state;
        state.enabled = true;
        state.width = width;
        state.height = height;
        state.format = *format;
        // Follows the same order as the read above, so the resolver gets the address the bytes
        // came from. It must run before the move below, which takes the contents out of bytes.
        if (view_->Translate(surface, bytes.size())) {
            state.physical_address = surface;
        } else {
            state.physical_address = view_->TranslateGuest(surface, bytes.size()).value_or(0);
        }
        snapshot.kind = TavroPicaResourceKind::Texture;
        snapshot.physical_address = state.physical_address;
        snapshot.bytes = std::move(bytes);
        fontTextureResolver(state, snapshot);
        // Only the size is taken over: a 128 x 64 surface enlarged 4 times decodes as 512 x 256.
        // The format stays encoding->format, so replacement bytes must use that too.
        if (snapshot.replacement_width != 0 && snapshot.replacement_height != 0) {
            pixels.width = snapshot.replacement_width;
            pixels.height = snapshot.replacement_height;
        }
        decodeBytes = snapshot.Bytes();
    }

    if (!Tavro::Renderer::DecodePicaTextureRgba8(encoding->format, pixels.width, pixels.height, decodeBytes,
                                                 pixels.rgba, error)) {
        ++stats_.decode_failures;
        return false;
    }
    // Text returns here without reaching ApplyCustomTexture; the touch HUD, though generated as
    // well, goes on to it.
    if (generatedText) {
        if (encoding->format == 8 || encoding->format == 11) {
            // Text coverage lives in alpha; the colour comes from the vertex.
            for (std::size_t i = 0; i < pixels.rgba.size(); i += 4) {
                pixels.rgba[i] = pixels.rgba[i + 1] = pixels.rgba[i + 2] = 255;
            }
        }
        return true;
    }
    // For these textures decodeBytes is the local copy after any override, so the custom source is
    // matched against the overridden bytes.
    ApplyCustomTexture(encoding->format, decodeBytes, pixels);
    return true;
}

}  // namespace TavroNativeGame
