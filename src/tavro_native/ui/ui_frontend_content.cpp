/*
 * Converts the captured file-select and name-entry state into content where values carry a status,
 * so that a reader can tell a real zero from a missing one. The builder first copies the raw
 * words, then narrows four of them to choices, fills the slots through Slot, and copies the
 * name-entry words through two parallel pointer tables. The visible name comes last because it
 * reads the characters converted just before it. Nothing is kept between calls.
 */
#include "tavro_native/ui/ui_frontend_content.h"

namespace tavro::ui {
namespace {

using U32 = UiContentValue<std::uint32_t>;

// The range test runs on the full 32 bits before narrowing; otherwise 256 would become choice 0. A
// captured 2 gives {2, known}, a captured 3 gives 255 marked not representable, and an uncaptured
// source gives 255 marked not captured.
UiContentValue<std::uint8_t> Choice(const SemanticValue<std::uint32_t>& source) {
    if (!source.valid) return kUiUnknownChoice;
    if (source.value < 3) return {static_cast<std::uint8_t>(source.value), kUiContentKnown};
    return {255, kUiContentNotRepresentable};
}

// Occupancy comes from `word` alone, which is captured apart from the summary `s`; the summary
// fields are converted whether or not the slot is occupied.
UiFileSelectSlotSummaryContent Slot(std::size_t index, const FileSelectSlotSummaryState& s,
                                    const SemanticValue<std::uint32_t>& word) {
    UiFileSelectSlotSummaryContent c;
    c.slotIndex = static_cast<std::uint32_t>(index);
    c.slotWord = ToUiContent<std::uint32_t>(word);
    // Any nonzero word counts as occupied, not just 1. Without a captured word the field keeps its
    // default instead of claiming a known empty slot.
    if (word.valid) c.occupied = {static_cast<std::uint8_t>(word.value != 0), kUiContentKnown};
    c.slot_002E = ToUiContent<std::uint8_t>(s.slot_002E);
    c.slot_002F = ToUiContent<std::uint8_t>(s.slot_002F);
    c.slot_0036 = ToUiContent<std::uint16_t>(s.slot_0036);
    c.healthCapacity = ToUiContent<std::uint16_t>(s.healthCapacity);
    c.health = ToUiContent<std::uint16_t>(s.health);
    // Full and partial hearts both derive from current health, while the container count below
    // derives from capacity, so either can be missing without the other.
    SplitUiHearts(s.health, c.fullHearts, c.partialHeart);
    c.heartContainers = UiHeartContainers(s.healthCapacity);
    c.questItems = ToUiContent<std::uint32_t>(s.questItems);
    c.slot_13BC = ToUiContent<std::uint32_t>(s.slot_13BC);
    c.slot_13C0 = ToUiContent<std::uint32_t>(s.slot_13C0);
    c.slot_13C4 = ToUiContent<std::uint32_t>(s.slot_13C4);
    c.slot_13C8 = ToUiContent<std::uint32_t>(s.slot_13C8);
    c.slot_13CC = ToUiContent<std::uint32_t>(s.slot_13CC);
    c.slot_14D8 = ToUiContent<std::uint16_t>(s.slot_14D8);
    return c;
}

}  // namespace

UiFrontendMenuContent BuildTavroUiFrontendMenuContent(const TavroUiSemanticState& s) {
    UiFrontendMenuContent c;
    c.controllerState = ToUiContent<std::uint32_t>(s.fileSelectControllerState);
    c.selectedSlot = ToUiContent<std::uint32_t>(s.fileSelectSelectedSlot);
    c.fileSelect_18 = ToUiContent<std::uint32_t>(s.fileSelect_18);
    c.fileSelect_1C = ToUiContent<std::uint32_t>(s.fileSelect_1C);
    c.fileSelect_20 = ToUiContent<std::uint32_t>(s.fileSelect_20);
    c.fileSelect_24 = ToUiContent<std::uint32_t>(s.fileSelect_24);
    c.fileSelect_48 = ToUiContent<std::uint32_t>(s.fileSelect_48);
    c.fileSelect_4C = ToUiContent<std::uint32_t>(s.fileSelect_4C);
    c.fileSelect_50 = ToUiContent<std::uint32_t>(s.fileSelect_50);

    // The raw words copied above stay available, so a value outside 0-2 can still be read there.
    c.selectedSlotChoice = Choice(s.fileSelectSelectedSlot);
    c.choice_1C = Choice(s.fileSelect_1C);
    c.choice_20 = Choice(s.fileSelect_20);
    c.choice_24 = Choice(s.fileSelect_24);

    for (std::size_t i = 0; i < c.slots.size(); ++i) c.slots[i] = Slot(i, s.fileSlots[i], s.fileSlotWords[i]);

    // Entries pair up by position with the target table below. The static_assert compares only the
    // lengths, so two swapped entries would compile and put values into the wrong fields; change
    // both tables together.
    const SemanticValue<std::uint32_t>* const source[] = {
        &s.nameEntryControllerState, &s.nameEntryKeyboardPage, &s.nameEntry_0C, &s.nameEntryCursorColumn,
        &s.nameEntryCursorRow, &s.nameEntry_18, &s.nameEntry_1C, &s.nameEntry_20, &s.nameEntryLength,
        &s.nameEntryActionChoice, &s.nameEntryConfirmationChoice, &s.nameEntry_30, &s.nameEntry_34, &s.nameEntry_38,
        &s.nameEntrySaveCommitTimer, &s.nameEntry_40, &s.nameEntry_44, &s.nameEntry_48};
    U32* const target[] = {
        &c.nameEntryControllerState, &c.nameEntryKeyboardPage, &c.nameEntry_0C, &c.nameEntryCursorColumn,
        &c.nameEntryCursorRow, &c.nameEntry_18, &c.nameEntry_1C, &c.nameEntry_20, &c.nameEntryLength,
        &c.nameEntryActionChoice, &c.nameEntryConfirmationChoice, &c.nameEntry_30, &c.nameEntry_34, &c.nameEntry_38,
        &c.nameEntrySaveCommitTimer, &c.nameEntry_40, &c.nameEntry_44, &c.nameEntry_48};
    static_assert(std::size(source) == std::size(target));
    for (std::size_t i = 0; i < std::size(source); ++i) *target[i] = ToUiContent<std::uint32_t>(*source[i]);

    for (std::size_t i = 0; i < c.nameCharacters.size(); ++i) {
        c.nameCharacters[i] = ToUiContent<std::uint16_t>(s.nameEntryCharacters[i]);
    }

    // Without a captured length the visible name keeps its defaults, although the single
    // characters above may be known.
    if (s.nameEntryLength.valid) {
        const std::uint32_t length = s.nameEntryLength.value;
        UiVisibleNameContent& name = c.visibleName;
        // Eight characters fit, so lengths 0-8 are accepted. Testing before the cast to 8 bits
        // keeps a length such as 256 from turning into 0.
        if (length >= 9) {
            name.length = {0, kUiContentNotRepresentable};
            for (auto& character : name.characters) character = {0, kUiContentNotRepresentable};
        } else {
            name.length = {static_cast<std::uint8_t>(length), kUiContentKnown};
            for (std::size_t i = 0; i < name.characters.size(); ++i) {
                // For length 3, characters 0-2 are taken over with their own status and 3-7 become
                // 0 marked not representable, so leftover characters past the end are not shown as
                // part of the name.
                name.characters[i] = i < length ? c.nameCharacters[i]
                                                : UiContentValue<std::uint16_t>{0, kUiContentNotRepresentable};
            }
        }
    }
    return c;
}

}  // namespace tavro::ui
