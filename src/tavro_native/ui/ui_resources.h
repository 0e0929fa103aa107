#pragma once

// The static vocabulary of the native interface: game languages and their menu folders, the localized
// menu textures and their per-language resources, the frontend atlases, the name-entry alphabets, the
// item icon atlas, the item-to-slot table, upgrade capacities and the digit glyphs. Every lookup is
// pure and answers an out-of-range argument with null or its default record.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "tavro_native/ui/ui_semantic_state.h"

namespace tavro::ui {

enum class TavroUiLanguage : std::uint8_t {
    Japanese = 0,
    UsEnglish = 1,
    EuEnglish = 2,
    EuGerman = 3,
    EuFrench = 4,
    UsFrench = 5,
    EuSpanish = 6,
    UsSpanish = 7,
    EuItalian = 8,
    EuDutch = 9,
    None = 10,
};
inline constexpr std::size_t kTavroUiLanguageCount = 10;

enum class UiLocalizedMenuTextureKind : std::uint8_t {
    CommonBackground00 = 0,
    HudAtlas = 1,
    PauseTopPage = 2,
    ItemPage = 3,
    EquipmentPage = 4,
    VellunaPage = 5,
    MapPage00 = 6,
    MapPage01 = 7,
    FieldMapClouds = 8,
    NumberGlyphs = 9,
    ItemIcons = 10,
    HudMenuTitle = 11,
    OptionsPage = 12,
    Cursor = 13,
    ItemPageAux = 14,
    CameraInterface = 15,
    PauseTopMap = 16,
    HintMovie = 17,
    FileSelectParts00 = 18,
    FileSelectParts01 = 19,
    NameEntryParts00 = 20,
    NameEntryParts01 = 21,
    CommonBackground01 = 22,
    None = 23,
};
inline constexpr std::size_t kUiLocalizedMenuTextureKindCount = 23;

// Slots 0-15 equal the kinds 0-15.
enum class UiPauseSharedTextureSlot : std::uint8_t {
    CommonBackground00 = 0,
    HudAtlas = 1,
    PauseTopPage = 2,
    ItemPage = 3,
    VellunaPage = 5,
    NumberGlyphs = 9,
    ItemIcons = 10,
    CameraInterface = 15,
    None = 16,
};
inline constexpr std::size_t kUiPauseSharedTextureSlotCount = 16;

enum class UiFrontendAtlasKind : std::uint8_t {
    NameEntry00 = 0,
    NameEntry01 = 1,
    FileSelect00 = 2,
    FileSelect01 = 3,
    None = 4,
};

enum class UiNameEntryLocalizedAlphabet : std::uint8_t {
    Lowercase = 0,
    Uppercase = 1,
    Symbols = 2,
    European = 3,
    None = 4,
};

// The title's item identifier; 254 and 255 on a button mean it holds no item.
enum class ItemId : std::uint8_t {};

struct TavroFrontendLanguageResource {
    TavroUiLanguage language = TavroUiLanguage::None;
    std::uint8_t folderIndex = 0;
    std::string_view displayName;
    std::string_view romfsFolder;
    std::uint8_t menuAssetsVerified = 0;
    std::uint8_t loadsLocalizedAlphabets = 0;
};

// Groups: 0 pause shared, 1 pause map, 2 hint movie, 3 file select, 4 name entry, 5 not loaded.
struct UiLocalizedMenuTextureDescriptor {
    UiLocalizedMenuTextureKind kind = UiLocalizedMenuTextureKind::None;
    std::uint8_t group = 0;
    UiPauseSharedTextureSlot pauseSharedSlot = UiPauseSharedTextureSlot::None;
    std::string_view name;
    std::string_view description;
    std::string_view fileName;
    std::string_view loadingRoutine;  // diagnostics only; empty when the title never loads it
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::array<std::uint8_t, 6> flags{};  // carried, not interpreted
};

struct UiLocalizedMenuTextureResource {
    TavroUiLanguage language = TavroUiLanguage::None;
    UiLocalizedMenuTextureKind kind = UiLocalizedMenuTextureKind::None;
    const UiLocalizedMenuTextureDescriptor* descriptor = nullptr;
    std::string_view romfsPath;
    std::uint64_t fileSize = 0;  // payload plus the 0x48-byte CTXB header
    std::uint64_t payloadSize = 0;
    std::uint16_t glFormat = 0;
    std::uint16_t glType = 0;
    std::uint8_t verified = 0;
};

struct UiFrontendAtlasResource {
    TavroUiLanguage language = TavroUiLanguage::None;
    UiFrontendAtlasKind kind = UiFrontendAtlasKind::None;
    std::string_view romfsPath;
    std::uint64_t fileSize = 0;
    std::uint8_t available = 0;
};

struct UiNameEntryLocalizedAlphabetResource {
    UiNameEntryLocalizedAlphabet alphabet = UiNameEntryLocalizedAlphabet::None;
    std::string_view romfsListPath;
    std::u16string_view characters;
    std::uint32_t characterCount = 0;
    std::uint32_t listFileSize = 0;  // 2 + 2 x count
    std::uint32_t guestTableAddress = 0;
    std::uint32_t guestCharactersAddress = 0;  // table + 2
    std::uint32_t guestCapacity = 0;            // bytes
    std::uint8_t verified = 0;
};

struct UiAtlasRegion {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    bool operator==(const UiAtlasRegion&) const = default;
};

// Availability: 0 in the atlas, 1 outside it, 2 no icon.
struct TavroItemIconAtlasRegionRecord {
    ItemId itemId{};
    std::uint16_t code = 10;  // constant in every row; not read
    UiAtlasRegion region;
    std::uint8_t availability = 0;
};

struct TavroNumberGlyphProfileRecord {
    std::uint8_t profile = 0;
    std::uint8_t code1 = 0;  // not read
    std::uint16_t baseRow = 0;
    std::uint16_t glyphHeight = 0;
    std::uint8_t code6 = 0;  // not read
    std::uint8_t variantCount = 0;
    std::uint8_t available = 0;
};

// Availability: 0 in the atlas, 1 outside it, 3 and 4 absent.
struct TavroNumberGlyphRegionRecord {
    std::uint8_t profile = 0;
    std::uint8_t variant = 0;
    std::uint8_t digit = 0;
    std::uint8_t code = 9;  // constant in every row; not read
    UiAtlasRegion region;
    std::uint8_t availability = 0;
};

inline constexpr std::size_t kTavroItemIconRegionCount = 159;
inline constexpr std::size_t kTavroNumberGlyphProfileCount = 10;
inline constexpr std::size_t kTavroNumberGlyphRegionCount = 200;
inline constexpr std::size_t kTavroLocalizedMenuTextureResourceCount = 230;
inline constexpr std::size_t kTavroUiQuestItemCount = 24;
inline constexpr std::size_t kTavroUpgradeCount = 8;

std::span<const TavroFrontendLanguageResource> TavroFrontendLanguageResources();
const TavroFrontendLanguageResource* TavroFrontendLanguageResourceFor(TavroUiLanguage language);
bool TavroNameEntryLoadsLocalizedAlphabets(TavroUiLanguage language);

std::span<const UiLocalizedMenuTextureDescriptor> TavroLocalizedMenuTextureDescriptors();
const UiLocalizedMenuTextureDescriptor* TavroLocalizedMenuTextureDescriptorFor(UiLocalizedMenuTextureKind kind);
// The whole table, row = language x 23 + kind.
std::span<const UiLocalizedMenuTextureResource> TavroLocalizedMenuTextureResources();
UiLocalizedMenuTextureResource TavroLocalizedMenuTextureResource(TavroUiLanguage language,
                                                                 UiLocalizedMenuTextureKind kind);
UiLocalizedMenuTextureKind TavroPauseSharedTextureKind(UiPauseSharedTextureSlot slot);
UiLocalizedMenuTextureResource TavroPauseSharedTextureResource(TavroUiLanguage language, UiPauseSharedTextureSlot slot);
UiLocalizedMenuTextureKind TavroLocalizedMenuTextureKindForFrontendAtlas(UiFrontendAtlasKind atlasKind);
UiFrontendAtlasKind TavroFrontendAtlasKindForLocalizedMenuTexture(UiLocalizedMenuTextureKind kind);
UiLocalizedMenuTextureResource TavroLocalizedMenuTextureResourceForFrontendAtlas(TavroUiLanguage language,
                                                                                 UiFrontendAtlasKind atlasKind);

UiFrontendAtlasResource TavroFrontendAtlasResource(TavroUiLanguage language, UiFrontendAtlasKind atlasKind);
std::array<UiFrontendAtlasResource, 2> TavroNameEntryAtlasResources(TavroUiLanguage language);
bool TavroFileSelectAtlasVariantFromNativeFlag(std::uint8_t flag);
UiFrontendAtlasResource TavroFileSelectAtlasResource(TavroUiLanguage language, std::uint8_t flag);

std::span<const UiNameEntryLocalizedAlphabetResource> TavroNameEntryLocalizedAlphabetResources();
UiNameEntryLocalizedAlphabetResource TavroNameEntryLocalizedAlphabetResource(UiNameEntryLocalizedAlphabet alphabet);

std::span<const TavroItemIconAtlasRegionRecord> TavroItemIconAtlasRegions();
const TavroItemIconAtlasRegionRecord* TavroItemIconAtlasRegion(ItemId itemId);

std::span<const TavroNumberGlyphProfileRecord> TavroNumberGlyphProfiles();
const TavroNumberGlyphProfileRecord* TavroNumberGlyphProfile(std::uint8_t profile);
std::span<const TavroNumberGlyphRegionRecord> TavroNumberGlyphAtlasRegions();
const TavroNumberGlyphRegionRecord* TavroNumberGlyphAtlasRegion(std::uint8_t profile, std::uint8_t variant,
                                                                std::uint8_t digit);

// Items 0-55 map to their slot {slot, 2}; any other item is {0, 1}.
UiContentValue<InventorySlot> ResolveTavroInventorySlotForItem(ItemId item);
// Upgrade u at level 0-3.
std::uint16_t TavroUpgradeCapacity(std::size_t upgrade, std::size_t level);
// The quest bits 0 to 23 in the order the inventory lists them.
std::span<const std::uint8_t> TavroUiQuestItems();

}  // namespace tavro::ui
