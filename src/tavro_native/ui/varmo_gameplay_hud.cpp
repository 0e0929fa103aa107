/*
 * Turns a snapshot of HUD content into textured primitives appended to the caller's list. The
 * entry point first checks the visibility mode, then runs one function per HUD group; these decide
 * what to show and pass pieces to a shared writer, which looks up the asset, computes the texture
 * coordinates and updates the statistics. Content whose status is not known is left out or
 * replaced by a default, and a missing asset drops just its own piece, so a partial snapshot still
 * gives a partial HUD. Hearts must run first, since they set the unknown count instead of adding
 * to it.
 */
#include "tavro_native/ui/varmo_gameplay_hud.h"

#include <algorithm>

namespace tavro::ui {
namespace {

constexpr UiColor kNoTint{1.0f, 1.0f, 1.0f, 1.0f};
// About 0.27; it scales the button's frame, icon and ammo digits alike.
constexpr float kDimmedButtonAlpha = 70.0f / 255.0f;
constexpr std::uint8_t kButtonDimmed = 255;
// Two item values mean an empty button. The second equals kButtonDimmed in number, but that one is
// compared with the button state, not the item.
constexpr std::uint8_t kNoItemA = 254;
constexpr std::uint8_t kNoItemB = 255;
constexpr std::uint8_t kCountLimit = 128;  // counts at or above this are not drawn

bool Known(std::uint8_t status) { return status == kUiContentKnown; }

// Callers fill this by position, so the order of the members is part of its use; the trailing
// defaults give an untinted, uncropped piece.
struct Piece {
    TavroHudAssetKey key;
    UiPrimitiveRole role;
    UiRect rect;
    UiColor color = kNoTint;
    std::uint32_t layer = 0;
    std::uint32_t order = 0;
    float fraction = 1.0f;
};

class HudWriter {
public:
    HudWriter(const TavroHudAssetCatalog& catalog, std::vector<UiPrimitive>& out, VarmoGameplayHudBuildStats& stats)
        : catalog_(catalog), out_(out), stats_(stats) {}

    // Returns false, with nothing appended, when the catalog has no binding for the key. Callers
    // use this to drop parts that make no sense alone.
    bool Append(const Piece& piece) {
        const TavroHudAssetBinding* binding = catalog_.Find(piece.key);
        if (binding == nullptr) {
            ++stats_.missingAssets;
            return false;
        }
        // The clamp means callers may pass a raw ratio: a value above its capacity draws as full.
        const float f = std::clamp(piece.fraction, 0.0f, 1.0f);
        const float atlasWidth = binding->atlasWidth;
        const float atlasHeight = binding->atlasHeight;
        UiPrimitive& p = out_.emplace_back();
        p.subsystem = UiSubsystem::GameplayHud;
        p.role = piece.role;
        p.elementIndex = piece.order;
        p.layer = piece.layer;
        p.texture = binding->texture;
        p.destination = {piece.rect.x, piece.rect.y, piece.rect.width * f, piece.rect.height};
        // The source width shrinks by the same factor as the destination, so a partial bar is cut
        // off at the right and not squeezed. At 0.25 a 48-wide fill shows the left quarter of its
        // region in 12 units.
        p.source = {binding->region.x / atlasWidth, binding->region.y / atlasHeight,
                    binding->region.width / atlasWidth * f, binding->region.height / atlasHeight};
        p.color = piece.color;
        p.visible = true;
        ++stats_.primitives;
        return true;
    }

