#pragma once

// The gameplay HUD reduced to a small value record: every number with a three-way status (not
// captured, not representable, known). Feeds the integrated HUD and the top-screen HUD builders.

#include <array>
#include <cstdint>

#include "tavro_native/ui/ui_semantic_state.h"

namespace tavro::ui {

struct UiHudMagicContent {
    UiContentValue<std::uint8_t> magic;
    UiContentValue<std::uint16_t> magicCapacity;
    UiContentValue<std::uint8_t> save_0046;
    UiContentValue<std::uint8_t> magicAcquired;
    UiContentValue<std::uint8_t> doubleMagic;
};

struct UiHudButtonContent {
    std::uint8_t index = 0;
    UiContentValue<std::uint8_t> item;
    UiContentValue<std::uint8_t> slot;
    UiContentValue<std::uint8_t> buttonState;
    UiContentValue<std::uint8_t> ammo;
};

// Group 0: save_155E, save_1560, save_1566, save_156A; group 1: save_1562, save_1564, save_1568, save_156C.
struct UiHudGroupContent {
    std::uint8_t index = 0;
    std::array<UiContentValue<std::uint16_t>, 4> values{};
};

struct UiHudContentSnapshot {
    UiContentValue<std::uint16_t> health;  // the guest's signed halfword, as stored
    UiContentValue<std::uint16_t> healthCapacity;
    UiContentValue<std::uint16_t> fullHearts;
    UiContentValue<std::uint8_t> partialHeart;  // sixteenths
    UiContentValue<std::uint16_t> heartContainers;
    UiContentValue<std::uint16_t> save_15B2;
    UiContentValue<std::uint8_t> doubleDefense;
    UiHudMagicContent magic;
    UiContentValue<std::uint16_t> save_1580, save_1582, save_1586, save_1588;
    UiContentValue<std::uint16_t> dosca;
    UiContentValue<std::uint16_t> save_155C;
    UiContentValue<std::uint16_t> save_00E8;
    UiContentValue<std::uint8_t> smallKeys;
    std::array<UiHudButtonContent, 5> buttons{};
    std::array<UiHudGroupContent, 2> groups{};
    UiContentValue<std::uint16_t> hudVisibilityMode;
    UiContentValue<std::uint16_t> save_1578, save_157E, save_157C;
    UiContentValue<std::uint8_t> save_1576;
    UiContentValue<std::uint16_t> save_1594, save_1596, save_007E;
    UiContentValue<std::uint16_t> mapIndex;
};

UiHudContentSnapshot BuildTavroUiHudContent(const TavroUiSemanticState& state);

}  // namespace tavro::ui
