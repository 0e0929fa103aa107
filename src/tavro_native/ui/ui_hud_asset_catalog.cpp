/*
 * Fills a catalog that maps HUD asset keys to atlas regions, taking each of the three atlases only
 * if its identity lies in the namespace. The helpers compute keys and regions and pass them to
 * Add, which checks each binding and refuses duplicates. They give no error string and ignore the
 * result, so a refused binding is simply absent and shows up as a null from Find.
 */
#include "tavro_native/ui/ui_hud_asset_catalog.h"

#include <string_view>

#include "tavro_native/ui/ui_resources.h"

namespace tavro::ui {
namespace {

constexpr std::string_view kNamespacePrefix = "tavro/";

bool Fail(std::string* error, const char* message) {
    if (error != nullptr) *error = message;
    return false;
}

UiRect ToRect(const UiAtlasRegion& region) {
    return {static_cast<float>(region.x), static_cast<float>(region.y), static_cast<float>(region.width),
            static_cast<float>(region.height)};
}

void AddHudAtlas(TavroHudAssetCatalog& catalog, const UiTextureIdentity& atlas) {
    const auto add = [&](TavroHudAssetKey key, UiRect region) {
        catalog.Add({key, atlas, region, 512, 256}, nullptr);
    };
    add({kTavroHudDoscaIcon, 0}, {128, 96, 18, 18});
    add({kTavroHudSmallKeyIcon, 0}, {152, 96, 18, 18});
    // Seventeen fill levels share five pictures, as the integer division rounds up to quarters:
    // fill 0 gives row 0, 1-4 give 16, 5-8 give 32, and 13-16 give 64. Normal hearts start at y
    // 80, double-defense hearts at y 0.
    for (std::uint16_t fill = 0; fill <= 16; ++fill) {
        const auto row = static_cast<float>(16 * ((fill + 3) / 4));
        add({kTavroHudHeart, fill}, {240, 80 + row, 12, 12});
        add({kTavroHudHeart, static_cast<std::uint16_t>(fill + kTavroHudDoubleDefenseHeart)}, {240, row, 12, 12});
    }
}

void AddItemIcons(TavroHudAssetCatalog& catalog, const UiTextureIdentity& atlas) {
    for (const TavroItemIconAtlasRegionRecord& row : TavroItemIconAtlasRegions()) {
        if (row.availability != 0) continue;
        catalog.Add({{kTavroHudItemIcon, static_cast<std::uint16_t>(row.itemId)}, atlas, ToRect(row.region), 512, 512},
                    nullptr);
    }
}

void AddDigits(TavroHudAssetCatalog& catalog, const UiTextureIdentity& atlas) {
    for (const TavroNumberGlyphRegionRecord& row : TavroNumberGlyphAtlasRegions()) {
        if (row.availability != 0) continue;
        // Leaves room for 2 variants of 10 digits per profile: profile 1, variant 1, digit 7 gives
        // 20 + 10 + 7 = 37. A digit above 9 or a variant above 1 would run into another glyph's
        // index.
        const auto index = static_cast<std::uint16_t>(row.profile * 20 + row.variant * 10 + row.digit);
        catalog.Add({{kTavroHudDigit, index}, atlas, ToRect(row.region), 256, 128}, nullptr);
    }
}

}  // namespace

bool IsTavroHudTextureIdentity(const UiTextureIdentity& identity) {
    return identity.semantic.size() >= kNamespacePrefix.size() && identity.semantic.starts_with(kNamespacePrefix);
}

bool TavroHudAssetCatalog::Add(TavroHudAssetBinding binding, std::string* error) {
    if (!IsTavroHudTextureIdentity(binding.texture)) return Fail(error, "HUD asset is not owned by the tavro namespace");
    const UiRect& r = binding.region;
    // A region may touch the far edge: in a 512-wide atlas, x 500 with width 12 fits and width 13
    // does not. A NaN coordinate fails these comparisons and is refused too.
    const bool inside = binding.atlasWidth != 0 && binding.atlasHeight != 0 && r.width > 0.0f && r.height > 0.0f &&
                        r.x >= 0.0f && r.y >= 0.0f && r.x + r.width <= static_cast<float>(binding.atlasWidth) &&
                        r.y + r.height <= static_cast<float>(binding.atlasHeight);
    if (!inside) return Fail(error, "HUD asset region is outside its Tavro atlas");
    // The first binding of a key stays; a later one never replaces it.
    if (Find(binding.key) != nullptr) return Fail(error, "duplicate Tavro HUD asset key");
    bindings_.push_back(std::move(binding));
    return true;
}

// Scans linearly, and the pointer refers into the vector, so a later successful Add may invalidate
// it.
const TavroHudAssetBinding* TavroHudAssetCatalog::Find(TavroHudAssetKey key) const {
    for (const TavroHudAssetBinding& binding : bindings_) {
        if (binding.key == key) return &binding;
    }
    return nullptr;
}

// The three helpers use separate key kinds, so their order affects only the order of Bindings(),
// not which entries are accepted. Kinds 1, 2 and 5 get no binding here, so Find returns null for
// them.
TavroHudAssetCatalog BuildVerifiedTavroHudAssetCatalog(const TavroHudTextureSources& sources) {
    TavroHudAssetCatalog catalog;
    if (IsTavroHudTextureIdentity(sources.hudAtlas)) AddHudAtlas(catalog, sources.hudAtlas);
    if (IsTavroHudTextureIdentity(sources.itemIconAtlas)) AddItemIcons(catalog, sources.itemIconAtlas);
    if (IsTavroHudTextureIdentity(sources.digitAtlas)) AddDigits(catalog, sources.digitAtlas);
    return catalog;
}

}  // namespace tavro::ui
