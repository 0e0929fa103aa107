/*
 * Checks the shortcut rows beside the Items page's grid, and the D-pad picker they open, by
 * running the hooked page update one frame at a time on scripted guest memory. The tests seed
 * guest words, feed a Frame to Update and compare the runtime's state, the guest words it wrote
 * and the title routines it called. State builds up across updates within a test, so the order of
 * frames matters: press, hold and release are separate calls. Draw records are checked without a
 * frame, by changing guest memory and calling the Read functions.
 */
#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_native/hooks/topscreen_wide_items_runtime.h"
#include "tavro_test/guest_hook_memory.h"
#include "tavro_test/scripted_guest_dispatcher.h"

namespace TavroNativeGame {
namespace {

using tavro_test::GuestHookMemory;
using tavro_test::ScriptedGuestDispatcher;
using Runtime = TopScreenWideItemsRuntime;
using A = TopScreenDpadAction;

// A call to this address is listed by Routines under the sound in r0, so values such as 0x100048E
// in the expectations are sounds, not routine addresses.
constexpr std::uint32_t kSound = 0x37547C;
// The rows are moved with kLeft and kDown in the D-pad word, while the picker takes kUp and
// kButtonY from the held word.
constexpr std::uint32_t kUp = 0x40, kDown = 0x80, kLeft = 0x20, kButtonA = 0x1, kButtonY = 0x800;
constexpr std::uint32_t kModel = GuestHookMemory::kHeapBase + 0x2000;

// Input of one update. The defaults mean no input, so Update({}) is also the frame in which a held
// button or a touch is let go.
struct Frame {
    std::uint32_t held = 0;
    std::uint32_t pressed = 0;
    std::uint32_t dpad = 0;
    bool touch = false;
    std::uint16_t touchY = 0;
};

class ShortcutRowsTest : public ::testing::Test {
protected:
    ShortcutRowsTest() : runtime(guest.Memory()), dispatcher(guest) {
        // Play enters at the hook address and ends when control reaches the callee registered
        // here, which Update expects as Resumed.
        dispatcher.AddHookPc(Runtime::kItemsUpdatePc);
        dispatcher.AddResumePc(Runtime::kItemsUpdateCallee);
        guest.Put32(0x50672C, 2);  // the Items page
        guest.Put32(0x506734, GuestHookMemory::kHeapBase + 0x100);
        guest.Put32(0x506760, 17);
        // Bytes from 0x53CC44 give an item's inventory slot, 255 for none; bytes from 0x5879E4
        // give the item in a slot. Item 7 (0x53CC4B) points to slot 5, which holds 7, so it is
        // carried. Item 8 points to slot 6, which holds 255, so a slot number alone does not make
        // an item carried.
        for (std::uint32_t item = 0; item < 24; ++item) guest.Put8(0x53CC44 + item, 255);
        // The instrument in inventory slot 5; the other instrument's slot is empty.
        guest.Put8(0x53CC4B, 5);
        guest.Put8(0x53CC4C, 6);
        guest.Put8(0x5879E4 + 5, 7);
        guest.Put8(0x5879E4 + 6, 255);
        // The child's set comes first, then the adult's, both with up at index 0. The adult's View
        // and IronBoots turn up in the picker as working {1, 0, 3, 0}.
        runtime.SetDpadAssignments({A::None, A::None, A::None, A::None}, {A::View, A::None, A::IronBoots, A::None});
        runtime.dpadAssignmentListener = [this](bool child, const std::array<A, 4>& set) {
            assigned.push_back({child, set});
        };
    }

