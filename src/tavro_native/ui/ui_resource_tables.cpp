/*
 * Provides the fixed tables behind the menus: language folders, localized texture files,
 * name-entry alphabets, atlas cells for icons and digits, and item and upgrade lookups. Tables of
 * plain numbers are constants, some filled by loops at compile time, while the two with joined
 * paths are built on first use and then kept. Tables with several keys are flattened, so a row's
 * position is computed from its keys and the order of the source lists matters. Callers get views
 * or references to storage that lasts for the whole run.
 */
#include <array>
#include <string>

#include "tavro_native/ui/ui_resource_tables.h"

namespace tavro::ui {
namespace {

using Kind = UiLocalizedMenuTextureKind;
using Language = TavroUiLanguage;

// The position is the language number: the path builders index this list with their loop counter
// and do not look at the number fields. Each folder ends in a slash because file names are
// appended to it directly.
constexpr std::array<TavroFrontendLanguageResource, kTavroUiLanguageCount> kLanguages = {{
    {Language::Japanese, 0, "Japanese", "rom:/menu/00_JP_JAPANESE/", 1, 0},
    {Language::UsEnglish, 1, "US English", "rom:/menu/01_US_ENGLISH/", 1, 1},
    {Language::EuEnglish, 2, "EU English", "rom:/menu/02_EU_ENGLISH/", 1, 1},
    {Language::EuGerman, 3, "EU German", "rom:/menu/03_EU_GERMAN/", 1, 1},
    {Language::EuFrench, 4, "EU French", "rom:/menu/04_EU_FRENCH/", 1, 1},
    {Language::UsFrench, 5, "US French", "rom:/menu/05_US_FRENCH/", 1, 1},
    {Language::EuSpanish, 6, "EU Spanish", "rom:/menu/06_EU_SPANISH/", 1, 1},
    {Language::UsSpanish, 7, "US Spanish", "rom:/menu/07_US_SPANISH/", 1, 1},
    {Language::EuItalian, 8, "EU Italian", "rom:/menu/08_EU_ITALIAN/", 1, 1},
    {Language::EuDutch, 9, "EU Dutch", "rom:/menu/09_EU_DUTCH/", 0, 1},
}};

// Lets the descriptor rows give a slot as a plain number. The cast checks nothing, so a wrong
// number would go through unnoticed.
constexpr UiPauseSharedTextureSlot Slot(std::uint8_t slot) { return static_cast<UiPauseSharedTextureSlot>(slot); }
constexpr UiPauseSharedTextureSlot kNoSlot = UiPauseSharedTextureSlot::None;

// The loading-routine texts name the title's loader of each group.
constexpr std::string_view kPauseSharedLoader = "pause shared texture loader";
constexpr std::string_view kPauseMapLoader = "pause map texture loader";
constexpr std::string_view kHintMovieLoader = "hint movie texture loader";
constexpr std::string_view kFileSelectLoader = "file-select texture loader";
constexpr std::string_view kNameEntryLoader = "name-entry texture loader";

// The position is the kind, and kResourceFormats runs parallel to it, so a new row needs its
// partner there at the same place. Rows 0 to 15 share one loader and have a slot equal to their
// position; later rows have no shared slot. The last row has an empty loader text, so code that
// prints loaders must cope with that.
constexpr std::array<UiLocalizedMenuTextureDescriptor, kUiLocalizedMenuTextureKindCount> kDescriptors = {{
    {Kind::CommonBackground00, 0, Slot(0), "common_background00", "shared pause background", "common_bg00.ctxb",
     kPauseSharedLoader, 256, 256, {}},
    {Kind::HudAtlas, 0, Slot(1), "hud_atlas", "HUD controls and indicators atlas", "hud_all00.ctxb",
     kPauseSharedLoader, 256, 256, {}},
    {Kind::PauseTopPage, 0, Slot(2), "pause_top_page", "native pause top-page parts", "menu_top_parts00.ctxb",
     kPauseSharedLoader, 512, 256, {}},
    {Kind::ItemPage, 0, Slot(3), "item_page", "pause item-page parts", "menu_item_parts00.ctxb", kPauseSharedLoader,
     256, 256, {}},
    {Kind::EquipmentPage, 0, Slot(4), "equipment_page", "pause equipment-page parts", "menu_equip_parts00.ctxb",
     kPauseSharedLoader, 512, 256, {}},
    {Kind::VellunaPage, 0, Slot(5), "velluna_page", "pause velluna-page parts", "menu_fessuna_parts00.ctxb",
     kPauseSharedLoader, 512, 256, {}},
    {Kind::MapPage00, 0, Slot(6), "map_page00", "pause map-page primary parts", "menu_map_parts00.ctxb",
     kPauseSharedLoader, 512, 256, {}},
    {Kind::MapPage01, 0, Slot(7), "map_page01", "pause map-page secondary parts", "menu_map_parts01.ctxb",
     kPauseSharedLoader, 512, 256, {}},
    {Kind::FieldMapClouds, 0, Slot(8), "field_map_clouds", "field-map cloud parts", "fieldmap_cloud_parts00.ctxb",
     kPauseSharedLoader, 256, 256, {}},
    {Kind::NumberGlyphs, 0, Slot(9), "number_glyphs", "shared numeric glyph atlas", "num_all00.ctxb",
     kPauseSharedLoader, 256, 128, {}},
    {Kind::ItemIcons, 0, Slot(10), "item_icons", "menu item-icon atlas", "icon_item_menu00.ctxb", kPauseSharedLoader,
     512, 512, {}},
    {Kind::HudMenuTitle, 0, Slot(11), "hud_menu_title", "localized HUD/menu titles", "hud_menu_title00.ctxb",
     kPauseSharedLoader, 256, 256, {}},
    {Kind::OptionsPage, 0, Slot(12), "options_page", "pause options-page parts", "menu_option_parts00.ctxb",
     kPauseSharedLoader, 256, 256, {}},
    {Kind::Cursor, 0, Slot(13), "cursor", "menu cursor atlas", "menu_cursor00.ctxb", kPauseSharedLoader, 128, 128, {}},
    {Kind::ItemPageAux, 0, Slot(14), "item_page_aux", "pause item-page auxiliary parts", "menu_item_parts01.ctxb",
     kPauseSharedLoader, 64, 128, {}},
    {Kind::CameraInterface, 0, Slot(15), "camera_interface", "camera interface atlas", "cam_interface00.ctxb",
     kPauseSharedLoader, 256, 128, {}},
    {Kind::PauseTopMap, 1, kNoSlot, "pause_top_map", "pause top-map texture", "menu_top_map00.ctxb", kPauseMapLoader,
     256, 256, {}},
    {Kind::HintMovie, 2, kNoSlot, "hint_movie", "hint-movie interface parts", "menu_hint_movie_parts00.ctxb",
     kHintMovieLoader, 512, 128, {}},
    {Kind::FileSelectParts00, 3, kNoSlot, "file_select_parts00", "file-select atlas variant 00",
     "menu_file_select_parts00.ctxb", kFileSelectLoader, 512, 256, {}},
    {Kind::FileSelectParts01, 3, kNoSlot, "file_select_parts01", "file-select atlas variant 01",
     "menu_file_select_parts01.ctxb", kFileSelectLoader, 512, 256, {}},
    {Kind::NameEntryParts00, 4, kNoSlot, "name_entry_parts00", "name-entry primary atlas", "name_entry00_parts00.ctxb",
     kNameEntryLoader, 512, 512, {}},
    {Kind::NameEntryParts01, 4, kNoSlot, "name_entry_parts01", "name-entry secondary atlas",
     "name_entry00_parts01.ctxb", kNameEntryLoader, 512, 512, {}},
    {Kind::CommonBackground01, 5, kNoSlot, "common_background01",
     "localized-pack copy with no reviewed localized loader", "common_bg01.ctxb", {}, 512, 256, {}},
}};

// Added to the payload size to get the file size: a payload of 65536 bytes makes a file of 65608.
constexpr std::uint64_t kCtxbHeaderSize = 0x48;

// The values that depend on the kind and not on the language folder. The payload agrees with the
// descriptor's dimensions: kind 0 is 256 x 256 and takes 32768 bytes, half a byte per pixel.
// glType is 0 in the rows whose glFormat is 0x675A or 0x675B.
struct ResourceFormat {
    std::uint64_t payloadSize;
    std::uint16_t glFormat;
    std::uint16_t glType;
};

// Per kind, the same in every verified language except kind 14 in languages 5-8.
constexpr std::array<ResourceFormat, kUiLocalizedMenuTextureKindCount> kResourceFormats = {{
    {32768, 0x675A, 0},       {131072, 0x6752, 0x8033}, {262144, 0x6752, 0x8033}, {65536, 0x675B, 0},
    {131072, 0x675B, 0},      {131072, 0x675B, 0},      {131072, 0x675B, 0},      {131072, 0x675B, 0},
    {65536, 0x675B, 0},       {65536, 0x6752, 0x8033},  {262144, 0x675B, 0},      {65536, 0x675B, 0},
    {65536, 0x675B, 0},       {32768, 0x6752, 0x8033},  {16384, 0x6752, 0x8034},  {65536, 0x6752, 0x8033},
    {65536, 0x675B, 0},       {262144, 0x6752, 0x1401}, {262144, 0x6752, 0x8033}, {262144, 0x6752, 0x8033},
    {524288, 0x6752, 0x8033}, {524288, 0x6752, 0x8033}, {65536, 0x675A, 0},
}};
// The payload is as large as in the ordinary row for kind 14, so only the format pair changes and
// the file size stays 16456.
constexpr ResourceFormat kItemPageAuxLateFormat = {16384, 0x6754, 0x8363};

// Compared with a less-than test, so a language without verified data has to come after all the
// verified ones.
constexpr std::size_t kVerifiedLanguages = 9;  // EU Dutch has paths but nothing verified

// Both arrays use the same index: paths[n] is the joined path that belongs to rows[n].
struct ResourceTable {
    std::array<std::string, kTavroLocalizedMenuTextureResourceCount> paths;
    std::array<UiLocalizedMenuTextureResource, kTavroLocalizedMenuTextureResourceCount> rows;
};

// The local static is filled by the first call and the language guarantees that this happens once,
// even with several threads calling. Joining strings is the reason it is built at run time, unlike
// the constant tables around it.
const ResourceTable& Resources() {
    static const ResourceTable table = [] {
        ResourceTable t;
        for (std::size_t language = 0; language < kTavroUiLanguageCount; ++language) {
            for (std::size_t kind = 0; kind < kUiLocalizedMenuTextureKindCount; ++kind) {
                // All kinds of one language lie together. With 23 kinds, language 2 and kind 14
                // land in row 60.
                const std::size_t row = language * kUiLocalizedMenuTextureKindCount + kind;
                const UiLocalizedMenuTextureDescriptor& descriptor = kDescriptors[kind];
                t.paths[row] = std::string(kLanguages[language].romfsFolder) + std::string(descriptor.fileName);
                UiLocalizedMenuTextureResource& r = t.rows[row];
                r.language = static_cast<Language>(language);
                r.kind = static_cast<Kind>(kind);
                // Points into the constant descriptor table, so the rows of all languages share
                // one descriptor per kind.
                r.descriptor = &descriptor;
                r.romfsPath = t.paths[row];
                // EU Dutch still gets its language, kind, descriptor and path, but its sizes,
                // formats and verified mark keep the record's defaults. Check verified before
                // relying on the sizes.
                if (language < kVerifiedLanguages) {
                    // A copy, so that the replacement on the next line cannot change the shared
                    // table.
                    ResourceFormat format = kResourceFormats[kind];
                    if (static_cast<Kind>(kind) == Kind::ItemPageAux && language >= 5) format = kItemPageAuxLateFormat;
                    r.payloadSize = format.payloadSize;
                    r.fileSize = format.payloadSize + kCtxbHeaderSize;
                    r.glFormat = format.glFormat;
                    r.glType = format.glType;
                    r.verified = 1;
                }
            }
        }
        return t;
    }();
    return table;
}

constexpr std::array<std::string_view, 4> kAtlasFileNames = {
    "name_entry00_parts00.ctxb", "name_entry00_parts01.ctxb", "menu_file_select_parts00.ctxb",
    "menu_file_select_parts01.ctxb"};
// Parallel to the names above, where the name-entry atlases come first, unlike in the descriptors.
// The sizes match payload plus header there: 524288 + 0x48 is 0x80048, and 262144 + 0x48 is
// 0x40048.
constexpr std::array<std::uint64_t, 4> kAtlasFileSizes = {0x80048, 0x80048, 0x40048, 0x40048};
using resource_tables::kAtlasKindCount;

struct AtlasTable {
    std::array<std::string, kTavroUiLanguageCount * kAtlasKindCount> paths;
    std::array<UiFrontendAtlasResource, kTavroUiLanguageCount * kAtlasKindCount> rows;
};

constexpr std::u16string_view kLowercase = u"1234567890-=qwertyuiopasdfghjklzxcvbnm,./;' []\"";
constexpr std::u16string_view kUppercase = u"1234567890-=QWERTYUIOPASDFGHJKLZXCVBNM,./;' []\"";
constexpr std::u16string_view kSymbols = u"!@#$%^&*()_+QWERTYUIOPASDFGHJKLZXCVBNM<>?:~ {}";
// The small letters number 25 and the capitals 24, because the final small one, U+00DF, has no
// capital in the list. Five marks and seven blanks follow, and the blanks count towards the 61
// characters.
constexpr std::u16string_view kEuropean =
    u"\u00E0\u00E1\u00E2\u00E4\u00E6\u00E8\u00E9\u00EA\u00EB\u00EC\u00ED\u00EE\u00EF\u00F2\u00F3\u00F4\u00F6\u0153"
    u"\u00F9\u00FA\u00FB\u00FC\u00E7\u00F1\u00DF"
    u"\u00C0\u00C1\u00C2\u00C4\u00C6\u00C8\u00C9\u00CA\u00CB\u00CC\u00CD\u00CE\u00CF\u00D2\u00D3\u00D4\u00D6\u0152"
    u"\u00D9\u00DA\u00DB\u00DC\u00C7\u00D1"
    u"\u00A1\u00BF\u20AC\u00A2\u00A3"
    u"       ";

// Derives the sizes from the text so that they cannot drift apart. The data takes two leading
// bytes and then two per character, so 47 characters give 96 bytes, and the first character lies
// two bytes past the table address. Each character here fits one UTF-16 unit, so size() is the
// true character count.
constexpr UiNameEntryLocalizedAlphabetResource Alphabet(UiNameEntryLocalizedAlphabet alphabet, std::string_view path,
                                                        std::u16string_view characters, std::uint32_t table) {
    const auto count = static_cast<std::uint32_t>(characters.size());
    return {alphabet, path, characters, count, 2 + 2 * count, table, table + 2, 0x200, 1};
}

constexpr std::array<UiNameEntryLocalizedAlphabetResource, 4> kLocalizedAlphabets = {{
    Alphabet(UiNameEntryLocalizedAlphabet::Lowercase, "rom:/menu/ltn16_alpha0.list", kLowercase, 0x0055B64C),
    Alphabet(UiNameEntryLocalizedAlphabet::Uppercase, "rom:/menu/ltn16_alpha1.list", kUppercase, 0x0055B84C),
    Alphabet(UiNameEntryLocalizedAlphabet::Symbols, "rom:/menu/ltn16_alpha2.list", kSymbols, 0x0055BA4C),
    Alphabet(UiNameEntryLocalizedAlphabet::European, "rom:/menu/ltn16_euro.list", kEuropean, 0x0055BC4C),
}};
// The counts feed the byte sizes above, so an accidental edit, such as a trimmed trailing blank,
// stops the build here.
static_assert(kLowercase.size() == 47 && kUppercase.size() == 47 && kSymbols.size() == 46 && kEuropean.size() == 61);

// One 42-pixel cell per item, twelve to a row of the 512 x 512 atlas.
constexpr std::uint16_t kItemCell = 42;
// Twelve cells of 42 take 504 pixels, which leaves a strip of 8 unused at the right and bottom
// edges.
constexpr std::uint16_t kItemAtlasSize = 512;

// Produces 156 + 2 + 1 = 159 rows in ascending item order. The position equals the item only up to
// 155; after that come 252, 254 and 255, so look rows up by itemId. Since it runs at compile time,
// adding more rows than the array holds is a compile error.
constexpr std::array<TavroItemIconAtlasRegionRecord, kTavroItemIconRegionCount> BuildItemIcons() {
    std::array<TavroItemIconAtlasRegionRecord, kTavroItemIconRegionCount> rows{};
    std::size_t row = 0;
    const auto add = [&](unsigned id) {
        TavroItemIconAtlasRegionRecord& r = rows[row++];
        r.itemId = static_cast<ItemId>(id);
        // The remainder picks the column and the quotient the row: item 25 sits in column 1 of row
        // 2, at (42, 84).
        r.region = {static_cast<std::uint16_t>(kItemCell * (id % 12)), static_cast<std::uint16_t>(kItemCell * (id / 12)),
                    kItemCell, kItemCell};
        // Items up to 143 end at 504 or less and fit. Item 144 starts a thirteenth row at y 504
        // and would end at 546, so it is marked 1 but still carries its computed region.
        const bool inside = r.region.x + r.region.width <= kItemAtlasSize && r.region.y + r.region.height <= kItemAtlasSize;
        r.availability = inside ? 0 : 1;
    };
    for (unsigned id = 0; id <= 155; ++id) add(id);
    // These two go through the same formula, which puts them at y 882, outside the atlas, so their
    // availability is 1.
    add(252);
    add(254);
    // Item 255 is written by hand. Its corner is what the formula would give, 42 x 3 and 42 x 21,
    // but the size is zero and the availability is 2, a value the loop cannot produce.
    TavroItemIconAtlasRegionRecord& none = rows[row++];
    none.itemId = static_cast<ItemId>(255);
    none.region = {126, 882, 0, 0};
    none.availability = 2;
    return rows;
}
constexpr std::array<TavroItemIconAtlasRegionRecord, kTavroItemIconRegionCount> kItemIconRegions = BuildItemIcons();

// BuildGlyphs takes glyphHeight from here by profile number, so the rows must stay in profile
// order.
constexpr std::array<TavroNumberGlyphProfileRecord, kTavroNumberGlyphProfileCount> kNumberGlyphProfiles = {{
    {0, 2, 0, 12, 3, 2, 1},
    {1, 2, 12, 12, 0, 2, 1},
    {2, 2, 24, 14, 0, 2, 1},
    {3, 2, 42, 14, 0, 2, 1},
    {4, 3, 60, 21, 4, 2, 1},
    {5, 3, 84, 21, 0, 2, 1},
    {6, 3, 108, 21, 0, 2, 1},
    {7, 3, 60, 21, 0, 2, 1},
    {8, 5, 60, 21, 1, 0, 0},
    {9, 4, 60, 21, 1, 1, 1},
}};

// An availability of 0 or 1 still gets a region; with the higher values y is not used.
struct GlyphRow {
    std::uint16_t y;
    std::uint8_t availability;  // 3 and 4: no region
};

// Per (profile, variant): the row of the digit atlas and whether it is there.
constexpr std::array<GlyphRow, 20> kGlyphRows = {{
    {0, 0},  {12, 0},  {12, 0},  {24, 0}, {24, 0}, {42, 0}, {42, 0}, {60, 0}, {60, 0}, {84, 0},
    {84, 0}, {108, 1}, {108, 1}, {60, 0}, {60, 0}, {60, 0}, {0, 3},  {0, 3},  {60, 0}, {0, 4},
}};

// Digits stand side by side, so ten of them span 120 pixels from the left edge of the atlas.
constexpr std::uint16_t kGlyphWidth = 12;

// Fills 200 rows, found at (profile x 2 + variant) x 10 + digit. Profile 5, variant 1, digit 7 is
// row 117, with its region at x 84, y 108 and availability 1.
constexpr std::array<TavroNumberGlyphRegionRecord, kTavroNumberGlyphRegionCount> BuildGlyphs() {
    std::array<TavroNumberGlyphRegionRecord, kTavroNumberGlyphRegionCount> rows{};
    for (std::size_t pv = 0; pv < kGlyphRows.size(); ++pv) {
        for (std::uint8_t digit = 0; digit < 10; ++digit) {
            TavroNumberGlyphRegionRecord& r = rows[pv * 10 + digit];
            // Undoes the flattening: entry 11 of kGlyphRows is profile 5, variant 1.
            r.profile = static_cast<std::uint8_t>(pv / 2);
            r.variant = static_cast<std::uint8_t>(pv % 2);
            r.digit = digit;
            r.availability = kGlyphRows[pv].availability;
            // Rows marked 3 or 4 keep the region's default, so test availability before using it.
            if (r.availability <= 1) {
                r.region = {static_cast<std::uint16_t>(kGlyphWidth * digit), kGlyphRows[pv].y, kGlyphWidth,
                            kNumberGlyphProfiles[r.profile].glyphHeight};
            }
        }
    }
    return rows;
}
constexpr std::array<TavroNumberGlyphRegionRecord, kTavroNumberGlyphRegionCount> kNumberGlyphRegions = BuildGlyphs();

// Several items can share one slot. Items 0 to 19 follow the list, where 7 and 8 both give slot 7,
// and 10 and 11 both give slot 9. Items 20 to 32 give slot 18, 33 to 44 give 23, and 45 to 55 give
// 22.
constexpr std::array<std::uint8_t, 56> BuildItemSlots() {
    std::array<std::uint8_t, 56> slots{};
    constexpr std::uint8_t kFirst[] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 8, 9, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    for (std::size_t item = 0; item < slots.size(); ++item) {
        // The tests run in ascending order and each relies on the ones before it having failed, so
        // they cannot be reordered.
        if (item < std::size(kFirst)) slots[item] = kFirst[item];
        else if (item <= 32) slots[item] = 18;
        else if (item <= 44) slots[item] = 23;
        else slots[item] = 22;
    }
    return slots;
}

}  // namespace

namespace resource_tables {

// Computed at compile time, so it is ready before any start-up code in other source files reads
// it. Items from 56 up are outside the array, and callers have to check for them.
const std::array<std::uint8_t, 56> kItemToInventorySlot = BuildItemSlots();

// Rows are upgrade numbers and columns are levels 0 to 3, so a level must be checked before it is
// used as an index. Upgrades 2 and 3 give 0 at every level, and upgrade 4 gives 500 at both level
// 2 and level 3.
const std::array<std::array<std::uint16_t, 4>, kTavroUpgradeCount> kUpgradeCapacities = {{
    {0, 30, 40, 50},
    {0, 20, 30, 40},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {99, 200, 500, 500},
    {0, 30, 40, 50},
    {0, 10, 20, 30},
    {0, 20, 30, 40},
}};

// Each entry equals its position. The inventory builder uses the entry as the bit number in the
// quest item word, so changing one redirects that cell to another bit.
const std::array<std::uint8_t, kTavroUiQuestItemCount> kUiQuestItems = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};

// Built once on first use, like the menu texture table, with the kinds of a language side by side:
// with four kinds, language 3 and kind 2 land in row 14.
const std::array<UiFrontendAtlasResource, kTavroUiLanguageCount * kAtlasKindCount>& Atlases() {
    static const AtlasTable table = [] {
        AtlasTable t;
        for (std::size_t language = 0; language < kTavroUiLanguageCount; ++language) {
            for (std::size_t kind = 0; kind < kAtlasKindCount; ++kind) {
                const std::size_t row = language * kAtlasKindCount + kind;
                t.paths[row] = std::string(kLanguages[language].romfsFolder) + std::string(kAtlasFileNames[kind]);
                // A language without verified data keeps its path but gets size 0 and a last field
                // of 0.
                const bool available = language < kVerifiedLanguages;
                t.rows[row] = {static_cast<Language>(language), static_cast<UiFrontendAtlasKind>(kind), t.paths[row],
                               available ? kAtlasFileSizes[kind] : 0, static_cast<std::uint8_t>(available ? 1 : 0)};
            }
        }
        return t;
    }();
    return table.rows;
}

}  // namespace resource_tables

std::span<const TavroFrontendLanguageResource> TavroFrontendLanguageResources() { return kLanguages; }
std::span<const UiLocalizedMenuTextureDescriptor> TavroLocalizedMenuTextureDescriptors() { return kDescriptors; }
// The first call pays for building all the paths; later calls only view the finished rows.
std::span<const UiLocalizedMenuTextureResource> TavroLocalizedMenuTextureResources() { return Resources().rows; }
std::span<const UiNameEntryLocalizedAlphabetResource> TavroNameEntryLocalizedAlphabetResources() {
    return kLocalizedAlphabets;
}
// The view is not indexed by item beyond 155, so search it by itemId.
std::span<const TavroItemIconAtlasRegionRecord> TavroItemIconAtlasRegions() { return kItemIconRegions; }
std::span<const TavroNumberGlyphProfileRecord> TavroNumberGlyphProfiles() { return kNumberGlyphProfiles; }
std::span<const TavroNumberGlyphRegionRecord> TavroNumberGlyphAtlasRegions() { return kNumberGlyphRegions; }

}  // namespace tavro::ui
