/*
 * Compares the built-in UI resource tables with rows from a JSON fixture, and checks the lookups
 * that read those tables. The first three tests walk a whole table beside its recomputed list, and
 * the later ones pin single rows, edges and fallback answers. Lookups that return a pointer answer
 * null for a missing entry, while those that return a record by value answer with one whose kind
 * is None. Callers must tell these two styles apart.
 */
#include "tavro_native/ui/ui_resources.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tavro::ui {
namespace {

// Rows recomputed by tests/fixtures/ui_resources/make_ui_resource_tables.py from the design rules.
const nlohmann::json& Recomputed() {
    // The static local parses the fixture once, on first use, and the returned reference stays
    // valid for later tests. If the file cannot be read, the parser throws on the empty input and
    // the calling test fails.
    static const nlohmann::json doc = [] {
        std::ifstream in(std::string(TAVRO_UI_RESOURCES_DIR) + "/ui_resources.json");
        return nlohmann::json::parse(in);
    }();
    return doc;
}

TEST(UiResources, ItemIconRowsMatchTheirRule) {
    const auto rows = TavroItemIconAtlasRegions();
    const nlohmann::json& expected = Recomputed().at("itemIcons");
    // This must stop the test on a mismatch, because the loop uses the index of one list for the
    // other.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const nlohmann::json& e = expected[i];
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(static_cast<int>(rows[i].itemId), e.at("id").get<int>());
        EXPECT_EQ(rows[i].region, (UiAtlasRegion{e.at("x"), e.at("y"), e.at("width"), e.at("height")}));
        EXPECT_EQ(rows[i].availability, e.at("availability").get<int>());
        // The code is the same for all rows and is not read from the fixture, so it is pinned
        // here.
        EXPECT_EQ(rows[i].code, 10);
    }
    // Id 255 finds the last row while 200 finds none, so a lookup has to match the id and cannot
    // use it as an index.
    EXPECT_EQ(TavroItemIconAtlasRegion(static_cast<ItemId>(255)), &rows.back());
    EXPECT_EQ(TavroItemIconAtlasRegion(static_cast<ItemId>(200)), nullptr);
}

TEST(UiResources, DigitRowsMatchTheirRule) {
    const auto rows = TavroNumberGlyphAtlasRegions();
    const nlohmann::json& expected = Recomputed().at("digits");
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const nlohmann::json& e = expected[i];
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(rows[i].profile, e.at("profile").get<int>());
        EXPECT_EQ(rows[i].variant, e.at("variant").get<int>());
        EXPECT_EQ(rows[i].digit, e.at("digit").get<int>());
        EXPECT_EQ(rows[i].region, (UiAtlasRegion{e.at("x"), e.at("y"), e.at("width"), e.at("height")}));
        EXPECT_EQ(rows[i].availability, e.at("availability").get<int>());
    }
    // The arguments are profile, variant and digit, in that order.
    const TavroNumberGlyphRegionRecord* late = TavroNumberGlyphAtlasRegion(5, 1, 3);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->region.y, 108);
    EXPECT_EQ(late->availability, 1);
    // A row may exist with an empty region. The pointer is then not null, so callers have to look
    // at the availability or the region before drawing.
    const TavroNumberGlyphRegionRecord* empty = TavroNumberGlyphAtlasRegion(8, 0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->region, UiAtlasRegion{});
    EXPECT_EQ(empty->availability, 3);
    // Each of these calls breaks one limit only: the variant, the profile and then the digit.
    EXPECT_EQ(TavroNumberGlyphAtlasRegion(0, 2, 0), nullptr);
    EXPECT_EQ(TavroNumberGlyphAtlasRegion(10, 0, 0), nullptr);
    EXPECT_EQ(TavroNumberGlyphAtlasRegion(0, 0, 10), nullptr);
    EXPECT_EQ(TavroNumberGlyphProfile(9)->variantCount, 1);
    EXPECT_EQ(TavroNumberGlyphProfile(10), nullptr);
}

TEST(UiResources, LocalizedResourceRowsMatchTheirTable) {
    const auto rows = TavroLocalizedMenuTextureResources();
    const nlohmann::json& expected = Recomputed().at("resources");
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const nlohmann::json& e = expected[i];
        SCOPED_TRACE("row " + std::to_string(i));
        const UiLocalizedMenuTextureResource& r = rows[i];
        EXPECT_EQ(static_cast<int>(r.language), e.at("language").get<int>());
        EXPECT_EQ(static_cast<int>(r.kind), e.at("kind").get<int>());
        EXPECT_EQ(r.romfsPath, e.at("path").get<std::string>());
        EXPECT_EQ(r.fileSize, e.at("fileSize").get<std::uint64_t>());
        EXPECT_EQ(r.payloadSize, e.at("payloadSize").get<std::uint64_t>());
        EXPECT_EQ(r.glFormat, e.at("glFormat").get<int>());
        EXPECT_EQ(r.glType, e.at("glType").get<int>());
        EXPECT_EQ(r.verified, e.at("verified").get<int>());
        // The next line reads through this pointer, so a null must end the test here.
        ASSERT_NE(r.descriptor, nullptr);
        EXPECT_EQ(r.descriptor->kind, r.kind);
        // Looking up the row's own language and kind must lead back to the same path. A second row
        // with the same pair but another path would fail this.
        const auto lookup = TavroLocalizedMenuTextureResource(r.language, r.kind);
        EXPECT_EQ(lookup.romfsPath, r.romfsPath);
    }
}

