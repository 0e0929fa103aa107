#pragma once

// Gameplay actions without the touch screen: equipment switches through the title's own routines,
// two child items used straight from the D-pad through the mailbox byte the title polls, and the
// interface sounds. Main thread, while the guest is stopped.

#include <cstdint>
#include <string>

#include "tavro_native/ui/topscreen_dpad_action_state.h"

namespace TavroNativeGame {

class NativeA32Memory;
class NativeA32Process;

// Guest calls run with this budget and these dispatch rounds.
inline constexpr std::uint32_t kTopScreenGuestCallBlockBudget = 1000000;
inline constexpr std::uint32_t kTopScreenGuestCallRounds = 1024;

struct TopScreenEquipmentActionState {
    bool allowed = false;
    std::uint16_t ownedEquipment = 0;
    std::uint16_t currentEquipment = 0;
};

struct TopScreenEquipmentAction {
    bool valid = false;
    std::uint32_t category = 0;  // 0 swords, 1 shields, 2 tunics, 3 boots
    std::uint32_t value = 0;     // the equipment value to select, 1-3
    bool writeSwordItem = false;
    std::uint8_t swordItem = 0;
};

struct TopScreenDirectItemActionState {
    bool allowed = false;
    bool blocked = false;
    bool ownsBoomerang = false;  // item 14
    bool ownsSlingshot = false;  // item 6
    std::uint8_t boomerangAction = 0;
    std::uint8_t slingshotAction = 0;
    std::uint8_t playerAction = 0;     // the player's current item action byte
    std::uint8_t requestedAction = 0;  // the mailbox byte the title polls
};
static_assert(sizeof(TopScreenDirectItemActionState) == 8);

// Kept by the caller across frames.
struct TopScreenDirectItemRuntime {
    std::uint8_t activeItem = 0;  // 0, 14 or 6
    bool confirmed = false;
    std::uint16_t count = 0;  // frames since the request, saturating
};

// Reported by the run summary under "gameplay_actions" in this order.
struct TopScreenGameplayActionConsumerStats {
    std::uint64_t attempts = 0;
    std::uint64_t eligible = 0;
    std::uint64_t equipment_changes = 0;
    std::uint64_t player_refreshes = 0;
    std::uint64_t direct_item_assignments = 0;
    std::uint64_t direct_item_triggers = 0;
    std::uint64_t direct_item_clears = 0;
};

// Bits of the packed direct-item result.
inline constexpr std::uint32_t kDirectItemRequestedThisFrame = 1u << 0;
inline constexpr std::uint32_t kDirectItemWriteRequest = 1u << 16;
inline constexpr std::uint32_t kDirectItemTrigger = 1u << 24;

// Calls the title's sound routine with the sound on a copy of the primary registers; the two stack
// words it borrows for the fifth and sixth arguments are restored on every path.
bool PlayTopScreenUiSound(NativeA32Process& process, std::uint32_t soundId, std::uint32_t returnPc,
                          std::string* error);

// Whether the save record's age word says child.
bool ReadTopScreenChildJorv(const NativeA32Memory& memory, bool* isChild, std::string* error);

// One frame of equipment and direct-item actions. A gate that cannot be read while the player changes
// is no action this frame (true, nothing counted).
bool ConsumeTopScreenGameplayActions(NativeA32Process& process, const TopScreenDpadActionState& state, bool blocked,
                                     std::uint32_t returnPc, TopScreenDirectItemRuntime* runtime,
                                     TopScreenGameplayActionConsumerStats* stats, std::string* error);

// Whether the item sits in its inventory slot, and the title's action value of the item.
bool ReadDirectItemAvailability(NativeA32Memory& memory, std::uint8_t slotTableIndex, std::uint8_t item, bool* owned,
                                std::uint8_t* actionValue);

bool HasTopScreenEquipmentActionInput(const TopScreenDpadActionState& state);
bool HasTopScreenDirectItemActionInput(const TopScreenDpadActionState& state);

TopScreenEquipmentAction ResolveTopScreenEquipmentAction(const TopScreenDpadActionState& state,
                                                         const TopScreenEquipmentActionState& equipment);

// Bits 8-15 the action value, plus the kDirectItem* bits.
std::uint32_t ResolveTopScreenDirectItemAction(const TopScreenDpadActionState& state,
                                               const TopScreenDirectItemActionState& items,
                                               TopScreenDirectItemRuntime& runtime);

// The next owned value after `current` (bit k of `ownedBits & mask` stands for value k + 1),
// wrapping; bit 8 set when one is found, the value in the low byte.
std::uint16_t NextOwnedValue(std::uint8_t current, std::uint8_t ownedBits, std::uint8_t mask);

}  // namespace TavroNativeGame