    // Writes every input word anew, so nothing carries over from the frame before except what the
    // runtime itself remembers. The runtime may clear these words during the update, which tests
    // read back afterwards.
    std::vector<ScriptedGuestDispatcher::Call> Update(const Frame& frame) {
        guest.Put32(0x50AF10, frame.held);
        guest.Put32(0x50AF18, frame.pressed);
        guest.Put32(0x50AF14, 0);
        guest.Put32(0x50AF30, frame.dpad);
        guest.Put32(0x50AF2C, 0);
        guest.Put16(0x50BB40, frame.touch ? 1 : 0);
        // The touch x stays at 20 for every frame; tests vary only the height.
        guest.Put16(0x50BB3A, 20);
        guest.Put16(0x50BB3C, frame.touchY);
        const auto outcome = dispatcher.Play(
            tavro_test::DistinctGuestState(Runtime::kItemsUpdatePc, GuestHookMemory::kStackTop - 0x40),
            [this](auto& state, auto* result, auto* blocks) { return runtime.ExecuteItemsUpdate(state, result, blocks); });
        EXPECT_EQ(outcome.end, ScriptedGuestDispatcher::End::Resumed);
        return outcome.calls;
    }

    // Enters the rows from the grid's left column at `row`.
    void Enter(std::uint32_t row) {
        // Column 0 matters: left has to leave the grid here for the rows to take over.
        guest.Put32(0x506770, 0);
        guest.Put32(0x506774, row);
        Update({.dpad = kLeft});
        // A fatal assertion returns from this helper only, so the calling test goes on with
        // whatever state was reached.
        ASSERT_EQ(runtime.ShortcutState().selectedRow, static_cast<std::int32_t>(row));
    }

    // Presses A on the selected row and holds it until the picker opens; the frames held after the press.
    int HoldUntilPicker(int limit) {
        // The press frame sets both words and is not counted, so a result of 14 means fifteen
        // frames with A down.
        Update({.held = kButtonA, .pressed = kButtonA});
        for (int frame = 1; frame <= limit; ++frame) {
            // Overwritten each frame, so after a successful return lastCalls holds the calls of
            // the frame that opened the picker.
            lastCalls = Update({.held = kButtonA});
            if (runtime.PickerState().phase != 0) return frame;
        }
        // No picker within the limit; -1 cannot be mistaken for a frame count, which starts at 1.
        return -1;
    }

    static std::vector<std::uint32_t> Routines(const std::vector<ScriptedGuestDispatcher::Call>& calls) {
        std::vector<std::uint32_t> out;
        // Swapping in the sound lets one list check both which routines ran and which sound
        // played, in call order.
        for (const auto& call : calls) out.push_back(call.routine == kSound ? call.r[0] : call.routine);
        return out;
    }

