/*
 * Checks how a semantic state becomes HUD primitives in two stages: BuildTavroUiHudContent reduces
 * the state to a snapshot of values with a status, and AppendVarmoGameplayHudPresentation combines
 * that snapshot with an asset catalog and the canonical layout. The first tests look at the
 * snapshot and the catalog separately, and the later ones mostly run both stages through Draw and
 * pick the result apart by role. Across these tests a status of 0 goes with an input that is not
 * valid, 1 with a known input that yields no usable value, and 2 with a usable value. The catalog
 * from Catalog() is shared and constant, so a test that needs another asset builds its own.
 */
#include "tavro_native/ui/varmo_gameplay_hud.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_native/ui/ui_hud_content.h"
#include "semantic_value_support.h"

namespace tavro::ui {
namespace {

using test_support::Valid;

// The semantic names matter as much as the identities: the catalog builder drops an atlas whose
// name it does not accept, as VerifiedCatalogFromThreeAtlases shows.
const TavroHudTextureSources& Sources() {
    static const TavroHudTextureSources sources{{0x1000, 0x2000, "tavro/topscreen/3.0/hud_atlas"},
                                                {0x1100, 0x2100, "tavro/native/pause_shared/item_icons"},
                                                {0x1200, 0x2200, "tavro/native/pause_shared/number_glyphs"}};
    return sources;
}

const TavroHudAssetCatalog& Catalog() {
    // Built on first use and then kept for the whole run. Callers get a const reference, so no
    // test can add a binding that another test would see.
    static const TavroHudAssetCatalog catalog = BuildVerifiedTavroHudAssetCatalog(Sources());
    return catalog;
}

// A state whose buttons are all known and empty, so only the pieces under test draw or count.
TavroUiSemanticState QuietState() {
    TavroUiSemanticState s;
    // An entry left invalid would raise stats.unknownContent, so each button gets a known item and
    // a known status. 255 stands for no item here: it draws no icon and counts as nothing unknown.
    for (std::size_t b = 0; b < 5; ++b) {
        s.equipsCurrent.buttonItems[b] = Valid<std::uint8_t>(255);
        s.buttonStatus[b] = Valid<std::uint8_t>(0);
    }
    // Zero capacity is a whole number of hearts, namely none, so it adds neither primitives nor
    // unknown content.
    s.health = Valid<std::int16_t>(0);
    s.healthCapacity = Valid<std::uint16_t>(0);
    return s;
}

// Keeps the primitives and the counts of one Draw together, so that a test can compare the two.
struct Drawn {
    std::vector<UiPrimitive> primitives;
    VarmoGameplayHudBuildStats stats;

