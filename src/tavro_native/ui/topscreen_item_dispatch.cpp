/*
 * Answers selected guest routines from the host's extended buttons instead of letting the guest
 * code run. ShouldObserveTopScreenItemDispatch tests whether an entry address is of interest, and
 * ExecuteTopScreenItemDispatch then does the work, returning true once it has redirected the
 * guest's program counter. The runtime object carries the pending selection, the previous button
 * masks and the counters from call to call. The gameplay D-pad path stands apart: a prepare step
 * checks the scene and may start the view transition, and a commit step completes the velluna one
 * after its routine has reported a result.
 */
#include "tavro_native/ui/topscreen_item_dispatch.h"

#include <algorithm>
#include <bit>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/ui/topscreen_hud_guest_words.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kNativeButtonWords = 0x50AF34;
constexpr std::uint32_t kInputFlags = 0x50AF9C;
constexpr std::uint32_t kItemByteA = 0x5879FC;
constexpr std::uint32_t kItemByteB = 0x5879FD;
constexpr std::uint32_t kSlotItemGate = 0x588ECA;
constexpr std::uint32_t kItemAgeTable = 0x506C58;
constexpr std::uint32_t kPlayerAge = 0x58795C;
constexpr std::uint32_t kItemsPageFlags = 0x50AF18;
// Set when a selection begins and cleared when it completes; the other bits of the word are
// preserved both times.
constexpr std::uint32_t kItemsSelectionBit = 0x400;
constexpr std::uint32_t kTab1Word = 0x50672C;
constexpr std::uint32_t kItemsCursorWord = 0x50674C;
// Start of three records 8 bytes apart; completion writes two 16-bit values at the front of each.
constexpr std::uint32_t kItemsSlotRecords = 0x506700;
constexpr std::uint32_t kPlayState = 0x5043E0;
// Both D-pad transitions require the value 2 here and write 1 when they start.
constexpr std::uint32_t kDispatchTouchButtonWord = 0x50AF68;
constexpr std::uint32_t kSceneBusy = 0x5043EC;
constexpr std::uint32_t kViewVariant = 0x50AFA4;
constexpr std::uint32_t kViewTransition = 0x50AF6C;
constexpr std::uint32_t kViewCompanion = 0x565660;
constexpr std::uint32_t kVellunaTransition = 0x50AF94;

// Finds the contract whose guest routine starts at this address; null means the address is no
// query entry.
const TopScreenItemQueryContract* FindContract(std::uint32_t pc) {
    for (const TopScreenItemQueryContract& contract : TopScreenVerifiedItemQueryContracts()) {
        if (contract.guestRoutine == pc) return &contract;
    }
    return nullptr;
}

using topscreen_hud::Fail;

// Both bytes are needed to work out the overrides, so one failed read fails the pair.
bool ReadItemBytes(NativeA32Memory& memory, std::uint8_t* a, std::uint8_t* b) {
    return memory.Read8(kItemByteA, a) && memory.Read8(kItemByteB, b);
}

std::uint32_t CompatibilityOverrides(const TopScreenExtendedInputFrame& frame, std::uint8_t a, std::uint8_t b) {
    return BuildTopScreenItemCompatibilityOverrides(frame, static_cast<char>(a), static_cast<char>(b));
}

// The queries line up with the frame's first four bytes (ZR pressed, ZL pressed, ZR held, ZL held)
// and with the four override bytes, so each query is gated by its own frame byte.
TopScreenItemQueryState BuildQueryState(std::uint8_t query, bool native, std::uint32_t overrides,
                                        const TopScreenExtendedInputFrame& frame, std::uint32_t flags) {
    TopScreenItemQueryState state;
    // Only the queried entry gets the guest's own button state; the remaining entries keep their
    // default.
    state.native[query] = native ? 1 : 0;
    state.compatibility_overrides = overrides;
    state.frame = frame;
    state.flags = flags;
    // The cast needs the frame to be exactly 16 bytes, which a static_assert beside the struct
    // guarantees. Reordering the first four fields would pair queries with the wrong gates.
    const auto bytes = std::bit_cast<std::array<std::uint8_t, 16>>(frame);
    for (std::size_t q = 0; q < 4; ++q) {
        state.answer[q] = state.native[q] != 0;
        // Each query owns one byte of the word: an overrides value of 0x100 sets entry 1 and
        // leaves 0, 2 and 3 clear.
        state.override[q] = ((overrides >> (8 * q)) & 0xFF) != 0;
        state.gate[q] = bytes[q] != 0;
    }
    state.guestButtons = flags;
    return state;
}

