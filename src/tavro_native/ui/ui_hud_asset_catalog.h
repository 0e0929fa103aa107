#pragma once

// HUD asset keys (heart with fill level, item icon, digit glyph ...) bound to a texture identity and a
// pixel region of an atlas in the "tavro/" namespace.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tavro_native/ui/ui_model.h"

namespace tavro::ui {

// Kinds: 0 heart (fill 0-16, +256 double defense), 1 magic frame, 2 magic fill, 3 dosca icon,
// 4 small-key icon, 5 button frame, 6 item icon (item id), 7 digit glyph (profile x 20 + variant x 10 + digit).
struct TavroHudAssetKey {
    std::uint8_t kind = 0;
    std::uint16_t index = 0;
    bool operator==(const TavroHudAssetKey&) const = default;
};

inline constexpr std::uint8_t kTavroHudHeart = 0;
inline constexpr std::uint8_t kTavroHudMagicFrame = 1;
inline constexpr std::uint8_t kTavroHudMagicFill = 2;
inline constexpr std::uint8_t kTavroHudDoscaIcon = 3;
inline constexpr std::uint8_t kTavroHudSmallKeyIcon = 4;
inline constexpr std::uint8_t kTavroHudButtonFrame = 5;
inline constexpr std::uint8_t kTavroHudItemIcon = 6;
inline constexpr std::uint8_t kTavroHudDigit = 7;
inline constexpr std::uint16_t kTavroHudDoubleDefenseHeart = 256;

struct TavroHudAssetBinding {
    TavroHudAssetKey key;
    UiTextureIdentity texture;
    UiRect region;  // atlas pixels
    std::uint16_t atlasWidth = 0;
    std::uint16_t atlasHeight = 0;
};

// Bindings in insertion order, no two with the same key.
class TavroHudAssetCatalog {
public:
    // False with "HUD asset is not owned by the tavro namespace", "HUD asset region is outside its
    // Tavro atlas" or "duplicate Tavro HUD asset key" (the first failing check decides).
    bool Add(TavroHudAssetBinding binding, std::string* error);
    const TavroHudAssetBinding* Find(TavroHudAssetKey key) const;
    std::size_t Size() const { return bindings_.size(); }
    const std::vector<TavroHudAssetBinding>& Bindings() const { return bindings_; }

private:
    std::vector<TavroHudAssetBinding> bindings_;
};

struct TavroHudTextureSources {
    UiTextureIdentity hudAtlas;       // 512 x 256
    UiTextureIdentity itemIconAtlas;  // 512 x 512
    UiTextureIdentity digitAtlas;     // 256 x 128
    bool operator==(const TavroHudTextureSources&) const = default;
};

// Whether the identity's key begins with "tavro/".
bool IsTavroHudTextureIdentity(const UiTextureIdentity& identity);

// The verified bindings of each atlas whose key is in the namespace; 330 with all three.
TavroHudAssetCatalog BuildVerifiedTavroHudAssetCatalog(const TavroHudTextureSources& sources);

}  // namespace tavro::ui
