/*
 * Turns d-pad input into equipment changes and direct item use in the running guest, and plays
 * interface sounds through the guest's own routine. The consumer reads save, play and player
 * state, passes it to two resolvers that touch no guest memory, checks that the words it needs are
 * writable, and only then writes them and calls guest routines. Equipment changes need a zero age
 * word and direct items a nonzero one, so a single call never both changes equipment and triggers
 * an item. The direct-item runtime belongs to the caller and must be kept between calls, because
 * it remembers a hold after the button is released.
 */
#include "tavro_native/ui/topscreen_gameplay_actions.h"

#include <array>

#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/ui/topscreen_guest_access.h"
#include "tavro_native/ui/topscreen_hud_guest_words.h"
#include "tavro_native/ui/ui_native_actions.h"

namespace TavroNativeGame {
namespace {

using topscreen_access::Mapped;
using topscreen_access::Read;
using topscreen_access::Writable;
using topscreen_access::Write;
using A = TopScreenDpadAction;

constexpr std::uint32_t kSoundRoutine = 0x0037547C;
constexpr std::uint32_t kSoundArguments = 0x0054AC20;
constexpr std::uint32_t kPlayerRefreshRoutine = 0x0034913C;
constexpr std::uint32_t kPlayerReactionRoutine = 0x0036F59C;
constexpr std::uint32_t kPlayerReactionArgument = 0x01000036;

constexpr std::uint32_t kPlayStateOwner = 0x005043E0;
constexpr std::uint32_t kTouchButtonWord = 0x0050AF68;
// The same word that the free camera reads as its child word; nonzero means child in both places.
constexpr std::uint32_t kSaveAgeWord = 0x0058795C;
constexpr std::uint32_t kSaveHealth = 0x0058799C;
constexpr std::uint32_t kSaveOwnedEquipment = 0x00587A0E;
constexpr std::uint32_t kSaveCurrentEquipment = 0x005879E2;
constexpr std::uint32_t kSaveFirstButtonItem = 0x005879D8;
constexpr std::uint32_t kDirectItemMailbox = 0x005879E1;
constexpr std::uint32_t kSaveItems = 0x005879E4;
constexpr std::uint32_t kItemSlotTable = 0x0053CC00;
constexpr std::uint32_t kItemActionTable = 0x004DBD9A;

constexpr std::uint64_t kOwnerSceneMode = 0x100;
constexpr std::uint64_t kOwnerSceneVariant = 0x101;
constexpr std::uint64_t kOwnerPlayer = 0x20AC;
// Reaches just past kPlayerLockByte (0x12BC + 1). The equipment, flag and trigger words lie beyond
// it and need their own checks before they are written.
constexpr std::uint64_t kPlayerMappedBytes = 0x12BD;
constexpr std::uint64_t kPlayerBusyWord = 0x1224;
constexpr std::uint64_t kPlayerLockByte = 0x12BC;
constexpr std::uint64_t kPlayerAction = 0x1A9;
constexpr std::uint64_t kPlayerHeldAction = 0x1AC;
constexpr std::uint64_t kPlayerEquipmentState = 0x172C;
constexpr std::uint64_t kPlayerFlags = 0x1714;
constexpr std::uint64_t kPlayerItemTrigger = 0x29E4;
constexpr std::uint64_t kPlayerItemTriggerArm = 0x29E8;

// These numbers serve both as the byte held in a save item slot and as the index into the action
// table.
constexpr std::uint8_t kBoomerang = 14;
constexpr std::uint8_t kSlingshot = 6;

using topscreen_hud::Fail;

void ResetRuntime(TopScreenDirectItemRuntime& runtime) { runtime = {}; }

TopScreenEquipmentAction Select(std::uint32_t category, std::uint32_t value) {
    TopScreenEquipmentAction action;
    action.valid = true;
    action.category = category;
    action.value = value;
    return action;
}

// A cycled value, when one is found and differs from the current one.
TopScreenEquipmentAction Cycle(std::uint32_t category, std::uint8_t current, std::uint8_t owned,
                               std::uint8_t mask) {
    // Bit 8 tells whether a value was found and the low byte is the value. When the current one is
    // the only one owned the search comes back to it, and the empty action keeps the guest
    // routines from running for nothing.
    const std::uint16_t next = NextOwnedValue(current, owned, mask);
    if ((next & 0x100) == 0 || (next & 0xFF) == current) return {};
    return Select(category, next & 0xFF);
}

bool CallGuest(NativeA32Process& process, std::uint32_t entry, std::array<std::uint32_t, 2> args,
               std::uint32_t returnPc, std::string* error) {
    return process.InvokeFunction(entry, args, returnPc, error, kTopScreenGuestCallBlockBudget,
                                  kTopScreenGuestCallRounds);
}

}  // namespace

// Calls the guest routine on a copy of the primary thread's registers, with two argument words
// placed just below that thread's stack pointer. The words found there are saved first and put
// back afterwards.
bool PlayTopScreenUiSound(NativeA32Process& process, std::uint32_t soundId, std::uint32_t returnPc,
                          std::string* error) {
    tavro::recomp::a32::GuestState state = process.PrimaryThreadState();
    const std::uint32_t sp = state.r[13];
    // With sp at 7 or less, rounding down gives 0 and subtracting 8 would wrap. From 8 upward the
    // slot is at least 0.
    if (sp <= 7) return Fail(error, "native TopScreen UI sound has no guest stack");
    // Rounds down to a multiple of 8, as the ARM calling convention asks at a call, then makes
    // room for two words: 0x1004 gives 0xFF8.
    const std::uint32_t slot = (sp & ~7u) - 8;
    NativeA32Memory& memory = process.Memory();
    std::uint32_t saved[2] = {};
    if (!Writable(memory, slot, 8) || !Read(memory, slot, &saved[0]) || !Read(memory, slot + 4ull, &saved[1]) ||
        !Mapped(memory, kSoundArguments, 8)) {
        return Fail(error, "native TopScreen UI sound arguments are unavailable");
    }
    // Arguments five and six go on the stack, since r0 to r3 hold the first four. They are the
    // addresses of the two sound words, not their values. If either write fails, both old words
    // are put back.
    if (!Write(memory, slot, kSoundArguments) || !Write(memory, slot + 4ull, kSoundArguments + 4)) {
        Write(memory, slot, saved[0]);
        Write(memory, slot + 4ull, saved[1]);
        return Fail(error, "native TopScreen UI sound arguments are unavailable");
    }
    state.r[0] = soundId;
    state.r[1] = 0;
    state.r[2] = 4;
    state.r[3] = kSoundArguments;
    state.r[13] = slot;
    const bool called = process.InvokeFunctionWithState(kSoundRoutine, state, returnPc, error,
                                                        kTopScreenGuestCallBlockBudget, kTopScreenGuestCallRounds);
    // Restored on every path, a failed call included: the words belong to the interrupted frame.
    const bool restored = Write(memory, slot, saved[0]) && Write(memory, slot + 4ull, saved[1]);
    // A failed call is reported ahead of a failed restore, so the error text from the call is not
    // replaced.
    if (!called) return false;
    if (!restored) return Fail(error, "cannot restore the native TopScreen UI sound stack");
    return true;
}

bool ReadTopScreenChildJorv(const NativeA32Memory& memory, bool* isChild, std::string* error) {
    if (isChild == nullptr) return Fail(error, "TopScreen Jorv age output is null");
    std::uint32_t age = 0;
    if (!Read(memory, kSaveAgeWord, &age)) return Fail(error, "cannot read native TopScreen Jorv age");
    *isChild = age != 0;
    return true;
}

// Looks up which save slot the item lives in and which action value it stands for. The item is
// owned only if that slot holds this very item. Both outputs may be null, and they are set only
// after all the reads have succeeded.
bool ReadDirectItemAvailability(NativeA32Memory& memory, std::uint8_t slotTableIndex, std::uint8_t item, bool* owned,
                                std::uint8_t* actionValue) {
    std::uint8_t slot = 0;
    std::uint8_t action = 0;
    if (!Read(memory, kItemSlotTable + std::uint64_t{slotTableIndex}, &slot) ||
        !Read(memory, kItemActionTable + std::uint64_t{item}, &action)) {
        return false;
    }
    bool has = false;
    // A slot number above 23 is treated as not owned, not as a failure, and nothing is read past
    // the 24 slots.
    if (slot <= 23) {
        std::uint8_t held = 0;
        if (!Read(memory, kSaveItems + std::uint64_t{slot}, &held)) return false;
        has = held == item;
    }
    if (owned != nullptr) *owned = has;
    if (actionValue != nullptr) *actionValue = action;
    return true;
}

bool HasTopScreenEquipmentActionInput(const TopScreenDpadActionState& s) {
    return s.WasPressed(A::IronBoots) || s.WasPressed(A::HoverBoots) || s.WasPressed(A::SwordToggle) ||
           s.WasPressed(A::AllBootsToggle) || s.WasPressed(A::TunicToggle) || s.WasPressed(A::ShieldToggle);
}

bool HasTopScreenDirectItemActionInput(const TopScreenDpadActionState& s) {
    return s.IsHeld(A::Boomerang) || s.IsHeld(A::Slingshot);
}

// Values count from 1 but bits from 0, so bit number current belongs to the value after the
// current one. With current 1 and bits 0b101, bit 1 is clear and bit 2 is set, giving 0x103. With
// current 3 and all bits set, the search wraps to bit 0 and gives 0x101. The third step tests the
// current value itself.
std::uint16_t NextOwnedValue(std::uint8_t current, std::uint8_t ownedBits, std::uint8_t mask) {
    const std::uint8_t m = ownedBits & mask;
    if (m == 0) return 0;
    for (std::uint32_t step = 0; step < 3; ++step) {
        const std::uint32_t bit = (current + step) % 3;
        if ((m >> bit) & 1u) return static_cast<std::uint16_t>(0x100 | (bit + 1));
    }
    return 0;
}

// Yields at most one change per call. When several buttons go down together the order is sword,
// iron boots, hover boots, all boots, tunic, shield; the rest are dropped.
TopScreenEquipmentAction ResolveTopScreenEquipmentAction(const TopScreenDpadActionState& s,
                                                         const TopScreenEquipmentActionState& e) {
    if (!e.allowed || !HasTopScreenEquipmentActionInput(s)) return {};
    const std::uint16_t owned = e.ownedEquipment;
    const std::uint16_t current = e.currentEquipment;
    // Four bits to each kind: 0x2123 means sword 3, shield 2, tunic 1, boots 2.
    const auto sword = static_cast<std::uint8_t>(current & 0xF);
    const auto shield = static_cast<std::uint8_t>((current >> 4) & 0xF);
    const auto tunic = static_cast<std::uint8_t>((current >> 8) & 0xF);
    const auto boots = static_cast<std::uint8_t>((current >> 12) & 0xF);
    if (s.WasPressed(A::SwordToggle)) {
        // Swaps only between values 2 and 3, and only with both owned (bits 1 and 2). With another
        // sword in hand the press does nothing.
        if ((sword != 2 && sword != 3) || (owned & 0x6) != 0x6) return {};
        TopScreenEquipmentAction action = Select(0, sword == 2 ? 3 : 2);
        // The first button's item has to change with the sword: value 3 goes with item 61, value 2
        // with 60.
        action.writeSwordItem = true;
        action.swordItem = action.value == 3 ? 61 : 60;
        return action;
    }
    if (s.WasPressed(A::IronBoots)) {
        // Bit 13 is the second bit of the boots group, hence value 2. Pressing again with these
        // boots on goes back to value 1.
        if ((owned & (1u << 13)) == 0) return {};
        return Select(3, boots == 2 ? 1 : 2);
    }
    if (s.WasPressed(A::HoverBoots)) {
        if ((owned & (1u << 14)) == 0) return {};
        return Select(3, boots == 3 ? 1 : 3);
    }
    if (s.WasPressed(A::AllBootsToggle)) {
        // The added bit 0 makes value 1 always available. With only the iron boots owned, the
        // cycle runs from 1 to 2 and back to 1.
        return Cycle(3, boots, static_cast<std::uint8_t>(((owned >> 12) & 0xF) | 1), 7);
    }
    if (s.WasPressed(A::TunicToggle)) return Cycle(2, tunic, static_cast<std::uint8_t>((owned >> 8) & 0xF), 7);
    // Only the shield toggle can be left here, as the input test at the top requires one of the
    // six. Mask 6 keeps value 1 out of the cycle.
    return Cycle(1, shield, static_cast<std::uint8_t>((owned >> 4) & 0xF), 6);
}

// Packs the result into one word: the action value in bits 8 to 15 beside the flag bits. Zero
// means leave the mailbox alone, whereas a write request with value 0 means clear it.
std::uint32_t ResolveTopScreenDirectItemAction(const TopScreenDpadActionState& s,
                                               const TopScreenDirectItemActionState& items,
                                               TopScreenDirectItemRuntime& runtime) {
    // Taken before any reset, because a reset forgets the active item and with it the reason to
    // clear the mailbox.
    const bool pending = runtime.activeItem != 0 || items.requestedAction != 0;
    if (!items.allowed || items.blocked) {
        ResetRuntime(runtime);
        return pending ? kDirectItemWriteRequest : 0;
    }
    std::uint8_t item = 0;
    std::uint8_t value = 0;
    // The boomerang wins if both buttons are held and both items are owned.
    if (s.IsHeld(A::Boomerang) && items.ownsBoomerang) {
        item = kBoomerang;
        value = items.boomerangAction;
    } else if (s.IsHeld(A::Slingshot) && items.ownsSlingshot) {
        item = kSlingshot;
        value = items.slingshotAction;
    }
    if (item != 0) {
        // An action value of 0 would read as a clear, so it is handled as one and no trigger is
        // sent.
        if (value == 0) {
            ResetRuntime(runtime);
            return pending ? kDirectItemWriteRequest : 0;
        }
        // Counts calls since the hold began and stops at 0xFFFF instead of wrapping to 0. Changing
        // to the other item without a release keeps the count and the confirmation.
        if (runtime.activeItem != 0) {
            if (runtime.count != 0xFFFF) ++runtime.count;
        } else {
            runtime.confirmed = false;
            runtime.count = 1;
        }
        runtime.activeItem = item;
        if (value == items.playerAction) runtime.confirmed = true;
        return (std::uint32_t{value} << 8) | kDirectItemTrigger | kDirectItemWriteRequest |
               kDirectItemRequestedThisFrame;
    }
    if (runtime.activeItem == 0) return items.requestedAction != 0 ? kDirectItemWriteRequest : 0;
    // Read before the count goes up. After five held calls and a release the count is 5, so
    // without a confirmation the next 25 calls wait and the 26th, seeing 30, clears the request.
    // This gives the guest time to take up a short tap.
    const bool late = runtime.count > 29;
    if (runtime.count != 0xFFFF) ++runtime.count;
    const std::uint8_t activeValue = runtime.activeItem == kBoomerang ? items.boomerangAction : items.slingshotAction;
    // The player is still in the requested action, so the mailbox stays as it is. Confirmation
    // makes the first call after the action ends clear it at once.
    if (activeValue != 0 && activeValue == items.playerAction) {
        runtime.confirmed = true;
        return 0;
    }
    if (!late && !runtime.confirmed) return 0;
    ResetRuntime(runtime);
    return kDirectItemWriteRequest;
}

// Returns true without acting when the play or player state can't be read for the moment, and
// false with an error for other failures. Counters are gathered in a copy and stored only at the
// very end, so those exits leave *stats untouched.
bool ConsumeTopScreenGameplayActions(NativeA32Process& process, const TopScreenDpadActionState& state, bool blocked,
                                     std::uint32_t returnPc, TopScreenDirectItemRuntime* runtime,
                                     TopScreenGameplayActionConsumerStats* stats, std::string* error) {
    if (runtime == nullptr) return Fail(error, "TopScreen gameplay action runtime is null");
    TopScreenGameplayActionConsumerStats counters = stats != nullptr ? *stats : TopScreenGameplayActionConsumerStats{};
    NativeA32Memory& memory = process.Memory();

    std::uint32_t owner = 0;
    std::uint32_t touchWord = 0;
    std::uint32_t age = 0;
    std::uint16_t health = 0;
    std::uint16_t ownedEquipment = 0;
    std::uint16_t currentEquipment = 0;
    if (!Read(memory, kPlayStateOwner, &owner) || !Read(memory, kTouchButtonWord, &touchWord) ||
        !Read(memory, kSaveAgeWord, &age) || !Read(memory, kSaveHealth, &health) ||
        !Read(memory, kSaveOwnedEquipment, &ownedEquipment) ||
        !Read(memory, kSaveCurrentEquipment, &currentEquipment)) {
        return Fail(error, "cannot read native TopScreen gameplay action state");
    }

    // Both kinds of action start out disallowed. Without an owner or player the resolvers still
    // run, which lets a remembered hold be dropped and its request cleared.
    TopScreenEquipmentActionState equipment{false, ownedEquipment, currentEquipment};
    TopScreenDirectItemActionState items;
    items.blocked = blocked;
    std::uint32_t player = 0;
    if (owner != 0) {
        std::uint8_t sceneMode = 0;
        std::uint8_t sceneVariant = 0;
        // The owner and the player change under scene transitions: unreadable means no action now.
        if (!Read(memory, owner + kOwnerSceneMode, &sceneMode) ||
            !Read(memory, owner + kOwnerSceneVariant, &sceneVariant) ||
            !Read(memory, owner + kOwnerPlayer, &player)) {
            return true;
        }
        if (player != 0 && Mapped(memory, player, kPlayerMappedBytes)) {
            std::uint32_t busy = 0;
            std::uint8_t lock = 0;
            std::uint8_t action = 0;
            std::uint8_t heldAction = 0;
            std::uint8_t requested = 0;
            if (!Read(memory, player + kPlayerBusyWord, &busy) || !Read(memory, player + kPlayerLockByte, &lock) ||
                !Read(memory, player + kPlayerAction, &action) ||
                !Read(memory, player + kPlayerHeldAction, &heldAction) ||
                !Read(memory, kDirectItemMailbox, &requested)) {
                return true;
            }
            const bool scene = sceneVariant == 2 && health != 0 && sceneMode == 3 && touchWord == 2;
            // Equipment also waits until the player's action equals the held action and neither
            // the lock nor the busy word is set. Direct items need only the scene conditions and
            // the age.
            equipment.allowed = scene && action == heldAction && lock == 0 && busy == 0 && age == 0;
            items.allowed = scene && age != 0;
            items.playerAction = action;
            items.requestedAction = requested;
            if (!ReadDirectItemAvailability(memory, 0x52, kBoomerang, &items.ownsBoomerang, &items.boomerangAction) ||
                !ReadDirectItemAvailability(memory, 0x4A, kSlingshot, &items.ownsSlingshot, &items.slingshotAction)) {
                return Fail(error, "cannot decode native TopScreen direct-item ownership");
            }
        } else {
            player = 0;
        }
    }

    const bool equipmentInput = HasTopScreenEquipmentActionInput(state);
    if (equipmentInput || HasTopScreenDirectItemActionInput(state) || items.requestedAction != 0 ||
        runtime->activeItem != 0) {
        ++counters.attempts;
    }
    if (equipment.allowed || items.allowed) ++counters.eligible;

    const TopScreenEquipmentAction change = ResolveTopScreenEquipmentAction(state, equipment);
    // Advances the runtime now, ahead of the checks and writes below.
    const std::uint32_t direct = ResolveTopScreenDirectItemAction(state, items, *runtime);

    std::uint32_t flags = 0;
    // Checks are made before the first write, so an unwritable word stops the change before a
    // guest routine has run. A valid change or a trigger implies a nonzero player, since neither
    // is allowed without one.
    if (change.valid) {
        if (!Writable(memory, player + kPlayerEquipmentState, 4) || !Writable(memory, player + kPlayerFlags, 4) ||
            !Read(memory, player + kPlayerFlags, &flags) ||
            (change.writeSwordItem && !Writable(memory, kSaveFirstButtonItem, 1))) {
            return Fail(error, "cannot preflight native TopScreen equipment transaction");
        }
    }
    if (((direct & kDirectItemWriteRequest) != 0 && !Writable(memory, kDirectItemMailbox, 1)) ||
        ((direct & kDirectItemTrigger) != 0 &&
         (!Writable(memory, player + kPlayerItemTrigger, 4) || !Writable(memory, player + kPlayerItemTriggerArm, 4)))) {
        return Fail(error, "cannot preflight native TopScreen direct-item action");
    }

    if (change.valid) {
        const tavro::ui::UiNativeActionContract* contract =
            tavro::ui::FindTavroNativeUiActionContract(tavro::ui::UiNativeActionKind::ChangeEquipment);
        if (contract == nullptr || contract->invocation != tavro::ui::UiNativeActionInvocation::BackendRequest) {
            return Fail(error, "native ChangeEquipment UI action contract is unavailable");
        }
        // The guest routine changes the equipment first; the button item and the player's
        // equipment state follow, and the refresh and reaction routines come last so that they see
        // the finished change.
        if (!CallGuest(process, contract->guestPc, {change.category, change.value}, returnPc, error)) return false;
        if (change.writeSwordItem && !Write(memory, kSaveFirstButtonItem, change.swordItem)) {
            return Fail(error, "cannot update native sword button item");
        }
        if (!Write(memory, player + kPlayerEquipmentState, std::uint32_t{0})) {
            return Fail(error, "cannot reset native Player equipment state");
        }
        if (!CallGuest(process, kPlayerRefreshRoutine, {owner, player}, returnPc, error) ||
            !CallGuest(process, kPlayerReactionRoutine, {player, kPlayerReactionArgument}, returnPc, error)) {
            return false;
        }
        // Writes the flags read before the calls with 0x8 added, not a fresh reading.
        if (!Write(memory, player + kPlayerFlags, flags | 0x8u)) {
            return Fail(error, "cannot complete native TopScreen equipment refresh");
        }
        ++counters.equipment_changes;
        ++counters.player_refreshes;
    }

    if ((direct & kDirectItemWriteRequest) != 0) {
        const auto value = static_cast<std::uint8_t>((direct >> 8) & 0xFF);
        if (!Write(memory, kDirectItemMailbox, value)) return Fail(error, "cannot update native TopScreen direct-item action");
        ++(value != 0 ? counters.direct_item_assignments : counters.direct_item_clears);
    }
    // Sent on each call while the button is held, and after the mailbox write, so the action value
    // is in place before the trigger words are set.
    if ((direct & kDirectItemTrigger) != 0) {
        if (!Write(memory, player + kPlayerItemTrigger, std::uint32_t{3}) ||
            !Write(memory, player + kPlayerItemTriggerArm, std::uint32_t{1})) {
            return Fail(error, "cannot trigger native TopScreen direct-item action");
        }
        ++counters.direct_item_triggers;
    }
    if (stats != nullptr) *stats = counters;
    return true;
}

}  // namespace TavroNativeGame
