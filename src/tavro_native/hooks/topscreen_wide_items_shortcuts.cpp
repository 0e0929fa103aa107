// The wide Items page's shortcut rows as the guest sees them: the rows' input from the title's words
// (with touch), the picker they open, the draw records the presentation reads and the item the
// picker's view shows.

#include <bit>
#include <stdexcept>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/topscreen_wide_items_internal.h"
#include "tavro_native/hooks/topscreen_wide_items_runtime.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kA = 0x1;
using wide_items::kFirstTabPage;
// Compared with 2 in UpdateShortcuts when the picker was opened with fromGear set; otherwise the
// first tab's page word decides whether the page is shown.
constexpr std::uint32_t kGearPage = 0x504484;
// Zero means adult; any other value is taken as child.
constexpr std::uint32_t kChild = 0x58795C;
// Ownership bits tested below: 0x2 and 0x4 for the sword toggle, 0x20 and 0x40 for the shield
// toggle, 0x100 to 0x400 for tunics, 0x2000 and 0x4000 for the two pairs of boots.
constexpr std::uint32_t kOwned = 0x587A0E;
// Four nibbles, lowest first: sword, shield, tunic, boots.
constexpr std::uint32_t kEquipped = 0x5879E2;
// Base of 24 one-byte slots, each holding an item number.
constexpr std::uint32_t kInventory = 0x5879E4;

using wide_items::Throw;

// 1 to 3 when the equipment nibble names a piece, else 0.
std::uint32_t Nibble(std::uint16_t equipped, std::uint32_t shift) {
    // Values 4 to 15 count as nothing equipped, so callers can add the result to an item base
    // without leaving its range. For 0x2310 a shift of 4 gives 1 and a shift of 12 gives 2.
    const std::uint32_t value = (equipped >> shift) & 0xF;
    return value >= 1 && value <= 3 ? value : 0;
}

// Nibbles 1 to 3 become items 68 to 70, so 0x3000 gives 70. An empty nibble gives 68, the same as
// nibble 1, and callers treat 68 as having nothing to describe or view.
std::uint8_t BootsItem(std::uint16_t equipped) {
    const std::uint32_t boots = Nibble(equipped, 12);
    return static_cast<std::uint8_t>(boots != 0 ? 67 + boots : 68);
}

// Both words are read together, and the caller supplies the failure text so that the error names
// the feature that needed them.
void ReadEquipment(NativeA32Memory& memory, std::uint16_t* owned, std::uint16_t* equipped, const char* failure) {
    if (!memory.Read16(kOwned, owned) || !memory.Read16(kEquipped, equipped)) Throw(failure);
}

// The item at inventory slot `slotByte` names, when it is `item`.
bool ItemInSlot(NativeA32Memory& memory, std::uint32_t slotByte, std::uint8_t item, const char* failure) {
    // The lookup has two steps: the byte at slotByte is a slot index, and the item number sits in
    // the inventory at that index.
    std::uint8_t slot = 0, held = 0;
    if (!memory.Read8(slotByte, &slot)) Throw(failure);
    // An index above 23, such as 255, means the item is in no slot; stopping here also keeps the
    // second read inside the 24 inventory bytes.
    if (slot > 23) return false;
    if (!memory.Read8(kInventory + slot, &held)) Throw(failure);
    return held == item;
}

// Displayed row touched, -1 none.
std::int32_t TouchedRow(NativeA32Memory& memory) {
    std::uint16_t active = 0, x = 0, y = 0;
    if (!memory.Read16(0x50BB40, &active) || !memory.Read16(0x50BB3A, &x) || !memory.Read16(0x50BB3C, &y)) {
        Throw("Unicadre Items cannot read shortcut touch input");
    }
    // Touches outside the drawn area are dropped before any row is tested.
    if (active == 0 || x > 255 || y > 197) return -1;
    // Undoes the horizontal placement of the rows, which are scaled by 0.85 and shifted, to get a
    // column in their own layout. With the limits below, x from 8 to 43 hits: 8 gives about -36.9
    // and 43 about 4.2, while 44 gives about 5.4 and misses.
    const float column = (static_cast<float>(x) - 2.0f) / 0.85f - 44.0f;
    if (column < -37.0f || column > 5.0f) return -1;
    for (std::int32_t row = 0; row < 4; ++row) {
        // Rows start at y 7, 55, 103 and 151 and are 43 pixels tall with both ends included. A
        // touch at 50 to 54 lies in the gap between the first two and hits neither.
        const std::uint32_t top = 7 + 48 * static_cast<std::uint32_t>(row);
        if (y >= top && y <= top + 42) return row;
    }
    return -1;
}