    // A count of up to two digits: one digit sits in the second cell; orders are base and base + 1.
    void AppendCount(unsigned n, const UiRect& area, std::uint8_t profile, UiPrimitiveRole role, UiColor color,
                     std::uint32_t baseOrder) {
        // `n` must be at most 99, which the callers ensure by clamping; 100 would ask for a tens
        // digit of 10. With the key area at x 42 and width 16, a 7 is drawn at x 50 with order
        // base + 1.
        const float w = area.width * 0.5f;
        const auto digit = [&](unsigned value, float x, std::uint32_t order) {
            // Each digit profile takes a block of 20 asset indices, so profile 4 and digit 5 give
            // index 85.
            Append({{kTavroHudDigit, static_cast<std::uint16_t>(profile * 20 + value)}, role, {x, area.y, w, area.height},
                    color, 30, order});
        };
        if (n < 10) {
            digit(n, area.x + w, baseOrder + 1);
        } else {
            digit(n / 10, area.x, baseOrder);
            digit(n % 10, area.x + w, baseOrder + 1);
        }
    }

private:
    const TavroHudAssetCatalog& catalog_;
    std::vector<UiPrimitive>& out_;
    VarmoGameplayHudBuildStats& stats_;
};

void AppendHearts(const UiHudContentSnapshot& c, const VarmoGameplayHudLayout& layout, HudWriter& writer,
                  VarmoGameplayHudBuildStats& stats) {
    if (!Known(c.heartContainers.status) || !Known(c.health.status)) {
        // Assigned, not incremented: this is right only while the function runs first on fresh
        // statistics, otherwise it would erase earlier counts.
        stats.unknownContent = 1;
        return;
    }
    // The variant shifts the asset index to another set of hearts; an unknown status falls back to
    // the plain set.
    const std::uint16_t variant = Known(c.doubleDefense.status) ? kTavroHudDoubleDefenseHeart * c.doubleDefense.value : 0;
    // The content keeps the guest's signed halfword: a negative health fills nothing.
    const int health = static_cast<std::int16_t>(c.health.value);
    // At least one per row, because the value is used as a divisor below.
    const unsigned perRow = std::max<unsigned>(layout.heartsPerRow, 1);
    for (unsigned i = 0; i < c.heartContainers.value; ++i) {
        // A heart holds 16 units. With health 40 and five containers the fills are 16, 16, 8, 0
        // and 0; empty containers are still drawn.
        const int fill = std::clamp(health - 16 * static_cast<int>(i), 0, 16);
        // With ten per row and a spacing of 10, heart 12 lands in column 2 of row 1, at (20, 10)
        // from the origin.
        const UiRect rect{layout.heartOrigin.x + layout.heartSpacing.x * static_cast<float>(i % perRow),
                          layout.heartOrigin.y + layout.heartSpacing.y * static_cast<float>(i / perRow),
                          layout.heartSize.width, layout.heartSize.height};
        writer.Append({{kTavroHudHeart, static_cast<std::uint16_t>(fill + variant)}, UiPrimitiveRole::Heart, rect, kNoTint,
                       10, i});
    }
}

void AppendMagic(const UiHudContentSnapshot& c, const VarmoGameplayHudLayout& layout, HudWriter& writer) {
    const UiHudMagicContent& m = c.magic;
    // Unlike hearts and buttons, unknown magic is skipped without being counted. The test for zero
    // capacity also protects the division below.
    if (!Known(m.magicAcquired.status) || m.magicAcquired.value != 1 || !Known(m.magic.status) ||
        !Known(m.magicCapacity.status) || m.magicCapacity.value == 0) {
        return;
    }
    const auto frame = static_cast<std::uint16_t>(Known(m.doubleMagic.status) ? m.doubleMagic.value : 0);
    writer.Append({{kTavroHudMagicFrame, frame}, UiPrimitiveRole::MagicFrame, layout.magicFrame, kNoTint, 10, 0});
    const float fraction = static_cast<float>(m.magic.value) / static_cast<float>(m.magicCapacity.value);
    // Empty magic still appends a fill piece, with zero width, and it is counted as a primitive.
    writer.Append({{kTavroHudMagicFill, 0}, UiPrimitiveRole::MagicFill, layout.magicFill, kNoTint, 11, 0, fraction});
}

void AppendDosca(const UiHudContentSnapshot& c, const VarmoGameplayHudLayout& layout, HudWriter& writer) {
    if (!Known(c.dosca.status)) return;
    writer.Append({{kTavroHudDoscaIcon, 0}, UiPrimitiveRole::DoscaIcon, layout.doscaIcon, kNoTint, 20, 0});
    // The cap keeps the hundreds digit within 0 to 9. Leading zeros are drawn, so 45 appears as 0,
    // 4, 5.
    const unsigned n = std::min<unsigned>(c.dosca.value, 999);
    const unsigned digits[3] = {n / 100, (n / 10) % 10, n % 10};
    const float w = layout.doscaDigits.width / 3.0f;
    for (std::uint32_t k = 0; k < 3; ++k) {
        const UiRect rect{layout.doscaDigits.x + w * static_cast<float>(k), layout.doscaDigits.y, w,
                          layout.doscaDigits.height};
        writer.Append({{kTavroHudDigit, static_cast<std::uint16_t>(layout.doscaDigitProfile * 20 + digits[k])},
                       UiPrimitiveRole::CounterDigit, rect, kNoTint, 30, k});
    }
}

void AppendSmallKeys(const UiHudContentSnapshot& c, const VarmoGameplayHudLayout& layout, HudWriter& writer) {
    if (!Known(c.smallKeys.status) || c.smallKeys.value >= kCountLimit) return;
    writer.Append({{kTavroHudSmallKeyIcon, 0}, UiPrimitiveRole::SmallKeyIcon, layout.keyIcon, kNoTint, 20, 0});
    // Values from 100 to 127 show as 99. Base order 10 keeps these digits apart from the dosca
    // digits, which share role and layer and use orders 0 to 2.
    writer.AppendCount(std::min<unsigned>(c.smallKeys.value, 99), layout.keyDigits, layout.countDigitProfile,
                       UiPrimitiveRole::CounterDigit, kNoTint, 10);
}

// The layout's frame, icon and ammo arrays are indexed by button, so they need an entry for each
// button in the content.
void AppendButtons(const UiHudContentSnapshot& c, const VarmoGameplayHudLayout& layout, HudWriter& writer,
                   VarmoGameplayHudBuildStats& stats) {
    for (std::uint32_t b = 0; b < c.buttons.size(); ++b) {
        const UiHudButtonContent& button = c.buttons[b];
        float alpha = 1.0f;
        // An unknown state is counted but still drawn at full alpha. If the item is unknown too,
        // the button adds two to the count.
        if (!Known(button.buttonState.status)) ++stats.unknownContent;
        else if (button.buttonState.value == kButtonDimmed) alpha = kDimmedButtonAlpha;
        const UiColor color{1.0f, 1.0f, 1.0f, alpha};

        writer.Append({{kTavroHudButtonFrame, static_cast<std::uint16_t>(b)}, UiPrimitiveRole::Button,
                       layout.buttonFrames[b], color, 20, b});
        if (!Known(button.item.status)) {
            ++stats.unknownContent;
            continue;
        }
        if (button.item.value == kNoItemA || button.item.value == kNoItemB) continue;
        // The ammo count depends on the icon: without its asset no number is left floating over
        // the frame.
        const bool icon = writer.Append({{kTavroHudItemIcon, button.item.value}, UiPrimitiveRole::ButtonItem,
                                         layout.buttonIcons[b], color, 21, b});
        if (icon && Known(button.ammo.status) && button.ammo.value < kCountLimit) {
            // Steps of ten leave room for both digits of a button: button 2 uses orders 120 and
            // 121.
            writer.AppendCount(std::min<unsigned>(button.ammo.value, 99), layout.ammoDigits[b], layout.countDigitProfile,
                               UiPrimitiveRole::AmmoDigit, color, 100 + 10 * b);
        }
    }
}

}  // namespace

// Positions are in units of a 426.67 by 240 canvas, a 16:9 shape.
VarmoGameplayHudLayout BuildCanonicalVarmoGameplayHudLayout() {
    VarmoGameplayHudLayout l;
    l.canvasWidth = 1280.0f / 3.0f;
    l.canvasHeight = 240.0f;
    l.heartsPerRow = 10;
    l.heartOrigin = {0.0f, 0.0f};
    l.heartSize = {11.0f, 11.0f};
    // The step is one unit less than the heart size, so neighbouring hearts overlap by one unit.
    l.heartSpacing = {10.0f, 10.0f};
    l.magicFrame = {18.0f, 34.0f, 64.0f, 16.0f};
    l.magicFill = {26.0f, 37.0f, 48.0f, 7.0f};
    l.doscaIcon = {26.0f, 206.0f, 16.0f, 16.0f};
    l.doscaDigits = {42.0f, 206.0f, 24.0f, 16.0f};
    l.keyIcon = {26.0f, 190.0f, 16.0f, 16.0f};
    l.keyDigits = {42.0f, 190.0f, 16.0f, 16.0f};
    l.buttonFrames = {{{266.6667f, 17.0f, 30.0f, 30.0f},
                       {333.6667f, 18.0f, 27.0f, 27.0f},
                       {355.6667f, 34.0f, 27.0f, 27.0f},
                       {377.6667f, 18.0f, 27.0f, 27.0f},
                       {360.6667f, 16.0f, 16.0f, 16.0f}}};
    // The three 24-unit icons are centred in their 27-unit frames by an offset of 1.5; the first
    // and last entries equal their frames. Moving a frame means moving its icon and ammo entries
    // as well.
    l.buttonIcons = {{{266.6667f, 17.0f, 30.0f, 30.0f},
                      {335.1667f, 19.5f, 24.0f, 24.0f},
                      {357.1667f, 35.5f, 24.0f, 24.0f},
                      {379.1667f, 19.5f, 24.0f, 24.0f},
                      {360.6667f, 16.0f, 16.0f, 16.0f}}};
    // Each area starts 1 unit right of and 17 below its frame's corner, and its width of 16 gives
    // two cells of 8.
    l.ammoDigits = {{{267.6667f, 34.0f, 16.0f, 8.0f},
                     {334.6667f, 35.0f, 16.0f, 8.0f},
                     {356.6667f, 51.0f, 16.0f, 8.0f},
                     {378.6667f, 35.0f, 16.0f, 8.0f},
                     {361.6667f, 33.0f, 16.0f, 8.0f}}};
    l.doscaDigitProfile = 4;
    l.countDigitProfile = 0;
    return l;
}

// Adds to `out` without clearing it, so earlier primitives stay in place.
VarmoGameplayHudBuildStats AppendVarmoGameplayHudPresentation(const UiHudContentSnapshot& content,
                                                              const TavroHudAssetCatalog& catalog,
                                                              const VarmoGameplayHudLayout& layout,
                                                              std::vector<UiPrimitive>& out) {
    VarmoGameplayHudBuildStats stats;
    if (Known(content.hudVisibilityMode.status)) {
        const std::uint16_t mode = content.hudVisibilityMode.value;
        // In these modes nothing is appended and the statistics stay at their initial values. An
        // unknown mode does not hide the HUD.
        if (mode == 1 || mode == 2 || mode == 52) return stats;
    }
    HudWriter writer(catalog, out, stats);
    AppendHearts(content, layout, writer, stats);
    AppendMagic(content, layout, writer);
    AppendDosca(content, layout, writer);
    AppendSmallKeys(content, layout, writer);
    AppendButtons(content, layout, writer, stats);
    return stats;
}

}  // namespace tavro::ui
