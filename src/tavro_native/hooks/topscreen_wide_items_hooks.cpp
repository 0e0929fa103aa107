// The wide Items page's hooks other than the items draw: the update (with the inset rewrite), the
// page projection, the gear model, the shortcut cursor, and the trace of the draws.

#include <algorithm>
#include <bit>
#include <utility>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/topscreen_wide_items_internal.h"
#include "tavro_native/hooks/topscreen_wide_items_runtime.h"
#include "tavro_native/hooks/topscreen_wide_page_state.h"

namespace TavroNativeGame {
namespace {

using wide_items::kFirstTabPage;
constexpr std::uint32_t kInsetRecord = 0x50671C;
constexpr std::uint32_t kGearModelResume = 0x424C44;
constexpr std::uint32_t kShortcutCursorResume = 0x434BA4;

using wide_items::Throw;

bool TraceEnabled() {
    const char* value = std::getenv("CORVANE_TOPSCREEN_ITEMS_TRACE");
    return value != nullptr && value[0] == '1';
}

// True for 0, 20, 40 and so on up to 140, eight draws in all, which bounds the trace output.
bool TraceDue(std::uint64_t draws) { return draws % 20 == 0 && draws <= 140; }

TopScreenWideItemsRuntime::Call RangeCall(std::uint32_t model, std::uint32_t first, std::uint32_t count) {
    TopScreenWideItemsRuntime::Call call;
    call.model = model;
    call.first = first;
    call.count = count;
    call.drawRange = true;
    return call;
}

}  // namespace

// Rewrites the third quad of the inset record, its positions at byte 0x60 and its texture
// coordinates at 0x40. A record with fewer than three quads is left alone without an error, while
// a bad buffer throws.
void TopScreenWideItemsRuntime::UpdateItemsInset() {
    const std::uint32_t inset = ReadWord(kInsetRecord);
    if (inset == 0 || inset % 4 != 0 || static_cast<std::int32_t>(ReadWord(inset)) < 3) return;
    const std::uint32_t vertices = ReadWord(inset + 12);
    const std::uint32_t texcoords = ReadWord(inset + 20);
    // Both sizes are divisors below, so zero, negative, infinite and NaN values are refused before
    // any write. The writable ranges checked, 144 and 96 bytes, are three quads of 48 and 32
    // bytes.
    const float w = std::bit_cast<float>(ReadWord(inset + 4));
    const float h = std::bit_cast<float>(ReadWord(inset + 8));
    if (vertices == 0 || vertices % 4 != 0 || texcoords == 0 || texcoords % 4 != 0 || !std::isfinite(w) ||
        w <= 0.0f || !std::isfinite(h) || h <= 0.0f || !memory_->IsWritable(vertices, 144) ||
        !memory_->IsWritable(texcoords, 96)) {
        Throw("Unicadre Items inset buffer is invalid");
    }
    const bool page = ReadWord(kFirstTabPage) != 0;
    // The low bit of g picks the side and the high bit the row, giving corners from (-44, 0) to
    // (56, 200). With w and h at 256, u runs from -1/256 to 99/256 and v from 1 to 56/256. Off the
    // page all four corners fall on (-44, 0), so the quad has no area.
    for (std::uint32_t g = 0; g < 4; ++g) {
        const float x = page && g % 2 == 1 ? 56.0f : -44.0f;
        const float y = page ? 200.0f * static_cast<float>(g / 2) : 0.0f;
        const float u = (static_cast<float>(g % 2) * 100.0f - 1.0f) / w;
        const float v = (h - 200.0f * static_cast<float>(g / 2)) / h;
        const std::uint32_t vertex = vertices + 0x60 + 12 * g;
        const std::uint32_t texcoord = texcoords + 0x40 + 8 * g;
        if (!memory_->Write32(vertex, std::bit_cast<std::uint32_t>(x)) ||
            !memory_->Write32(vertex + 4, std::bit_cast<std::uint32_t>(y)) || !memory_->Write32(vertex + 8, 0) ||
            !memory_->Write32(texcoord, std::bit_cast<std::uint32_t>(u)) ||
            !memory_->Write32(texcoord + 4, std::bit_cast<std::uint32_t>(v))) {
            Throw("Unicadre Items cannot update its inset");
        }
    }
    ++insetUpdates;
}

// The first arrival updates the page state and queues the guest calls this causes; that arrival
// and the later ones step through the queue, and then the title's own page update runs.
bool TopScreenWideItemsRuntime::ExecuteItemsUpdate(HookGuestState& state, HookExecutionResult* result,
                                                   std::uint32_t* blocks) {
    if (!itemsUpdate_.InFlight()) {
        UpdateItemsInset();
        Begin(itemsUpdate_, kItemsUpdatePc, state, kUpdateReserve);
        // Cleared before the updates below, which may set it again, so it marks a view that closed
        // during the current update.
        viewExitLatch_ = false;
        try {
            UpdateGearLegend();
            // The hold runs before the view model: if it opens the picker, UpdateViewModel sees a
            // phase other than 0 and does not open a view in the same update.
            UpdateGearHold(itemsUpdate_);
            UpdateShortcuts(itemsUpdate_);
            UpdateViewModel(itemsUpdate_);
        } catch (...) {
            Clear(itemsUpdate_);
            throw;
        }
        // The replaced instructions: call the page update with r0 = r4, returning after the hook.
        itemsUpdate_.savedState.r[0] = state.r[4];
        itemsUpdate_.savedState.r[kTopScreenHookLr] = kItemsUpdateReturn;
        itemsUpdate_.resumePc = kItemsUpdateCallee;
    }
    // Step's result is dropped and true is returned, because the hook itself makes the call that
    // stood at this address.
    Step(itemsUpdate_, state, result, blocks);
    return true;
}

bool TopScreenWideItemsRuntime::ExecutePageProjection(HookGuestState& state, bool active) {
    // All three flags are cleared before the first return, so an inactive hook or a failed read
    // can't leave the previous answer in force.
    pageProjected = false;
    itemsWidePage = false;
    pageChecked = false;
    if (!active) return false;
    TopScreenWidePageState page;
    if (!ReadTopScreenWidePageState(*memory_, &page)) Throw("TopScreen cannot read the wide page state");
    // Means the state was read, not that a wide page is shown; ExecuteGearModelDraw requires it.
    pageChecked = true;
    if (!page.firstTabPage && !page.thirdTabWidePage && !page.fourthTabPage) return false;
    const std::uint32_t matrix = state.r[1];
    // The words are the floats -0.005 and 0.8, at words 4 and 7 of the matrix. Together they map x
    // to 0.8 - 0.005x: x = -40 gives 1, 160 gives 0 and 360 gives -1, a span of 400 units.
    if (!memory_->Write32(matrix + 16, 0xBBA3D70A) || !memory_->Write32(matrix + 28, 0x3F4CCCCD)) {
        Throw("TopScreen cannot write the wide page projection");
    }
    pageProjected = true;
    itemsWidePage = page.firstTabPage;
    ++pageProjections;
    // False is returned on the success path too; the effect of this hook lies in the matrix and
    // the flags.
    return false;
}

bool TopScreenWideItemsRuntime::ExecuteGearModelDraw(HookGuestState& state, HookExecutionResult* result,
                                                     std::uint32_t* blocks) {
    if (!gearModelDraw_.InFlight()) {
        // Besides the page state, the object in r4 must hold the gear model at offset 4, so other
        // models passing through this address are left to the title.
        if (!pageChecked || ReadWord(0x504484) == 0) return false;
        const std::uint32_t model = ReadWord(0x504470);
        if (model == 0 || ReadWord(state.r[4] + 4) != model) return false;
        Begin(gearModelDraw_, kGearModelDrawPc, state, kDrawReserve);
        gearModelDraw_.resumePc = kGearModelResume;
        try {
            // Together the three ranges draw quads 0 to 40 except 25 to 27 and 30 to 31.
            gearModelDraw_.calls.push_back(RangeCall(model, 0, 25));
            gearModelDraw_.calls.push_back(RangeCall(model, 28, 2));
            gearModelDraw_.calls.push_back(RangeCall(model, 32, 9));
            TraceGearModelDraw(model);
        } catch (...) {
            Clear(gearModelDraw_);
            throw;
        }
        ++gearModelDraws;
    }
    return Step(gearModelDraw_, state, result, blocks);
}

bool TopScreenWideItemsRuntime::ExecuteShortcutCursor(HookGuestState& state, HookExecutionResult* result,
                                                      std::uint32_t* blocks) {
    if (!shortcutCursor_.InFlight()) {
        const std::int32_t row = shortcut_.selected;
        // A negative row means nothing is selected, and the title's own code then runs.
        if (row < 0 || ReadWord(kFirstTabPage) != 2) return false;
        Begin(shortcutCursor_, kShortcutCursorPc, state, kUpdateReserve);
        shortcutCursor_.resumePc = kShortcutCursorResume;
        Call begin;
        begin.target = 0x446E98;
        // Queued even when there is no cursor to draw.
        shortcutCursor_.calls.push_back(begin);
        const std::uint32_t cursor = ReadWord(0x5067A8);
        if (cursor != 0) {
            Call draw;
            draw.target = 0x2F7AF4;
            draw.r0 = cursor;
            draw.hasFloatArgs = true;
            draw.s0 = -39.0f;
            // Rows are 48 apart, so row 0 is drawn at y 5 and row 2 at y 101.
            draw.s1 = 48.0f * static_cast<float>(row) + 5.0f;
            shortcutCursor_.calls.push_back(draw);
        }
    }
    return Step(shortcutCursor_, state, result, blocks);
}

// Queues the sound as a guest call; it is heard when the sequence reaches it, after the calls
// queued earlier.
void TopScreenWideItemsRuntime::AppendSound(Sequence& sequence, std::uint32_t sound) {
    Call call;
    call.target = 0x37547C;
    call.r0 = sound;
    call.r2 = 4;
    call.r3 = 0x54AC20;
    call.hasStackArgs = true;
    call.stack0 = 0x54AC20;
    call.stack1 = 0x54AC24;
    sequence.calls.push_back(call);
}

// Returns the action a gear slot offers, or -1 if it has none. Toggles need something to switch
// between: the bits of both pieces for slots 0 to 5, and two of three for slots 6 to 8.
std::int32_t TopScreenWideItemsRuntime::GearSlotAction(std::int32_t slot) const {
    using A = TopScreenDpadAction;
    std::uint16_t owned = 0;
    std::uint32_t age = 0;
    if (!memory_->Read16(0x587A0E, &owned) || !memory_->Read32(0x58795C, &age)) {
        Throw("Unicadre Gear hold cannot read the equipment");
    }
    const bool child = age != 0;
    // Demands all the given bits, not just one of them: has(0x6) is false when owned is 0x2.
    const auto has = [owned](std::uint32_t bits) { return (owned & bits) == bits; };
    A action = A::None;
    if (slot >= 0 && slot <= 2) {
        if (!child && has(0x6)) action = A::SwordToggle;
    } else if (slot >= 3 && slot <= 5) {
        if (has(child ? 0x30 : 0x60)) action = A::ShieldToggle;
    } else if (slot >= 6 && slot <= 8) {
        if (!child && std::popcount(static_cast<unsigned>(owned & 0x700)) >= 2) action = A::TunicToggle;
    } else if (slot == 18) {
        bool present = false;
        for (const auto& [slotByte, item] : {std::pair{0x53CC4Bu, 7u}, std::pair{0x53CC4Cu, 8u}}) {
            std::uint8_t inventorySlot = 0, held = 0;
            if (!memory_->Read8(slotByte, &inventorySlot)) Throw("Unicadre Gear hold cannot read the Velluna");
            // Only indices 0 to 23 are used to address the item bytes; a larger value is passed
            // over as not held.
            if (inventorySlot > 23) continue;
            if (!memory_->Read8(0x5879E4 + inventorySlot, &held)) Throw("Unicadre Gear hold cannot read the Velluna");
            present = present || held == item;
        }
        // Returns here because the mask and shift tables below are indexed for slots 0 to 8.
        return present ? static_cast<std::int32_t>(A::Velluna) : -1;
    }
    if (action == A::None) return -1;
    // The slot's own piece must be owned too.
    std::uint32_t mask = 0;
    std::uint8_t shift = 0;
    const auto index = static_cast<std::uint32_t>(slot);
    // Slot 4 takes the mask word at 0x53CB28 and the shift byte at 0x53CB09, from 4 % 3 and 4 / 3.
    if (!memory_->Read32(0x53CB24 + 4 * (index % 3), &mask) || !memory_->Read8(0x53CB08 + index / 3, &shift)) {
        Throw("Unicadre Gear hold cannot read the equipment shifts");
    }
    // A shift of 32 or more on a 32-bit value is undefined in C++, so it counts as not owned.
    const std::uint32_t bit = shift < 32 ? mask << shift : 0;
    return (bit & owned) != 0 ? static_cast<std::int32_t>(action) : -1;
}

// Starts the picker on a copy of the current age's four actions, so edits to working leave the
// stored set unchanged. held is recorded as lastButtons, which keeps the buttons already down at
// opening on record.
void TopScreenWideItemsRuntime::OpenPicker(Sequence& sequence, std::uint8_t action, bool fromGear,
                                           std::uint32_t held) {
    const bool child = ReadWord(0x58795C) != 0;
    const std::array<TopScreenDpadAction, 4>& set = child ? dpadChild_ : dpadAdult_;
    picker_ = {};
    picker_.phase = 1;
    picker_.source = action;
    for (std::size_t i = 0; i < 4; ++i) picker_.working[i] = static_cast<std::uint8_t>(set[i]);
    picker_.age = child ? 1 : 0;
    picker_.fromGear = fromGear;
    picker_.lastButtons = held;
    if (!fromGear) {
        // From the rows the picker takes this frame's step at once.
        AdvanceTopScreenDpadPicker(picker_, true, picker_.age, held);
        // A picker opened from the gear page skips this block; UpdateGearHold reads the shortcut
        // draw state itself before opening it.
        ReadDpadPickerDrawState();
        ConsumePickerInput();
    }
    AppendSound(sequence, 0x1000497);
}

// Counts the updates for which the gear cursor rests on one slot. Leaving the page or moving the
// cursor starts again from 0.
void TopScreenWideItemsRuntime::UpdateGearLegend() {
    ++gearLegendUpdates_;
    if (ReadWord(0x504484) != 2) {
        gearLegendFrames_ = 0;
        gearLegendSlot_ = -1;
        return;
    }
    const auto slot = static_cast<std::int32_t>(ReadWord(0x50448C));
    if (slot == gearLegendSlot_) {
        // Stops at 102, so the elapsed value that GearViewModelLegend derives by subtracting 90
        // runs from 1 to 12 and then holds.
        if (gearLegendFrames_ <= 101) ++gearLegendFrames_;
    } else {
        gearLegendFrames_ = 0;
        gearLegendSlot_ = slot;
    }
}

// Reports the legend's age once the cursor has rested long enough and nothing else occupies the
// page. Unreadable words give false instead of a throw.
bool TopScreenWideItemsRuntime::GearViewModelLegend(std::uint32_t* elapsed, std::uint32_t* updates) const {
    if (elapsed == nullptr || updates == nullptr) return false;
    // gearHoldFrames keeps its last value after a hold ends.
    if ((gearHoldSlot_ < 27 && gearHoldFrames_ > 1) || ViewModelShown() || viewExitLatch_ || picker_.phase != 0 ||
        gearLegendFrames_ <= 90) {
        return false;
    }
    std::uint32_t page = 0, shown = 0, slot = 0, ready = 0;
    if (!memory_->Read32(0x504484, &page) || !memory_->Read32(0x4FC6AC, &shown) ||
        !memory_->Read32(0x50448C, &slot) || !memory_->Read32(0x504480, &ready)) {
        return false;
    }
    // slot is unsigned here, so a stored -1 is also above 26 and refused. 138 is refused as a
    // shown item in UpdateViewModel as well.
    if (page != 2 || static_cast<std::int32_t>(shown) < 0 || shown == 138 || slot > 26 || ready == 0) return false;
    *elapsed = gearLegendFrames_ - 90;
    *updates = static_cast<std::uint32_t>(gearLegendUpdates_);
    return true;
}

namespace {

// Unreadable words count as a page that is not shown: the presentation asks every frame.
bool PageShown(NativeA32Memory& memory, std::uint32_t word) {
    std::uint32_t value = 0;
    return memory.Read32(word, &value) && value == 2;
}

}  // namespace

bool TopScreenWideItemsRuntime::ItemsPageOpen() const { return PageShown(*memory_, kFirstTabPage); }

bool TopScreenWideItemsRuntime::PickerPageActive() const {
    return picker_.phase != 0 && PageShown(*memory_, picker_.fromGear ? 0x504484 : kFirstTabPage);
}

// -1 is the idle mark for both holds. Zeroing the frame count also keeps a finished hold from
// suppressing the legend.
void TopScreenWideItemsRuntime::ResetDpadPickerObservation() {
    picker_ = {};
    pickerDraw_ = {};
    shortcut_.holdFrames = -1;
    gearHoldSlot_ = -1;
    gearHoldFrames_ = 0;
}

// Checks whichever is in progress, the picker first, then the row hold, then the gear hold, and
// drops all of it if its page has gone. An open picker is also dropped on a change of age, because
// its working copy came from the other age's set.
void TopScreenWideItemsRuntime::ObserveDpadPickerPage() {
    std::uint32_t age = 0;
    const bool child = memory_->Read32(0x58795C, &age) && age != 0;
    bool holds = true;
    if (picker_.phase != 0) {
        holds = PickerPageActive() && (picker_.age != 0) == child;
    } else if (shortcut_.holdFrames >= 0) {
        holds = PageShown(*memory_, kFirstTabPage);
    } else if (gearHoldSlot_ >= 0) {
        holds = PageShown(*memory_, 0x504484);
    }
    if (!holds) ResetDpadPickerObservation();
}

// Delays an A press on a slot with an action: a short press is handed back on release, a long one
// opens the picker. A press on any other slot is never taken and reaches the title directly.
void TopScreenWideItemsRuntime::UpdateGearHold(Sequence& sequence) {
    constexpr std::uint32_t kA = 0x1;
    if (picker_.phase != 0 || ViewModelShown() || ReadWord(0x504484) != 2) {
        gearHoldSlot_ = -1;
        return;
    }
    const std::uint32_t secondPressed = ReadWord(0x50AF18);
    const std::uint32_t pressed = secondPressed != 0 ? secondPressed : ReadWord(0x50AF14);
    const auto slot = static_cast<std::int32_t>(ReadWord(0x50448C));
    // Removes the press from both pressed words but not from the held word at 0x50AF10, which is
    // needed to see when the button is let go.
    const auto clearA = [this] {
        WriteWord(0x50AF14, ReadWord(0x50AF14) & ~kA);
        WriteWord(0x50AF18, ReadWord(0x50AF18) & ~kA);
    };
    if (gearHoldSlot_ < 0) {
        if ((pressed & kA) != 0 && GearSlotAction(slot) >= 0) {
            clearA();
            gearHoldSlot_ = slot;
            gearHoldFrames_ = 0;
        }
        return;
    }
    // Moving off the slot ends the hold without handing the press back, so it can't act on the new
    // slot.
    if (slot != gearHoldSlot_) {
        gearHoldSlot_ = -1;
        return;
    }
    if ((ReadWord(0x50AF10) & kA) == 0) {
        // Let go early: the press reaches the title after all.
        WriteWord(0x50AF18, ReadWord(0x50AF18) | kA);
        gearHoldSlot_ = -1;
        return;
    }
    clearA();
    // The update that takes the press sets the count to 0, so the picker opens on the 14th update
    // after it.
    if (++gearHoldFrames_ < 14) return;
    // Asked again because the equipment may have changed during the hold. The slot is cleared
    // first, so the hold ends whether or not the picker opens.
    const std::int32_t action = GearSlotAction(gearHoldSlot_);
    gearHoldSlot_ = -1;
    if (action < 0) return;
    ReadShortcutDrawState();
    OpenPicker(sequence, static_cast<std::uint8_t>(action), true, ReadWord(0x50AF10));
}

// Clears four input words so that the title doesn't act on what the picker or the view has used.
// The held word stays, since press detection and zooming depend on it.
void TopScreenWideItemsRuntime::ConsumePickerInput() {
    for (std::uint32_t word : {0x50AF14u, 0x50AF18u, 0x50AF2Cu, 0x50AF30u}) WriteWord(word, 0);
}

// Closes the view without bringing back the earlier item, unlike ExitViewModel; used when the page
// or the model is no longer there.
void TopScreenWideItemsRuntime::DeactivateViewModel(Sequence& sequence) {
    viewModelActive_ = false;
    viewExitLatch_ = true;
    AppendSound(sequence, 0x1000496);
}

void TopScreenWideItemsRuntime::UpdateViewModel(Sequence& sequence) {
    constexpr std::uint32_t kX = 0x400;
    const std::uint32_t held = ReadWord(0x50AF10);
    // Derived from the view's own record of the last held word, because the title's pressed words
    // may already have been cleared in this update. The record is renewed even when no view is
    // open, so a button held down since before the page appeared isn't a new press.
    const std::uint32_t pressed = held & ~previousHeld_;
    previousHeld_ = held;
    if (viewModelActive_) {
        if (view_.source != 2) return;  // the picker steps a view it opened
        if (ReadWord(0x504484) == 2) StepViewModel(sequence, held, pressed);
        else DeactivateViewModel(sequence);
        // Runs after a close as well, so the B press that ended the view doesn't reach the title.
        ConsumePickerInput();
        return;
    }
    if (picker_.phase != 0 || (pressed & kX) == 0 || ReadWord(0x504484) != 2) return;
    const auto shown = static_cast<std::int32_t>(ReadWord(0x4FC6AC));
    if (shown < 0 || shown == 138) return;
    // -1 keeps the item already shown. The input is consumed even if EnterViewModel finds no
    // visible model and returns without opening.
    EnterViewModel(sequence, 2, -1);
    ConsumePickerInput();
}

// Returns quietly when there is no visible model or the item has no usable preview; otherwise it
// opens the view with fresh zoom, offset and pitch.
void TopScreenWideItemsRuntime::EnterViewModel(Sequence& sequence, std::uint32_t source, std::int32_t item) {
    const std::uint32_t model = ReadWord(0x4FC67C);
    std::uint8_t visible = 0;
    if (model == 0 || model % 4 != 0) return;
    if (!memory_->Read8(model + 285, &visible)) Throw("Unicadre View Model cannot read the item model");
    if (visible == 0) return;
    // Read before the queued call can change the shown item, so ExitViewModel knows what to bring
    // back.
    const auto previous = static_cast<std::int32_t>(ReadWord(0x4FC6AC));
    if (item >= 0) {
        std::uint8_t preview = 0;
        if (!memory_->Read8(0x4D2EC0 + static_cast<std::uint32_t>(item), &preview)) {
            Throw("Unicadre View Model cannot read the item preview table");
        }
        if (preview == 0x8A) return;
        Call call;
        call.target = 0x2E9B00;
        call.r0 = static_cast<std::uint32_t>(item);
        sequence.calls.push_back(call);
    }
    std::uint16_t degrees = 0;
    if (!memory_->Read16(model + 280, &degrees)) Throw("Unicadre View Model cannot read the model angle");
    view_ = {};
    // Converts degrees to 65536 units a turn: 90 becomes 16384. The product fits 32 bits for any
    // 16-bit input, and the cast drops whole turns, so 450 gives 16384 too.
    view_.yaw = static_cast<std::uint16_t>(std::uint32_t{degrees} * 65536 / 360);
    view_.source = source;
    view_.enterButton = source == 2 ? 0x400 : 0x800;
    view_.previousItem = previous;
    viewModelActive_ = true;
    AppendSound(sequence, 0x1000497);
}

void TopScreenWideItemsRuntime::StepViewModel(Sequence& sequence, std::uint32_t held, std::uint32_t pressed) {
    constexpr std::uint32_t kB = 0x2, kRight = 0x10, kLeft = 0x20, kUp = 0x40, kDown = 0x80, kX = 0x400,
                            kY = 0x800;
    const std::uint32_t model = ReadWord(0x4FC67C);
    std::uint8_t visible = 0, a = 0, b = 0;
    if (model != 0 && model % 4 == 0 &&
        (!memory_->Read8(model + 285, &visible) || !memory_->Read8(model + 282, &a) ||
         !memory_->Read8(model + 283, &b))) {
        Throw("Unicadre View Model cannot read the item model");
    }
    // Without a visible model there is nothing to turn, so the view closes without a restore. The
    // two bytes must both be 0x8C to count.
    if (model == 0 || model % 4 != 0 || visible == 0 || (a == 0x8C && b == 0x8C)) {
        DeactivateViewModel(sequence);
        return;
    }
    if ((pressed & kB) != 0) {
        ExitViewModel(sequence, true);
        return;
    }
    std::uint16_t rawX = 0, rawY = 0;
    if (!memory_->Read16(0x5655AC, &rawX) || !memory_->Read16(0x5655AE, &rawY)) {
        Throw("Unicadre View Model cannot read the circle pad");
    }
    const std::int32_t x = static_cast<std::int16_t>(rawX), y = static_cast<std::int16_t>(rawY);
    // Readings from -12 to 12 are ignored as rest. A reading of 105 turns the yaw by 768, so a
    // full turn takes about 85 updates, and the 16-bit cast makes it wrap.
    if (x >= 13 || x <= -13) view_.yaw = static_cast<std::uint16_t>(view_.yaw + 768 * x / 105);
    // Pitch doesn't wrap: 14336 of 65536 units is 78.75 degrees, the limit in each direction.
    if (y >= 13 || y <= -13) view_.pitch = static_cast<std::int16_t>(std::clamp(view_.pitch - 512 * y / 105, -14336, 14336));
    if ((held & view_.enterButton) == 0) view_.enterReleased = true;
    // The button that opened the view zooms only once it has been let go.
    const bool zoomIn = (held & kX) != 0 && (view_.enterButton != kX || view_.enterReleased);
    const bool zoomOut = (held & kY) != 0 && (view_.enterButton != kY || view_.enterReleased);
    // Steps are multiplied, so zooming feels even at each size: from 1.0 it takes 24 updates to
    // reach 2.5 and 18 to reach 0.5.
    if (zoomIn) view_.zoom = std::min(view_.zoom * 1.04f, 2.5f);
    if (zoomOut) view_.zoom = std::max(view_.zoom / 1.04f, 0.5f);
    if ((held & kRight) != 0) view_.offsetX += 0.4f;
    if ((held & kLeft) != 0) view_.offsetX -= 0.4f;
    if ((held & kUp) != 0) view_.offsetY += 0.4f;
    if ((held & kDown) != 0) view_.offsetY -= 0.4f;
    view_.offsetX = std::clamp(view_.offsetX, -12.0f, 12.0f);
    view_.offsetY = std::clamp(view_.offsetY, -9.0f, 9.0f);
    // The reverse of the conversion in EnterViewModel: 16384 gives 90. Fractions are cut off in
    // the written angle alone; view_.yaw keeps the full precision.
    const auto degrees = static_cast<std::uint16_t>((std::uint32_t{view_.yaw} * 360) >> 16);
    if (!memory_->Write16(model + 280, degrees)) Throw("Unicadre View Model cannot write the model angle");
}

void TopScreenWideItemsRuntime::ExitViewModel(Sequence& sequence, bool restore) {
    viewModelActive_ = false;
    viewExitLatch_ = true;
    const std::uint32_t model = ReadWord(0x4FC67C);
    // Nothing has to be restored if the item shown now is the one shown before the view opened.
    if (restore && model != 0 && view_.previousItem != static_cast<std::int32_t>(ReadWord(0x4FC6AC))) {
        Call call;
        // A negative previous item means none was shown, so the routine that sets an item gets -1.
        // Otherwise the item word is written at once and the queued call receives the item's low
        // byte.
        if (view_.previousItem < 0) {
            call.target = 0x2E9B00;
            call.r0 = 0xFFFFFFFF;
        } else {
            WriteWord(0x4FC6AC, static_cast<std::uint32_t>(view_.previousItem));
            call.target = 0x2E112C;
            call.r0 = model;
            call.r1 = static_cast<std::uint32_t>(view_.previousItem) & 0xFF;
        }
        sequence.calls.push_back(call);
    }
    AppendSound(sequence, 0x1000496);
}

// Writes three rows of four floats: rotation and scale in the first three columns, position plus
// the view's offset in the last.
void TopScreenWideItemsRuntime::WriteViewModelTransform(std::uint32_t model, std::uint32_t matrix) {
    const float s = ReadFloat(model + 0x14) * view_.zoom;
    const float tx = ReadFloat(model + 8) + view_.offsetX;
    const float ty = ReadFloat(model + 12) + view_.offsetY;
    const float tz = ReadFloat(model + 16);
    std::array<float, 12> rows{s, 0.0f, 0.0f, tx, 0.0f, s, 0.0f, ty, 0.0f, 0.0f, s, tz};
    // Tests the matrix as it stands before the rewrite. If this element is zero, the unrotated
    // rows above are kept and yaw and pitch have no effect.
    if (ReadFloat(matrix + 0x24) != 0.0f) {
        // 256 entries of {sin, cos, sin slope, cos slope}, interpolated within an entry.
        const auto lookup = [this](std::uint16_t angle, float* sine, float* cosine) {
            // The high byte picks one of the 16-byte entries and the low byte the way through it:
            // angle 0x4080 uses entry 64 with t at 0.5.
            const std::uint32_t entry = 0x4DF42C + 16u * (angle >> 8);
            std::array<std::uint32_t, 4> words{};
            for (std::uint32_t i = 0; i < 4; ++i) {
                if (!memory_->Read32(entry + 4 * i, &words[i])) Throw("TopScreen cannot read the native sine table");
            }
            const float t = static_cast<float>(angle & 0xFF) / 256.0f;
            *sine = std::bit_cast<float>(words[0]) + t * std::bit_cast<float>(words[2]);
            *cosine = std::bit_cast<float>(words[1]) + t * std::bit_cast<float>(words[3]);
        };
        float sinP = 0.0f, cosP = 0.0f, sinY = 0.0f, cosY = 0.0f;
        // The base tilt of 0x71C is 1820 units, about 10 degrees. The cast wraps a negative sum
        // into the table's range.
        lookup(static_cast<std::uint16_t>(view_.pitch + 0x71C), &sinP, &cosP);
        lookup(view_.yaw, &sinY, &cosY);
        // The product of pitch and yaw, scaled by s. With both angles at zero it reduces to the
        // plain rows set above.
        rows = {cosY * s,         0.0f,     sinY * s,         tx,  //
                sinP * sinY * s,  cosP * s, -cosY * sinP * s, ty,  //
                -sinY * cosP * s, sinP * s, cosP * cosY * s,  tz};
    }
    for (std::uint32_t i = 0; i < 12; ++i) WriteWord(matrix + 4 * i, std::bit_cast<std::uint32_t>(rows[i]));
}

// The replaced instructions load r0, copy r8 and call 0x3721E0; the model's matrix is rewritten
// first while the item view is shown.
bool TopScreenWideItemsRuntime::ExecuteViewModelTransform(HookGuestState& state, HookExecutionResult* result,
                                                          std::uint32_t* blocks) {
    if (!viewModelActive_) return false;
    const std::uint32_t r0 = ReadWord(state.r[6] + 252);
    const std::uint32_t model = ReadWord(0x4FC67C);
    // With no model or matrix the rewrite is skipped, yet the replaced call below is still made.
    if (model != 0 && state.r[8] != 0) WriteViewModelTransform(model, state.r[8]);
    state.r[0] = r0;
    state.r[1] = state.r[8];
    // The replaced call would have set the link register itself, so the return address is supplied
    // here.
    state.r[kTopScreenHookLr] = 0x425884;
    SetTopScreenHookBranch(state, 0x3721E0, kViewModelTransformPc, result, blocks);
    return true;
}

// The cursor draws take nothing.
bool TopScreenWideItemsRuntime::ExecuteCursorDraw(std::uint32_t, HookGuestState&) { return false; }

void TopScreenWideItemsRuntime::TraceItemsDraw() {
    // The cheap count test comes first, so the environment is looked up for at most eight draw
    // numbers.
    if (!TraceDue(itemsDraws) || !TraceEnabled()) return;
    const std::uint32_t buffer = ReadWord(kInsetRecord);
    // Missing buffers print as zeros, while unreadable memory throws; ExecuteItemsDraw then clears
    // the sequence and passes the error on.
    const std::uint32_t positions = buffer != 0 ? ReadWord(buffer + 12) : 0;
    std::uint32_t selected = 0;
    if (!ResolveStream(0x5066F8, 32, &selected)) Throw("Unicadre Items cannot read native draw state");
    const float gridX = positions != 0 ? ReadFloat(positions) : 0.0f;
    const float insetX = positions != 0 ? ReadFloat(positions + 96) : 0.0f;
    const float baseInsetW = positions != 0 ? ReadFloat(positions + 108) - insetX : 0.0f;
    const float selectedInsetW = selected != 0 ? ReadFloat(selected + 108) - ReadFloat(selected + 96) : 0.0f;
    std::fprintf(stderr,
                 "UCD3_ITEMS draw=%llu buffer=%08X positions=%08X selected=%08X grid_x=%.2f inset_x=%.2f "
                 "base_inset_w=%.2f selected_inset_w=%.2f updates=%llu cursor_col=%u cursor_row=%u selection=%u "
                 "inset_target=-44,0,100,200\n",
                 static_cast<unsigned long long>(itemsDraws + 1), buffer, positions, selected,
                 static_cast<double>(gridX), static_cast<double>(insetX), static_cast<double>(baseInsetW),
                 static_cast<double>(selectedInsetW), static_cast<unsigned long long>(insetUpdates),
                 ReadWord(0x506770), ReadWord(0x506774), ReadWord(0x50674C));
}

void TopScreenWideItemsRuntime::TraceGearModelDraw(std::uint32_t model) {
    // Called before gearModelDraws is raised, hence the + 1 in the printed number.
    if (!TraceDue(gearModelDraws) || !TraceEnabled()) return;
    std::fprintf(stderr, "UCD3_GEAR draw=%llu model=%08X ranges=0+25,28+2,32+9\n",
                 static_cast<unsigned long long>(gearModelDraws + 1), model);
}

}  // namespace TavroNativeGame