TEST(UiResources, LookupsAnswerOutOfRangeWithDefaults) {
    EXPECT_EQ(TavroFrontendLanguageResources().size(), 10u);
    EXPECT_EQ(TavroFrontendLanguageResourceFor(TavroUiLanguage::None), nullptr);
    // Dutch has a language row even though its menu assets are not verified, so a non-null result
    // does not mean that the assets can be used.
    EXPECT_EQ(TavroFrontendLanguageResourceFor(TavroUiLanguage::EuDutch)->menuAssetsVerified, 0);
    EXPECT_FALSE(TavroNameEntryLoadsLocalizedAlphabets(TavroUiLanguage::Japanese));
    // Loading localized alphabets does not depend on that flag: Dutch loads them and Japanese does
    // not.
    EXPECT_TRUE(TavroNameEntryLoadsLocalizedAlphabets(TavroUiLanguage::EuDutch));
    EXPECT_FALSE(TavroNameEntryLoadsLocalizedAlphabets(TavroUiLanguage::None));

    EXPECT_EQ(TavroLocalizedMenuTextureDescriptors().size(), 23u);
    EXPECT_EQ(TavroLocalizedMenuTextureDescriptorFor(UiLocalizedMenuTextureKind::None), nullptr);
    const auto* aux = TavroLocalizedMenuTextureDescriptorFor(UiLocalizedMenuTextureKind::ItemPageAux);
    EXPECT_EQ(aux->width, 64);
    EXPECT_EQ(aux->height, 128);
    EXPECT_EQ(aux->pauseSharedSlot, static_cast<UiPauseSharedTextureSlot>(14));
    EXPECT_EQ(TavroLocalizedMenuTextureDescriptorFor(UiLocalizedMenuTextureKind::CommonBackground01)->group, 5);

    // A valid kind was asked for, but the missing language makes the entire record default. The
    // kind comes back as None and not as HudAtlas.
    const UiLocalizedMenuTextureResource none =
        TavroLocalizedMenuTextureResource(TavroUiLanguage::None, UiLocalizedMenuTextureKind::HudAtlas);
    EXPECT_EQ(none.language, TavroUiLanguage::None);
    EXPECT_EQ(none.kind, UiLocalizedMenuTextureKind::None);
    EXPECT_EQ(none.descriptor, nullptr);
    EXPECT_TRUE(none.romfsPath.empty());

    EXPECT_EQ(TavroPauseSharedTextureKind(static_cast<UiPauseSharedTextureSlot>(9)),
              UiLocalizedMenuTextureKind::NumberGlyphs);
    EXPECT_EQ(TavroPauseSharedTextureKind(UiPauseSharedTextureSlot::None), UiLocalizedMenuTextureKind::None);
    EXPECT_EQ(TavroPauseSharedTextureResource(TavroUiLanguage::UsEnglish, static_cast<UiPauseSharedTextureSlot>(10))
                  .romfsPath,
              "rom:/menu/01_US_ENGLISH/icon_item_menu00.ctxb");
    EXPECT_EQ(TavroPauseSharedTextureResource(TavroUiLanguage::UsEnglish, UiPauseSharedTextureSlot::None).kind,
              UiLocalizedMenuTextureKind::None);

    EXPECT_EQ(TavroLocalizedMenuTextureKindForFrontendAtlas(UiFrontendAtlasKind::FileSelect00),
              UiLocalizedMenuTextureKind::FileSelectParts00);
    EXPECT_EQ(TavroLocalizedMenuTextureKindForFrontendAtlas(UiFrontendAtlasKind::None), UiLocalizedMenuTextureKind::None);
    EXPECT_EQ(TavroFrontendAtlasKindForLocalizedMenuTexture(UiLocalizedMenuTextureKind::NameEntryParts01),
              UiFrontendAtlasKind::NameEntry01);
    // The mapping between the two enumerations is partial: the HUD atlas is a menu texture without
    // a frontend atlas kind.
    EXPECT_EQ(TavroFrontendAtlasKindForLocalizedMenuTexture(UiLocalizedMenuTextureKind::HudAtlas),
              UiFrontendAtlasKind::None);
    EXPECT_EQ(TavroLocalizedMenuTextureResourceForFrontendAtlas(TavroUiLanguage::EuGerman, UiFrontendAtlasKind::NameEntry00)
                  .romfsPath,
              "rom:/menu/03_EU_GERMAN/name_entry00_parts00.ctxb");

    // Index 1 selects parts01. Index 2 is no error but falls back to parts00, so a wrong index
    // still yields a usable atlas.
    const UiFrontendAtlasResource fileSelect01 = TavroFileSelectAtlasResource(TavroUiLanguage::UsEnglish, 1);
    EXPECT_EQ(fileSelect01.romfsPath, "rom:/menu/01_US_ENGLISH/menu_file_select_parts01.ctxb");
    EXPECT_EQ(fileSelect01.fileSize, 0x40048u);
    EXPECT_EQ(TavroFileSelectAtlasResource(TavroUiLanguage::UsEnglish, 2).romfsPath,
              "rom:/menu/01_US_ENGLISH/menu_file_select_parts00.ctxb");
    EXPECT_EQ(TavroFileSelectAtlasResource(TavroUiLanguage::None, 1).kind, UiFrontendAtlasKind::None);
    EXPECT_FALSE(TavroFileSelectAtlasVariantFromNativeFlag(2));
    const auto nameEntry = TavroNameEntryAtlasResources(TavroUiLanguage::Japanese);
    EXPECT_EQ(nameEntry[0].fileSize, 0x80048u);
    EXPECT_EQ(nameEntry[1].kind, UiFrontendAtlasKind::NameEntry01);
    // For Dutch the record comes back marked unavailable with size 0, in line with its unverified
    // menu assets.
    const UiFrontendAtlasResource dutch = TavroFrontendAtlasResource(TavroUiLanguage::EuDutch, UiFrontendAtlasKind::NameEntry00);
    EXPECT_EQ(dutch.available, 0);
    EXPECT_EQ(dutch.fileSize, 0u);
    // The result still has its two entries when the language is None, so indexing works and each
    // entry's kind has to be checked.
    EXPECT_EQ(TavroNameEntryAtlasResources(TavroUiLanguage::None)[1].kind, UiFrontendAtlasKind::None);
}

