#pragma once

// Native answers to the title's item-button questions at a few guest code addresses, and the
// gameplay D-pad step that carries out the "view" and "velluna" actions.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/ui/topscreen_hud_inputs.h"
#include "tavro_native/ui/topscreen_item_queries.h"
#include "tavro_native/ui/topscreen_verified_contracts.h"

namespace TavroNativeGame {

class NativeA32Memory;
using GuestState = tavro::recomp::a32::GuestState;

inline constexpr std::uint32_t kTopScreenSlotItemEntry = 0x2C3970;
inline constexpr std::uint32_t kTopScreenItemsSelectionBeginEntry = 0x2EC3E4;
inline constexpr std::uint32_t kTopScreenItemsSelectionCompletionEntry = 0x433B6C;
inline constexpr std::size_t kTopScreenItemQueryTraceLimit = 128;

struct TopScreenItemQueryTrace {
    std::uint32_t entry = 0;
    std::uint32_t return_pc = 0;
    std::uint32_t flags = 0;
    std::uint8_t native = 0;
    std::uint8_t result = 0;
    TopScreenExtendedInputFrame frame{};
};

struct TopScreenItemDispatchRuntime {
    std::uint8_t direct_slot_item = 0;  // asked for by a direct item action; 0 none
    std::uint32_t pending_items_selection = 0;  // 5 or 23 between begin and completion
    std::uint64_t query_entries = 0;
    std::array<std::uint64_t, 4> query_calls{};
    std::array<std::uint64_t, 4> query_true_results{};
    std::uint64_t slot_item_entries = 0;
    std::uint64_t slot_item_attempts = 0;
    std::uint64_t slot_item_overrides = 0;
    std::uint64_t slot_item_native_fallbacks = 0;
    std::uint64_t items_selection_begins = 0;
    std::uint64_t items_selection_completions = 0;
    std::uint64_t items_selection_updates = 0;
    std::uint32_t previous_held_mask = 0;     // bit 0 ZR, bit 1 ZL
    std::uint32_t previous_pressed_mask = 0;  // bit 0 ZR, bit 1 ZL
    bool trace_enabled = false;
    std::vector<TopScreenItemQueryTrace> trace;
};

struct TopScreenGameplayDpadInput {
    bool view_pressed = false;
    bool velluna_pressed = false;
    bool l_held = false;
    bool r_held = false;
};

struct TopScreenGameplayDpadResult {
    bool gameplay = false;
    bool lr_combo = false;
    bool view_started = false;
    bool velluna_ready = false;  // the session then calls the instrument routine
    bool velluna_committed = false;
};

inline constexpr std::uint32_t kTopScreenVellunaRoutine = 0x2EFFF8;

// Over the sorted addresses of TopScreenItemDispatchEntries.
bool IsTopScreenItemDispatchEntry(std::uint32_t pc);

// Empty when pc is no query address or a guest read fails.
std::optional<std::uint8_t> ResolveTopScreenItemQueryGuest(NativeA32Memory& memory, std::uint32_t pc,
                                                           const TopScreenExtendedInputFrame& frame,
                                                           TopScreenItemQueryState* state_out);
std::optional<std::uint8_t> ResolveTopScreenDirectSlotItemGuest(NativeA32Memory& memory, std::uint8_t slot,
                                                                std::uint8_t item);
std::optional<std::uint8_t> ResolveTopScreenSlotItemOverrideGuest(NativeA32Memory& memory, std::uint32_t owner,
                                                                  std::uint8_t slot,
                                                                  const TopScreenExtendedInputFrame& frame);

// Whether the block at pc must be offered to the native callback.
bool ShouldObserveTopScreenItemDispatch(std::uint32_t pc, NativeA32Memory& memory, const GuestState& state,
                                        const TopScreenExtendedInputFrame& frame,
                                        TopScreenItemDispatchRuntime& runtime);
// True: handled, the registers are set for the continuation. False: the title's block runs. A
// failed guest read or write declines, so the title answers itself.
bool ExecuteTopScreenItemDispatch(std::uint32_t pc, NativeA32Memory& memory, GuestState& state,
                                  const TopScreenExtendedInputFrame& frame, TopScreenItemDispatchRuntime& runtime);

bool PrepareTopScreenGameplayDpadGuest(NativeA32Memory& memory, const TopScreenGameplayDpadInput& input,
                                       TopScreenGameplayDpadResult* result, std::string* error);
// routine_result is r0 of the instrument routine.
bool CommitTopScreenGameplayVellunaGuest(NativeA32Memory& memory, std::uint32_t routine_result,
                                         TopScreenGameplayDpadResult* result, std::string* error);

}  // namespace TavroNativeGame
