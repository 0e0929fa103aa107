#pragma once

// The interface state of the title copied from fixed guest addresses into one plain record. Every
// value carries whether its guest bytes could be read; builders treat an unread value as unknown.
// Members named after a guest offset have no settled role; they are kept for backends and diagnostics.

#include <array>
#include <cstdint>

namespace tavro::ui {

template <typename T>
struct SemanticValue {
    T value{};
    bool valid = false;
};

// A value derived for content: status 0 not captured, 1 captured but not representable, 2 known.
template <typename T>
struct UiContentValue {
    T value{};
    std::uint8_t status = 0;
};

static_assert(sizeof(UiContentValue<std::uint8_t>) == 2 && sizeof(UiContentValue<std::uint16_t>) == 4);

inline constexpr std::uint8_t kUiContentNotCaptured = 0;
inline constexpr std::uint8_t kUiContentNotRepresentable = 1;
inline constexpr std::uint8_t kUiContentKnown = 2;

// A captured value as content: known when it was read, else not captured (value 0).
template <typename T, typename S>
constexpr UiContentValue<T> ToUiContent(const SemanticValue<S>& source) {
    if (!source.valid) return {};
    return {static_cast<T>(source.value), kUiContentKnown};
}

// Health in sixteenths of a heart as whole hearts and the sixteenths of the next; a negative health
// is not representable, an unread one leaves both untouched.
constexpr void SplitUiHearts(const SemanticValue<std::int16_t>& health, UiContentValue<std::uint16_t>& fullHearts,
                             UiContentValue<std::uint8_t>& partialHeart) {
    if (!health.valid) return;
    const std::int16_t h = health.value;
    if (h < 0) {
        fullHearts = {0, kUiContentNotRepresentable};
        partialHeart = {0, kUiContentNotRepresentable};
    } else {
        fullHearts = {static_cast<std::uint16_t>(h >> 4), kUiContentKnown};
        partialHeart = {static_cast<std::uint8_t>(h & 15), kUiContentKnown};
    }
}

// A health capacity in sixteenths of a heart as whole heart containers; a capacity that is negative
// (bit 15, as the title reads it) or not a whole number of hearts is not representable, an unread one
// not captured.
constexpr UiContentValue<std::uint16_t> UiHeartContainers(const SemanticValue<std::uint16_t>& capacity) {
    if (!capacity.valid) return {};
    if ((capacity.value & 0x800F) != 0) return {0, kUiContentNotRepresentable};
    return {static_cast<std::uint16_t>(capacity.value >> 4), kUiContentKnown};
}

struct UiStateCaptureResult {
    std::uint64_t fieldsRead = 0;
    std::uint64_t fieldsMissing = 0;
};

// The title's 26 item inventory slots (0..25); other values pass through unchanged.
enum class InventorySlot : std::uint8_t {};
inline constexpr std::size_t kInventorySlotCount = 26;

template <typename T, std::size_t N>
using SemanticArray = std::array<SemanticValue<T>, N>;

// Buttons and equipment as one 12-byte record of the save.
struct ItemEquipState {
    SemanticArray<std::uint8_t, 5> buttonItems;
    SemanticArray<std::uint8_t, 4> buttonSlots;
    SemanticValue<std::uint16_t> equipment;
};

struct QuestProgressState {
    SemanticArray<std::uint8_t, 22> progressBytes;
    SemanticArray<std::uint16_t, 48> progressWords;
    SemanticArray<std::uint32_t, 19> progressLongs;
};

struct PauseState {
    SemanticValue<bool> pauseAOpen;
    SemanticValue<std::uint32_t> pauseB_64Copy;
    SemanticValue<std::uint32_t> pauseC_20Copy;
    SemanticValue<std::uint32_t> pauseA_14, pauseA_18, pauseA_1C;
    SemanticValue<bool> pauseA_24, pauseA_20, pauseA_00;
    SemanticValue<std::uint16_t> pauseA_02, pauseA_04;
    SemanticArray<InventorySlot, 24> childItemGrid;
    SemanticArray<InventorySlot, 24> adultItemGrid;
    SemanticValue<std::uint32_t> pauseB_34, pauseB_38, pauseB_60, pauseB_50, pauseB_54, pauseB_64, pauseB_68,
        pauseB_6C, pauseB_70, pauseB_78, pauseB_7C, pauseB_84, pauseB_80, pauseB_88, pauseB_8C, pauseB_90,
        pauseB_94, pauseB_98, pauseB_9C, pauseB_A0, pauseB_A4, pauseB_A8;
    SemanticValue<bool> pauseB_AC;
    SemanticValue<std::uint32_t> pauseC_18, pauseC_1C, pauseC_20, pauseC_24, pauseC_28;
    SemanticValue<bool> pauseC_30, pauseC_34;
    SemanticValue<std::uint32_t> pauseC_38, pauseC_40, pauseC_44, pauseC_48, pauseC_4C;
    SemanticValue<bool> pauseC_50;
    SemanticValue<std::uint32_t> pauseD_44, pauseD_48, pauseD_4C, pauseD_50, pauseD_54, pauseD_58, pauseD_64;
    SemanticValue<bool> pauseD_68;
    SemanticValue<std::uint32_t> pauseE_14, pauseE_18, pauseE_1C, pauseE_20, pauseE_24;
    SemanticValue<bool> pauseE_28;
    SemanticValue<std::uint32_t> pauseE_2C, pauseE_30, pauseE_34, pauseE_38;
    SemanticValue<bool> pauseE_3C, pauseE_40, pauseE_44;
    SemanticValue<std::uint32_t> pauseE_48;
    SemanticValue<bool> pauseE_4C;
    SemanticValue<std::uint32_t> pauseF_30, pauseF_38, pauseF_44, pauseF_48, pauseF_54, pauseF_58, pauseF_5C;
    SemanticArray<std::uint8_t, 8> pauseF_60;
    SemanticValue<std::uint32_t> pauseG_24, pauseG_28, pauseG_2C, pauseG_30, pauseG_34, pauseG_38, pauseG_3C,
        pauseG_40;
    SemanticValue<std::uint32_t> pauseH_00, pauseH_04, pauseH_08, pauseH_0C, pauseH_10, pauseH_14, pauseH_18,
        pauseH_1C, pauseH_20, pauseH_24;
    SemanticValue<std::uint32_t> pauseI_34, pauseI_54, pauseI_58, pauseI_5C, pauseI_60, pauseI_68, pauseI_6C;
    SemanticArray<std::uint8_t, 6> pauseI_70;
    SemanticValue<std::uint32_t> pauseI_78;
    SemanticValue<bool> pauseI_80;
    SemanticValue<bool> pauseJ_00;
    SemanticArray<std::uint16_t, 8> pauseJ_02;
};

// One save slot as the file-select screen sees it.
struct FileSelectSlotSummaryState {
    SemanticValue<std::uint8_t> slot_002E, slot_002F;
    SemanticValue<std::uint16_t> slot_0036;
    SemanticValue<std::uint16_t> healthCapacity;
    SemanticValue<std::int16_t> health;
    SemanticValue<std::uint32_t> questItems;
    SemanticValue<std::uint32_t> slot_13BC, slot_13C0, slot_13C4, slot_13C8, slot_13CC;
    SemanticValue<std::uint16_t> slot_14D8;
};

inline constexpr std::size_t kFileSelectSlotCount = 6;

struct TavroUiSemanticState {
    // Save record, first block.
    SemanticValue<std::uint32_t> save_0000, save_0008;
    SemanticValue<std::uint16_t> save_000C;
    SemanticValue<std::uint32_t> save_0010;
    SemanticArray<std::uint16_t, 8> save_001C;
    SemanticValue<std::uint8_t> save_002C, save_002D;
    SemanticValue<std::uint16_t> save_14D8;
    SemanticValue<std::uint32_t> save_14DC, save_14E4;
    SemanticValue<std::uint32_t> age;  // 1 child, 0 adult
    SemanticValue<bool> save_000E;
    SemanticValue<std::uint16_t> save_007E;
    SemanticValue<std::uint8_t> save_0046;
    SemanticValue<std::uint16_t> save_004A, save_004C;
    SemanticValue<bool> magicAcquired, doubleMagic, doubleDefense;
    SemanticValue<std::uint8_t> save_0052;
    ItemEquipState equipsA, equipsB, equipsCurrent;
    // The inventory block: one read.
    SemanticArray<std::uint8_t, kInventorySlotCount> items;
    SemanticArray<std::uint8_t, 16> ammo;
    SemanticValue<std::uint16_t> ownedEquipment;  // four 4-bit categories
    SemanticValue<std::uint32_t> upgrades;        // 3-bit levels
    SemanticValue<std::uint32_t> questItems;      // bits 0-23
    SemanticArray<std::uint8_t, 20> dungeonItems;
    SemanticArray<std::uint8_t, 19> dungeonKeys;  // indexed by mapIndex
    SemanticValue<std::uint8_t> save_00E7;
    SemanticValue<std::uint16_t> save_00E8;
    SemanticArray<std::uint8_t, 26> save_1370;