bool WritableWord(NativeA32Memory& memory, std::uint32_t address) { return memory.IsWritable(address, 4); }

// Replaces the slot-item routine when an item can be resolved. The guest passes the owner in r0
// and the slot in the low byte of r1; on false the registers are unchanged and the guest's own
// routine can run.
bool ExecuteSlotItem(NativeA32Memory& memory, GuestState& state, const TopScreenExtendedInputFrame& frame,
                     TopScreenItemDispatchRuntime& runtime) {
    ++runtime.slot_item_entries;
    // Calls with neither a direct item nor an override input leave here, so attempts count just
    // the calls that could have been replaced.
    if (runtime.direct_slot_item == 0 && !HasTopScreenSlotItemOverrideInput(frame)) return false;
    ++runtime.slot_item_attempts;
    const auto slot = static_cast<std::uint8_t>(state.r[1] & 0xFF);
    // The direct item has priority; the button override is consulted when that yields nothing.
    std::optional<std::uint8_t> item = ResolveTopScreenDirectSlotItemGuest(memory, slot, runtime.direct_slot_item);
    if (!item) item = ResolveTopScreenSlotItemOverrideGuest(memory, state.r[0], slot, frame);
    if (!item) {
        ++runtime.slot_item_native_fallbacks;
        return false;
    }
    ++runtime.slot_item_overrides;
    // Imitates a normal return: the result goes in r0 and execution continues at the return
    // address in r14, skipping the routine's body.
    state.r[0] = *item;
    state.r[15] = state.r[14];
    return true;
}

// Finishes a selection that ExecuteSelectionBegin left pending. A false return leaves it pending,
// so a later call at this entry can try again.
bool ExecuteSelectionCompletion(NativeA32Memory& memory, GuestState& state, TopScreenItemDispatchRuntime& runtime) {
    if (runtime.pending_items_selection == 0) return false;
    std::uint32_t flags = 0, cursor = 0;
    if (!memory.Read32(kItemsPageFlags, &flags) || !memory.Read32(kItemsCursorWord, &cursor) ||
        !WritableWord(memory, kItemsPageFlags)) {
        return false;
    }
    std::uint32_t slot = 0;
    std::uint16_t item = 0;
    // On success the cursor word and all three records are updated; otherwise the else branch just
    // clears the selection bit, and the pending selection is dropped either way.
    if (CompleteTopScreenItemsSelection(runtime.pending_items_selection, cursor, &slot, &item)) {
        // All targets are tested before the first write, so a refusal can't leave the cursor and
        // records disagreeing.
        for (std::uint32_t address : {kItemsCursorWord, kItemsSlotRecords, kItemsSlotRecords + 8,
                                      kItemsSlotRecords + 16}) {
            if (!WritableWord(memory, address)) return false;
        }
        memory.Write32(kItemsPageFlags, flags & ~kItemsSelectionBit);
        memory.Write32(kItemsCursorWord, slot);
        for (std::uint32_t i = 0; i < 3; ++i) {
            memory.Write16(kItemsSlotRecords + 8 * i, 271);
            memory.Write16(kItemsSlotRecords + 8 * i + 2, item);
        }
        ++runtime.items_selection_completions;
    } else {
        memory.Write32(kItemsPageFlags, flags & ~kItemsSelectionBit);
    }
    // Must be cleared before execution resumes at this same entry address: the next dispatch there
    // then declines and the guest routine runs.
    runtime.pending_items_selection = 0;
    state.r[15] = kTopScreenItemsSelectionCompletionEntry;
    return true;
}

bool ExecuteSelectionBegin(NativeA32Memory& memory, GuestState& state, const TopScreenExtendedInputFrame& frame,
                           TopScreenItemDispatchRuntime& runtime) {
    // Acts only when the routine would return to the completion entry, and not while an earlier
    // selection is still waiting to be completed.
    if (state.r[14] != kTopScreenItemsSelectionCompletionEntry || runtime.pending_items_selection != 0) {
        return false;
    }
    ++runtime.items_selection_updates;
    // Bit 0 stands for ZR and bit 1 for ZL in both masks.
    const std::uint32_t held = (frame.zr_held != 0 ? 1u : 0u) | (frame.zl_held != 0 ? 2u : 0u);
    const std::uint32_t pressed = (frame.zr_pressed != 0 ? 1u : 0u) | (frame.zl_pressed != 0 ? 2u : 0u);
    // An edge is a bit that is set now and was clear on the previous update, in either mask.
    // Holding ZR gives 1 on the first update and 0 on the next, so one press starts at most one
    // selection.
    const std::uint32_t edges = (held & ~runtime.previous_held_mask) | (pressed & ~runtime.previous_pressed_mask);
    // Stored before the guest read below, so an update that fails there still uses up its edge.
    runtime.previous_held_mask = held;
    runtime.previous_pressed_mask = pressed;
    std::uint32_t tab1 = 0;
    if (!memory.Read32(kTab1Word, &tab1)) return false;
    const TopScreenItemsSelectionBeginResult begin =
        ResolveTopScreenItemsSelectionBegin({tab1, (edges & 1) != 0, edges >= 2});
    if (!begin.begin) return false;
    std::uint32_t flags = 0;
    if (!memory.Read32(kItemsPageFlags, &flags) || !memory.Write32(kItemsPageFlags, flags | kItemsSelectionBit)) {
        return false;
    }
    // Recorded only after the guest flag has been written, so a failed write leaves nothing
    // pending.
    runtime.pending_items_selection = begin.value;
    ++runtime.items_selection_begins;
    // Resumes at the begin entry itself; with a selection now pending, the guard at the top
    // declines the next dispatch and the guest routine runs.
    state.r[15] = kTopScreenItemsSelectionBeginEntry;
    return true;
}

