/*
 * Answers the title's item-button questions from values the caller passes in, without reading
 * guest memory or keeping state between calls. The contract table supplies the button mask for
 * each query. The frame helpers view the input frame as 16 raw bytes, where bytes 10 and 11 decide
 * which of the others count. The last two functions form a pair: the value the first one yields is
 * the selection the second takes once the state has reached 11.
 */
#include "tavro_native/ui/topscreen_item_queries.h"

#include <bit>

namespace TavroNativeGame {
namespace {

// Row n must describe query n, because ResolveTopScreenItemQuery indexes this table with the query
// number.
constexpr std::array<TopScreenItemQueryContract, 4> kVerifiedItemQueryContracts{{
    {0, 0x00349504, 60, 0x04000000, "item_i_pressed", 14},
    {1, 0x003494F4, 64, 0x02000000, "item_ii_pressed", 15},
    {2, 0x002C3960, 68, 0x04000000, "item_i_held", 11},
    {3, 0x002C3950, 72, 0x02000000, "item_ii_held", 12},
}};

// bit_cast compiles only while the frame is exactly 16 bytes, but reordering its fields would
// still build and shift the byte indices used below.
std::array<std::uint8_t, 16> Bytes(const TopScreenExtendedInputFrame& frame) {
    return std::bit_cast<std::array<std::uint8_t, 16>>(frame);
}

bool AnyOf(const std::array<std::uint8_t, 16>& b, std::size_t first, std::size_t last) {
    for (std::size_t i = first; i <= last; ++i) {
        if (b[i] != 0) return true;
    }
    return false;
}

}  // namespace

std::span<const TopScreenItemQueryContract> TopScreenVerifiedItemQueryContracts() {
    return kVerifiedItemQueryContracts;
}

bool ResolveTopScreenItemQuery(std::uint8_t q, const TopScreenItemQueryState& s) {
    if (q > 3) return false;
    if (s.override[q]) return true;
    bool active = false;
    if (s.extendedMode) {
        switch (q) {
        case 0: active = (s.gate[2] && s.extendedIHeld) || (s.gate[0] && s.extendedI); break;
        case 1: active = (s.gate[2] && s.extendedIIHeld) || (s.gate[0] && s.extendedII); break;
        case 2: active = s.gate[2] && s.extendedI; break;
        default: active = s.gate[2] && s.extendedII; break;
        }
    } else {
        active = s.gate[q];
    }
    if (!active) return s.answer[q];
    // A clear mask bit means yes here: with query 0 active, guestButtons 0 gives true, while
    // 0x04000000 leaves the title's own answer.
    return s.answer[q] || (s.guestButtons & kVerifiedItemQueryContracts[q].buttonMask) == 0;
}

bool ResolveTopScreenItemLane(const TopScreenItemLaneQuery& lane) {
    if (lane.force) return true;
    if (lane.useMask) return lane.baseBit || (lane.bits & lane.mask) == 0;
    return lane.baseBit;
}

std::uint32_t BuildTopScreenItemCompatibilityOverrides(const TopScreenExtendedInputFrame& frame, char buttonI,
                                                       char buttonII) {
    const auto b = Bytes(frame);
    if (b[10] != 0 || b[11] != 0) return 0;
    const std::uint32_t a = buttonI == 'E' ? b[4] : 0;
    const std::uint32_t c = buttonII == 'F' ? b[5] : 0;
    return a | (c << 8) | (a << 16) | (c << 24);
}

bool HasTopScreenSlotItemOverrideInput(const TopScreenExtendedInputFrame& frame) {
    const auto b = Bytes(frame);
    if (b[10] != 0 || b[11] != 0) return false;
    return b[4] != 0 || b[5] != 0;
}

bool HasTopScreenItemQueryOverrideInput(const TopScreenExtendedInputFrame& frame) {
    const auto b = Bytes(frame);
    if (b[10] != 0) {
        if (b[2] == 1 && ((b[6] | b[7] | b[8] | b[9]) & 1) != 0) return true;
        if (b[0] != 1) return false;
        return b[8] != 0 || b[9] != 0;
    }
    if (b[11] != 0) return AnyOf(b, 0, 3);
    if (b[4] != 0 || b[5] != 0) return true;
    return AnyOf(b, 0, 3);
}

std::uint8_t ResolveTopScreenSlotItemId(const TopScreenSlotItemQuery& query) {
    if (!query.explicitItem && query.owned) {
        if (query.action == TopScreenDpadAction::IronBoots) return 69;
        if (query.action == TopScreenDpadAction::HoverBoots) return 70;
    }
    return query.itemId;
}

TopScreenItemsSelectionBeginResult ResolveTopScreenItemsSelectionBegin(const TopScreenItemsSelectionBegin& begin) {
    if (begin.state != 2) return {};
    if (begin.first) return {true, 5};
    if (begin.second) return {true, 23};
    return {};
}

bool CompleteTopScreenItemsSelection(std::uint32_t selection, std::uint32_t state, std::uint32_t* outSelection,
                                     std::uint16_t* outSound) {
    if (selection == 0 || state != 11) return false;
    if (outSelection != nullptr) *outSelection = selection;
    // Selection 23 takes the 191 branch; when the call returns false, neither output is written.
    if (outSound != nullptr) *outSound = selection == 5 ? 7 : 191;
    return true;
}

}  // namespace TavroNativeGame