    // Declared before runtime and dispatcher because both are built on it, and members are
    // constructed in declaration order.
    GuestHookMemory guest;
    Runtime runtime;
    ScriptedGuestDispatcher dispatcher;
    std::vector<std::pair<bool, std::array<A, 4>>> assigned;
    std::vector<ScriptedGuestDispatcher::Call> lastCalls;
};

TEST_F(ShortcutRowsTest, EnteringMovingAndTouchingTheRowsWriteTheTitlesCursorAndCallItsRoutines) {
    guest.Put32(0x506770, 0);
    guest.Put32(0x506774, 3);
    auto calls = Update({.dpad = kLeft});
    EXPECT_EQ(runtime.ShortcutState().selectedRow, 3);
    EXPECT_EQ(guest.Get32(0x50AF30), 0u) << "the direction is kept from the grid";
    // The title's own cursor words must follow the runtime's row: column 0 and row 3 appear in
    // both pairs.
    EXPECT_EQ((std::vector<std::uint32_t>{guest.Get32(0x506770), guest.Get32(0x506774), guest.Get32(0x50678C),
                                          guest.Get32(0x506790), guest.Get32(0x5067A4)}),
              (std::vector<std::uint32_t>{0, 3, 0, 3, 1}));
    // Grid item redraw at slot 17's own place, the description, then the move sound.
    ASSERT_EQ(Routines(calls), (std::vector<std::uint32_t>{0x2F8D40, 0x2E9B00, 0x2E9A1C, 0x100048E}));
    EXPECT_EQ(calls[0].r[1], 17u);
    EXPECT_EQ(calls[0].r[2], 263u);
    EXPECT_EQ(calls[0].r[3], 125u);
    // The fifth argument is passed on the stack, after r0 to r3.
    EXPECT_EQ(calls[0].stack0, 42u);
    EXPECT_EQ(calls[1].r[0], 0xFFFFFFFFu);
    EXPECT_EQ(calls[2].r[0], 0x5C1878u);

    // Down from the last row wraps to the first.
    calls = Update({.dpad = kDown});
    // There are four rows, so one step down from row 3 gives row 0, and the title's cursor word
    // goes with it.
    EXPECT_EQ(runtime.ShortcutState().selectedRow, 0);
    EXPECT_EQ(guest.Get32(0x506790), 0u);
    EXPECT_EQ(Routines(calls).back(), 0x100048Eu);

    // Touching another row moves there; touching the selected row is A, and letting go grabs it.
    Update({.touch = true, .touchY = 110});
    // Height 110 falls on row 2. Row 0 was selected, so this first touch only moves the selection.
    EXPECT_EQ(runtime.ShortcutState().selectedRow, 2);
    Update({.touch = true, .touchY = 110});
    // The same touch now lies on the selected row and counts as A going down: the hold starts at
    // 0, and nothing is grabbed until release.
    EXPECT_EQ(runtime.ShortcutState().holdFrames, 0);
    calls = Update({});
    EXPECT_EQ(runtime.ShortcutState().grabbedRow, 2);
    EXPECT_EQ(Routines(calls), (std::vector<std::uint32_t>{0x100048D}));
    // A touch outside the column or below the rows is no touch.
    for (std::uint16_t y : {std::uint16_t{50}, std::uint16_t{198}}) {
        // Both heights miss the rows, so the selection stays at 2 instead of jumping to the
        // nearest row.
        Update({.touch = true, .touchY = y});
        EXPECT_EQ(runtime.ShortcutState().selectedRow, 2) << y;
    }
}

TEST_F(ShortcutRowsTest, HoldingAOnTheInstrumentRowOpensThePickerOnlyWhileItSitsInASlot) {
    Enter(2);  // the instrument's row in the unreordered order
    EXPECT_EQ(HoldUntilPicker(15), 14) << "fifteen frames with A down, the press among them";
    const TopScreenDpadPickerState& picker = runtime.PickerState();
    EXPECT_EQ(picker.source, static_cast<std::uint8_t>(A::Velluna));
    EXPECT_FALSE(picker.fromGear);
    EXPECT_EQ(picker.frames, 1u) << "opened from the rows it steps at once";
    // The picker works on a copy of the adult set: View is 1, IronBoots is 3 and the empty
    // directions are 0.
    EXPECT_EQ(picker.working, (std::array<std::uint8_t, 4>{1, 0, 3, 0}));
    EXPECT_EQ(Routines(lastCalls), (std::vector<std::uint32_t>{0x1000497}));
    // The input words are cleared so that the title does not act on the A press that opened the
    // picker.
    for (std::uint32_t word : {0x50AF14u, 0x50AF18u, 0x50AF2Cu, 0x50AF30u}) EXPECT_EQ(guest.Get32(word), 0u) << word;
    // The icon is the item found in the instrument's slot, 7; an item without a slot gets 255.
    EXPECT_EQ(runtime.PickerDrawState().icon[static_cast<std::size_t>(A::Velluna)], 7);
    EXPECT_EQ(runtime.PickerDrawState().icon[static_cast<std::size_t>(A::Boomerang)], 255);
    EXPECT_FALSE(runtime.PickerDrawState().legend) << "no view-model object";

    // Leaving the page closes it.
    guest.Put32(0x50672C, 0);
    Update({});
    EXPECT_EQ(runtime.PickerState().phase, 0);

    guest.Put32(0x50672C, 2);
    // Item 7 still points to slot 5, but the slot is now empty, and that is enough to keep the
    // picker shut.
    guest.Put8(0x5879E4 + 5, 255);
    Enter(2);
    EXPECT_EQ(HoldUntilPicker(30), -1);
    EXPECT_EQ(runtime.ShortcutState().holdFrames, -1) << "the hold ended without a picker";
}

TEST_F(ShortcutRowsTest, ThePickerAssignsReportsTheSetAndOpensTheViewWithY) {
    // With this pointer set the picker can show its legend, which the previous test finds absent
    // without it.
    guest.Put32(0x4FC67C, kModel);
    guest.Put8(kModel + 285, 1);
    guest.Put16(kModel + 280, 90);
    guest.Put32(0x4FC6AC, 12);
    guest.Put8(0x4D2EC0 + 7, 3);
    Enter(2);
    ASSERT_EQ(HoldUntilPicker(15), 14);
    EXPECT_TRUE(runtime.PickerDrawState().legend);
    // Phase 1 is the opening; the loop is bounded so that a picker stuck there fails the next
    // assertion instead of hanging.
    for (int frame = 0; frame < 8 && runtime.PickerState().phase == 1; ++frame) Update({});
    ASSERT_EQ(runtime.PickerState().phase, 2);

    // Y asks for the instrument's view, which then takes the picker's input.
    auto calls = Update({.held = kButtonY});
    EXPECT_TRUE(runtime.ViewModelShown());
    EXPECT_EQ(runtime.ViewModel().source, 1u);
    ASSERT_EQ(Routines(calls), (std::vector<std::uint32_t>{0x2E9B00, 0x1000497}));
    // The view is asked for by item: r0 is 7, the item in the instrument's slot.
    EXPECT_EQ(calls[0].r[0], 7u);
    calls = Update({.held = 0x2});  // B leaves the view, the picker stays
    EXPECT_FALSE(runtime.ViewModelShown());
    EXPECT_EQ(runtime.PickerState().phase, 2);

    // Up takes the instrument; the set and its age go to the listener.
    calls = Update({.held = kUp});
    EXPECT_EQ(runtime.PickerState().phase, 3);
    // Up is index 0, so the instrument replaces View there and the other three directions keep
    // their actions.
    EXPECT_EQ(runtime.DpadAdult(), (std::array<A, 4>{A::Velluna, A::None, A::IronBoots, A::None}));
    ASSERT_EQ(assigned.size(), 1u);
    // False marks the adult set, so the listener can tell which of the two sets to store.
    EXPECT_FALSE(assigned[0].first);
    EXPECT_EQ(assigned[0].second, runtime.DpadAdult());
    EXPECT_EQ(Routines(calls), (std::vector<std::uint32_t>{0x100048D}));
}

TEST_F(ShortcutRowsTest, DrawRecordsFollowTheTitlesEquipmentAndInventory) {
    const struct {
        std::uint16_t owned;
        std::uint16_t equipped;
        std::uint8_t iron, hover;
        std::uint32_t child;
        bool bootsOwned;
        std::uint8_t bootsItem;
    } cases[] = {
        {0x6000, 0x2000, 0, 0, 0, true, 69},  // both boots owned, the iron pair worn
        {0x2000, 0x0000, 0, 70, 1, true, 68},  // hover boots by their byte; default pair
        {0x2000, 0x4000, 0, 0, 0, false, 68},  // nibble 4 is no pair
        {0x0000, 0x3000, 69, 0, 0, false, 70},
    };
    // Boots count as owned only when both pairs are, each by its owned bit or its equipment byte:
    // 0x2000 with hover byte 70 passes, 0x2000 alone does not. The item follows the top nibble of
    // the equipped word: 2 gives 69, 3 gives 70, and 0 or 4 gives 68.
    for (const auto& c : cases) {
        guest.Put16(0x587A0E, c.owned);
        guest.Put16(0x5879E2, c.equipped);
        guest.Put8(0x5879FC, c.iron);
        guest.Put8(0x5879FD, c.hover);
        guest.Put32(0x58795C, c.child);
        runtime.ReadShortcutDrawState();
        const TopScreenItemsShortcutDrawState& d = runtime.ShortcutDrawState();
        EXPECT_EQ(d.bootsOwned, c.bootsOwned) << c.owned;
        EXPECT_EQ(d.bootsItem, c.bootsItem) << c.equipped;
        EXPECT_EQ(d.child, c.child != 0);
        EXPECT_EQ(d.kind8Available, c.bootsOwned ? 1 : 0);
        EXPECT_EQ(d.kind8Active, c.child != 0 ? 1 : 0);
        EXPECT_EQ(d.vellunaItem, 7);
        EXPECT_EQ(d.kind2Item, 7);
    }
    // The rows show only while no sub-window covers the page; a second page of rows dims them.
    guest.Put32(0x506730, 2);
    runtime.ReadShortcutDrawState();
    EXPECT_TRUE(runtime.ShortcutDrawState().rowsVisible);
    EXPECT_EQ(runtime.ShortcutDrawState().dimmed, 1);
    guest.Put32(0x50677C, 1);
    runtime.ReadShortcutDrawState();
    EXPECT_FALSE(runtime.ShortcutDrawState().rowsVisible);
    EXPECT_EQ(runtime.ShortcutDrawState().visible, 0);

    // Picker icons: each piece only with what it needs.
    guest.Put16(0x587A0E, 0x0366);  // both swords, both shields, two tunics
    guest.Put16(0x5879E2, 0x0323);  // sword 3, shield 2, tunic 3
    guest.Put8(0x5879FC, 0);
    guest.Put8(0x5879DB, 40);
    guest.Put8(0x5879DC, 255);
    guest.Put8(0x53CC44 + 14, 4);
    guest.Put8(0x5879E4 + 4, 14);
    guest.Put8(0x53CC44 + 6, 30);  // no such slot
    runtime.ReadDpadPickerDrawState();
    const auto& icon = runtime.PickerDrawState().icon;
    // Holds a reference to the runtime's own array, so it shows the state of the last read.
    const auto at = [&icon](A a) { return icon[static_cast<std::size_t>(a)]; };
    // The gear icons follow the worn piece in each nibble of 0x0323: sword 3 gives 61, shield 2
    // gives 63 and tunic 3 gives 0x43.
    EXPECT_EQ(at(A::SwordToggle), 61);
    EXPECT_EQ(at(A::ShieldToggle), 63);
    EXPECT_EQ(at(A::TunicToggle), 0x43);
    EXPECT_EQ(at(A::ItemZr), 40);
    EXPECT_EQ(at(A::ItemZl), 255);
    EXPECT_EQ(at(A::Boomerang), 14);
    // Slot 30 yields the empty mark 255 rather than a byte read from beyond the inventory.
    EXPECT_EQ(at(A::Slingshot), 255);
    // Neither the owned word 0x0366 nor the equipment byte has the iron boots now, so they lose
    // their icon.
    EXPECT_EQ(at(A::IronBoots), 255);
    EXPECT_EQ(at(A::View), 255);
}

TEST_F(ShortcutRowsTest, TheFirstSwordsViewItemDependsOnTheOverrideAndTheOwnedVariant) {
    // A gear picker for the sword: adult, both swords and the slot's own bit owned.
    guest.Put32(0x50672C, 0);
    guest.Put32(0x504484, 2);
    guest.Put32(0x50448C, 0);
    guest.Put32(0x53CB24, 0x2);
    guest.Put8(0x53CB08, 0);
    const struct {
        std::uint16_t equipped;
        std::uint16_t ownedExtra;
        std::uint8_t override;
        std::int32_t item;
    } cases[] = {
        {0x0001, 0, 0, 59}, {0x0000, 0, 0, 59}, {0x0003, 0, 0, 61}, {0x0003, 0x8, 0, 85}, {0x0003, 0x8, 1, 123},
    };
    guest.Put16(0x587A0E, 0x6);
    Update({.held = kButtonA, .pressed = kButtonA});
    // Holding A opens the gear picker too, within the same fifteen frames.
    for (int frame = 0; frame < 15 && runtime.PickerState().phase == 0; ++frame) Update({.held = kButtonA});
    ASSERT_EQ(runtime.PickerState().source, static_cast<std::uint8_t>(A::SwordToggle));
    for (const auto& c : cases) {
        guest.Put16(0x5879E2, c.equipped);
        guest.Put16(0x587A0E, static_cast<std::uint16_t>(0x6 | c.ownedExtra));
        guest.Put8(0x5879AA, c.override);
        // No update runs between the cases, so the item must be worked out from guest memory at
        // each call.
        EXPECT_EQ(runtime.PickerViewItem(), c.item) << c.equipped << " " << c.ownedExtra << " " << int{c.override};
    }
}

TEST_F(ShortcutRowsTest, ASwapThroughTheUpdateExchangesOnceAndReportsTheOrder) {
    std::vector<std::array<std::uint8_t, 4>> orders;
    runtime.shortcutOrderListener = [&orders](const std::array<std::uint8_t, 4>& order) { orders.push_back(order); };
    Enter(0);
    Update({.held = kButtonA, .pressed = kButtonA});
    Update({});  // let go: row 0 is grabbed
    ASSERT_EQ(runtime.ShortcutState().grabbedRow, 0);
    Update({.dpad = kDown});
    // The selection moves on while row 0 stays grabbed; the next press and release name its
    // partner.
    ASSERT_EQ(runtime.ShortcutState().selectedRow, 1);
    Update({.held = kButtonA, .pressed = kButtonA});
    Update({});  // the second row chosen starts the swap
    int frames = 0;
    std::vector<ScriptedGuestDispatcher::Call> calls;
    // Stops at the first report, so calls keeps the frame of the exchange; the limit of 20 ends
    // the loop if no report comes.
    while (orders.empty() && frames < 20) {
        calls = Update({});
        ++frames;
    }
    EXPECT_EQ(frames, 7) << "six animation steps, then the exchange";
    ASSERT_EQ(orders.size(), 1u);
    // Rows 0 and 1 trade places in {0, 1, 2, 3}; the other two stay.
    EXPECT_EQ(orders[0], (std::array<std::uint8_t, 4>{1, 0, 2, 3}));
    EXPECT_EQ(runtime.ShortcutOrder(), orders[0]);
    EXPECT_EQ(Routines(calls), (std::vector<std::uint32_t>{0x2E9B00, 0x2E9A1C}));
    // Further frames must not repeat the report, or the listener would be told of the same swap
    // again.
    for (int frame = 0; frame < 5; ++frame) Update({});
    EXPECT_EQ(orders.size(), 1u);
}

TEST_F(ShortcutRowsTest, TheBootsRowDescribesTheWornPair) {
    guest.Put16(0x587A0E, 0x6000);
    guest.Put16(0x5879E2, 0x2000);
    guest.Put32(0x506774, 3);
    auto calls = Update({.dpad = kLeft});
    // With boots owned, row 3 adds the call to 0x2E9A3C, which the first test does not see on the
    // same row.
    ASSERT_EQ(Routines(calls), (std::vector<std::uint32_t>{0x2F8D40, 0x2E9B00, 0x2E9A1C, 0x2E9A3C, 0x100048E}));
    EXPECT_EQ(calls[3].r[0], 0x5C1878u);
    EXPECT_EQ(calls[3].r[1], 0x745u);
    EXPECT_EQ(calls[3].r[2], 1u);
    EXPECT_EQ(guest.Get8(0x5C1885), 1);

    // A new order redraws the selected row's description once, at the next update.
    guest.Put8(0x5C1885, 0);
    // Only rows 0 and 1 change, so the selected row 3 is still the boots row and needs the same
    // calls.
    runtime.SetShortcutOrder({1, 0, 2, 3});
    calls = Update({});
    EXPECT_EQ(Routines(calls), (std::vector<std::uint32_t>{0x2E9B00, 0x2E9A1C, 0x2E9A3C}));
    EXPECT_EQ(guest.Get8(0x5C1885), 1);
    EXPECT_TRUE(Update({}).empty()) << "described once";
}

}  // namespace
}  // namespace TavroNativeGame