// Answers one button query. An answer of 0 is still a handled call, with r0 set to 0; false is
// returned when there is no override input or the guest state can't be read.
bool ExecuteQuery(const TopScreenItemQueryContract& contract, NativeA32Memory& memory, GuestState& state,
                  const TopScreenExtendedInputFrame& frame, TopScreenItemDispatchRuntime& runtime) {
    ++runtime.query_entries;
    if (!HasTopScreenItemQueryOverrideInput(frame)) return false;
    ++runtime.query_calls[contract.query];
    // The query state is gathered just while tracing is on and the trace is below its limit, so
    // the trace can't grow without bound.
    const bool tracing = runtime.trace_enabled && runtime.trace.size() < kTopScreenItemQueryTraceLimit;
    TopScreenItemQueryState query_state;
    const std::optional<std::uint8_t> answer =
        ResolveTopScreenItemQueryGuest(memory, contract.guestRoutine, frame, tracing ? &query_state : nullptr);
    if (!answer) return false;
    if (tracing) {
        TopScreenItemQueryTrace entry;
        entry.entry = contract.guestRoutine;
        entry.return_pc = state.r[14];
        entry.flags = query_state.flags;
        entry.native = query_state.native[contract.query];
        entry.result = *answer;
        entry.frame = frame;
        runtime.trace.push_back(entry);
    }
    // The answer is 0 or 1, so adding it counts the true results.
    runtime.query_true_results[contract.query] += *answer;
    state.r[0] = *answer;
    state.r[15] = state.r[14];
    return true;
}

}  // namespace

bool IsTopScreenItemDispatchEntry(std::uint32_t pc) {
    const std::span<const std::uint32_t> entries = TopScreenItemDispatchEntries();
    // Binary search relies on the entry list being sorted by address; an unsorted entry could be
    // missed.
    return std::binary_search(entries.begin(), entries.end(), pc);
}

// Resolves a query without touching registers or counters, so both the observe test and the
// execute path can use it. No value means an unknown routine or a failed read; `state_out` may be
// null and is written only on success.
std::optional<std::uint8_t> ResolveTopScreenItemQueryGuest(NativeA32Memory& memory, std::uint32_t pc,
                                                           const TopScreenExtendedInputFrame& frame,
                                                           TopScreenItemQueryState* state_out) {
    const TopScreenItemQueryContract* contract = FindContract(pc);
    if (contract == nullptr) return std::nullopt;
    std::uint32_t button = 0, flags = 0;
    std::uint8_t a = 0, b = 0;
    // Each contract's offset selects its own button word, counted from the base address.
    if (!memory.Read32(kNativeButtonWords + contract->offset, &button) || !memory.Read32(kInputFlags, &flags) ||
        !ReadItemBytes(memory, &a, &b)) {
        return std::nullopt;
    }
    const TopScreenItemQueryState state =
        BuildQueryState(contract->query, button != 0, CompatibilityOverrides(frame, a, b), frame, flags);
    if (state_out != nullptr) *state_out = state;
    return ResolveTopScreenItemQuery(contract->query, state) ? 1 : 0;
}

