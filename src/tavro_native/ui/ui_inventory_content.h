#pragma once

// The inventory content (equipment, upgrades with capacities, quest and dungeon items, the item grid
// of the current age), derived from the captured state with a status per value.

#include <array>
#include <cstdint>

#include "tavro_native/ui/ui_semantic_state.h"

namespace tavro::ui {

struct UiEquipmentCategoryContent {
    std::uint32_t category = 0;
    UiContentValue<std::uint8_t> equipped;
    UiContentValue<std::uint8_t> owned;
};

struct UiUpgradeContent {
    std::uint32_t upgrade = 0;
    UiContentValue<std::uint8_t> level;
    UiContentValue<std::uint16_t> capacity;
};

struct UiQuestItemContent {
    std::uint8_t questItem = 0;
    UiContentValue<std::uint8_t> owned;
};

struct UiDungeonItemContent {
    std::uint8_t itemBit = 0;
    UiContentValue<std::uint8_t> owned;
};

struct UiDungeonContent {
    std::array<UiDungeonItemContent, 3> items{};
};

struct UiInventoryGridCellContent {
    std::uint8_t cell = 0;
    UiContentValue<std::uint8_t> slot;
    UiContentValue<std::uint8_t> item;
    UiContentValue<std::uint8_t> ammo;
};

struct UiInventoryContent {
    std::array<UiEquipmentCategoryContent, 4> equipment{};
    std::array<UiUpgradeContent, 8> upgrades{};
    std::array<UiQuestItemContent, 24> questItems{};
    std::uint8_t questItemCount = 24;
    UiContentValue<std::uint8_t> questItemExtra{0, kUiContentNotRepresentable};  // always not representable
    std::array<UiDungeonContent, 20> dungeons{};
    std::array<UiInventoryGridCellContent, 24> grid{};
};

UiInventoryContent BuildTavroUiInventoryContent(const TavroUiSemanticState& state);

}  // namespace tavro::ui