// Slots run in rows of six with a 48 pixel step, so slot 8 is column 2, row 1 and lands at 107,
// 55. The last column, slots 5, 11, 17 and 23, has positions of its own that the formula would
// miss: slot 17 goes to x 263, not 251.
void GridItemPosition(std::uint32_t slot, std::uint32_t* x, std::uint32_t* y) {
    switch (slot) {
        case 17: *x = 263; *y = 125; return;
        case 11: *x = 275; *y = 73; return;
        case 5: *x = 271; *y = 7; return;
        case 23: *x = 271; *y = 191; return;
        default: *x = (slot % 6) * 48 + 11; *y = (slot / 6) * 48 + 7; return;
    }
}

}  // namespace

// Rebuilds the whole record from guest memory on each call, so nothing survives from the previous
// frame. The picker's icons, the viewed item and the row rules all read this record, so it has to
// run before them.
void TopScreenWideItemsRuntime::ReadShortcutDrawState() {
    TopScreenItemsShortcutDrawState& d = shortcutDraw_;
    d = {};
    std::uint16_t owned = 0, equipped = 0;
    std::uint8_t iron = 0, hover = 0;
    std::uint32_t age = 0;
    if (!memory_->Read16(kOwned, &owned) || !memory_->Read16(kEquipped, &equipped) ||
        !memory_->Read8(0x5879FC, &iron) || !memory_->Read8(0x5879FD, &hover) || !memory_->Read32(kChild, &age)) {
        Throw("Unicadre Items cannot read shortcut equipment");
    }
    d.child = age != 0;
    // Both pairs are required, but each may be proved either by its ownership bit or by its item
    // number in its own byte. An owned word of 0x2000 with a hover byte of 70 is enough.
    d.bootsOwned = ((owned & 0x2000) != 0 || iron == 69) && (hover == 70 || (owned & 0x4000) != 0);
    d.bootsItem = BootsItem(equipped);
    constexpr const char* kInventoryFailure = "Unicadre Items cannot read shortcut inventory";
    // The slot bytes start at 0x53CC44 and are indexed by item number, which puts items 7 and 8 at
    // 0x53CC4B and 0x53CC4C. Item 8 is tested last, so it wins when both are found.
    if (ItemInSlot(*memory_, 0x53CC4B, 7, kInventoryFailure)) d.vellunaItem = 7;
    if (ItemInSlot(*memory_, 0x53CC4C, 8, kInventoryFailure)) d.vellunaItem = 8;
    // secondRowsPage is set only along with rowsVisible, so hidden rows are never marked as
    // dimmed.
    if (ReadWord(kFirstTabPage) != 0 && ReadWord(0x506758) == 0 && ReadWord(0x50677C) == 0) {
        d.secondRowsPage = static_cast<std::int32_t>(ReadWord(0x506730)) > 1;
        d.rowsVisible = true;
    }
    // The bytes the rows are drawn from: a second page of rows dims them, a child cannot use the boots.
    d.visible = d.rowsVisible ? 1 : 0;
    d.dimmed = d.secondRowsPage ? 1 : 0;
    d.kind2Item = d.vellunaItem;
    d.kind8Item = d.bootsItem;
    d.kind8Available = d.bootsOwned ? 1 : 0;
    d.kind8Active = d.child ? 1 : 0;
}

