/*
 * Unpacks the captured inventory words into one entry per category, upgrade, quest item, dungeon
 * and grid cell. Packed words are cut up by shift and mask, while a grid cell takes two steps,
 * from cell to slot and from slot to item and ammo. Identifying numbers are written even when the
 * source was not captured, so an entry can still be told apart while its values keep their default
 * status.
 */
#include "tavro_native/ui/ui_inventory_content.h"

#include "tavro_native/ui/ui_resource_tables.h"

namespace tavro::ui {
namespace {

// Four bits per category, lowest first: 0x1234 gives 4 for category 0 and 1 for category 3. The
// 16-bit word holds four such fields, so category must stay within 0 to 3.
UiContentValue<std::uint8_t> Nibble(const SemanticValue<std::uint16_t>& source, std::size_t category) {
    if (!source.valid) return {};
    return {static_cast<std::uint8_t>((source.value >> (4 * category)) & 0xF), kUiContentKnown};
}

// Upgrade u's field in the upgrade word: three bits each, except the two-bit wallet (upgrade 4).
constexpr std::array<std::uint8_t, kTavroUpgradeCount> kUpgradeShift = {0, 3, 6, 9, 12, 14, 17, 20};
// Must agree with the shifts above: together they cover bits 0 to 22 with no gap or overlap.
constexpr std::array<std::uint8_t, kTavroUpgradeCount> kUpgradeBits = {3, 3, 3, 3, 2, 3, 3, 3};

}  // namespace

UiInventoryContent BuildTavroUiInventoryContent(const TavroUiSemanticState& s) {
    UiInventoryContent c;
    for (std::size_t k = 0; k < c.equipment.size(); ++k) {
        c.equipment[k].category = static_cast<std::uint32_t>(k);
        c.equipment[k].equipped = Nibble(s.equipsCurrent.equipment, k);
        c.equipment[k].owned = Nibble(s.ownedEquipment, k);
    }

    for (std::size_t u = 0; u < c.upgrades.size(); ++u) {
        UiUpgradeContent& upgrade = c.upgrades[u];
        upgrade.upgrade = static_cast<std::uint32_t>(u);
        if (!s.upgrades.valid) continue;
        // For upgrade 4 the shift is 12 and the mask 3, so the word 0x2000 gives level 2 and a
        // capacity of 500.
        const std::uint32_t field = (s.upgrades.value >> kUpgradeShift[u]) & ((1u << kUpgradeBits[u]) - 1);
        upgrade.level = {static_cast<std::uint8_t>(field), kUiContentKnown};
        // A three-bit field can hold up to 7, but a capacity row has four entries. Levels 4 to 7
        // are therefore reported as known with a capacity that is not representable.
        upgrade.capacity = field >= 4 ? UiContentValue<std::uint16_t>{0, kUiContentNotRepresentable}
                                      : UiContentValue<std::uint16_t>{
                                            resource_tables::kUpgradeCapacities[u][field], kUiContentKnown};
    }

    for (std::size_t k = 0; k < c.questItems.size(); ++k) {
        const std::uint8_t bit = resource_tables::kUiQuestItems[k];
        c.questItems[k].questItem = bit;
        if (s.questItems.valid) {
            c.questItems[k].owned = {static_cast<std::uint8_t>((s.questItems.value >> bit) & 1u), kUiContentKnown};
        }
    }

    for (std::size_t d = 0; d < c.dungeons.size(); ++d) {
        // The low three bits are separate flags: a value of 5 marks items 0 and 2 as owned and
        // item 1 as not owned.
        for (std::uint8_t bit = 0; bit < 3; ++bit) {
            UiDungeonItemContent& item = c.dungeons[d].items[bit];
            item.itemBit = bit;
            if (s.dungeonItems[d].valid) {
                item.owned = {static_cast<std::uint8_t>((s.dungeonItems[d].value >> bit) & 1u), kUiContentKnown};
            }
        }
    }

    // Stays null when the age is uncaptured or is neither 0 nor 1; the cells then carry only their
    // number.
    const SemanticArray<InventorySlot, 24>* grid = nullptr;
    if (s.age.valid && s.age.value == 1) grid = &s.pause.childItemGrid;
    if (s.age.valid && s.age.value == 0) grid = &s.pause.adultItemGrid;
    for (std::size_t j = 0; j < c.grid.size(); ++j) {
        UiInventoryGridCellContent& cell = c.grid[j];
        cell.cell = static_cast<std::uint8_t>(j);
        if (grid == nullptr || !(*grid)[j].valid) continue;
        const auto slot = static_cast<std::uint8_t>((*grid)[j].value);
        cell.slot = {slot, kUiContentKnown};
        // Items and ammo are bounded separately, each by the size of its own array, because the
        // slot is a raw captured value.
        cell.item = slot < s.items.size() ? ToUiContent<std::uint8_t>(s.items[slot])
                                          : UiContentValue<std::uint8_t>{0, kUiContentNotRepresentable};
        cell.ammo = slot < s.ammo.size() ? ToUiContent<std::uint8_t>(s.ammo[slot])
                                         : UiContentValue<std::uint8_t>{0, kUiContentNotRepresentable};
    }
    return c;
}

}  // namespace tavro::ui
