/*
 * Turns enum values, item ids and glyph coordinates into rows of constant tables. Tables with two
 * or more keys are stored flat, except the upgrade capacities, so each key is range-checked on its
 * own before the keys are combined into one row number. The pause, file-select and name-entry
 * helpers first translate their own key into a texture or atlas kind and then go through the
 * general lookup. Pointer results refer to a table row itself, while resource records are returned
 * as copies.
 */
#include "tavro_native/ui/ui_resources.h"

#include "tavro_native/ui/ui_resource_tables.h"

namespace tavro::ui {
namespace {

// The enums have an unsigned underlying type, so one upper-bound check is enough after the cast.
// None equals the row count in each of these three enums (10, 23 and 4), so the same check rejects
// it.
constexpr std::size_t Index(TavroUiLanguage language) { return static_cast<std::size_t>(language); }
constexpr std::size_t Index(UiLocalizedMenuTextureKind kind) { return static_cast<std::size_t>(kind); }
constexpr std::size_t Index(UiFrontendAtlasKind kind) { return static_cast<std::size_t>(kind); }
using resource_tables::kAtlasKindCount;

// A miss reports None for language and kind, not the values asked for, along with a null
// descriptor and zero sizes.
UiLocalizedMenuTextureResource DefaultResource() { return {}; }
UiFrontendAtlasResource DefaultAtlas() { return {}; }

}  // namespace

const TavroFrontendLanguageResource* TavroFrontendLanguageResourceFor(TavroUiLanguage language) {
    if (Index(language) >= kTavroUiLanguageCount) return nullptr;
    // The row is picked by position and its language field is not compared, so the table must stay
    // in enum order.
    return &TavroFrontendLanguageResources()[Index(language)];
}

bool TavroNameEntryLoadsLocalizedAlphabets(TavroUiLanguage language) {
    const TavroFrontendLanguageResource* record = TavroFrontendLanguageResourceFor(language);
    return record != nullptr && record->loadsLocalizedAlphabets != 0;
}

const UiLocalizedMenuTextureDescriptor* TavroLocalizedMenuTextureDescriptorFor(UiLocalizedMenuTextureKind kind) {
    if (Index(kind) >= kUiLocalizedMenuTextureKindCount) return nullptr;
    return &TavroLocalizedMenuTextureDescriptors()[Index(kind)];
}

UiLocalizedMenuTextureResource TavroLocalizedMenuTextureResource(TavroUiLanguage language,
                                                                 UiLocalizedMenuTextureKind kind) {
    // Checking only the combined row would not do: language 0 with kind 23 would land on row 23,
    // the first texture of language 1.
    if (Index(language) >= kTavroUiLanguageCount || Index(kind) >= kUiLocalizedMenuTextureKindCount) {
        return DefaultResource();
    }
    // UsEnglish (1) with ItemIcons (10) reads row 1 x 23 + 10 = 33; the last valid pair, 9 and 22,
    // reads row 229 of 230.
    return TavroLocalizedMenuTextureResources()[Index(language) * kUiLocalizedMenuTextureKindCount + Index(kind)];
}

UiLocalizedMenuTextureKind TavroPauseSharedTextureKind(UiPauseSharedTextureSlot slot) {
    const auto value = static_cast<std::size_t>(slot);
    // Values without a named slot still convert, so 4 becomes EquipmentPage. Slot None (16) must
    // be stopped here, because as a texture kind 16 is PauseTopMap.
    return value < kUiPauseSharedTextureSlotCount ? static_cast<UiLocalizedMenuTextureKind>(value)
                                                  : UiLocalizedMenuTextureKind::None;
}

UiLocalizedMenuTextureResource TavroPauseSharedTextureResource(TavroUiLanguage language, UiPauseSharedTextureSlot slot) {
    const UiLocalizedMenuTextureKind kind = TavroPauseSharedTextureKind(slot);
    if (kind == UiLocalizedMenuTextureKind::None) return DefaultResource();
    return TavroLocalizedMenuTextureResource(language, kind);
}

// The two enums number these textures differently (NameEntry00 is 0 here but 20 as a texture), so
// a cast cannot replace the switch.
UiLocalizedMenuTextureKind TavroLocalizedMenuTextureKindForFrontendAtlas(UiFrontendAtlasKind atlasKind) {
    switch (atlasKind) {
        case UiFrontendAtlasKind::NameEntry00: return UiLocalizedMenuTextureKind::NameEntryParts00;
        case UiFrontendAtlasKind::NameEntry01: return UiLocalizedMenuTextureKind::NameEntryParts01;
        case UiFrontendAtlasKind::FileSelect00: return UiLocalizedMenuTextureKind::FileSelectParts00;
        case UiFrontendAtlasKind::FileSelect01: return UiLocalizedMenuTextureKind::FileSelectParts01;
        default: return UiLocalizedMenuTextureKind::None;
    }
}

// Inverse of the mapping above for its four pairs; a change to one switch needs the same change in
// the other.
UiFrontendAtlasKind TavroFrontendAtlasKindForLocalizedMenuTexture(UiLocalizedMenuTextureKind kind) {
    switch (kind) {
        case UiLocalizedMenuTextureKind::FileSelectParts00: return UiFrontendAtlasKind::FileSelect00;
        case UiLocalizedMenuTextureKind::FileSelectParts01: return UiFrontendAtlasKind::FileSelect01;
        case UiLocalizedMenuTextureKind::NameEntryParts00: return UiFrontendAtlasKind::NameEntry00;
        case UiLocalizedMenuTextureKind::NameEntryParts01: return UiFrontendAtlasKind::NameEntry01;
        default: return UiFrontendAtlasKind::None;
    }
}

// Reads the menu texture table, not the atlas table, so the result carries the descriptor and
// pixel format that the atlas record lacks.
UiLocalizedMenuTextureResource TavroLocalizedMenuTextureResourceForFrontendAtlas(TavroUiLanguage language,
                                                                                 UiFrontendAtlasKind atlasKind) {
    const UiLocalizedMenuTextureKind kind = TavroLocalizedMenuTextureKindForFrontendAtlas(atlasKind);
    if (kind == UiLocalizedMenuTextureKind::None) return DefaultResource();
    return TavroLocalizedMenuTextureResource(language, kind);
}

UiFrontendAtlasResource TavroFrontendAtlasResource(TavroUiLanguage language, UiFrontendAtlasKind atlasKind) {
    if (Index(language) >= kTavroUiLanguageCount || Index(atlasKind) >= kAtlasKindCount) return DefaultAtlas();
    // UsEnglish (1) with FileSelect01 (3) reads row 1 x 4 + 3 = 7.
    return resource_tables::Atlases()[Index(language) * kAtlasKindCount + Index(atlasKind)];
}

// Part 00 comes first, then 01. An out-of-range language still yields two entries, both default
// records.
std::array<UiFrontendAtlasResource, 2> TavroNameEntryAtlasResources(TavroUiLanguage language) {
    return {TavroFrontendAtlasResource(language, UiFrontendAtlasKind::NameEntry00),
            TavroFrontendAtlasResource(language, UiFrontendAtlasKind::NameEntry01)};
}

// Exactly 1 selects the second atlas; 0 and 2 to 255 all select the first.
bool TavroFileSelectAtlasVariantFromNativeFlag(std::uint8_t flag) { return flag == 1; }

UiFrontendAtlasResource TavroFileSelectAtlasResource(TavroUiLanguage language, std::uint8_t flag) {
    return TavroFrontendAtlasResource(language, TavroFileSelectAtlasVariantFromNativeFlag(flag)
                                                    ? UiFrontendAtlasKind::FileSelect01
                                                    : UiFrontendAtlasKind::FileSelect00);
}

UiNameEntryLocalizedAlphabetResource TavroNameEntryLocalizedAlphabetResource(UiNameEntryLocalizedAlphabet alphabet) {
    const auto index = static_cast<std::size_t>(alphabet);
    // The bound is the table's own size, so None (4) gets the default record only while the table
    // has at most four rows.
    if (index >= TavroNameEntryLocalizedAlphabetResources().size()) return {};
    return TavroNameEntryLocalizedAlphabetResources()[index];
}

// Searches by the stored id, so row order does not matter unless an id repeats, in which case the
// first row wins. A found row may still have no usable region, which its availability tells.
const TavroItemIconAtlasRegionRecord* TavroItemIconAtlasRegion(ItemId itemId) {
    for (const TavroItemIconAtlasRegionRecord& record : TavroItemIconAtlasRegions()) {
        if (record.itemId == itemId) return &record;
    }
    return nullptr;
}

const TavroNumberGlyphProfileRecord* TavroNumberGlyphProfile(std::uint8_t profile) {
    if (profile >= kTavroNumberGlyphProfileCount) return nullptr;
    return &TavroNumberGlyphProfiles()[profile];
}

const TavroNumberGlyphRegionRecord* TavroNumberGlyphAtlasRegion(std::uint8_t profile, std::uint8_t variant,
                                                                std::uint8_t digit) {
    // These limits match 10 profiles x 2 variants x 10 digits = 200 rows. Without the digit check,
    // digit 10 of variant 0 would read digit 0 of variant 1.
    if (variant > 1 || profile > 9 || digit > 9) return nullptr;
    // Profile 3, variant 1, digit 7 reads row (3 x 2 + 1) x 10 + 7 = 77.
    return &TavroNumberGlyphAtlasRegions()[(std::size_t{profile} * 2 + variant) * 10 + digit];
}

UiContentValue<InventorySlot> ResolveTavroInventorySlotForItem(ItemId item) {
    const auto id = static_cast<std::size_t>(item);
    // Slot 0 is also a real slot, so callers must test the status and not the value. The
    // empty-button ids 254 and 255 end up here too.
    if (id >= resource_tables::kItemToInventorySlot.size()) return {InventorySlot{0}, kUiContentNotRepresentable};
    return {static_cast<InventorySlot>(resource_tables::kItemToInventorySlot[id]), kUiContentKnown};
}

std::uint16_t TavroUpgradeCapacity(std::size_t upgrade, std::size_t level) {
    // A 3-bit level can reach 7, but the table has four columns, so levels 4 to 7 give 0.
    if (upgrade >= kTavroUpgradeCount || level >= 4) return 0;
    return resource_tables::kUpgradeCapacities[upgrade][level];
}

std::span<const std::uint8_t> TavroUiQuestItems() { return resource_tables::kUiQuestItems; }

}  // namespace tavro::ui