// Takes the item and boots results from shortcutDraw_, so ReadShortcutDrawState must have run
// first in the frame. Actions that fail their test keep the icon value left by the reset.
void TopScreenWideItemsRuntime::ReadDpadPickerDrawState() {
    using A = TopScreenDpadAction;
    pickerDraw_ = {};
    std::uint16_t owned = 0, equipped = 0;
    ReadEquipment(*memory_, &owned, &equipped, "Unicadre picker cannot read native equipment");
    constexpr const char* kFailure = "Unicadre picker cannot read native inventory";
    std::uint8_t zr = 0, zl = 0, iron = 0, hover = 0;
    if (!memory_->Read8(0x5879DB, &zr) || !memory_->Read8(0x5879DC, &zl) || !memory_->Read8(0x5879FC, &iron) ||
        !memory_->Read8(0x5879FD, &hover)) {
        Throw(kFailure);
    }
    auto& icon = pickerDraw_.icon;
    // Returns a reference into the icon array, so each assignment below writes the entry of its
    // action directly.
    const auto at = [&icon](A action) -> std::uint8_t& { return icon[static_cast<std::size_t>(action)]; };
    at(A::Velluna) = shortcutDraw_.vellunaItem;
    at(A::ItemZr) = zr;
    at(A::ItemZl) = zl;
    // A single pair is enough for its own icon, unlike the toggle for all boots, which needs both.
    if ((owned & 0x2000) != 0 || iron == 69) at(A::IronBoots) = 69;
    if ((owned & 0x4000) != 0 || hover == 70) at(A::HoverBoots) = 70;
    if (shortcutDraw_.bootsOwned) at(A::AllBootsToggle) = shortcutDraw_.bootsItem;
    if (ItemInSlot(*memory_, 0x53CC44 + 14, 14, kFailure)) at(A::Boomerang) = 14;
    if (ItemInSlot(*memory_, 0x53CC44 + 6, 6, kFailure)) at(A::Slingshot) = 6;
    const std::uint32_t sword = Nibble(equipped, 0), shield = Nibble(equipped, 4), tunic = Nibble(equipped, 8);
    // A toggle needs something to switch to, so both swords must be owned as well as one equipped.
    // Nibbles 1 to 3 give icons 59 to 61.
    if ((owned & 0x6) == 0x6 && sword != 0) at(A::SwordToggle) = static_cast<std::uint8_t>(58 + sword);
    // Any two of the three tunics will do. An owned word with 0x300 set and tunic nibble 2 gives
    // icon 66.
    if (std::popcount(static_cast<unsigned>(owned & 0x700)) >= 2 && tunic != 0) {
        at(A::TunicToggle) = static_cast<std::uint8_t>(0x40 | tunic);
    }
    if ((owned & 0x60) == 0x60 && shield != 0) at(A::ShieldToggle) = static_cast<std::uint8_t>(61 + shield);
    // The viewed item is worked out only while the picker is open, because picker_.source is what
    // selects it.
    if (picker_.phase != 0) pickerDraw_.legend = ReadWord(0x4FC67C) != 0 && PickerViewItem() >= 0;
}

// Turns the picker's source action into an item number for the model view, or -1 when there is
// nothing to show. Where no piece is equipped or held, most cases fall back to a fixed item, so
// the view can still open.
std::int32_t TopScreenWideItemsRuntime::PickerViewItem() const {
    using A = TopScreenDpadAction;
    std::uint16_t owned = 0, equipped = 0;
    ReadEquipment(*memory_, &owned, &equipped, "Unicadre View Model cannot read the equipment");
    const auto button = [this](std::uint32_t address) {
        std::uint8_t item = 0;
        if (!memory_->Read8(address, &item)) Throw("Unicadre View Model cannot read the equipment");
        // Only item numbers 0 to 61 are accepted from a button; an empty or other value means no
        // view.
        return item < 62 ? static_cast<std::int32_t>(item) : -1;
    };
    std::int32_t item = -1;
    switch (static_cast<A>(picker_.source)) {
        case A::Velluna: item = shortcutDraw_.vellunaItem != 255 ? shortcutDraw_.vellunaItem : 7; break;
        case A::IronBoots: item = 69; break;
        case A::HoverBoots: item = 70; break;
        case A::ItemZr: item = button(0x5879DB); break;
        case A::ItemZl: item = button(0x5879DC); break;
        case A::SwordToggle: item = Nibble(equipped, 0) != 0 ? 58 + static_cast<std::int32_t>(Nibble(equipped, 0)) : 59; break;
        case A::AllBootsToggle: item = BootsItem(equipped); break;
        case A::Boomerang: item = 14; break;
        case A::Slingshot: item = 6; break;
        case A::TunicToggle: item = Nibble(equipped, 8) != 0 ? 64 + static_cast<std::int32_t>(Nibble(equipped, 8)) : 65; break;
        case A::ShieldToggle: item = Nibble(equipped, 4) != 0 ? 61 + static_cast<std::int32_t>(Nibble(equipped, 4)) : 62; break;
        default: return -1;  // none, view, the minimap and anything unknown
    }
    if (item == 61) {
        // The first shield shows the sword override's or the owned variant when there is one.
        std::uint8_t override = 0;
        if (!memory_->Read8(0x5879AA, &override)) Throw("Unicadre View Model cannot read the sword state");
        item = override != 0 ? 123 : (owned & 0x8) != 0 ? 85 : 61;
    }
    // BootsItem gives 68 when no special boots are worn, so the boots toggle has no view then.
    return item > 123 || item == 68 ? -1 : item;
}