    // Returns pointers into primitives, in drawing order. They hold only while this Drawn lives
    // unchanged, so after d = Draw(s) the list must be fetched again, and on a temporary Drawn
    // only the size may be kept.
    std::vector<const UiPrimitive*> Role(UiPrimitiveRole role) const {
        std::vector<const UiPrimitive*> out;
        for (const UiPrimitive& p : primitives) {
            if (p.role == role) out.push_back(&p);
        }
        return out;
    }
};

Drawn Draw(const TavroUiSemanticState& s) {
    Drawn d;
    // The primitives go into a new, empty list each time, which is why stats.primitives can be
    // compared with the size of the whole list.
    d.stats = AppendVarmoGameplayHudPresentation(BuildTavroUiHudContent(s), Catalog(),
                                                 BuildCanonicalVarmoGameplayHudLayout(), d.primitives);
    return d;
}

// The digit a primitive shows, from its texture region.
int DigitOf(const UiPrimitive& p) { return static_cast<int>(p.source.x * 256.0f / 12.0f + 0.5f); }

TEST(UiHudContent, HeartsAndCounters) {
    TavroUiSemanticState s;
    // The cast gives -32768. The raw health still counts as a usable value, while the hearts
    // derived from it do not. The capacity of 50 is not a multiple of 16, so there is no container
    // count either.
    s.health = Valid<std::int16_t>(static_cast<std::int16_t>(0x8000));
    s.healthCapacity = Valid<std::uint16_t>(50);
    // Index 19 is known but has no key count, which gives status 1. Index 18 below still has one.
    s.mapIndex = Valid<std::uint16_t>(19);
    UiHudContentSnapshot c = BuildTavroUiHudContent(s);
    EXPECT_EQ(c.fullHearts.status, 1);
    EXPECT_EQ(c.partialHeart.status, 1);
    EXPECT_EQ(c.health.status, 2);
    EXPECT_EQ(c.heartContainers.status, 1);
    EXPECT_EQ(c.smallKeys.status, 1);

    // A heart is 16 units: 40 = 2 * 16 + 8 gives two full hearts and a partial one of 8, and 48 /
    // 16 gives three containers.
    s.health = Valid<std::int16_t>(40);
    s.healthCapacity = Valid<std::uint16_t>(48);
    s.mapIndex = Valid<std::uint16_t>(18);
    s.dungeonKeys[18] = Valid<std::uint8_t>(3);
    c = BuildTavroUiHudContent(s);
    EXPECT_EQ(c.fullHearts.value, 2);
    EXPECT_EQ(c.partialHeart.value, 8);
    EXPECT_EQ(c.heartContainers.value, 3);
    EXPECT_EQ(c.smallKeys.value, 3);
    EXPECT_EQ(c.smallKeys.status, 2);
    // Either missing input, the key count or the map index, makes the result unknown (0) and not
    // merely absent (1).
    s.dungeonKeys[18].valid = false;
    EXPECT_EQ(BuildTavroUiHudContent(s).smallKeys.status, 0);
    s.mapIndex.valid = false;
    EXPECT_EQ(BuildTavroUiHudContent(s).smallKeys.status, 0);
}

TEST(UiHudContent, ButtonSlotsAndAmmo) {
    TavroUiSemanticState s;
    s.equipsCurrent.buttonItems[0] = Valid<std::uint8_t>(11);  // slot 9
    // buttonSlots is shifted by one against the buttons: entry k belongs to button k + 1. Button 0
    // has no entry there, and its slot is derived from its item instead, 11 giving slot 9.
    s.equipsCurrent.buttonSlots[0] = Valid<std::uint8_t>(3);   // button 1
    s.equipsCurrent.buttonSlots[1] = Valid<std::uint8_t>(20);  // button 2: past the ammo slots
    s.ammo[9] = Valid<std::uint8_t>(42);
    s.ammo[3] = Valid<std::uint8_t>(7);
    UiHudContentSnapshot c = BuildTavroUiHudContent(s);
    EXPECT_EQ(c.buttons[0].slot.value, 9);
    EXPECT_EQ(c.buttons[0].slot.status, 2);
    EXPECT_EQ(c.buttons[0].ammo.value, 42);
    // Button 1 gets its slot although buttonItems[1] was never set, so for this button the slot
    // does not depend on the item.
    EXPECT_EQ(c.buttons[1].slot.value, 3);
    EXPECT_EQ(c.buttons[1].ammo.value, 7);
    // Slot 20 is known but has no ammo entry, so the status is 1. Button 3 had no slot set at all
    // and stays at 0.
    EXPECT_EQ(c.buttons[2].ammo.status, 1);
    EXPECT_EQ(c.buttons[3].slot.status, 0);
    EXPECT_EQ(c.buttons[3].ammo.status, 0);
    EXPECT_EQ(c.buttons[4].index, 4);

    s.equipsCurrent.buttonItems[0] = Valid<std::uint8_t>(56);  // no slot
    c = BuildTavroUiHudContent(s);
    EXPECT_EQ(c.buttons[0].slot.status, 1);
    EXPECT_EQ(c.buttons[0].ammo.status, 1);
    // The ammo status follows the slot: an item without a slot gives 1 for both, an unknown item 0
    // for both.
    s.equipsCurrent.buttonItems[0].valid = false;
    c = BuildTavroUiHudContent(s);
    EXPECT_EQ(c.buttons[0].slot.status, 0);
    EXPECT_EQ(c.buttons[0].ammo.status, 0);

    // Group values are read by position, so these two fields must keep their places: group 0 value
    // 2 and group 1 value 3.
    s.save_1566 = Valid<std::uint16_t>(66);
    s.save_156C = Valid<std::uint16_t>(108);
    c = BuildTavroUiHudContent(s);
    EXPECT_EQ(c.groups[0].values[2].value, 66);
    EXPECT_EQ(c.groups[1].index, 1);
    EXPECT_EQ(c.groups[1].values[3].value, 108);
}

TEST(HudAssetCatalog, VerifiedCatalogFromThreeAtlases) {
    const TavroHudAssetCatalog& catalog = Catalog();
    // The total is made of 144 item icons, 36 bindings from the HUD atlas and 150 from the number
    // glyphs. The foreign-atlas checks below take these parts away one at a time.
    EXPECT_EQ(catalog.Size(), 330u);
    std::size_t hearts = 0;
    for (const TavroHudAssetBinding& b : catalog.Bindings()) {
        // These three kinds have no verified binding. The presentation then counts them as missing
        // assets, which the button and magic tests rely on.
        EXPECT_NE(b.key.kind, kTavroHudMagicFrame);
        EXPECT_NE(b.key.kind, kTavroHudMagicFill);
        EXPECT_NE(b.key.kind, kTavroHudButtonFrame);
        hearts += b.key.kind == kTavroHudHeart ? 1 : 0;
    }
    // Two sets of 17 hearts, one for each fill from 0 to 16. The second set has its keys raised by
    // 256.
    EXPECT_EQ(hearts, 34u);
    const TavroHudAssetBinding* heart5 = catalog.Find({kTavroHudHeart, 5});
    ASSERT_NE(heart5, nullptr);
    // The row is chosen by the fill in quarters, rounded up: ceil(5 / 4) = 2, so y = 80 + 2 * 16 =
    // 112. The second set starts at y = 0, which puts key 272 (fill 16) at 4 * 16 = 64.
    EXPECT_EQ(heart5->region, (UiRect{240, 112, 12, 12}));
    EXPECT_EQ(heart5->texture, Sources().hudAtlas);
    EXPECT_EQ(catalog.Find({kTavroHudHeart, 256})->region, (UiRect{240, 0, 12, 12}));
    EXPECT_EQ(catalog.Find({kTavroHudHeart, 272})->region, (UiRect{240, 64, 12, 12}));
    // Icons are 42 wide with 12 to a row, so icon 13 is column 1 of row 1. 144 = 12 * 12 is the
    // first index past the last icon.
    EXPECT_EQ(catalog.Find({kTavroHudItemIcon, 13})->region, (UiRect{42, 42, 42, 42}));
    EXPECT_EQ(catalog.Find({kTavroHudItemIcon, 144}), nullptr);
    // The key is 97, and its digit picks the column: 7 * 12 = 84. DigitOf reverses this step from
    // the normalised x.
    EXPECT_EQ(catalog.Find({kTavroHudDigit, 4 * 20 + 10 + 7})->region, (UiRect{84, 84, 12, 21}));
    EXPECT_EQ(catalog.Find({kTavroHudDigit, 5 * 20 + 10}), nullptr);  // outside the atlas

    // A copy, so the shared sources keep their names. A rejected atlas costs only its own
    // bindings: 330 - 144 = 186 without the icons, then 186 - 36 = 150 without the HUD atlas as
    // well.
    TavroHudTextureSources foreign = Sources();
    foreign.itemIconAtlas.semantic = "varmo/item_icons";
    EXPECT_EQ(BuildVerifiedTavroHudAssetCatalog(foreign).Size(), 330u - 144u);
    foreign.hudAtlas.semantic = "tavro";
    EXPECT_EQ(BuildVerifiedTavroHudAssetCatalog(foreign).Size(), 150u);
    EXPECT_EQ(BuildVerifiedTavroHudAssetCatalog({}).Size(), 0u);
}

TEST(HudAssetCatalog, AddChecksInOrder) {
    TavroHudAssetCatalog catalog;
    const UiTextureIdentity atlas{0, 0, "tavro/x"};
    std::string error;
    // This binding breaks two rules, the namespace and the region. Getting the namespace message
    // proves that the namespace is checked first.
    EXPECT_FALSE(catalog.Add({{3, 0}, {0, 0, "varmo/x"}, {0, 0, 300, 300}, 0, 0}, &error));
    EXPECT_EQ(error, "HUD asset is not owned by the tavro namespace");
    // The bare word is not enough, as the prefix must include the slash.
    EXPECT_FALSE(catalog.Add({{3, 0}, {0, 0, "tavro"}, {0, 0, 4, 4}, 8, 8}, &error));
    EXPECT_EQ(error, "HUD asset is not owned by the tavro namespace");
    // In an 8 by 8 atlas these are an empty width, a negative x, and two regions that reach 5 + 4
    // = 9, past the right and then the bottom edge.
    const UiRect outside[] = {{0, 0, 0, 4}, {-1, 0, 4, 4}, {5, 0, 4, 4}, {0, 5, 4, 4}};
    for (const UiRect& region : outside) {
        // Cleared so that the message of the previous round cannot satisfy the check if Add writes
        // nothing.
        error.clear();
        EXPECT_FALSE(catalog.Add({{3, 0}, atlas, region, 8, 8}, &error));
        EXPECT_EQ(error, "HUD asset region is outside its Tavro atlas");
    }
    // The region would fit, but an atlas of zero width is refused.
    EXPECT_FALSE(catalog.Add({{3, 0}, atlas, {0, 0, 4, 4}, 0, 8}, &error));
    // Ends exactly on the edge, 4 + 4 = 8, which is still inside.
    EXPECT_TRUE(catalog.Add({{3, 0}, atlas, {4, 4, 4, 4}, 8, 8}, &error));
    // Same key with another region. The first binding wins, as the Find at the end of this block
    // shows by still returning {4, 4, 4, 4}.
    EXPECT_FALSE(catalog.Add({{3, 0}, atlas, {0, 0, 4, 4}, 8, 8}, &error));
    EXPECT_EQ(error, "duplicate Tavro HUD asset key");
    // The error pointer is optional, and a refusal without one still returns false.
    EXPECT_FALSE(catalog.Add({{3, 0}, atlas, {0, 0, 4, 4}, 8, 8}, nullptr));
    EXPECT_EQ(catalog.Size(), 1u);
    EXPECT_EQ(catalog.Find({3, 0})->region, (UiRect{4, 4, 4, 4}));

    // Every verified binding is already there: a second pass adds nothing.
    TavroHudAssetCatalog verified = BuildVerifiedTavroHudAssetCatalog(Sources());
    for (const TavroHudAssetBinding& b : Catalog().Bindings()) {
        EXPECT_FALSE(verified.Add(b, &error));
        EXPECT_EQ(error, "duplicate Tavro HUD asset key");
    }
    EXPECT_EQ(verified.Size(), 330u);
}

TEST(VarmoGameplayHud, HeartsFillFromHealth) {
    TavroUiSemanticState s = QuietState();
    s.health = Valid<std::int16_t>(40);
    s.healthCapacity = Valid<std::uint16_t>(48);
    Drawn d = Draw(s);
    const auto hearts = d.Role(UiPrimitiveRole::Heart);
    ASSERT_EQ(hearts.size(), 3u);
    const float fills[] = {16, 16, 8};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(hearts[i]->texture, Sources().hudAtlas);
        // 40 units spread over three hearts as 16, 16 and 8. The rows are 80 + 16 * 4 = 144 for a
        // full heart and 80 + 16 * 2 = 112 for the half one. Multiplying by 256 undoes the
        // normalised texture coordinate.
        EXPECT_EQ(hearts[i]->source.y * 256.0f, 80.0f + 16.0f * std::ceil(fills[i] / 4.0f));
        // Hearts are 11 wide but only 10 apart, so neighbours overlap by one unit.
        EXPECT_EQ(hearts[i]->destination, (UiRect{10.0f * i, 0, 11, 11}));
        EXPECT_EQ(hearts[i]->layer, 10u);
        EXPECT_EQ(hearts[i]->elementIndex, i);
    }
    EXPECT_EQ(d.stats.unknownContent, 0u);