    QuestProgressState questProgress;

    // Save record, second block.
    SemanticValue<std::int16_t> health;            // sixteenths of a heart
    SemanticValue<std::uint16_t> healthCapacity;  // sixteenths of a heart
    SemanticValue<std::uint8_t> magic;
    SemanticValue<std::uint16_t> magicCapacity;
    SemanticValue<std::uint16_t> dosca;
    SemanticValue<std::uint16_t> save_1578, hudVisibilityMode, save_157C, save_1580, save_1586, save_1588, save_1594,
        save_1596;

    PauseState pause;

    // Save record, third block.
    SemanticValue<std::uint16_t> save_155C, save_155E, save_1560, save_1562, save_1564, save_1566, save_1568,
        save_156A, save_156C;
    SemanticArray<std::uint8_t, 5> buttonStatus;
    SemanticValue<std::uint8_t> save_1576;
    SemanticValue<std::uint16_t> save_157E, save_1582;
    SemanticArray<std::uint16_t, 4> save_158A;
    SemanticValue<std::uint16_t> mapIndex;
    SemanticValue<std::uint16_t> save_15A0;
    SemanticValue<std::uint8_t> save_15A2;
    SemanticValue<std::uint16_t> save_15B2;

    // File select.
    SemanticValue<std::uint32_t> fileSelectControllerState, fileSelectSelectedSlot, fileSelect_18, fileSelect_1C,
        fileSelect_20, fileSelect_24, fileSelect_48, fileSelect_4C, fileSelect_50;
    SemanticArray<std::uint32_t, kFileSelectSlotCount> fileSlotWords;
    std::array<FileSelectSlotSummaryState, kFileSelectSlotCount> fileSlots;

    // Name entry.
    SemanticValue<std::uint32_t> nameEntryControllerState, nameEntryKeyboardPage, nameEntry_0C, nameEntryCursorColumn,
        nameEntryCursorRow, nameEntry_18, nameEntry_1C, nameEntry_20, nameEntryLength, nameEntryActionChoice,
        nameEntryConfirmationChoice, nameEntry_30, nameEntry_34, nameEntry_38, nameEntrySaveCommitTimer,
        nameEntry_40, nameEntry_44, nameEntry_48;
    SemanticArray<std::uint16_t, 8> nameEntryCharacters;

    UiStateCaptureResult capture;
};

}  // namespace tavro::ui