// Queues a reset and a refresh for every caller, and adds a third call only when the selected row
// is the boots toggle, both pairs are owned and the boots shown are 69 or 70.
void TopScreenWideItemsRuntime::AppendShortcutDescription(Sequence& sequence) {
    Call reset;
    reset.target = 0x2E9B00;
    reset.r0 = 0xFFFFFFFF;
    sequence.calls.push_back(reset);
    Call refresh;
    refresh.target = 0x2E9A1C;
    refresh.r0 = 0x5C1878;
    sequence.calls.push_back(refresh);
    const std::int32_t row = shortcut_.selectedRow;
    // The row is resolved through the current order, since a swap can put the boots on any row.
    // The negative test comes first because the row is cast to unsigned.
    if (row < 0 || ResolveTopScreenItemsShortcutAction(shortcut_.order, static_cast<std::uint32_t>(row)) !=
                       static_cast<std::uint8_t>(TopScreenDpadAction::AllBootsToggle) ||
        !shortcutDraw_.bootsOwned || shortcutDraw_.bootsItem == 68) {
        return;
    }
    Call boots;
    boots.target = 0x2E9A3C;
    boots.r0 = 0x5C1878;
    // Item 69 becomes 0x745 and item 70 becomes 0x746.
    boots.r1 = std::uint32_t{shortcutDraw_.bootsItem} | 0x700;
    boots.r2 = 1;
    sequence.calls.push_back(boots);
    // This byte is written at once, while the calls above are only queued in the sequence.
    if (!memory_->Write8(0x5C1885, 1)) Throw("Unicadre Items cannot select the boots description");
}