    s.doubleDefense = Valid(true);
    // Twelve hearts at ten per row put heart 11 in column 1 of the second row. Health is still 40,
    // so heart 0 is full and heart 11 empty.
    s.healthCapacity = Valid<std::uint16_t>(16 * 12);
    d = Draw(s);
    const auto doubled = d.Role(UiPrimitiveRole::Heart);
    ASSERT_EQ(doubled.size(), 12u);
    EXPECT_EQ(doubled[0]->source.y * 256.0f, 64.0f);   // {0, 16 + 256}
    EXPECT_EQ(doubled[11]->source.y * 256.0f, 0.0f);   // {0, 0 + 256}
    EXPECT_EQ(doubled[11]->destination, (UiRect{10, 10, 11, 11}));  // second row

    // A negative health fills nothing rather than everything.
    s.health = Valid<std::int16_t>(-16);
    d = Draw(s);
    EXPECT_EQ(d.Role(UiPrimitiveRole::Heart)[0]->source.y * 256.0f, 0.0f);

    // Not a whole number of hearts, or negative as the title reads bit 15 (a damaged save): no hearts.
    for (const std::uint16_t capacity : {std::uint16_t{50}, std::uint16_t{0x8000}, std::uint16_t{0x8030}}) {
        SCOPED_TRACE(capacity);
        // Only 50 fails the division by 16. 0x8000 and 0x8030 are both multiples of 16, so they
        // are refused for their sign alone, and without that check they would ask for thousands of
        // hearts.
        s.healthCapacity = Valid<std::uint16_t>(capacity);
        d = Draw(s);
        EXPECT_TRUE(d.Role(UiPrimitiveRole::Heart).empty());
        EXPECT_EQ(d.stats.unknownContent, 1u);
    }
}

TEST(VarmoGameplayHud, DoscaAndSmallKeys) {
    TavroUiSemanticState s = QuietState();
    // The counter has three digits and stops at its maximum, so 1234 is shown as 999.
    s.dosca = Valid<std::uint16_t>(1234);
    s.mapIndex = Valid<std::uint16_t>(2);
    // A key count of 255 draws neither icon nor digits, so all three digits found below belong to
    // dosca.
    s.dungeonKeys[2] = Valid<std::uint8_t>(255);
    Drawn d = Draw(s);
    ASSERT_EQ(d.Role(UiPrimitiveRole::DoscaIcon).size(), 1u);
    EXPECT_TRUE(d.Role(UiPrimitiveRole::SmallKeyIcon).empty());
    auto digits = d.Role(UiPrimitiveRole::CounterDigit);
    ASSERT_EQ(digits.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(DigitOf(*digits[k]), 9);
        EXPECT_EQ(digits[k]->destination, (UiRect{42.0f + 8.0f * k, 206, 8, 16}));
        EXPECT_EQ(digits[k]->source.y * 128.0f, 60.0f);  // profile 4
        EXPECT_EQ(digits[k]->layer, 30u);
        EXPECT_EQ(digits[k]->elementIndex, k);
    }

    // Dosca is padded to three digits, 7 becoming 007, while the key count 12 takes just the two
    // it needs.
    s.dosca = Valid<std::uint16_t>(7);
    s.dungeonKeys[2] = Valid<std::uint8_t>(12);
    d = Draw(s);
    digits = d.Role(UiPrimitiveRole::CounterDigit);
    ASSERT_EQ(digits.size(), 5u);
    EXPECT_EQ(DigitOf(*digits[0]), 0);
    EXPECT_EQ(DigitOf(*digits[1]), 0);
    EXPECT_EQ(DigitOf(*digits[2]), 7);
    EXPECT_EQ(d.Role(UiPrimitiveRole::SmallKeyIcon).size(), 1u);
    EXPECT_EQ(DigitOf(*digits[3]), 1);
    EXPECT_EQ(digits[3]->destination, (UiRect{42, 190, 8, 16}));
    // Key digits are numbered from 10, which keeps their element indices apart from dosca's 0 to
    // 2.
    EXPECT_EQ(digits[3]->elementIndex, 10u);
    EXPECT_EQ(DigitOf(*digits[4]), 2);
    EXPECT_EQ(digits[4]->destination, (UiRect{50, 190, 8, 16}));
    EXPECT_EQ(digits[4]->elementIndex, 11u);

    s.mapIndex = Valid<std::uint16_t>(19);
    d = Draw(s);
    EXPECT_TRUE(d.Role(UiPrimitiveRole::SmallKeyIcon).empty());
}

TEST(VarmoGameplayHud, ButtonsItemsAndAmmo) {
    TavroUiSemanticState s = QuietState();
    s.equipsCurrent.buttonItems[2] = Valid<std::uint8_t>(40);
    s.equipsCurrent.buttonSlots[1] = Valid<std::uint8_t>(4);
    s.ammo[4] = Valid<std::uint8_t>(5);
    // Status 255 dims the button instead of hiding it: its icon and its ammo digit are both drawn
    // with alpha 70 / 255. Button 3 keeps status 0 and is drawn opaque.
    s.buttonStatus[2] = Valid<std::uint8_t>(255);
    s.equipsCurrent.buttonItems[3] = Valid<std::uint8_t>(41);
    s.equipsCurrent.buttonSlots[2] = Valid<std::uint8_t>(5);
    s.ammo[5] = Valid<std::uint8_t>(120);
    s.buttonStatus[4].valid = false;
    Drawn d = Draw(s);

    // Frames never have assets in the verified catalog.
    EXPECT_TRUE(d.Role(UiPrimitiveRole::Button).empty());
    // One missing frame per button. A missing asset and an unknown input are counted separately,
    // and neither stops the icons and digits from being drawn.
    EXPECT_EQ(d.stats.missingAssets, 5u);
    EXPECT_EQ(d.stats.unknownContent, 1u);  // button 4's state
    const auto icons = d.Role(UiPrimitiveRole::ButtonItem);
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0]->destination, (UiRect{357.1667f, 35.5f, 24, 24}));
    EXPECT_NEAR(icons[0]->color.a, 70.0f / 255.0f, 1e-6);
    EXPECT_EQ(icons[0]->layer, 21u);
    EXPECT_EQ(icons[1]->color.a, 1.0f);
    const auto ammo = d.Role(UiPrimitiveRole::AmmoDigit);
    ASSERT_EQ(ammo.size(), 3u);
    EXPECT_EQ(DigitOf(*ammo[0]), 5);
    // The index is 100 + 10 * button + digit place. A single digit goes into the units place, so
    // it gets 121 and sits 8 units to the right of the rectangle's start.
    EXPECT_EQ(ammo[0]->elementIndex, 101u + 10u * 2u);
    EXPECT_EQ(ammo[0]->destination, (UiRect{356.6667f + 8.0f, 51, 8, 8}));
    EXPECT_NEAR(ammo[0]->color.a, 70.0f / 255.0f, 1e-6);
    // Counts below 128 are drawn with at most two digits: 120 shows 99.
    EXPECT_EQ(DigitOf(*ammo[1]), 9);
    EXPECT_EQ(ammo[1]->elementIndex, 100u + 10u * 3u);
    EXPECT_EQ(ammo[1]->destination, (UiRect{378.6667f, 35, 8, 8}));
    EXPECT_EQ(DigitOf(*ammo[2]), 9);
    EXPECT_EQ(ammo[2]->elementIndex, 101u + 10u * 3u);
    EXPECT_EQ(d.stats.primitives, d.primitives.size());

    // From 128 on a count is not drawn at all. Button 3 loses both digits, and the one left is
    // button 2's.
    s.ammo[5] = Valid<std::uint8_t>(128);
    EXPECT_EQ(Draw(s).Role(UiPrimitiveRole::AmmoDigit).size(), 1u);

    // The unknown item adds to button 4's unknown status, which makes two.
    s.equipsCurrent.buttonItems[1].valid = false;
    EXPECT_EQ(Draw(s).stats.unknownContent, 2u);
}

