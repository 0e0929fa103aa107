// What a texture semantic promises: its size and the encodings its CTXB files carry in every
// verified language, and the generated camera-option glyph atlas.

#include <algorithm>
#include <array>

#include "tavro_native/ui/tavro_native_a32_ui_texture_provider.h"
#include "tavro_native/ui/ui_resources.h"

namespace TavroNativeGame {
namespace {

// Indexed by PICA format 0 to 13, so the order is fixed. Formats 10 to 12 take 4 bits, two texels
// to a byte.
constexpr std::array<std::uint8_t, 14> kBitsPerTexel{32, 24, 16, 16, 16, 16, 16, 8, 8, 8, 4, 4, 4, 8};

// Neither word is enough alone: format word 0x6752 appears with three different type words and
// gives PICA formats 0, 2 and 4.
struct CtxbPair {
    std::uint16_t formatWord;
    std::uint16_t typeWord;
    std::uint8_t picaFormat;
};
constexpr std::array<CtxbPair, 13> kCtxbPairs{{
    {0x6752, 0x1401, 0},
    {0x6754, 0x1401, 1},
    {0x6752, 0x8034, 2},
    {0x6754, 0x8363, 3},
    {0x6752, 0x8033, 4},
    {0x6758, 0x1401, 5},
    {0x6757, 0x1401, 7},
    {0x6756, 0x1401, 8},
    {0x6758, 0x6760, 9},
    {0x6757, 0x6761, 10},
    {0x6756, 0x6761, 11},
    {0x675A, 0, 12},
    {0x675B, 0, 13},
}};

constexpr std::string_view kNotLocalized = "Tavro UI semantic is not a native localized texture";

// Lets a failing branch set the message and return in one statement; a null `error` is accepted
// and the message dropped.
std::optional<TavroNativeUiTextureDescriptor> FailDescriptor(std::string* error, std::string_view message) {
    if (error != nullptr) *error = message;
    return std::nullopt;
}

struct Glyph {
    std::uint8_t code;
    std::array<std::uint8_t, 10> rows;
};
// 6 x 10 texels each; bit 6 is the leftmost texel of a row, bit 1 the rightmost.
constexpr std::array<Glyph, 19> kGlyphs{{
    {32, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {46, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x18, 0x00, 0x00}},
    {66, {0x00, 0x78, 0x24, 0x24, 0x38, 0x24, 0x24, 0x78, 0x00, 0x00}},
    {73, {0x00, 0x38, 0x10, 0x10, 0x10, 0x10, 0x10, 0x38, 0x00, 0x00}},
    {78, {0x00, 0x44, 0x64, 0x54, 0x4C, 0x44, 0x44, 0x44, 0x00, 0x00}},
    {88, {0x00, 0x44, 0x44, 0x28, 0x10, 0x28, 0x44, 0x44, 0x00, 0x00}},
    {89, {0x00, 0x44, 0x44, 0x44, 0x28, 0x10, 0x10, 0x10, 0x00, 0x00}},
    {97, {0x00, 0x00, 0x00, 0x38, 0x04, 0x3C, 0x44, 0x3C, 0x00, 0x00}},
    {100, {0x00, 0x04, 0x04, 0x34, 0x4C, 0x44, 0x4C, 0x34, 0x00, 0x00}},
    {101, {0x00, 0x00, 0x00, 0x38, 0x44, 0x7C, 0x40, 0x3C, 0x00, 0x00}},
    {104, {0x00, 0x40, 0x40, 0x78, 0x44, 0x44, 0x44, 0x44, 0x00, 0x00}},
    {108, {0x00, 0x30, 0x10, 0x10, 0x10, 0x10, 0x10, 0x38, 0x00, 0x00}},
    {109, {0x00, 0x00, 0x00, 0x68, 0x54, 0x54, 0x54, 0x54, 0x00, 0x00}},
    {110, {0x00, 0x00, 0x00, 0x58, 0x64, 0x44, 0x44, 0x44, 0x00, 0x00}},
    {111, {0x00, 0x00, 0x00, 0x38, 0x44, 0x44, 0x44, 0x38, 0x00, 0x00}},
    {114, {0x00, 0x00, 0x00, 0x58, 0x64, 0x40, 0x40, 0x40, 0x00, 0x00}},
    {116, {0x00, 0x10, 0x10, 0x38, 0x10, 0x10, 0x10, 0x0C, 0x00, 0x00}},
    {118, {0x00, 0x00, 0x00, 0x44, 0x44, 0x44, 0x28, 0x10, 0x00, 0x00}},
    {124, {0x10, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x10, 0x10, 0x00}},
}};

}  // namespace

// The pointer refers into `encodings`, so adding to or sorting that vector invalidates it. Null
// means no verified language uses the format.
const TavroNativeUiTextureEncoding* TavroNativeUiTextureDescriptor::FindEncoding(std::uint8_t format) const {
    for (const TavroNativeUiTextureEncoding& encoding : encodings) {
        if (encoding.format == format) return &encoding;
    }
    return nullptr;
}

// An unknown format gives 0. Width is widened before multiplying, since 65536 x 65536 would wrap
// to 0 in 32 bits. Example: 64 x 32 texels in format 12 are 2048 x 4 / 8 = 1024 bytes.
std::uint64_t TavroNativePicaBaseLevelBytes(std::uint8_t format, std::uint32_t width, std::uint32_t height) {
    if (format >= kBitsPerTexel.size()) return 0;
    return std::uint64_t{width} * height * kBitsPerTexel[format] / 8;
}

std::optional<std::uint8_t> TavroNativeCtxbPicaFormat(std::uint16_t formatWord, std::uint16_t typeWord) {
    for (const CtxbPair& pair : kCtxbPairs) {
        if (pair.formatWord == formatWord && pair.typeWord == typeWord) return pair.picaFormat;
    }
    return std::nullopt;
}

// Supplies the built-in table and resource lookup; the matching rules live only in the variant
// below, which takes both as arguments.
std::optional<TavroNativeUiTextureDescriptor> ResolveTavroNativeUiTextureDescriptor(std::string_view semantic,
                                                                                    std::string* error) {
    return ResolveTavroNativeUiTextureDescriptorIn(semantic, tavro::ui::TavroLocalizedMenuTextureDescriptors(),
                                                   tavro::ui::TavroLocalizedMenuTextureResource, error);
}

// Works in two steps: find the table entry the semantic names, then gather one encoding per PICA
// format over the languages. Any failure returns nothing, never a partly filled descriptor.
std::optional<TavroNativeUiTextureDescriptor> ResolveTavroNativeUiTextureDescriptorIn(
    std::string_view semantic, std::span<const tavro::ui::UiLocalizedMenuTextureDescriptor> table,
    const TavroNativeLocalizedResourceLookup& resourceFor, std::string* error) {
    using tavro::ui::UiLocalizedMenuTextureDescriptor;
    // Cleared first, so after a success the caller does not see a message left by an earlier call.
    if (error != nullptr) error->clear();
    const UiLocalizedMenuTextureDescriptor* entry = nullptr;
    if (semantic == "tavro/native/localized/file_select_active") {
        for (const UiLocalizedMenuTextureDescriptor& candidate : table) {
            if (candidate.kind == tavro::ui::UiLocalizedMenuTextureKind::FileSelectParts00) {
                entry = &candidate;
                break;
            }
        }
        if (entry == nullptr) return FailDescriptor(error, kNotLocalized);
    } else {
        constexpr std::string_view kPauseShared = "tavro/native/pause_shared/";
        constexpr std::string_view kLocalized = "tavro/native/localized/";
        const bool pauseShared = semantic.starts_with(kPauseShared);
        if (!pauseShared && !semantic.starts_with(kLocalized)) return FailDescriptor(error, kNotLocalized);
        const std::string_view name = semantic.substr(pauseShared ? kPauseShared.size() : kLocalized.size());
        for (const UiLocalizedMenuTextureDescriptor& candidate : table) {
            // The pause-shared prefix reaches only entries that own a slot, while the localized
            // prefix reaches any named entry, slot or not.
            if (pauseShared && candidate.pauseSharedSlot == tavro::ui::UiPauseSharedTextureSlot::None) continue;
            // A bare prefix leaves an empty name, which would compare equal to an entry whose name
            // was never set; the null test keeps such an entry from matching.
            if (candidate.name.data() != nullptr && candidate.name == name) {
                entry = &candidate;
                break;
            }
        }
        if (entry == nullptr) return FailDescriptor(error, kNotLocalized);
    }

    TavroNativeUiTextureDescriptor descriptor;
    descriptor.pauseSharedSlot = static_cast<std::uint8_t>(entry->pauseSharedSlot);
    descriptor.width = entry->width;
    descriptor.height = entry->height;
    for (std::size_t language = 0; language < tavro::ui::kTavroUiLanguageCount; ++language) {
        const tavro::ui::UiLocalizedMenuTextureResource resource =
            resourceFor(static_cast<tavro::ui::TavroUiLanguage>(language), entry->kind);
        // A language without a path or without verification is skipped rather than treated as an
        // error; only when no language remains does the descriptor fail below.
        if (resource.romfsPath.empty() || resource.verified == 0) continue;
        const std::optional<std::uint8_t> format = TavroNativeCtxbPicaFormat(resource.glFormat, resource.glType);
        // One verified language in an unsupported format fails the whole descriptor, even if other
        // languages were already accepted.
        if (!format) return FailDescriptor(error, "Tavro pause-shared CTXB format is not supported");
        if (const TavroNativeUiTextureEncoding* known = descriptor.FindEncoding(*format)) {
            // Languages may differ in format, but those sharing one must agree on size. Two
            // languages with 4096 bytes in format 8 make one encoding; 4096 and 2048 are an error.
            if (known->baseLevelBytes != resource.payloadSize) {
                return FailDescriptor(error, "Tavro CTXB payload size diverges for one PICA format");
            }
            continue;
        }
        descriptor.encodings.push_back({*format, resource.payloadSize});
    }
    if (descriptor.encodings.empty()) return FailDescriptor(error, "Tavro localized CTXB has no verified payload");
    // Ordering by format makes the list independent of which language introduced each encoding.
    std::sort(descriptor.encodings.begin(), descriptor.encodings.end(),
              [](const auto& a, const auto& b) { return a.format < b.format; });
    return descriptor;
}

// The atlas is 128 x 256 RGBA, 131072 bytes, cut into 16 x 16 cells of 8 x 16 texels and indexed
// by character code. Every 8-bit code therefore has a cell, though only those in kGlyphs are
// painted.
std::vector<std::uint8_t> TavroNativeCameraOptionGlyphAtlas() {
    constexpr std::size_t kWidth = 128;
    std::vector<std::uint8_t> rgba(kWidth * 256 * 4, 0);
    for (const Glyph& glyph : kGlyphs) {
        // Code 66 lands in column 66 % 16 = 2 and row 66 / 16 = 4, so its cell starts at texel
        // (16, 64).
        const std::size_t left = (glyph.code % 16) * 8;
        const std::size_t top = (glyph.code / 16) * 16;
        for (std::size_t row = 0; row < glyph.rows.size(); ++row) {
            for (std::size_t column = 0; column < 6; ++column) {
                // Column 0 reads bit 6 and column 5 reads bit 1; bits 7 and 0 are ignored. A row
                // of 0x40 lights the leftmost texel only.
                const bool set = (glyph.rows[row] >> (6 - column)) & 1;
                std::uint8_t* texel = &rgba[((top + row) * kWidth + left + column) * 4];
                const std::uint8_t value = set ? 255 : 0;
                texel[0] = texel[1] = texel[2] = value;
                // Unlit texels inside the 6 x 10 box are opaque black, while the rest of the atlas
                // keeps the zero fill and stays fully transparent.
                texel[3] = 255;
            }
        }
    }
    return rgba;
}

}  // namespace TavroNativeGame
