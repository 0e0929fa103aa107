// The title words the wide Items page's shortcut rows, picker, gear hold and item view read: guest
// memory filled from the input, then a run of items updates whose guest calls all return at once.

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "fuzz_byte_reader.h"
#include "fuzz_targets.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/topscreen_wide_items_runtime.h"

namespace tavro_fuzz_topscreen_wide_items_guest {

namespace {

using namespace TavroNativeGame;

constexpr std::uint32_t kHeap = 0x8000000;
constexpr std::uint32_t kHeapSize = 0x10000;
constexpr std::uint32_t kStack = 0x9000000;
constexpr std::uint32_t kStackSize = 0x4000;

struct Slot {
    std::uint32_t address;
    bool pointer;
};
// Each frame's input words come first; the rest is written once.
constexpr Slot kFrameSlots[] = {
    {0x50AF10, false}, {0x50AF14, false}, {0x50AF18, false}, {0x50AF2C, false}, {0x50AF30, false},
    {0x50BB38, false}, {0x50BB3C, false}, {0x50BB40, false}, {0x5655AC, false},
};
constexpr Slot kSlots[] = {
    {0x50672C, false}, {0x504484, false}, {0x50448C, false}, {0x504480, false}, {0x506770, false},
    {0x506774, false}, {0x506760, false}, {0x506734, true},  {0x506730, false}, {0x506758, false},
    {0x50677C, false}, {0x58795C, false}, {0x587A0C, false}, {0x5879E0, false}, {0x5879D8, false},
    {0x5879DC, false}, {0x5879E4, false}, {0x5879E8, false}, {0x5879EC, false}, {0x5879F8, false},
    {0x5879FC, false}, {0x5879A8, false}, {0x53CC44, false}, {0x53CC48, false}, {0x53CC4C, false},
    {0x53CC50, false}, {0x53CC54, false}, {0x53CB08, false}, {0x53CB0C, false}, {0x53CB24, false},
    {0x53CB28, false}, {0x53CB2C, false}, {0x4FC67C, true},  {0x4FC6AC, false}, {0x4D2EC4, false},
};

using Reader = tavro_fuzz::ByteReader;

// A pointer slot lands in the heap, or is left as given when its top bit is set.
std::uint32_t Bend(std::uint32_t value) {
    if ((value & 0x80000000u) != 0) return value;
    return kHeap + (value % kHeapSize);
}

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

TAVRO_FUZZ_TARGET(topscreen_wide_items_guest) {
    Reader in(data, size);
    NativeA32Memory memory;
    std::string error;
    Require(memory.MapRegion({"title_data", 0x4C0000, 0x110000, true, false, {}}, &error) &&
            memory.MapRegion({"heap", kHeap, kHeapSize, true, false, {}}, &error) &&
            memory.MapRegion({"stack", kStack, kStackSize, true, false, {}}, &error));
    for (const Slot& slot : kSlots) {
        const std::uint32_t word = in.Word();
        (void)memory.Write32(slot.address, slot.pointer ? Bend(word) : word);
    }
    // The view-model object's angle and visibility bytes.
    const std::uint32_t model = kHeap + 0x100;
    (void)memory.Write32(model + 280, in.Word());
    (void)memory.Write32(model + 284, in.Word());

    TopScreenWideItemsRuntime runtime(memory);
    using A = TopScreenDpadAction;
    const std::uint32_t sets = in.Word();
    std::array<A, 4> child{}, adult{};
    for (std::size_t i = 0; i < 4; ++i) {
        child[i] = static_cast<A>((sets >> (4 * i)) % 14);
        adult[i] = static_cast<A>((sets >> (4 * i + 16)) % 14);
    }
    runtime.SetDpadAssignments(child, adult);
    runtime.SetShortcutOrder({in.Byte(), in.Byte(), in.Byte(), in.Byte()});
    runtime.shortcutOrderListener = [](const std::array<std::uint8_t, 4>& order) {
        unsigned seen = 0;
        for (std::uint8_t o : order) seen |= 1u << o;
        Require(seen == 0xF);
    };

    for (int frame = 0; frame < 64 && in.More(); ++frame) {
        for (const Slot& slot : kFrameSlots) (void)memory.Write32(slot.address, in.Word());
        tavro::recomp::a32::GuestState state{};
        state.r[13] = kStack + kStackSize - 0x40;
        state.r[15] = TopScreenWideItemsRuntime::kItemsUpdatePc;
        try {
            // Every guest call returns at once to the hook; the run ends when the page update is entered.
            for (int arrival = 0; arrival < 64; ++arrival) {
                HookExecutionResult result{};
                std::uint32_t blocks = 0;
                Require(runtime.ExecuteItemsUpdate(state, &result, &blocks));
                if (!runtime.ItemsUpdateSequence().InFlight()) break;
                state.r[15] = TopScreenWideItemsRuntime::kItemsUpdatePc;
            }
            const std::int32_t item = runtime.PickerState().phase != 0 ? runtime.PickerViewItem() : -1;
            Require(item >= -1 && item <= 123 && item != 68);
        } catch (const std::runtime_error&) {
            Require(!runtime.ItemsUpdateSequence().InFlight());
            return;
        }
        const TopScreenItemsShortcutState& rows = runtime.ShortcutState();
        Require(rows.selectedRow >= -1 && rows.selectedRow <= 3);
        Require(runtime.PickerState().phase >= 0 && runtime.PickerState().phase <= 4);
        const auto& view = runtime.ViewModel();
        Require(view.zoom >= 0.5f && view.zoom <= 2.5f && view.pitch >= -14336 && view.pitch <= 14336);
    }

}

}  // namespace tavro_fuzz_topscreen_wide_items_guest
