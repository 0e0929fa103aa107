/*
 * Checks the table of native UI actions with the mapping from action variants to kinds, and then
 * the helpers that resolve top-screen item queries. The action tests tie three orders together:
 * the enum, the contract table and the alternatives of UiNativeAction must all agree. The item
 * tests are mostly tables of named cases, passed through functions that take a state or a raw
 * input frame and return a decision. In the query rules an override comes first, then the gate,
 * then the buttons or the stored guest answer.
 */
#include "tavro_native/ui/ui_native_actions.h"

#include <cstring>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "tavro_native/ui/topscreen_item_queries.h"

namespace tavro::ui {
namespace {

TEST(UiNativeActions, ContractsAreInKindOrderAndOnlyBackendRequestsAreRequestable) {
    const auto contracts = TavroNativeUiActionContracts();
    ASSERT_EQ(contracts.size(), 11u);
    for (std::size_t i = 0; i < contracts.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(contracts[i].kind), i);
        // Comparing addresses shows that the lookup returns the table's own row and not an equal
        // copy.
        EXPECT_EQ(FindTavroNativeUiActionContract(static_cast<UiNativeActionKind>(i)), &contracts[i]);
    }
    EXPECT_EQ(FindTavroNativeUiActionContract(static_cast<UiNativeActionKind>(11)), nullptr);
    const UiNativeActionContract& change = contracts[4];
    EXPECT_EQ(change.guestPc, 0x0033187Cu);
    EXPECT_EQ(change.size, 52u);
    EXPECT_EQ(change.subsystem, UiSubsystem::Equipment);
    EXPECT_EQ(contracts[9].resultKind, UiNativeActionResultKind::ItemId);
    EXPECT_EQ(contracts[2].invocation, UiNativeActionInvocation::NativeFrameContinuation);

    // The loop runs two past the last kind, 10, to cover numbers outside the table. The kinds
    // refused inside it, 2 and 6, are the ones no request type maps to in KindOfEveryTag.
    for (int kind = 0; kind <= 12; ++kind) {
        const bool expected = kind <= 10 && kind != 2 && kind != 6;
        EXPECT_EQ(IsUiNativeActionRequestableByBackend(static_cast<UiNativeActionKind>(kind)), expected) << kind;
    }
}

TEST(UiNativeActions, NamesWithInvalidOutsideTheTables) {
    EXPECT_STREQ(UiNativeActionKindName(UiNativeActionKind::ChangeHudVisibility), "change_hud_visibility");
    EXPECT_STREQ(UiNativeActionKindName(UiNativeActionKind::UpdateBottleItem), "update_bottle_item");
    EXPECT_STREQ(UiNativeActionKindName(static_cast<UiNativeActionKind>(11)), "invalid");
    EXPECT_STREQ(UiNativeActionInvocationName(UiNativeActionInvocation::NativeMaintenance), "native_maintenance");
    EXPECT_STREQ(UiNativeActionInvocationName(static_cast<UiNativeActionInvocation>(3)), "invalid");
    EXPECT_STREQ(UiNativeActionResultKindName(UiNativeActionResultKind::ItemId), "item_id");
    EXPECT_STREQ(UiNativeActionResultKindName(static_cast<UiNativeActionResultKind>(3)), "invalid");
}

// Builds one action for each alternative of the variant by index and expects its kind to be that
// same index. Adding or moving an alternative without the matching enum change fails here. Each
// alternative must be default constructible.
template <std::size_t... I>
void ExpectEveryIndexIsItsKind(std::index_sequence<I...>) {
    const std::size_t kinds[] = {
        static_cast<std::size_t>(UiNativeActionKindOf(UiNativeAction{std::in_place_index<I>}))...};
    const std::size_t indexes[] = {I...};
    for (std::size_t i = 0; i < std::size(kinds); ++i) EXPECT_EQ(kinds[i], indexes[i]);
}

TEST(UiNativeActions, KindOfEveryTag) {
    ExpectEveryIndexIsItsKind(std::make_index_sequence<std::variant_size_v<UiNativeAction>>{});
    // The two arrays run in parallel. Kinds 2 and 6 are missing, so a request's position is not
    // its kind: ReplaceInventoryItemRequest stands third, at index 2, and has kind 3.
    const int requestKinds[] = {0, 1, 3, 4, 5, 7, 8, 9, 10};
    const UiGameplayRequest requests[] = {ChangeHudVisibilityRequest{}, TryEquipCategorySlotRequest{},
                                          ReplaceInventoryItemRequest{}, ChangeEquipmentRequest{},
                                          SwapPauseInventorySlotsRequest{}, ChangeUpgradeRequest{},
                                          ChangeAmmoRequest{}, DeleteEquipmentRequest{}, UpdateBottleItemRequest{}};
    for (std::size_t i = 0; i < std::size(requests); ++i) {
        EXPECT_EQ(static_cast<int>(UiNativeActionKindOf(requests[i])), requestKinds[i]);
    }
    // Operations are the other nested group, and their kinds come from the same enumeration as
    // those of the requests.
    EXPECT_EQ(UiNativeActionKindOf(UiNativeOperation{ContinueSaveFlowOperation{}}), UiNativeActionKind::ContinueSaveFlow);
    EXPECT_EQ(UiNativeActionKindOf(UiNativeOperation{RefreshPauseInventoryOperation{}}),
              UiNativeActionKind::RefreshPauseInventory);
}

}  // namespace
}  // namespace tavro::ui