// Runs one frame in one of three modes: a model view opened from the picker, the open picker, or
// the rows themselves. The first two return early, so the rows get no input while either has
// control.
void TopScreenWideItemsRuntime::UpdateShortcuts(Sequence& sequence) {
    using A = TopScreenDpadAction;
    ObserveDpadPickerPage();
    ReadShortcutDrawState();
    TopScreenItemsShortcutInput input;
    input.active = ReadWord(kFirstTabPage) == 2;
    input.column = ReadWord(0x506770);
    input.row = ReadWord(0x506774);
    const std::uint32_t dpad = ReadWord(0x50AF30);
    // The word at 0x50AF30 takes priority and 0x50AF2C is used only when it is zero; the trigger
    // words below follow the same scheme.
    input.dpad = dpad != 0 ? dpad : ReadWord(0x50AF2C);
    const std::uint32_t trigger = ReadWord(0x50AF18);
    input.trigger = trigger != 0 ? trigger : ReadWord(0x50AF14);
    input.held = ReadWord(0x50AF10);
    const bool child = shortcutDraw_.child;

    // Source 1 is the value passed to EnterViewModel further down when the picker opens a view.
    const bool viewFromPicker = viewModelActive_ && view_.source == 1;
    const bool pageShown = picker_.fromGear ? ReadWord(kGearPage) == 2 : input.active;
    // If the age has changed since the picker opened, control falls through to the picker's own
    // step.
    if (pageShown && picker_.phase != 0 && viewFromPicker && (picker_.age != 0) == child) {
        // The view opened from the picker has the controls.
        const std::uint32_t previous = picker_.lastButtons;
        picker_.lastButtons = input.held;
        // The third argument holds only newly pressed buttons: with 0x1 held before and 0x3 now,
        // it is 0x2.
        StepViewModel(sequence, input.held, input.held & ~previous);
        ConsumePickerInput();
        ReadDpadPickerDrawState();
        return;
    }
    if (picker_.phase != 0) {
        // Copied before the picker advances, so a change is stored in the set for the age it was
        // opened with, even if that step alters picker_.
        const std::uint8_t age = picker_.age;
        const TopScreenDpadPickerResult r =
            AdvanceTopScreenDpadPicker(picker_, pageShown, child ? 1 : 0, input.held);
        ConsumePickerInput();
        if (r.changed) {
            std::array<TopScreenDpadAction, 4>& set = age != 0 ? dpadChild_ : dpadAdult_;
            for (std::size_t i = 0; i < 4; ++i) set[i] = static_cast<TopScreenDpadAction>(picker_.working[i]);
            if (dpadAssignmentListener) dpadAssignmentListener(age != 0, set);
        }
        if (r.sound != 0) AppendSound(sequence, r.sound);
        if (pageShown) {
            ReadDpadPickerDrawState();
            if (r.view) {
                const std::int32_t item = PickerViewItem();
                if (item >= 0) EnterViewModel(sequence, 1, item);
            }
        }
        return;
    }
    if (viewFromPicker) DeactivateViewModel(sequence);  // its page is gone

    const std::array<std::uint8_t, 4> order = TopScreenItemsShortcutOrder(shortcut_);
    // Minimap and view rows are always usable, while the item row needs its item and the boots row
    // needs an adult who owns both pairs. Any other action leaves its row disabled.
    for (std::uint32_t row = 0; row < 4; ++row) {
        const auto action = static_cast<A>(ResolveTopScreenItemsShortcutAction(order, row));
        input.rowEnabled[row] = action == A::MinimapToggle || action == A::View ||
                                (action == A::Velluna && shortcutDraw_.vellunaItem != 255) ||
                                (action == A::AllBootsToggle && !child && shortcutDraw_.bootsOwned);
    }
    input.touchRow = TouchedRow(*memory_);
    // Touching the row that is already selected counts as pressing A; a touch on another row adds
    // no press and is passed on only as touchRow.
    if (input.touchRow >= 0 && input.touchRow == shortcut_.selectedRow) input.trigger |= kA;

    const TopScreenItemsShortcutResult r = AdvanceTopScreenItemsShortcuts(shortcut_, input);
    if (!input.active && !picker_.fromGear) picker_ = {};

    if (r.clearDpad != 0) {
        // Used bits are cleared in both words, since the input may have come from either and would
        // otherwise still be seen in the other. Clearing 0x40 turns 0x41 into 0x1.
        for (std::uint32_t word : {0x50AF2Cu, 0x50AF30u}) WriteWord(word, ReadWord(word) & ~r.clearDpad);
    }
    if (r.clearTrigger != 0) {
        for (std::uint32_t word : {0x50AF14u, 0x50AF18u}) WriteWord(word, ReadWord(word) & ~r.clearTrigger);
    }
    if (r.drawGridItem) {
        const std::uint32_t slot = ReadWord(0x506760), grid = ReadWord(0x506734);
        // Keeps GridItemPosition to the 24 slots it lays out and skips the redraw when there is no
        // grid pointer.
        if (slot < 24 && grid != 0) {
            Call redraw;
            redraw.target = 0x2F8D40;
            redraw.r0 = grid;
            redraw.r1 = slot;
            GridItemPosition(slot, &redraw.r2, &redraw.r3);
            redraw.hasStackArgs = true;
            redraw.stack0 = 42;
            redraw.stack1 = 42;
            sequence.calls.push_back(redraw);
        }
    }
    // The cursor words are written for any move, but the selection words and the description
    // follow only when the move stays on the shortcut rows.
    if (r.moved) {
        WriteWord(0x506770, r.column);
        WriteWord(0x506774, r.row);
        if (!r.left) {
            WriteWord(0x50678C, 0);
            WriteWord(0x506790, r.row);
            WriteWord(0x5067A4, 1);
            AppendShortcutDescription(sequence);
        }
    } else if (r.left) {
        WriteWord(0x50678C, r.column);
        WriteWord(0x506790, r.row);
        WriteWord(0x5067A4, 0);
    }
    // Skipped after a move, so that a description queued above is not queued twice.
    if (descriptionPending_ && shortcut_.selectedRow >= 0 && !r.moved) AppendShortcutDescription(sequence);
    // Dropped even when no row was selected, so a stale request cannot appear in a later frame.
    descriptionPending_ = false;
    // A swap changes which action sits under the selected row, so its description is queued again
    // before the new order is reported.
    if (r.swapped) {
        AppendShortcutDescription(sequence);
        if (shortcutOrderListener) shortcutOrderListener(shortcut_.order);
    }
    if (r.pickerAction != 0) OpenPicker(sequence, r.pickerAction, false, input.held);
    // Index 0 stands for silence; the range test below keeps r.sound inside the table.
    static constexpr std::uint32_t kRowSounds[] = {0, 0x100048E, 0x100048D, 0x100048F};
    if (r.sound >= 1 && r.sound <= 3) AppendSound(sequence, kRowSounds[r.sound]);
}

}  // namespace TavroNativeGame