// Applies to slot 3 with a non-zero item; a gate byte of 255 refuses it. No value tells the caller
// to try another source.
std::optional<std::uint8_t> ResolveTopScreenDirectSlotItemGuest(NativeA32Memory& memory, std::uint8_t slot,
                                                                std::uint8_t item) {
    if (slot != 3 || item == 0) return std::nullopt;
    std::uint8_t gate = 0;
    if (!memory.Read8(kSlotItemGate, &gate) || gate == 255) return std::nullopt;
    // Items above 61 skip the age test, so 61 is the last index read from the table.
    if (item > 61) return item;
    std::uint8_t age_byte = 0;
    std::uint32_t age = 0;
    if (!memory.Read8(kItemAgeTable + item, &age_byte) || !memory.Read32(kPlayerAge, &age)) return std::nullopt;
    // The table entry must equal the player's age, or be 9, which fits every age.
    if (age_byte == 9 || age_byte == age) return item;
    return std::nullopt;
}

// Resolves the item for slot 3 or 4 from the held or pressed override buttons. Any other slot, a
// null owner, a failed read or a non-zero busy byte gives no value.
std::optional<std::uint8_t> ResolveTopScreenSlotItemOverrideGuest(NativeA32Memory& memory, std::uint32_t owner,
                                                                  std::uint8_t slot,
                                                                  const TopScreenExtendedInputFrame& frame) {
    std::uint8_t a = 0, b = 0;
    if (!ReadItemBytes(memory, &a, &b)) return std::nullopt;
    const std::uint32_t overrides = CompatibilityOverrides(frame, a, b);
    if (slot == 4) {
        // Slot 4 looks at bit 0 of the second override byte and slot 3 at bit 0 of the first, the
        // same bytes that BuildQueryState assigns to queries 1 and 0.
        if ((overrides & 0x100) == 0) return std::nullopt;
    } else if (slot == 3) {
        if ((overrides & 0x1) == 0) return std::nullopt;
    } else {
        return std::nullopt;
    }
    std::uint8_t busy = 0;
    if (owner == 0 || !memory.Read8(owner + 0x5C75, &busy) || busy != 0) return std::nullopt;
    TopScreenSlotItemQuery query;
    query.itemId = 255;
    query.action = slot == 3 ? TopScreenDpadAction::IronBoots : TopScreenDpadAction::HoverBoots;
    query.owned = true;
    return ResolveTopScreenSlotItemId(query);
}

// Tests without writing guest memory, registers or counters. For slot items and queries it runs
// the same resolution as the execute path, so it returns true when that would produce an answer.
bool ShouldObserveTopScreenItemDispatch(std::uint32_t pc, NativeA32Memory& memory, const GuestState& state,
                                        const TopScreenExtendedInputFrame& frame,
                                        TopScreenItemDispatchRuntime& runtime) {
    switch (pc) {
    case kTopScreenSlotItemEntry: {
        const auto slot = static_cast<std::uint8_t>(state.r[1] & 0xFF);
        if (ResolveTopScreenDirectSlotItemGuest(memory, slot, runtime.direct_slot_item)) return true;
        if (!HasTopScreenSlotItemOverrideInput(frame)) return false;
        return ResolveTopScreenSlotItemOverrideGuest(memory, state.r[0], slot, frame).has_value();
    }
    case kTopScreenItemsSelectionCompletionEntry:
        return runtime.pending_items_selection != 0;
    case kTopScreenItemsSelectionBeginEntry:
        // True even when no button edge exists, because ExecuteSelectionBegin has to run to keep
        // its previous masks current.
        return state.r[14] == kTopScreenItemsSelectionCompletionEntry && runtime.pending_items_selection == 0;
    default:
        // Cheap refusals first: this runs for every observed block entry.
        if (!IsTopScreenItemDispatchEntry(pc) || !HasTopScreenItemQueryOverrideInput(frame)) return false;
        return ResolveTopScreenItemQueryGuest(memory, pc, frame, nullptr).has_value();
    }
}

// Returns true exactly when r15 has been redirected. On false r0 and r15 are unchanged, though
// counters and the previous button masks may have moved on.
bool ExecuteTopScreenItemDispatch(std::uint32_t pc, NativeA32Memory& memory, GuestState& state,
                                  const TopScreenExtendedInputFrame& frame, TopScreenItemDispatchRuntime& runtime) {
    switch (pc) {
    case kTopScreenSlotItemEntry: return ExecuteSlotItem(memory, state, frame, runtime);
    case kTopScreenItemsSelectionCompletionEntry: return ExecuteSelectionCompletion(memory, state, runtime);
    case kTopScreenItemsSelectionBeginEntry: return ExecuteSelectionBegin(memory, state, frame, runtime);
    default: {
        const TopScreenItemQueryContract* contract = FindContract(pc);
        return contract != nullptr && ExecuteQuery(*contract, memory, state, frame, runtime);
    }
    }
}

