/*
 * Overwrites selected guest state words around a draw and later writes the saved values back.
 * Begin reads all six words into a record whose flags say which ones it changed; End takes that
 * record and restores just the flagged words. Every successful Begin therefore needs a matching
 * End with the same record. Both check that the words are writable before the first write.
 */
#include "tavro_native/ui/topscreen_pause_child_suppression.h"

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/ui/topscreen_pause_draw_inputs.h"

namespace TavroNativeGame {

namespace {

// Position i here, bit i of the flags and entry i in Slot and SlotValue all mean the same word, so
// the lists must be changed together.
constexpr std::uint32_t kWords[6] = {kTopScreenGearStateWord,       kTopScreenItemsStateWord,
                                     kTopScreenDungeonMapStateWord, kTopScreenSystemStateWord,
                                     kTopScreenSelectorStateWord,   kTopScreenTouchButtonStateWord};
constexpr std::uint8_t kSelectorFlag = 0x10;

std::uint8_t SetMask(TopScreenPauseChildSuppressionSet set) {
    switch (set) {
    case 0: return 0x2F;
    case 1: return 0x3F;
    case 2: return 0x20;
    case 3: return 0x30;
    // With no flags set, Begin still reads all six words and succeeds, and End then writes
    // nothing.
    default: return 0;
    }
}

std::uint32_t* Slot(TopScreenPauseChildState& state, int i) {
    std::uint32_t* const slots[6] = {&state.gear_state,   &state.items_state,    &state.dungeon_map_state,
                                     &state.system_state, &state.selector_state, &state.touch_button_state};
    return slots[i];
}

std::uint32_t SlotValue(const TopScreenPauseChildState& state, int i) {
    const std::uint32_t values[6] = {state.gear_state,   state.items_state,    state.dungeon_map_state,
                                     state.system_state, state.selector_state, state.touch_button_state};
    return values[i];
}

void SetSuppressionError(std::string* error, const char* message) {
    if (error != nullptr) *error = message;
}

}  // namespace

bool BeginTopScreenPauseChildSuppression(NativeA32Memory& memory, TopScreenPauseChildSuppressionSet set,
                                         TopScreenPauseChildState* out, std::string* error) {
    if (out == nullptr) {
        SetSuppressionError(error, "missing pause child-state output");
        return false;
    }
    TopScreenPauseChildState saved;
    saved.flags = SetMask(set);
    for (int i = 0; i < 6; ++i) {
        const bool flagged = (saved.flags & (1u << i)) != 0;
        // All six words are read, flagged or not, but only those about to change must be writable.
        if (!memory.Read32(kWords[i], Slot(saved, i)) || (flagged && !memory.IsWritable(kWords[i], 4))) {
            SetSuppressionError(error, "cannot preflight pause child state");
            return false;
        }
    }
    // The flags of a record name the words changed: after a failed write, those written so far.
    TopScreenPauseChildState written = saved;
    written.flags = 0;
    for (int i = 0; i < 6; ++i) {
        const auto flag = static_cast<std::uint8_t>(1u << i);
        if ((saved.flags & flag) == 0) continue;
        // Set 1 also covers the selector but clears it to 0; only set 3 writes 1.
        const std::uint32_t value = (flag == kSelectorFlag && set == 3) ? 1 : 0;
        // Undoes the words already changed. If set 0 fails at word 2, the written flags are 0x03,
        // so words 0 and 1 are put back and the rest are not touched. The caller's record stays
        // unchanged.
        if (!memory.Write32(kWords[i], value)) {
            (void)EndTopScreenPauseChildSuppression(memory, written, nullptr);
            SetSuppressionError(error, "cannot suppress pause child state");
            return false;
        }
        written.flags |= flag;
    }
    *out = saved;
    return true;
}

// The check pass keeps an unwritable word from causing a half-finished restore. A write that fails
// in the second pass still leaves the earlier words restored.
bool EndTopScreenPauseChildSuppression(NativeA32Memory& memory, const TopScreenPauseChildState& saved,
                                       std::string* error) {
    for (int i = 0; i < 6; ++i) {
        if ((saved.flags & (1u << i)) != 0 && !memory.IsWritable(kWords[i], 4)) {
            SetSuppressionError(error, "cannot preflight pause child restore");
            return false;
        }
    }
    for (int i = 0; i < 6; ++i) {
        if ((saved.flags & (1u << i)) != 0 && !memory.Write32(kWords[i], SlotValue(saved, i))) {
            SetSuppressionError(error, "cannot restore pause child state");
            return false;
        }
    }
    return true;
}

}  // namespace TavroNativeGame
