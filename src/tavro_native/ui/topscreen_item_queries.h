#pragma once

// Pure helpers that answer the title's item-button queries for the top-screen item hooks, and the
// four verified query routines.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "tavro_native/ui/topscreen_hud_inputs.h"
#include "tavro_native/ui/topscreen_ui_config.h"

namespace TavroNativeGame {

struct TopScreenItemQueryContract {
    std::uint8_t query = 0;  // 0 item I pressed, 1 item II pressed, 2 item I held, 3 item II held
    std::uint32_t guestRoutine = 0;
    std::uint32_t offset = 0;
    std::uint32_t buttonMask = 0;
    std::string_view name;
    std::uint32_t code = 0;
};

std::span<const TopScreenItemQueryContract> TopScreenVerifiedItemQueryContracts();

// What the hooks gathered for one query. The guest dispatch fills the raw words below and derives
// the decision fields above them from those words.
struct TopScreenItemQueryState {
    std::array<bool, 4> answer{};    // the guest's own answers
    std::array<bool, 4> override{};  // answered natively
    std::array<bool, 4> gate{};
    bool extendedIHeld = false;
    bool extendedIIHeld = false;
    bool extendedI = false;
    bool extendedII = false;
    bool extendedMode = false;
    std::uint32_t guestButtons = 0;
    std::array<std::uint8_t, 4> native{};  // the queried contract's native button word is not 0
    std::uint32_t compatibility_overrides = 0;
    TopScreenExtendedInputFrame frame{};
    std::uint32_t flags = 0;  // the title's input flags word
};

struct TopScreenItemLaneQuery {
    bool force = false;
    bool useMask = false;
    bool baseBit = false;
    std::uint32_t bits = 0;
    std::uint32_t mask = 0;
};

struct TopScreenSlotItemQuery {
    std::uint8_t itemId = 0;
    bool explicitItem = false;
    TopScreenDpadAction action = TopScreenDpadAction::None;
    bool owned = false;
};

struct TopScreenItemsSelectionBegin {
    std::uint32_t state = 0;
    bool first = false;
    bool second = false;
};

struct TopScreenItemsSelectionBeginResult {
    bool begin = false;
    std::uint32_t value = 0;
};

// False for a query above 3.
bool ResolveTopScreenItemQuery(std::uint8_t query, const TopScreenItemQueryState& state);
bool ResolveTopScreenItemLane(const TopScreenItemLaneQuery& lane);
std::uint32_t BuildTopScreenItemCompatibilityOverrides(const TopScreenExtendedInputFrame& frame, char buttonI,
                                                       char buttonII);
bool HasTopScreenSlotItemOverrideInput(const TopScreenExtendedInputFrame& frame);
bool HasTopScreenItemQueryOverrideInput(const TopScreenExtendedInputFrame& frame);
std::uint8_t ResolveTopScreenSlotItemId(const TopScreenSlotItemQuery& query);
TopScreenItemsSelectionBeginResult ResolveTopScreenItemsSelectionBegin(const TopScreenItemsSelectionBegin& begin);
bool CompleteTopScreenItemsSelection(std::uint32_t selection, std::uint32_t state, std::uint32_t* outSelection,
                                     std::uint16_t* outSound);

}  // namespace TavroNativeGame
