/*
 * Copies a captured game state into a new HUD record, giving each value a status. Most fields pass
 * straight through ToUiContent; hearts are derived from health and its capacity by helpers, small
 * keys from the map index, and ammo from the slot found for the same button. Within a button the
 * order is fixed: item, then slot, then ammo, since each step can depend on the one before it. No
 * state is kept here between calls.
 */
#include "tavro_native/ui/ui_hud_content.h"

#include "tavro_native/ui/ui_resources.h"

namespace tavro::ui {
namespace {

using U8 = UiContentValue<std::uint8_t>;

// Highest slot looked up in the ammo array; a known slot from 16 up has no count to show.
constexpr std::size_t kLastAmmoSlot = 15;
constexpr std::size_t kLastDungeon = 18;

// The slot's status decides the result. A known slot 3 reads ammo[3], which may itself be
// uncaptured; a known slot 18 is not representable; a slot that is already not representable
// passes that on; an uncaptured slot gives the default content.
U8 AmmoFor(const TavroUiSemanticState& s, const U8& slot) {
    if (slot.status == kUiContentKnown) {
        if (slot.value <= kLastAmmoSlot) return ToUiContent<std::uint8_t>(s.ammo[slot.value]);
        return {0, kUiContentNotRepresentable};
    }
    if (slot.status == kUiContentNotRepresentable) return {0, kUiContentNotRepresentable};
    return {};
}

}  // namespace

UiHudContentSnapshot BuildTavroUiHudContent(const TavroUiSemanticState& s) {
    UiHudContentSnapshot c;
    c.health = ToUiContent<std::uint16_t>(s.health);
    c.healthCapacity = ToUiContent<std::uint16_t>(s.healthCapacity);
    SplitUiHearts(s.health, c.fullHearts, c.partialHeart);
    c.heartContainers = UiHeartContainers(s.healthCapacity);
    c.save_15B2 = ToUiContent<std::uint16_t>(s.save_15B2);
    c.doubleDefense = ToUiContent<std::uint8_t>(s.doubleDefense);

    c.magic.magic = ToUiContent<std::uint8_t>(s.magic);
    c.magic.magicCapacity = ToUiContent<std::uint16_t>(s.magicCapacity);
    c.magic.save_0046 = ToUiContent<std::uint8_t>(s.save_0046);
    c.magic.magicAcquired = ToUiContent<std::uint8_t>(s.magicAcquired);
    c.magic.doubleMagic = ToUiContent<std::uint8_t>(s.doubleMagic);

    c.save_1580 = ToUiContent<std::uint16_t>(s.save_1580);
    c.save_1582 = ToUiContent<std::uint16_t>(s.save_1582);
    c.save_1586 = ToUiContent<std::uint16_t>(s.save_1586);
    c.save_1588 = ToUiContent<std::uint16_t>(s.save_1588);
    c.dosca = ToUiContent<std::uint16_t>(s.dosca);
    c.save_155C = ToUiContent<std::uint16_t>(s.save_155C);
    c.save_00E8 = ToUiContent<std::uint16_t>(s.save_00E8);

    // The map index doubles as the dungeon index, so it is checked before the array is read. Map
    // 18 reads dungeonKeys[18], map 19 is not representable, and without a captured map smallKeys
    // keeps its default status.
    if (s.mapIndex.valid) {
        if (s.mapIndex.value <= kLastDungeon) c.smallKeys = ToUiContent<std::uint8_t>(s.dungeonKeys[s.mapIndex.value]);
        else c.smallKeys = {0, kUiContentNotRepresentable};
    }

    const ItemEquipState& equips = s.equipsCurrent;
    for (std::size_t b = 0; b < c.buttons.size(); ++b) {
        UiHudButtonContent& button = c.buttons[b];
        button.index = static_cast<std::uint8_t>(b);
        button.item = ToUiContent<std::uint8_t>(equips.buttonItems[b]);
        button.buttonState = ToUiContent<std::uint8_t>(s.buttonStatus[b]);
        // buttonSlots has no entry for button 0, so its slot is resolved from the item it holds.
        // If that item is not known, the slot stays at its default, and so does the ammo. Buttons
        // 1 to 4 read entries 0 to 3.
        if (b == 0) {
            if (button.item.status == kUiContentKnown) {
                const UiContentValue<InventorySlot> slot =
                    ResolveTavroInventorySlotForItem(static_cast<ItemId>(button.item.value));
                button.slot = {static_cast<std::uint8_t>(slot.value), slot.status};
            }
        } else {
            button.slot = ToUiContent<std::uint8_t>(equips.buttonSlots[b - 1]);
        }
        button.ammo = AmmoFor(s, button.slot);
    }

    // The fields of a group are not consecutive, so pointers set their order for the loop below:
    // groups[1][2] is save_1568.
    const SemanticValue<std::uint16_t>* const groups[2][4] = {
        {&s.save_155E, &s.save_1560, &s.save_1566, &s.save_156A},
        {&s.save_1562, &s.save_1564, &s.save_1568, &s.save_156C},
    };
    for (std::size_t g = 0; g < c.groups.size(); ++g) {
        c.groups[g].index = static_cast<std::uint8_t>(g);
        for (std::size_t i = 0; i < 4; ++i) c.groups[g].values[i] = ToUiContent<std::uint16_t>(*groups[g][i]);
    }

    c.hudVisibilityMode = ToUiContent<std::uint16_t>(s.hudVisibilityMode);
    c.save_1578 = ToUiContent<std::uint16_t>(s.save_1578);
    c.save_157E = ToUiContent<std::uint16_t>(s.save_157E);
    c.save_157C = ToUiContent<std::uint16_t>(s.save_157C);
    c.save_1576 = ToUiContent<std::uint8_t>(s.save_1576);
    c.save_1594 = ToUiContent<std::uint16_t>(s.save_1594);
    c.save_1596 = ToUiContent<std::uint16_t>(s.save_1596);
    c.save_007E = ToUiContent<std::uint16_t>(s.save_007E);
    c.mapIndex = ToUiContent<std::uint16_t>(s.mapIndex);
    return c;
}

}  // namespace tavro::ui
