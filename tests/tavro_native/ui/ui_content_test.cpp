/*
 * Builds UI content from hand-filled semantic states and checks the value and status of the
 * results for the frontend menu, the HUD and the inventory. Each test starts from an empty
 * TavroUiSemanticState, marks chosen fields with Valid, calls a builder and compares through
 * ExpectContent. Across these tests status 0 goes with a source that was not supplied, 1 with one
 * that is present but gives no usable answer, and 2 with a usable value. The builders return fresh
 * content, so a test that changes its state has to build again before it checks.
 */
#include <gtest/gtest.h>

#include "tavro_native/ui/ui_frontend_content.h"
#include "tavro_native/ui/ui_hud_content.h"
#include "tavro_native/ui/ui_inventory_content.h"
#include "semantic_value_support.h"

namespace tavro::ui {
namespace {

using test_support::Valid;

// Callers spell out T because a literal such as 255 is an int, and deducing T from both arguments
// would then conflict. Value and status are checked separately, so a fallback value cannot pass
// for a real one.
template <typename T>
void ExpectContent(const UiContentValue<T>& c, T value, std::uint8_t status) {
    EXPECT_EQ(c.value, value);
    EXPECT_EQ(c.status, status);
}

// A choice keeps 0, 1 or 2 and turns anything else into 255. The raw selectedSlot beside it still
// reports 3 with status 2, so range checking touches only the narrowed choice.
TEST(UiFrontendMenuContent, ChoicesKeepOnlyTheFirstThreeValues) {
    TavroUiSemanticState s;
    UiFrontendMenuContent c = BuildTavroUiFrontendMenuContent(s);
    // With no source the choice is already 255, while the raw slot falls back to 0. Only the
    // status separates this from an out-of-range source.
    ExpectContent<std::uint8_t>(c.selectedSlotChoice, 255, 0);
    ExpectContent<std::uint32_t>(c.selectedSlot, 0, 0);

    s.fileSelectSelectedSlot = Valid<std::uint32_t>(3);
    s.fileSelect_1C = Valid<std::uint32_t>(2);
    s.fileSelect_20 = Valid<std::uint32_t>(0);
    // Cutting 0xFFFFFFFF down to eight bits would also give 255, so the status of 1 is what proves
    // that the value was rejected.
    s.fileSelect_24 = Valid<std::uint32_t>(0xFFFFFFFF);
    c = BuildTavroUiFrontendMenuContent(s);
    ExpectContent<std::uint8_t>(c.selectedSlotChoice, 255, 1);
    ExpectContent<std::uint32_t>(c.selectedSlot, 3, 2);
    ExpectContent<std::uint8_t>(c.choice_1C, 2, 2);
    ExpectContent<std::uint8_t>(c.choice_20, 0, 2);
    ExpectContent<std::uint8_t>(c.choice_24, 255, 1);
}

TEST(UiFrontendMenuContent, SlotSummaries) {
    TavroUiSemanticState s;
    s.fileSlotWords[0] = Valid<std::uint32_t>(0);
    s.fileSlotWords[1] = Valid<std::uint32_t>(5);
    // Sixteen health units make one heart: 40 gives 2 full hearts with 8 left over, and a capacity
    // of 48 gives 3 containers.
    s.fileSlots[1].health = Valid<std::int16_t>(40);
    s.fileSlots[1].healthCapacity = Valid<std::uint16_t>(48);
    // Negative health yields no hearts and status 1, yet the slot's own health field still carries
    // the raw bits, 0xFFFF, with status 2.
    s.fileSlots[2].health = Valid<std::int16_t>(-1);
    // 0x8000 is a multiple of 16, so it can be refused only for its sign when read as a signed
    // 16-bit number.
    s.fileSlots[2].healthCapacity = Valid<std::uint16_t>(0x8000);
    s.fileSlots[3].healthCapacity = Valid<std::uint16_t>(50);
    const UiFrontendMenuContent c = BuildTavroUiFrontendMenuContent(s);

    // Slot 4 receives no data at all, but its index is filled in regardless.
    EXPECT_EQ(c.slots[4].slotIndex, 4u);
    ExpectContent<std::uint8_t>(c.slots[0].occupied, 0, 2);
    ExpectContent<std::uint32_t>(c.slots[0].slotWord, 0, 2);
    ExpectContent<std::uint8_t>(c.slots[1].occupied, 1, 2);
    // Slot 2 has health but no slot word, and its occupancy stays unknown: occupancy follows the
    // word, not the health.
    ExpectContent<std::uint8_t>(c.slots[2].occupied, 0, 0);

    ExpectContent<std::uint16_t>(c.slots[1].fullHearts, 2, 2);
    ExpectContent<std::uint8_t>(c.slots[1].partialHeart, 8, 2);
    ExpectContent<std::uint16_t>(c.slots[1].heartContainers, 3, 2);
    ExpectContent<std::uint16_t>(c.slots[2].fullHearts, 0, 1);
    ExpectContent<std::uint8_t>(c.slots[2].partialHeart, 0, 1);
    ExpectContent<std::uint16_t>(c.slots[2].health, 0xFFFF, 2);
    ExpectContent<std::uint16_t>(c.slots[2].heartContainers, 0, 1);  // a negative capacity
    ExpectContent<std::uint16_t>(c.slots[3].heartContainers, 0, 1);  // not a multiple of 16
    ExpectContent<std::uint16_t>(c.slots[4].heartContainers, 0, 0);
}

// One stored capacity gives one count of heart containers in a file-select slot and on the HUD.
TEST(UiFrontendMenuContent, HeartContainersMatchTheHud) {
    struct Case {
        std::uint16_t capacity;
        std::uint16_t containers;
        std::uint8_t status;
    };
    // The rows cover both edges of the accepted range. Zero is a valid count, 0x0140 is 320 / 16 =
    // 20, and 0x7FF0 is the largest positive multiple of 16. From 0x8000 up the value is negative,
    // including 0xFFF0, which is a multiple of 16 as well.
    const Case cases[] = {
        {0, 0, 2},          {48, 3, 2},     {50, 0, 1},         {0x0140, 20, 2},
        {0x7FF0, 0x7FF, 2}, {0x8000, 0, 1}, {0x800F, 0, 1}, {0xFFF0, 0, 1},     {0xFFFF, 0, 1},
    };
    for (const Case& test : cases) {
        TavroUiSemanticState s;
        // The same number goes into the HUD's field and the file slot's field, so a rule changed
        // on one side only makes one of the two checks below fail.
        s.healthCapacity = Valid<std::uint16_t>(test.capacity);
        s.fileSlots[0].healthCapacity = Valid<std::uint16_t>(test.capacity);
        const UiContentValue<std::uint16_t> slot = BuildTavroUiFrontendMenuContent(s).slots[0].heartContainers;
        const UiContentValue<std::uint16_t> hud = BuildTavroUiHudContent(s).heartContainers;
        // Both checks sit in a shared helper, so the trace is what tells which capacity failed.
        SCOPED_TRACE(test.capacity);
        ExpectContent<std::uint16_t>(slot, test.containers, test.status);
        ExpectContent<std::uint16_t>(hud, test.containers, test.status);
    }
}

TEST(UiFrontendMenuContent, VisibleNameFollowsTheLength) {
    TavroUiSemanticState s;
    for (std::size_t i = 0; i < 8; ++i) s.nameEntryCharacters[i] = Valid<std::uint16_t>(static_cast<std::uint16_t>('a' + i));
    // Only the flag is cleared and the letter 'b' stays stored. The expected 0 further down shows
    // that an invalid character's value does not leak into the content.
    s.nameEntryCharacters[1].valid = false;

    UiFrontendMenuContent c = BuildTavroUiFrontendMenuContent(s);
    // While the length is unknown, even a known character is withheld from the visible name with
    // status 0. The nameCharacters list does not depend on the length.
    ExpectContent<std::uint8_t>(c.visibleName.length, 0, 0);
    ExpectContent<std::uint16_t>(c.visibleName.characters[0], 0, 0);
    ExpectContent<std::uint16_t>(c.nameCharacters[0], 'a', 2);
    ExpectContent<std::uint16_t>(c.nameCharacters[1], 0, 0);

    // Nine is more than the eight stored characters, so the length is rejected instead of being
    // cut to 8, and no character is shown.
    s.nameEntryLength = Valid<std::uint32_t>(9);
    c = BuildTavroUiFrontendMenuContent(s);
    ExpectContent<std::uint8_t>(c.visibleName.length, 0, 1);
    for (const auto& character : c.visibleName.characters) ExpectContent<std::uint16_t>(character, 0, 1);

    // Zero is a proper length with status 2. The characters then have status 1, as they lie beyond
    // the end of the name.
    s.nameEntryLength = Valid<std::uint32_t>(0);
    c = BuildTavroUiFrontendMenuContent(s);
    ExpectContent<std::uint8_t>(c.visibleName.length, 0, 2);
    for (const auto& character : c.visibleName.characters) ExpectContent<std::uint16_t>(character, 0, 1);

    s.nameEntryLength = Valid<std::uint32_t>(3);
    c = BuildTavroUiFrontendMenuContent(s);
    ExpectContent<std::uint8_t>(c.visibleName.length, 3, 2);
    ExpectContent<std::uint16_t>(c.visibleName.characters[0], 'a', 2);
    ExpectContent<std::uint16_t>(c.visibleName.characters[1], 0, 0);  // keeps its own status
    ExpectContent<std::uint16_t>(c.visibleName.characters[2], 'c', 2);
    // Index 3 is the first position past the length. Its source holds a valid 'd', so the status
    // of 1 comes from the length alone.
    ExpectContent<std::uint16_t>(c.visibleName.characters[3], 0, 1);
    ExpectContent<std::uint32_t>(c.nameEntryLength, 3, 2);
}

TEST(UiInventoryContent, UpgradesAndCapacities) {
    TavroUiSemanticState s;
    UiInventoryContent c = BuildTavroUiInventoryContent(s);
    for (std::size_t u = 0; u < 8; ++u) {
        EXPECT_EQ(c.upgrades[u].upgrade, u);
        ExpectContent<std::uint8_t>(c.upgrades[u].level, 0, 0);
        ExpectContent<std::uint16_t>(c.upgrades[u].capacity, 0, 0);
    }

    // Upgrade 0 = 4 (top bit set), 1 = 2, wallet = 3, 5 = 1, 7 = 3.
    s.upgrades = Valid<std::uint32_t>(4u | (2u << 3) | (3u << 12) | (1u << 14) | (3u << 20));
    // The word is 0x307014. Field 5 starts at bit 14, two bits after field 4, so field 4 must be
    // read with two bits: three would take in bit 14 and give 7 instead of 3.
    c = BuildTavroUiInventoryContent(s);
    ExpectContent<std::uint8_t>(c.upgrades[0].level, 4, 2);
    // Level 4 is reported as read, but it has no capacity, so the two statuses differ.
    ExpectContent<std::uint16_t>(c.upgrades[0].capacity, 0, 1);
    ExpectContent<std::uint8_t>(c.upgrades[1].level, 2, 2);
    ExpectContent<std::uint16_t>(c.upgrades[1].capacity, 30, 2);
    ExpectContent<std::uint8_t>(c.upgrades[4].level, 3, 2);
    ExpectContent<std::uint16_t>(c.upgrades[4].capacity, 500, 2);
    ExpectContent<std::uint8_t>(c.upgrades[5].level, 1, 2);
    ExpectContent<std::uint16_t>(c.upgrades[5].capacity, 30, 2);
    ExpectContent<std::uint8_t>(c.upgrades[6].level, 0, 2);
    // Level 0 has a known capacity of 0 here, which is not the same as the missing capacity of
    // upgrade 0.
    ExpectContent<std::uint16_t>(c.upgrades[6].capacity, 0, 2);
    ExpectContent<std::uint8_t>(c.upgrades[7].level, 3, 2);
    ExpectContent<std::uint16_t>(c.upgrades[7].capacity, 40, 2);

    s.upgrades = Valid<std::uint32_t>(0);
    c = BuildTavroUiInventoryContent(s);
    // Upgrade 4 differs from upgrade 6 in that its level 0 already has a capacity, 99.
    ExpectContent<std::uint16_t>(c.upgrades[4].capacity, 99, 2);
}

TEST(UiInventoryContent, EquipmentQuestAndDungeonBits) {
    TavroUiSemanticState s;
    // Each category takes one hex digit, lowest first, so 0x4321 gives category k the value k + 1.
    // Ownership needs another source, which stays unset.
    s.equipsCurrent.equipment = Valid<std::uint16_t>(0x4321);
    // Bit 23 belongs to the last of the 24 quest items and bit 24 lies just past them. It adds no
    // item, and questItemExtra is then 0 with status 1.
    s.questItems = Valid<std::uint32_t>((1u << 0) | (1u << 23) | (1u << 24));
    s.dungeonItems[3] = Valid<std::uint8_t>(0b101);
    const UiInventoryContent c = BuildTavroUiInventoryContent(s);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(c.equipment[k].category, k);
        ExpectContent<std::uint8_t>(c.equipment[k].equipped, static_cast<std::uint8_t>(k + 1), 2);
        ExpectContent<std::uint8_t>(c.equipment[k].owned, 0, 0);
    }
    ExpectContent<std::uint8_t>(c.questItems[0].owned, 1, 2);
    ExpectContent<std::uint8_t>(c.questItems[1].owned, 0, 2);
    ExpectContent<std::uint8_t>(c.questItems[23].owned, 1, 2);
    EXPECT_EQ(c.questItems[23].questItem, 23);
    EXPECT_EQ(c.questItemCount, 24);
    ExpectContent<std::uint8_t>(c.questItemExtra, 0, 1);
    ExpectContent<std::uint8_t>(c.dungeons[3].items[0].owned, 1, 2);
    ExpectContent<std::uint8_t>(c.dungeons[3].items[1].owned, 0, 2);
    ExpectContent<std::uint8_t>(c.dungeons[3].items[2].owned, 1, 2);
    EXPECT_EQ(c.dungeons[3].items[2].itemBit, 2);
    ExpectContent<std::uint8_t>(c.dungeons[4].items[0].owned, 0, 0);
}

TEST(UiInventoryContent, GridFollowsTheAge) {
    TavroUiSemanticState s;
    // The adult grid runs backwards, so cell 0 alone shows which grid was used: slot 0 for the
    // child, slot 23 for the adult.
    for (std::size_t j = 0; j < 24; ++j) {
        s.pause.childItemGrid[j] = {static_cast<InventorySlot>(j), true};
        s.pause.adultItemGrid[j] = {static_cast<InventorySlot>(23 - j), true};
    }
    // Slot 30 is past the 26 items and the 16 ammo entries, slot 20 is past the ammo only, and
    // cell 3 has no slot.
    s.pause.childItemGrid[1] = {static_cast<InventorySlot>(30), true};
    s.pause.childItemGrid[2] = {static_cast<InventorySlot>(20), true};
    s.pause.childItemGrid[3].valid = false;
    for (std::size_t i = 0; i < 26; ++i) s.items[i] = Valid<std::uint8_t>(static_cast<std::uint8_t>(100 + i));
    for (std::size_t i = 0; i < 16; ++i) s.ammo[i] = Valid<std::uint8_t>(static_cast<std::uint8_t>(i));

    UiInventoryContent c = BuildTavroUiInventoryContent(s);  // age unknown: no grid
    EXPECT_EQ(c.grid[5].cell, 5);
    ExpectContent<std::uint8_t>(c.grid[5].slot, 0, 0);

    s.age = Valid<std::uint32_t>(1);
    c = BuildTavroUiInventoryContent(s);
    ExpectContent<std::uint8_t>(c.grid[0].slot, 0, 2);
    ExpectContent<std::uint8_t>(c.grid[0].item, 100, 2);
    ExpectContent<std::uint8_t>(c.grid[0].ammo, 0, 2);
    ExpectContent<std::uint8_t>(c.grid[1].slot, 30, 2);
    // The slot is still reported as 30, but the item and ammo it would index do not exist, hence
    // status 1.
    ExpectContent<std::uint8_t>(c.grid[1].item, 0, 1);
    ExpectContent<std::uint8_t>(c.grid[1].ammo, 0, 1);
    ExpectContent<std::uint8_t>(c.grid[2].item, 120, 2);
    ExpectContent<std::uint8_t>(c.grid[2].ammo, 0, 1);
    // An unknown slot passes its status 0 on to the item, unlike a known slot that is out of
    // range.
    ExpectContent<std::uint8_t>(c.grid[3].slot, 0, 0);
    ExpectContent<std::uint8_t>(c.grid[3].item, 0, 0);

    s.age = Valid<std::uint32_t>(0);
    c = BuildTavroUiInventoryContent(s);
    ExpectContent<std::uint8_t>(c.grid[0].slot, 23, 2);

    // Age 2 selects neither grid and gives the same status 0 as an age that was never supplied.
    s.age = Valid<std::uint32_t>(2);
    c = BuildTavroUiInventoryContent(s);
    ExpectContent<std::uint8_t>(c.grid[0].slot, 0, 0);
}

}  // namespace
}  // namespace tavro::ui