namespace TavroNativeGame {
namespace {

TEST(TopScreenItemQueries, QueryAnswers) {
    struct Case {
        const char* name;
        std::uint8_t query;
        TopScreenItemQueryState state;
        bool expected;
    };
    TopScreenItemQueryState gated;
    // All four gates are open, so these cases are decided by the buttons. A clear bit means the
    // query answers true, and a set bit means false.
    gated.gate = {true, true, true, true};
    gated.guestButtons = 0x02000000;  // item II's bit set: its queries stay the guest's
    // The copy keeps the guest buttons, but only gate 0 stays open. Query 0 passes through it,
    // while query 2 fails although extendedI is set.
    TopScreenItemQueryState extended = gated;
    extended.extendedMode = true;
    extended.gate = {true, false, false, false};
    extended.extendedI = true;
    TopScreenItemQueryState overridden;
    // All gates are closed here, which shows that an override needs none of them.
    overridden.override[3] = true;
    TopScreenItemQueryState answered;
    // With its gate closed, a query returns the answer the guest already gave. Without one it is
    // false.
    answered.answer[1] = true;
    const Case cases[] = {
        {"override", 3, overridden, true},
        {"guest answer kept while inactive", 1, answered, true},
        {"inactive without answer", 0, TopScreenItemQueryState{}, false},
        {"active with its button clear", 0, gated, true},
        {"active with its button set", 1, gated, false},
        {"held active with its button clear", 2, gated, true},
        {"extended I through gate 0", 0, extended, true},
        {"extended held query needs gate 2", 2, extended, false},
        {"extended II not pressed", 1, extended, false},
        {"out of range", 4, overridden, false},
    };
    // The name is printed on failure because the rows share this single line.
    for (const Case& c : cases) EXPECT_EQ(ResolveTopScreenItemQuery(c.query, c.state), c.expected) << c.name;

    const auto contracts = TopScreenVerifiedItemQueryContracts();
    ASSERT_EQ(contracts.size(), 4u);
    EXPECT_EQ(contracts[2].guestRoutine, 0x002C3960u);
    EXPECT_EQ(contracts[1].name, "item_ii_pressed");
    EXPECT_EQ(contracts[3].buttonMask, 0x02000000u);
}

// Makes a frame from pairs of byte index and value, with all other bytes zero. Indexes must lie
// between 0 and 15, as they are not checked. The copy requires a trivially copyable frame of at
// least 16 bytes.
TopScreenExtendedInputFrame ExtendedFrame(std::initializer_list<std::pair<int, std::uint8_t>> bytes) {
    std::array<std::uint8_t, 16> raw{};
    for (const auto& [index, value] : bytes) raw[static_cast<std::size_t>(index)] = value;
    TopScreenExtendedInputFrame frame;
    std::memcpy(&frame, raw.data(), raw.size());
    return frame;
}

TEST(TopScreenItemQueries, FrameOverrides) {
    // Byte 4 lands in bits 0 and 16 and byte 5 in bits 8 and 24, so 1 and 2 give 0x02010201. With
    // 'G' in place of 'F' the part from byte 5 disappears, and a set byte 11 clears everything.
    EXPECT_EQ(BuildTopScreenItemCompatibilityOverrides(ExtendedFrame({{4, 1}, {5, 2}}), 'E', 'F'), 0x02010201u);
    EXPECT_EQ(BuildTopScreenItemCompatibilityOverrides(ExtendedFrame({{4, 1}, {5, 2}}), 'E', 'G'), 0x00010001u);
    EXPECT_EQ(BuildTopScreenItemCompatibilityOverrides(ExtendedFrame({{4, 1}, {5, 2}, {11, 1}}), 'E', 'F'), 0u);

    struct Case {
        const char* name;
        TopScreenExtendedInputFrame frame;
        bool slot;
        bool query;
    };
    // Byte 10 makes plain input insufficient: byte 2 counts only together with a further byte,
    // where byte 7 works at 1 but not at 2. Byte 11 is milder, dropping the slot overrides in
    // bytes 4 and 5 while plain input still counts.
    const Case cases[] = {
        {"empty", ExtendedFrame({}), false, false},
        {"slot override", ExtendedFrame({{5, 1}}), true, true},
        {"pressed", ExtendedFrame({{1, 1}}), false, true},
        {"byte 10 with held and a next bit", ExtendedFrame({{10, 1}, {2, 1}, {7, 1}}), false, true},
        {"byte 10 with held and an even byte", ExtendedFrame({{10, 1}, {2, 1}, {7, 2}}), false, false},
        {"byte 10 with pressed and byte 9", ExtendedFrame({{10, 1}, {0, 1}, {9, 4}}), false, true},
        {"byte 10 blocks plain input", ExtendedFrame({{10, 1}, {3, 1}, {4, 1}}), false, false},
        {"byte 11 keeps plain input", ExtendedFrame({{11, 1}, {3, 1}}), false, true},
        {"byte 11 drops slot overrides", ExtendedFrame({{11, 1}, {4, 1}}), false, false},
    };
    for (const Case& c : cases) {
        // Each frame goes through both functions, since a pressed button can override a query
        // without overriding a slot.
        EXPECT_EQ(HasTopScreenSlotItemOverrideInput(c.frame), c.slot) << c.name;
        EXPECT_EQ(HasTopScreenItemQueryOverrideInput(c.frame), c.query) << c.name;
    }
}

TEST(TopScreenItemQueries, LaneSlotAndSelectionHelpers) {
    // The first flag is enough by itself. The second passes only if the two numbers share no bit:
    // 0x10 and 0x01 do not, 0x11 and 0x01 do. The third flag passes even with all bits shared.
    EXPECT_TRUE(ResolveTopScreenItemLane({true, false, false, 0, 0}));
    EXPECT_TRUE(ResolveTopScreenItemLane({false, true, false, 0x10, 0x01}));
    EXPECT_FALSE(ResolveTopScreenItemLane({false, true, false, 0x11, 0x01}));
    EXPECT_FALSE(ResolveTopScreenItemLane({false, false, false, 0, 0}));
    EXPECT_TRUE(ResolveTopScreenItemLane({false, false, true, 0xFF, 0xFF}));

    using D = TopScreenDpadAction;
    // The boots' ids, 69 and 70, replace item 12 only when the second field is false and the last
    // is true. Any other combination, or an action that is not one of the boots, keeps 12.
    EXPECT_EQ(ResolveTopScreenSlotItemId({12, false, D::IronBoots, true}), 69);
    EXPECT_EQ(ResolveTopScreenSlotItemId({12, false, D::HoverBoots, true}), 70);
    EXPECT_EQ(ResolveTopScreenSlotItemId({12, true, D::HoverBoots, true}), 12);
    EXPECT_EQ(ResolveTopScreenSlotItemId({12, false, D::HoverBoots, false}), 12);
    EXPECT_EQ(ResolveTopScreenSlotItemId({12, false, D::Boomerang, true}), 12);

    // The lambda turns the result into a pair, so one comparison covers both the flag and the
    // value.
    const auto begin = [](std::uint32_t state, bool a, bool b) {
        const TopScreenItemsSelectionBeginResult r = ResolveTopScreenItemsSelectionBegin({state, a, b});
        return std::pair{r.begin, r.value};
    };
    // When both inputs are set, the first one wins and gives 5. The second alone gives 23, and in
    // state 3 nothing begins.
    EXPECT_EQ(begin(2, true, true), std::pair(true, 5u));
    EXPECT_EQ(begin(2, false, true), std::pair(true, 23u));
    EXPECT_EQ(begin(2, false, false), std::pair(false, 0u));
    EXPECT_EQ(begin(3, true, false), std::pair(false, 0u));

    std::uint32_t selection = 0;
    std::uint16_t sound = 0;
    // The second argument has to be 11 for the selection to complete. The sound depends on the
    // selection: 5 gives 7 and 23 gives 191.
    EXPECT_TRUE(CompleteTopScreenItemsSelection(5, 11, &selection, &sound));
    EXPECT_EQ(selection, 5u);
    EXPECT_EQ(sound, 7);
    EXPECT_TRUE(CompleteTopScreenItemsSelection(23, 11, &selection, &sound));
    EXPECT_EQ(sound, 191);
    // The marker 99 would be overwritten by a failed call that still stored its selection, so
    // finding it afterwards proves the output was left alone.
    selection = 99;
    EXPECT_FALSE(CompleteTopScreenItemsSelection(0, 11, &selection, &sound));
    EXPECT_FALSE(CompleteTopScreenItemsSelection(5, 10, &selection, &sound));
    EXPECT_EQ(selection, 99u);
}

}  // namespace
}  // namespace TavroNativeGame