TEST(UiResources, AlphabetsHoldTheirCharacterLists) {
    const auto alphabets = TavroNameEntryLocalizedAlphabetResources();
    ASSERT_EQ(alphabets.size(), 4u);
    const std::uint32_t counts[] = {47, 47, 46, 61};
    // The tables lie 0x200 bytes apart, which equals the capacity checked below.
    const std::uint32_t tables[] = {0x0055B64C, 0x0055B84C, 0x0055BA4C, 0x0055BC4C};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(alphabets[i].characterCount, counts[i]);
        EXPECT_EQ(alphabets[i].characters.size(), counts[i]);
        // A list is a two-byte header followed by two bytes per character: 47 characters give 2 +
        // 94 = 96 bytes. The characters therefore start at the table address plus 2.
        EXPECT_EQ(alphabets[i].listFileSize, 2 + 2 * counts[i]);
        EXPECT_EQ(alphabets[i].guestTableAddress, tables[i]);
        EXPECT_EQ(alphabets[i].guestCharactersAddress, tables[i] + 2);
        EXPECT_EQ(alphabets[i].guestCapacity, 0x200u);
    }
    EXPECT_EQ(alphabets[0].characters.substr(10, 4), u"-=qw");
    EXPECT_EQ(alphabets[1].characters.back(), u'"');
    // This list has 46 characters, so the part from index 43 is exactly its last three, starting
    // with a space.
    EXPECT_EQ(alphabets[2].characters.substr(43), u" {}");
    EXPECT_EQ(alphabets[3].characters[0], u'\u00E0');
    EXPECT_EQ(alphabets[3].characters[51], u'\u20AC');
    // Asking for None returns an empty record and not an error, with a count of 0 that makes loops
    // over it do nothing.
    EXPECT_EQ(TavroNameEntryLocalizedAlphabetResource(UiNameEntryLocalizedAlphabet::None).alphabet,
              UiNameEntryLocalizedAlphabet::None);
    EXPECT_EQ(TavroNameEntryLocalizedAlphabetResource(UiNameEntryLocalizedAlphabet::None).characterCount, 0u);
}

// Checks both ends of the item ranges that share a slot: 20 and 32 give slot 18, 33 and 44 give
// 23, 45 and 55 give 22. Item 56 is the first without a slot.
TEST(UiResources, ItemsResolveToInventorySlots) {
    struct Case {
        int item;
        int slot;
        std::uint8_t status;
    };
    const Case cases[] = {{0, 0, 2}, {8, 7, 2}, {11, 9, 2}, {19, 17, 2}, {20, 18, 2}, {32, 18, 2},
                          {33, 23, 2}, {44, 23, 2}, {45, 22, 2}, {55, 22, 2}, {56, 0, 1}, {255, 0, 1}};
    for (const Case& c : cases) {
        const UiContentValue<InventorySlot> slot = ResolveTavroInventorySlotForItem(static_cast<ItemId>(c.item));
        EXPECT_EQ(static_cast<int>(slot.value), c.slot) << c.item;
        // Item 0 and item 56 both give slot 0, and only the status, 2 against 1, tells the real
        // slot from the fallback.
        EXPECT_EQ(slot.status, c.status) << c.item;
    }
}

}  // namespace
}  // namespace tavro::ui
