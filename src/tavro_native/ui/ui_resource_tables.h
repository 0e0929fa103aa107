#pragma once

// The constant tables behind the interface resource lookups (ui_resources.h), for the lookups and
// content builders of this folder.

#include <array>
#include <cstddef>
#include <cstdint>

#include "tavro_native/ui/ui_resources.h"

namespace tavro::ui::resource_tables {

// Index: item id 0-55; value: InventorySlot.
extern const std::array<std::uint8_t, 56> kItemToInventorySlot;
// [upgrade][level]
extern const std::array<std::array<std::uint16_t, 4>, kTavroUpgradeCount> kUpgradeCapacities;
extern const std::array<std::uint8_t, kTavroUiQuestItemCount> kUiQuestItems;
inline constexpr std::size_t kAtlasKindCount = 4;
// Row = language x kAtlasKindCount + atlas kind.
const std::array<UiFrontendAtlasResource, kTavroUiLanguageCount * kAtlasKindCount>& Atlases();

}  // namespace tavro::ui::resource_tables