// Clears the result, then fills in what this frame's D-pad presses allow. False means a failed
// read or write; no press, no scene or a scene outside gameplay is a success with nothing started.
bool PrepareTopScreenGameplayDpadGuest(NativeA32Memory& memory, const TopScreenGameplayDpadInput& input,
                                       TopScreenGameplayDpadResult* result, std::string* error) {
    if (result == nullptr) return Fail(error, "TopScreen gameplay D-pad result is null");
    *result = {};
    if (!input.view_pressed && !input.velluna_pressed) return true;
    std::uint32_t play = 0;
    if (!memory.Read32(kPlayState, &play)) return Fail(error, "cannot read TopScreen gameplay scene owner");
    if (play == 0) return true;
    std::uint8_t mode = 0, variant = 0;
    if (!memory.Read8(play + 0x100, &mode) || !memory.Read8(play + 0x101, &variant)) {
        return Fail(error, "cannot read TopScreen gameplay scene mode");
    }
    result->gameplay = mode == 3 && variant == 2;
    if (!result->gameplay) return true;
    // Holding L and R together is reported as its own combination and blocks both transitions.
    if (input.l_held && input.r_held) {
        result->lr_combo = true;
        return true;
    }
    if (input.view_pressed && !input.r_held) {
        std::uint32_t touch = 0, extension = 0, owner = 0;
        if (!memory.Read32(kDispatchTouchButtonWord, &touch) || !memory.Read32(play + 0x20AC, &extension)) {
            return Fail(error, "cannot read TopScreen Yelm/view state");
        }
        // Without an extension the owner stays 0, which passes the test below; a non-zero owner
        // blocks the view transition.
        if (extension != 0 && !memory.Read32(extension + 0x12B8, &owner)) {
            return Fail(error, "cannot read TopScreen Yelm special owner");
        }
        if (touch == 2 && owner == 0) {
            std::uint32_t busy = 0, variant_word = 0, flags = 0;
            if (!memory.Read32(kSceneBusy, &busy) || !memory.Read32(kViewVariant, &variant_word) ||
                !memory.Read32(kInputFlags, &flags)) {
                return Fail(error, "cannot read TopScreen Yelm/view gates");
            }
            // Variant 1 passes regardless of the flags, variant 0 needs bit 28 of the input flags
            // clear, and other values refuse.
            if (busy == 0 && (variant_word == 1 || (variant_word == 0 && (flags & (1u << 28)) == 0))) {
                std::uint16_t hud_mode = 0;
                const bool companion = variant_word == 1;
                // Everything is checked before the first write so a refusal leaves no half transition.
                if (!memory.Read16(play + 0x2DD4, &hud_mode) || !WritableWord(memory, kViewTransition) ||
                    !WritableWord(memory, kDispatchTouchButtonWord) ||
                    (companion && !WritableWord(memory, kViewCompanion)) ||
                    !memory.Write32(kViewTransition, static_cast<std::uint32_t>(hud_mode) + 1) ||
                    (companion && !memory.Write32(kViewCompanion, 1)) || !memory.Write32(kDispatchTouchButtonWord, 1)) {
                    return Fail(error, "cannot commit TopScreen Yelm/view transition");
                }
                result->view_started = true;
            }
        }
    }
    if (input.velluna_pressed) {
        std::uint32_t touch = 0, busy = 0;
        // The touch word is read again on purpose: if the view transition above has just set it to
        // 1, the velluna test fails, so one call can't start both.
        if (!memory.Read32(kDispatchTouchButtonWord, &touch) || !memory.Read32(kSceneBusy, &busy)) {
            return Fail(error, "cannot read TopScreen velluna gates");
        }
        result->velluna_ready = touch == 2 && busy == 0;
    }
    return true;
}

// Second half of the velluna path, to be called with the result that
// PrepareTopScreenGameplayDpadGuest filled in. A routine result other than 1, or a result not
// marked ready, writes nothing and still returns true.
bool CommitTopScreenGameplayVellunaGuest(NativeA32Memory& memory, std::uint32_t routine_result,
                                         TopScreenGameplayDpadResult* result, std::string* error) {
    if (result == nullptr) return Fail(error, "TopScreen gameplay D-pad result is null");
    if (routine_result != 1 || !result->velluna_ready) return true;
    // Both words are tested before either is written, so an unwritable one stops the transition
    // before it begins.
    if (!WritableWord(memory, kVellunaTransition) || !WritableWord(memory, kDispatchTouchButtonWord) ||
        !memory.Write32(kVellunaTransition, 1) || !memory.Write32(kDispatchTouchButtonWord, 1)) {
        return Fail(error, "cannot commit TopScreen velluna transition");
    }
    result->velluna_committed = true;
    return true;
}

}  // namespace TavroNativeGame
