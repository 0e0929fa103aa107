#pragma once

// The classic gameplay HUD of the integrated interface: the HUD content laid out on a fixed canvas,
// one quad per drawn piece.

#include <array>
#include <cstdint>
#include <vector>

#include "tavro_native/ui/ui_hud_asset_catalog.h"
#include "tavro_native/ui/ui_hud_content.h"
#include "tavro_native/ui/ui_model.h"

namespace tavro::ui {

struct VarmoHudPoint {
    float x = 0.0f;
    float y = 0.0f;
};

struct VarmoHudSize {
    float width = 0.0f;
    float height = 0.0f;
};

struct VarmoGameplayHudLayout {
    float canvasWidth = 0.0f;
    float canvasHeight = 0.0f;
    std::uint16_t heartsPerRow = 0;
    VarmoHudPoint heartOrigin;
    VarmoHudSize heartSize;
    VarmoHudPoint heartSpacing;
    UiRect magicFrame;
    UiRect magicFill;
    UiRect doscaIcon;
    UiRect doscaDigits;  // three digits of a third of its width
    UiRect keyIcon;
    UiRect keyDigits;  // digits of half its width
    std::array<UiRect, 5> buttonFrames{};
    std::array<UiRect, 5> buttonIcons{};
    std::array<UiRect, 5> ammoDigits{};  // digits of half their width
    std::uint8_t doscaDigitProfile = 0;
    std::uint8_t countDigitProfile = 0;  // small keys and ammo
};

struct VarmoGameplayHudBuildStats {
    std::uint32_t primitives = 0;
    std::uint32_t missingAssets = 0;   // keys not in the catalog
    std::uint32_t unknownContent = 0;  // pieces skipped or drawn with defaults for unknown content
};

VarmoGameplayHudLayout BuildCanonicalVarmoGameplayHudLayout();

// Appends to `out` (never clears it).
VarmoGameplayHudBuildStats AppendVarmoGameplayHudPresentation(const UiHudContentSnapshot& content,
                                                              const TavroHudAssetCatalog& catalog,
                                                              const VarmoGameplayHudLayout& layout,
                                                              std::vector<UiPrimitive>& out);

}  // namespace tavro::ui