TEST(VarmoGameplayHud, MagicPiecesCountAsMissing) {
    TavroUiSemanticState s = QuietState();
    s.magicAcquired = Valid(true);
    s.magic = Valid<std::uint8_t>(24);
    s.magicCapacity = Valid<std::uint16_t>(48);
    // The magic frame and the magic fill each count once, on top of the five button frames.
    EXPECT_EQ(Draw(s).stats.missingAssets, 5u + 2u);

    // A catalog of its own, because a fill asset added to the shared one would change the counts
    // in other tests.
    TavroHudAssetCatalog catalog = BuildVerifiedTavroHudAssetCatalog(Sources());
    ASSERT_TRUE(catalog.Add({{kTavroHudMagicFill, 0}, Sources().hudAtlas, {0, 200, 100, 10}, 512, 256}, nullptr));
    std::vector<UiPrimitive> out;
    AppendVarmoGameplayHudPresentation(BuildTavroUiHudContent(s), catalog, BuildCanonicalVarmoGameplayHudLayout(), out);
    // With the fill bound, it is the only primitive: the magic frame and the button frames still
    // have no asset.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].role, UiPrimitiveRole::MagicFill);
    EXPECT_EQ(out[0].destination, (UiRect{26, 37, 24, 7}));
    // Magic 24 of 48 uses the left half of the 100 wide region, so texture and bar are cut in the
    // same proportion.
    EXPECT_EQ(out[0].source.width, 100.0f / 512.0f * 0.5f);
    EXPECT_EQ(out[0].layer, 11u);

    // With no capacity neither magic piece is asked for, so only the button frames remain missing.
    s.magicCapacity = Valid<std::uint16_t>(0);
    EXPECT_EQ(Draw(s).stats.missingAssets, 5u);
}

