/*
 * Defines plain value records that one builder fills from a captured state and returns by value.
 * Raw words stand beside the values derived from them, each with its own status, so a reader
 * should check the status before using a value.
 */
#pragma once

// The file-select and name-entry content the integrated interface draws, derived from the captured
// state with a status per value.

#include <array>
#include <cstdint>

#include "tavro_native/ui/ui_semantic_state.h"

namespace tavro::ui {

struct UiFileSelectSlotSummaryContent {
    // Carries no status because it is the slot's position in the array, not a captured value.
    std::uint32_t slotIndex = 0;
    UiContentValue<std::uint32_t> slotWord;
    // 1 for any nonzero slotWord, 0 for a zero one.
    UiContentValue<std::uint8_t> occupied;
    UiContentValue<std::uint8_t> slot_002E, slot_002F;
    UiContentValue<std::uint16_t> slot_0036;
    UiContentValue<std::uint16_t> healthCapacity, health;
    UiContentValue<std::uint16_t> fullHearts;
    UiContentValue<std::uint8_t> partialHeart;
    UiContentValue<std::uint16_t> heartContainers;
    UiContentValue<std::uint32_t> questItems, slot_13BC, slot_13C0, slot_13C4, slot_13C8, slot_13CC;
    UiContentValue<std::uint16_t> slot_14D8;
};

// The name cut to its length, whereas nameCharacters in the menu content holds all eight
// characters regardless of length.
struct UiVisibleNameContent {
    UiContentValue<std::uint8_t> length;
    std::array<UiContentValue<std::uint16_t>, 8> characters{};
};

// A choice of 0-2; 255 when unknown or out of range.
inline constexpr UiContentValue<std::uint8_t> kUiUnknownChoice{255, kUiContentNotCaptured};

struct UiFrontendMenuContent {
    UiContentValue<std::uint32_t> controllerState, selectedSlot, fileSelect_18, fileSelect_1C, fileSelect_20,
        fileSelect_24, fileSelect_48, fileSelect_4C, fileSelect_50;
    // Starts at 255 because 0 is a valid choice. A captured selectedSlot of 7 stays 7 in the raw
    // field, while this one becomes 255 marked not representable.
    UiContentValue<std::uint8_t> selectedSlotChoice = kUiUnknownChoice;
    UiContentValue<std::uint8_t> choice_1C = kUiUnknownChoice;
    UiContentValue<std::uint8_t> choice_20 = kUiUnknownChoice;
    UiContentValue<std::uint8_t> choice_24 = kUiUnknownChoice;
    std::array<UiFileSelectSlotSummaryContent, kFileSelectSlotCount> slots{};
    UiContentValue<std::uint32_t> nameEntryControllerState, nameEntryKeyboardPage, nameEntry_0C, nameEntryCursorColumn,
        nameEntryCursorRow, nameEntry_18, nameEntry_1C, nameEntry_20, nameEntryLength, nameEntryActionChoice,
        nameEntryConfirmationChoice, nameEntry_30, nameEntry_34, nameEntry_38, nameEntrySaveCommitTimer,
        nameEntry_40, nameEntry_44, nameEntry_48;
    std::array<UiContentValue<std::uint16_t>, 8> nameCharacters{};
    UiVisibleNameContent visibleName;
};

UiFrontendMenuContent BuildTavroUiFrontendMenuContent(const TavroUiSemanticState& state);

}  // namespace tavro::ui
