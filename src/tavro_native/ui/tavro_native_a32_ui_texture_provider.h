#pragma once

// The interface's textures from guest memory: the title's texture objects checked against what their
// semantic promises, read through the PICA physical view, rewritten by the override pack and an
// optional texture transform, decoded, and finally offered to a custom source (texture packs).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavro_native/ui/tavro_ui_renderer.h"
#include "tavro_native/ui/ui_resources.h"

namespace TavroNativeGame {

class TavroPicaPhysicalMemoryView;
class TopScreenTextureOverridePack;
struct TavroPicaTextureState;
struct TavroPicaResourceSnapshot;

// One acceptable encoding: a PICA format (0-13) and the size of its base level.
struct TavroNativeUiTextureEncoding {
    std::uint8_t format = 0;
    std::uint64_t baseLevelBytes = 0;
    bool operator==(const TavroNativeUiTextureEncoding&) const = default;
};

inline constexpr std::uint8_t kTavroNativeNotPauseShared = 16;

// What a semantic promises. Encodings hold at most one per format, sorted by format.
struct TavroNativeUiTextureDescriptor {
    std::uint8_t pauseSharedSlot = kTavroNativeNotPauseShared;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<TavroNativeUiTextureEncoding> encodings;

    const TavroNativeUiTextureEncoding* FindEncoding(std::uint8_t format) const;
};

// 0 for a format above 13.
std::uint64_t TavroNativePicaBaseLevelBytes(std::uint8_t format, std::uint32_t width, std::uint32_t height);
// The PICA format of a CTXB (format, type) word pair, or none.
std::optional<std::uint8_t> TavroNativeCtxbPicaFormat(std::uint16_t formatWord, std::uint16_t typeWord);

std::optional<TavroNativeUiTextureDescriptor> ResolveTavroNativeUiTextureDescriptor(std::string_view semantic,
                                                                                    std::string* error);
// The same over other tables (the title's are the default).
using TavroNativeLocalizedResourceLookup = std::function<tavro::ui::UiLocalizedMenuTextureResource(
    tavro::ui::TavroUiLanguage, tavro::ui::UiLocalizedMenuTextureKind)>;
std::optional<TavroNativeUiTextureDescriptor> ResolveTavroNativeUiTextureDescriptorIn(
    std::string_view semantic, std::span<const tavro::ui::UiLocalizedMenuTextureDescriptor> table,
    const TavroNativeLocalizedResourceLookup& resourceFor, std::string* error);

// The 128 x 256 RGBA8 glyph atlas of "tavro/topscreen/camera_option_glyphs".
std::vector<std::uint8_t> TavroNativeCameraOptionGlyphAtlas();

struct TavroNativeUiCustomTextureRequest {
    std::uint16_t nativeWidth = 0;
    std::uint16_t nativeHeight = 0;
    std::uint32_t format = 0;                     // PICA texture format
    std::span<const std::uint8_t> nativeBytes;    // base level as the guest holds it
    std::span<const std::uint8_t> decodedPixels;  // RGBA8
};

struct TavroNativeUiCustomTexture {
    enum class State : std::uint8_t {
        None = 0,
        Pending = 1,
        Ready = 2,
    };
    State state = State::None;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> pixels;  // RGBA8, shared with the source's cache
};

struct TavroNativeUiCustomTextureSource {
    std::function<TavroNativeUiCustomTexture(const TavroNativeUiCustomTextureRequest&)> resolve;
    std::function<std::uint64_t()> generation;
};

struct TavroNativeA32UiTextureProviderStats {
    std::uint64_t resolves = 0;
    std::uint64_t physical_reads = 0;
    std::uint64_t translated_guest_reads = 0;
    std::uint64_t bytes_read = 0;
    std::uint64_t metadata_reads = 0;
    std::uint64_t source_failures = 0;
    std::uint64_t rejections = 0;
    std::uint64_t decode_failures = 0;
    std::uint64_t override_checks = 0;
    std::uint64_t overrides_applied = 0;
    std::uint64_t overrides_already_applied = 0;
    std::uint64_t override_no_matches = 0;
    std::uint64_t profile_texture_hits = 0;
    std::uint64_t profile_texture_failures = 0;
    std::uint64_t custom_replacements = 0;
    std::uint64_t custom_pending = 0;
};

class TavroNativeA32UiTextureProvider : public tavro::ui::UiTextureProvider {
public:
    // The texture transform slot (the HD font runtime when its pack is loaded); runs on generated text.
    using FontTextureResolver = std::function<void(const TavroPicaTextureState&, TavroPicaResourceSnapshot&)>;

    // The pack may be null.
    TavroNativeA32UiTextureProvider(const TavroPicaPhysicalMemoryView& view, const TopScreenTextureOverridePack* pack)
        : view_(&view), pack_(pack) {}

    void SetCustomTextureSource(TavroNativeUiCustomTextureSource source) { customSource_ = std::move(source); }
    const TavroNativeUiCustomTextureSource& CustomTextureSource() const { return customSource_; }

    bool Resolve(const tavro::ui::UiTextureIdentity& identity, tavro::ui::UiTexturePixels& pixels,
                 std::string* error) const override;
    // The custom source's generation, else 0.
    std::uint64_t Revision() const override;
    // Offers decoded pixels to the custom source, which may replace them or mark them pending.
    void ApplyCustomTexture(std::uint8_t format, std::span<const std::uint8_t> nativeBytes,
                            tavro::ui::UiTexturePixels& pixels) const;

    const TavroNativeA32UiTextureProviderStats& Stats() const { return stats_; }

    FontTextureResolver fontTextureResolver;

private:
    bool ResolveGuestTexture(const tavro::ui::UiTextureIdentity& identity, tavro::ui::UiTexturePixels& pixels,
                             std::string* error) const;

    const TavroPicaPhysicalMemoryView* view_;
    const TopScreenTextureOverridePack* pack_;
    TavroNativeUiCustomTextureSource customSource_;
    mutable TavroNativeA32UiTextureProviderStats stats_;
};

}  // namespace TavroNativeGame