TEST(VarmoGameplayHud, VisibilityModeSuppressesEverything) {
    TavroUiSemanticState s = QuietState();
    s.health = Valid<std::int16_t>(48);
    s.healthCapacity = Valid<std::uint16_t>(48);
    s.dosca = Valid<std::uint16_t>(10);
    for (const std::uint16_t mode : {1, 2, 52}) {
        s.hudVisibilityMode = Valid(mode);
        const Drawn d = Draw(s);
        EXPECT_TRUE(d.primitives.empty()) << mode;
        // Hiding must come before the asset lookups, or the five button frames would be counted
        // here.
        EXPECT_EQ(d.stats.missingAssets, 0u) << mode;
    }
    s.hudVisibilityMode = Valid<std::uint16_t>(3);
    EXPECT_EQ(Draw(s).Role(UiPrimitiveRole::Heart).size(), 3u);
    // An unknown mode shows the HUD, so a missing value does not blank the screen.
    s.hudVisibilityMode.valid = false;
    EXPECT_EQ(Draw(s).Role(UiPrimitiveRole::Heart).size(), 3u);

    // The append never clears what is already there.
    std::vector<UiPrimitive> out(2);
    AppendVarmoGameplayHudPresentation(BuildTavroUiHudContent(s), Catalog(), BuildCanonicalVarmoGameplayHudLayout(), out);
    EXPECT_GT(out.size(), 2u);
}

TEST(VarmoGameplayHud, CanonicalLayout) {
    const VarmoGameplayHudLayout l = BuildCanonicalVarmoGameplayHudLayout();
    // 1280 / 3 is 240 * 16 / 9, the width of a 16:9 canvas that is 240 high. It has no exact float
    // value, hence the tolerant comparison.
    EXPECT_FLOAT_EQ(l.canvasWidth, 1280.0f / 3.0f);
    EXPECT_EQ(l.canvasHeight, 240.0f);
    EXPECT_EQ(l.heartsPerRow, 10);
    EXPECT_EQ(l.doscaDigitProfile, 4);
    EXPECT_EQ(l.countDigitProfile, 0);
    EXPECT_EQ(l.buttonFrames[4], (UiRect{360.6667f, 16, 16, 16}));
    // 16 wide and 8 high: room for two digits of 8 by 8, which matches the limit of two ammo
    // digits.
    EXPECT_EQ(l.ammoDigits[0], (UiRect{267.6667f, 34, 16, 8}));
}

}  // namespace
}  // namespace tavro::ui
